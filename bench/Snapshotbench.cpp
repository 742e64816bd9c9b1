// Times the runs against the plain system calls that do the same work, each
// pair in this one process, taking turns on which goes first, and prints
// baseline time / engine time (1.0 = as fast as the plain calls):
//   first snapshot            against a CopyFileExW loop over the tree
//   restore of that version   against a CopyFileExW loop over the tree
//   no-change snapshot with 1, 10 and 50 earlier versions (each earlier run
//     changed 1 % of the files)  against a bare FindFirstFileW walk
//   real-time no-change pass  against the same walk
//   no-change snapshot with 1 earlier version through the main window's
//     engine host (its run panel, message loop and report clock) against
//     the same walk
// Only the engine call and the baseline are timed: making the tree, the
// earlier versions and the first mirror, and removing what a timed run made,
// happen outside the clock.
//   snapshot_bench [small files] [large files] [large MB] [rounds] [rows]
//   (defaults 20000, 4, 64, 3, "srnt": files of 1-64 KB, half text-like, in
//   nested folders of about 90 files each, and the large files beside them;
//   rows: s first snapshot, r restore, n no-change snapshots, t real-time)
// The large-file input, four files of 256 MB (one in two text-like) and no
// small files, times the copying rows on large files alone:
//   snapshot_bench 0 4 256 3 sr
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
#include "engine/Realtimerunutil.h"
#include "engine/Restorerunutil.h"
#include "engine/Snapshotrunutil.h"
#include "mainwindow/Mainwin.h"

