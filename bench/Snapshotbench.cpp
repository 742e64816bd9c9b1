// Times snapshot runs against the plain system calls over the same tree: a
// first snapshot against a CopyFileExW copy of the tree, and a snapshot with
// no change against a plain enumeration of the tree, with 1, 10 and 50
// earlier versions on the target (each earlier run changed 1 % of the
// files, so every version holds some physical copies). The no-change run
// must not grow with the number of versions beyond reading their lists.
//   snapshot_bench [small-file count] [large-file MB]   (defaults 10000, 64)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Benchutil.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Planrunutil.h"
#include "engine/Snapshotrunutil.h"

namespace {

// Set when a snapshot run fails a file or does not complete: the benchmark
// then exits with 1, so a run in CI also checks that the timed runs worked.
bool g_run_failed = false;

struct TREE {
  std::wstring root;
  std::vector<std::wstring> files;  // relative paths
  ULONGLONG bytes = 0;
};

// count files of size bytes, 100 per folder.
TREE MakeTree(const std::wstring& root, int count, size_t size) {
  TREE t;
  t.root = root;
  CreateDirectoryW(root.c_str(), nullptr);
  std::vector<BYTE> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>(i * 31 + 7);
  for (int i = 0; i < count; ++i) {
    const std::wstring folder = L"d" + std::to_wstring(i / 100);
    if (i % 100 == 0) CreateDirectoryW((root + L"\\" + folder).c_str(), nullptr);
    const std::wstring rel = folder + L"\\f" + std::to_wstring(i) + L".bin";
    data[0] = static_cast<BYTE>(i);
    WriteAllBytes(root + L"\\" + rel, data);
    t.files.push_back(rel);
    t.bytes += size;
  }
  return t;
}

// Changes every hundredth file (new content of the same size, time one hour on).
void TouchOnePercent(const TREE& t, int round) {
  for (size_t i = static_cast<size_t>(round) % 100; i < t.files.size(); i += 100) {
    const std::wstring p = t.root + L"\\" + t.files[i];
    HANDLE h = CreateFileW(p.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    const BYTE b = static_cast<BYTE>(round);
    DWORD n;
    WriteFile(h, &b, 1, &n, nullptr);
    FILETIME ft;
    GetFileTime(h, nullptr, nullptr, &ft);
    ULARGE_INTEGER v{{ft.dwLowDateTime, ft.dwHighDateTime}};
    v.QuadPart += 36000000000ULL;
    ft.dwLowDateTime = v.LowPart;
    ft.dwHighDateTime = v.HighPart;
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
  }
}

double PlainCopy(const TREE& t, const std::wstring& dst) {
  DeletePathTree(nullptr, dst);
  const double t0 = Seconds();
  CreateDirectoryW(dst.c_str(), nullptr);
  std::wstring lastFolder;
  for (const std::wstring& rel : t.files) {
    const std::wstring folder = rel.substr(0, rel.find(L'\\'));
    if (folder != lastFolder) CreateDirectoryW((dst + L"\\" + folder).c_str(), nullptr);
    lastFolder = folder;
    if (!CopyFileExW((t.root + L"\\" + rel).c_str(), (dst + L"\\" + rel).c_str(), nullptr, nullptr, nullptr, 0))
      std::fprintf(stderr, "CopyFileExW failed: %lu\n", GetLastError());
  }
  return Seconds() - t0;
}

void Enumerate(const std::wstring& folder, size_t* files) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileExW((folder + L"\\*.*").c_str(), FindExInfoBasic, &d, FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (d.cFileName[0] == L'.' && (d.cFileName[1] == 0 || (d.cFileName[1] == L'.' && d.cFileName[2] == 0))) continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Enumerate(folder + L"\\" + d.cFileName, files);
    else
      ++*files;
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

double PlainEnumeration(const TREE& t) {
  size_t n = 0;
  const double t0 = Seconds();
  Enumerate(t.root, &n);
  return Seconds() - t0;
}

SYSTEMTIME Start(int run) {
  SYSTEMTIME s = {2024, 1, 1, 1, 0, 0, 0, 0};
  s.wHour = static_cast<WORD>(run / 60);
  s.wMinute = static_cast<WORD>(run % 60);
  return s;
}

struct SNAPSHOT_TIME {
  double seconds = 0;
  size_t copied = 0;
  size_t failed = 0;
};

SNAPSHOT_TIME Snapshot(clHeadlessEngineHost& host, const TREE& t, const std::wstring& target, int run) {
  host.Run.Run_Copied_StringList.clear();
  host.Run.Run_Failed_StringList.clear();
  host.Run.Run_Done_Bytes = 0;
  host.Run.Run_Total_Bytes = ~0ULL;
  PLAN_SOURCE_LIST sources;
  FillPlanSources({t.root}, sources);
  const double t0 = Seconds();
  const SNAPSHOT_RESULT r = BackupToNewVersion(host, Start(run), sources, target);
  SNAPSHOT_TIME out;
  out.seconds = Seconds() - t0;
  out.copied = host.Run.Run_Copied_StringList.size();
  out.failed = host.Run.Run_Failed_StringList.size();
  if (out.failed) std::fprintf(stderr, "snapshot %d: %zu failed files\n", run, out.failed);
  if (!r.Completed) std::fprintf(stderr, "snapshot %d did not complete\n", run);
  if (out.failed || !r.Completed) g_run_failed = true;
  return out;
}

double Rate(double count, double seconds) { return seconds > 0 ? count / seconds : 0; }

void Bench(const wchar_t* title, const TREE& t, const std::wstring& base, const std::wstring& data) {
  const std::wstring target = base + L"\\target", copy = base + L"\\copy";
  clHeadlessEngineHost host;
  host.Data_Folder = data;
  const double mb = t.bytes / 1048576.0;
  const size_t n = t.files.size();
  std::printf("%ls: %zu files, %.1f MB\n", title, n, mb);

  DeletePathTree(nullptr, target);
  CreateDirectoryW(target.c_str(), nullptr);
  const double plain = PlainCopy(t, copy);
  DeletePathTree(nullptr, copy);
  const SNAPSHOT_TIME first = Snapshot(host, t, target, 0);
  std::printf(
      "  first snapshot     %9.0f files/s %8.1f MB/s   CopyFileExW tree copy %9.0f files/s %8.1f MB/s"
      "   ratio %5.2f\n",
      Rate(n, first.seconds), Rate(mb, first.seconds), Rate(n, plain), Rate(mb, plain), plain / first.seconds);

  int run = 1;
  for (int versions : {1, 10, 50}) {
    // Earlier runs up to the wanted count, each with 1 % of the files changed.
    while (run < versions) {
      TouchOnePercent(t, run);
      Snapshot(host, t, target, run);
      ++run;
    }
    double enumeration = 0;
    for (int round = 0; round < 3; ++round) {
      const double e = PlainEnumeration(t);
      if (enumeration == 0 || e < enumeration) enumeration = e;
    }
    const double best = Snapshot(host, t, target, 1000).seconds;
    std::printf(
        "  no change, %2d earlier version(s) %9.0f files/s %8.1f MB/s   enumeration %9.0f files/s"
        "   ratio %6.2f\n",
        versions, Rate(n, best), Rate(mb, best), Rate(n, enumeration), enumeration / best);
    // Every count starts again from one first version.
    DeletePathTree(nullptr, target);
    CreateDirectoryW(target.c_str(), nullptr);
    Snapshot(host, t, target, 0);
    run = 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int small = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
  const int largeMb = argc > 2 ? std::max(1, std::atoi(argv[2])) : 64;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring base = std::wstring(temp) + L"bb_snapshot_bench";
  DeletePathTree(nullptr, base);
  CreateDirectoryW(base.c_str(), nullptr);
  const std::wstring data = base + L"\\data";
  CreateDirectoryW(data.c_str(), nullptr);

  const TREE smallTree = MakeTree(base + L"\\small", small, 4096);
  Bench(L"small files", smallTree, base, data);
  DeletePathTree(nullptr, smallTree.root);
  const TREE largeTree = MakeTree(base + L"\\large", 4, static_cast<size_t>(largeMb) * 1048576);
  Bench(L"large files", largeTree, base, data);
  DeletePathTree(nullptr, base);
  return g_run_failed ? 1 : 0;
}