namespace {

// Set when a timed run fails a file or does not complete: the benchmark then
// exits with 1, so a run in CI also checks that the timed runs worked.
bool g_run_failed = false;

void Fail(const char* what, size_t failed) {
  std::fprintf(stderr, "%s: %zu failed item(s)\n", what, failed);
  g_run_failed = true;
}

struct TREE {
  std::wstring root;
  std::vector<std::wstring> folders;  // relative, parents first
  std::vector<std::wstring> files;    // relative
  ULONGLONG bytes = 0;
};

// Folders "g<a>\s<b>" of about 90 files; sizes from 1 to 64 KB, every other
// file text-like; the large files in "large", one in two text-like.
TREE MakeTree(const std::wstring& root, int small, int large, size_t largeBytes) {
  TREE t;
  t.root = root;
  CreateDirectoryW(root.c_str(), nullptr);
  const std::vector<BYTE> text = TextLikeData(64 * 1024, 1), noise = NoiseData(64 * 1024, 2);
  unsigned long long x = 12345;
  for (int i = 0; i < small; ++i) {
    if (i % 90 == 0) {
      const int folder = i / 90;
      if (folder % 10 == 0) {
        t.folders.push_back(L"g" + std::to_wstring(folder / 10));
        CreateDirectoryW((root + L"\\" + t.folders.back()).c_str(), nullptr);
      }
      t.folders.push_back(L"g" + std::to_wstring(folder / 10) + L"\\s" + std::to_wstring(folder));
      CreateDirectoryW((root + L"\\" + t.folders.back()).c_str(), nullptr);
    }
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    const size_t size = 1024 + static_cast<size_t>((x >> 33) % (63 * 1024 + 1));
    std::vector<BYTE> data((i % 2 ? noise : text).begin(), (i % 2 ? noise : text).begin() + size);
    for (int k = 0; k < 4 && k < static_cast<int>(size); ++k) data[k] = static_cast<BYTE>(i >> (8 * k));
    const std::wstring rel = t.folders.back() + L"\\f" + std::to_wstring(i) + (i % 2 ? L".bin" : L".txt");
    WriteAllBytes(root + L"\\" + rel, data);
    t.files.push_back(rel);
    t.bytes += size;
  }
  if (large > 0) {
    t.folders.push_back(L"large");
    CreateDirectoryW((root + L"\\large").c_str(), nullptr);
  }
  for (int i = 0; i < large; ++i) {
    const std::wstring rel = L"large\\big" + std::to_wstring(i) + L".dat";
    const std::vector<BYTE> block = i % 2 ? NoiseData(1048576, 10 + i) : TextLikeData(1048576, 10 + i);
    HANDLE h = CreateFileW((root + L"\\" + rel).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD n = 0;
    for (size_t done = 0; done < largeBytes; done += block.size())
      WriteFile(h, block.data(), static_cast<DWORD>(std::min(block.size(), largeBytes - done)), &n, nullptr);
    CloseHandle(h);
    t.files.push_back(rel);
    t.bytes += largeBytes;
  }
  return t;
}

// Changes every hundredth file (new first byte, time one hour on).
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

// The baseline of the copying rows: the tree's folders made and every file
// copied with CopyFileExW.
double CopyLoop(const TREE& t, const std::wstring& dst) {
  DeletePathTree(nullptr, dst);
  const double t0 = Seconds();
  CreateDirectoryW(dst.c_str(), nullptr);
  for (const std::wstring& folder : t.folders) CreateDirectoryW((dst + L"\\" + folder).c_str(), nullptr);
  for (const std::wstring& rel : t.files) {
    if (!CopyFileExW((t.root + L"\\" + rel).c_str(), (dst + L"\\" + rel).c_str(), nullptr, nullptr, nullptr, 0))
      std::fprintf(stderr, "CopyFileExW failed: %lu\n", GetLastError());
  }
  const double seconds = Seconds() - t0;
  DeletePathTree(nullptr, dst);
  return seconds;
}

void Walk(const std::wstring& folder, size_t* files) {
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (d.cFileName[0] == L'.' && (d.cFileName[1] == 0 || (d.cFileName[1] == L'.' && d.cFileName[2] == 0))) continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      Walk(folder + L"\\" + d.cFileName, files);
    else
      ++*files;
  } while (FindNextFileW(h, &d));
  FindClose(h);
}

// The baseline of the no-change rows: a bare FindFirstFileW walk of the source.
double BareWalk(const TREE& t) {
  size_t n = 0;
  const double t0 = Seconds();
  Walk(t.root, &n);
  return Seconds() - t0;
}

SYSTEMTIME Start(int run) {
  SYSTEMTIME s = {2024, 1, 1, 1, 0, 0, 0, 0};
  s.wHour = static_cast<WORD>(run / 60);
  s.wMinute = static_cast<WORD>(run % 60);
  return s;
}

void ClearRun(clEngineHost& host) {
  ENGINE_RUN_STATE& run = host.State();
  run.Run_Copied_StringList.clear();
  run.Run_Failed_StringList.clear();
  run.Run_Done_Bytes = 0;
  run.Run_Total_Bytes = ~0ULL;
}

// One snapshot run into target; seconds of the engine call alone.
double Snapshot(clEngineHost& host, const TREE& t, const std::wstring& target, int run, std::wstring* versionFolder) {
  ClearRun(host);
  PLAN_SOURCE_LIST sources;
  FillPlanSources({t.root}, sources);
  const double t0 = Seconds();
  const SNAPSHOT_RESULT r = BackupToNewVersion(host, Start(run), sources, target);
  const double seconds = Seconds() - t0;
  if (!r.Completed) Fail("snapshot did not complete", 1);
  if (!host.State().Run_Failed_StringList.empty()) Fail("snapshot", host.State().Run_Failed_StringList.size());
  if (versionFolder) *versionFolder = r.Version_Folder;
  return seconds;
}

double Restore(clHeadlessEngineHost& host, const std::wstring& versionFolder, const std::wstring& out) {
  DeletePathTree(nullptr, out);
  CreateDirectoryW(out.c_str(), nullptr);
  ClearRun(host);
  const double t0 = Seconds();
  const bool whole =
      RestoreVersion(host, {versionFolder}, GetTextBeforeLastBackslash(versionFolder), out, RESTORE_KIND_DRAG_OUT);
  const double seconds = Seconds() - t0;
  if (!whole || !host.Run.Run_Failed_StringList.empty()) Fail("restore", host.Run.Run_Failed_StringList.size() + 1);
  DeletePathTree(nullptr, out);
  return seconds;
}

double RealTimePass(clHeadlessEngineHost& host, const TREE& t, const std::wstring& mirror,
                    const clRealTimeList* oldList, std::vector<std::wstring>* newList) {
  ClearRun(host);
  REALTIME_PASS_COUNTERS counters;
  newList->clear();
  const double t0 = Seconds();
  const bool whole = SyncRealTimeMirror(host, mirror, {t.root}, oldList, *newList, counters);
  const double seconds = Seconds() - t0;
  if (!whole || !host.Run.Run_Failed_StringList.empty()) Fail("real-time pass", host.Run.Run_Failed_StringList.size());
  if (oldList && counters.Files_Copied != 0) Fail("real-time no-change pass copied", counters.Files_Copied);
  return seconds;
}

// Best times of a baseline and an engine run over some rounds, the baseline
// first in even rounds; the engine's first run is kept apart, as it pays
// for a cold cache and the write-back of whatever came before it.
struct PAIR_TIME {
  double baseline = 0;
  double engine = 0;
  double engine_first = 0;
};

// A file flushed to the disk before each timed call. The run flushes its
// list files, and the first flush on a file system writes back everything
// still dirty on it: the tree and the versions just made, hundreds of MB.
// Without this the no-change rows timed that write-back, not the run.
std::wstring g_settle_file;

void SettleDisk() {
  HANDLE h = CreateFileW(g_settle_file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, "s", 1, &n, nullptr);
  FlushFileBuffers(h);
  CloseHandle(h);
}

template <typename BaselineFn, typename EngineFn>
PAIR_TIME Alternate(int rounds, BaselineFn baseline, EngineFn engine) {
  PAIR_TIME p;
  auto best = [](double* b, double v) {
    if (*b == 0 || v < *b) *b = v;
  };
  auto settled = [](auto fn) {
    SettleDisk();
    return fn();
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) best(&p.baseline, settled(baseline));
    const double e = settled(engine);
    if (round == 0) p.engine_first = e;
    best(&p.engine, e);
    if (round % 2 == 1) best(&p.baseline, settled(baseline));
  }
  return p;
}

void PrintRow(const char* work, const char* baseline, size_t files, const PAIR_TIME& p) {
  std::printf("  %-34s %-18s %9.0f files/s   ratio %5.2f   (first engine run %5.2f)\n", work, baseline,
              p.engine > 0 ? files / p.engine : 0, p.baseline / p.engine, p.baseline / p.engine_first);
}

bool Wanted(const std::string& rows, char row) { return rows.find(row) != std::string::npos; }

// The timed no-change run of the rows at some number of earlier versions:
// the run's own version goes again afterwards, so that every round sees the
// same earlier versions.
double NoChangeSnapshot(clEngineHost& host, const TREE& t, const std::wstring& target) {
  std::wstring made_now;
  const double s = Snapshot(host, t, target, 1000, &made_now);
  size_t files = 0;  // the three list files only: nothing was copied
  Walk(made_now, &files);
  if (files != 3) Fail("no-change snapshot copied", files - 3);
  DeletePathTree(nullptr, made_now);
  return s;
}

// The no-change run through the main window's engine host: the window is
// made (not shown) as the program makes it, and the run pumps its message
// loop and reports to its run panel on the run's clock.
void WindowHostRow(const TREE& t, const std::wstring& target, int rounds) {
  Application->Initialize();
  TMainForm* form = new TMainForm(Application);
  // The window's first activation probes the Internet (a box when that
  // fails, which waits for a click) and queues a real-time pass over the
  // Desktop, which a new prefix links to the Linux home: a prefix that
  // activates the hidden window would hang the row or time that walk.
  form->First_Activation = 0;
  form->Run.Idle_Flag = 0;
  PrintRow("no-change snapshot, window host", "FindFirstFileW walk", t.files.size(),
           Alternate(
               rounds, [&] { return BareWalk(t); }, [&] { return NoChangeSnapshot(form->Engine_Host, t, target); }));
  form->Run.Idle_Flag = 1;
  form->Free();
}

void Bench(const TREE& t, const std::wstring& base, const std::wstring& data, int rounds, const std::string& rows) {
  const std::wstring target = base + L"\\target", copy = base + L"\\copy", out = base + L"\\out";
  const std::wstring mirror = base + L"\\mirror";
  clHeadlessEngineHost host;
  host.Data_Folder = data;
  host.Run.Report_Interval_Ms = RUN_REPORT_INTERVAL_MS;  // as the program reports
  const size_t n = t.files.size();
  std::printf("%zu files, %zu folders, %.1f MB; baseline time / engine time, best of %d rounds\n", n, t.folders.size(),
              t.bytes / 1048576.0, rounds);

  std::wstring first;
  const auto firstSnapshot = [&] {
    DeletePathTree(nullptr, target);
    CreateDirectoryW(target.c_str(), nullptr);
    return Snapshot(host, t, target, 0, &first);
  };
  if (Wanted(rows, 's'))
    PrintRow("first snapshot", "CopyFileExW loop", n,
             Alternate(
                 rounds, [&] { return CopyLoop(t, copy); }, firstSnapshot));
  else
    firstSnapshot();  // the other rows need the first version, untimed
  if (Wanted(rows, 'r'))
    PrintRow("restore of that version", "CopyFileExW loop", n,
             Alternate(
                 rounds, [&] { return CopyLoop(t, copy); }, [&] { return Restore(host, first, out); }));

  int made = 1;  // versions on the target
  for (int versions : {1, 10, 50}) {
    if (!Wanted(rows, 'n')) break;
    for (; made < versions; ++made) {
      TouchOnePercent(t, made);
      Snapshot(host, t, target, made, nullptr);
    }
    const PAIR_TIME p = Alternate(
        rounds, [&] { return BareWalk(t); }, [&] { return NoChangeSnapshot(host, t, target); });
    const std::string title = "no-change snapshot, " + std::to_string(versions) + " earlier";
    PrintRow(title.c_str(), "FindFirstFileW walk", n, p);
    if (versions == 1) WindowHostRow(t, target, rounds);
  }

  if (!Wanted(rows, 't')) {
    DeletePathTree(nullptr, target);
    return;
  }
  std::vector<std::wstring> list;
  RealTimePass(host, t, mirror, nullptr, &list);
  clRealTimeList oldList;
  oldList.Load(list, {t.root});
  std::vector<std::wstring> again;
  PrintRow("real-time no-change pass", "FindFirstFileW walk", n,
           Alternate(
               rounds, [&] { return BareWalk(t); }, [&] { return RealTimePass(host, t, mirror, &oldList, &again); }));
  DeletePathTree(nullptr, target);
  DeletePathTree(nullptr, mirror);
}

}  // namespace

int main(int argc, char** argv) {
  const int large = argc > 2 ? std::max(0, std::atoi(argv[2])) : 4;
  // Small files may be left out only where large ones make the tree.
  const int small = argc > 1 ? std::max(large > 0 ? 0 : 10, std::atoi(argv[1])) : 20000;
  const int largeMb = argc > 3 ? std::max(1, std::atoi(argv[3])) : 64;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  const std::string rows = argc > 5 ? argv[5] : "srnt";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring base = std::wstring(temp) + L"bb_snapshot_bench";
  DeletePathTree(nullptr, base);
  CreateDirectoryW(base.c_str(), nullptr);
  g_settle_file = base + L"\\settle.tmp";
  const std::wstring data = base + L"\\data";
  CreateDirectoryW(data.c_str(), nullptr);

  const TREE tree = MakeTree(base + L"\\src", small, large, static_cast<size_t>(largeMb) * 1048576);
  Bench(tree, base, data, rounds, rows);
  DeletePathTree(nullptr, base);
  return g_run_failed ? 1 : 0;
}
