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
// Under each no-change and real-time row, the road's floor: what it cannot
// avoid with the stored format as it is, timed in the same rounds (a walk of
// the source, one listing of each folder of the earlier copies (the newest
// version's folders), the new version's folders made and its three lists written with one flush
// each; for the real-time pass a walk of the source and of the mirror), and
// engine/floor, the medians' ratio. The memory row runs one no-change
// snapshot of many small files in a process of its own and prints the
// growth of its peak working set per file. At the end a summary repeats each
// figure beside its goal (the window host's row as its median over the
// headless run's, taken in turns in the same rounds), with the machine's load
// at the start and the end where Wine shows it.
// Only the engine call, the baseline and the floor are timed: making the
// tree, the earlier versions and the first mirror, and removing what a timed
// run made, happen outside the clock.
//   snapshot_bench [small files] [large files] [large MB] [rounds] [rows] [memory files]
//   (defaults 20000, 4, 64, 5, "srntm", 80000: files of 1-64 KB, half
//   text-like, in nested folders of about 90 files each, and the large files
//   beside them; rows: s first snapshot, r restore, n no-change snapshots,
//   t real-time, m memory)
// The copying rows take the rounds given; the no-change and real-time rows,
// whose runs take under a second and whose figures are medians, take twice
// as many and one more (11 by default): on this machine the median of 5
// rounds of the same code moved by up to 0.2 from run to run.
// The large-file input, four files of 256 MB (one in two text-like) and no
// small files, times the copying rows on large files alone:
//   snapshot_bench 0 4 256 3 sr
// The restore of large files among small ones, with the Wine prefix (and so
// the temporary folder the rows work in) on a disk, not on tmpfs:
//   snapshot_bench 20000 4 64 3 sr
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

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
#include "engine/Snapshotcopyreadutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Winfolderutil.h"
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

// Folders "g<a>\s<b>" of about 90 files; sizes from 1 to 64 KB (or from 1/64
// of smallBytes to smallBytes), every other
// file text-like; the large files in "large", one in two text-like.
TREE MakeTree(const std::wstring& root, int small, int large, size_t largeBytes, size_t smallBytes = 64 * 1024) {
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
    const size_t size = smallBytes / 64 + static_cast<size_t>((x >> 33) % (smallBytes - smallBytes / 64 + 1));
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

// What a no-change run cannot avoid with the store as it is: a walk of the
// source, a walk of the earlier copies with one listing per folder (the
// newest version's folders), the folders of the new version made, and its
// three lists written with one flush each. Found from the newest version
// before the clock runs.
struct SNAPSHOT_FLOOR {
  std::wstring scratch;                    // where the floor makes its version
  std::vector<std::wstring> copy_folders;  // full paths
  std::vector<std::wstring> new_folders;   // relative, parents first
  std::vector<BYTE> size_list, record_list;
};

std::vector<BYTE> ReadAllBytes(const std::wstring& path) {
  std::vector<BYTE> b;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return b;
  LARGE_INTEGER size;
  GetFileSizeEx(h, &size);
  b.resize(static_cast<size_t>(size.QuadPart));
  DWORD n = 0;
  if (!b.empty()) ReadFile(h, b.data(), static_cast<DWORD>(b.size()), &n, nullptr);
  b.resize(n);
  CloseHandle(h);
  return b;
}

// Pre-order walk of a version: its folders, relative to it.
void WalkVersion(const std::wstring& root, const std::wstring& rel, SNAPSHOT_FLOOR& f) {
  WIN32_FIND_DATAW d;
  const std::wstring folder = rel.empty() ? root : root + L"\\" + rel;
  HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> subs;
  do {
    if (d.cFileName[0] == L'.' && (d.cFileName[1] == 0 || (d.cFileName[1] == L'.' && d.cFileName[2] == 0))) continue;
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
      subs.push_back(rel.empty() ? std::wstring(d.cFileName) : rel + L"\\" + d.cFileName);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  for (const std::wstring& sub : subs) {
    f.new_folders.push_back(sub);
    WalkVersion(root, sub, f);
  }
}

SNAPSHOT_FLOOR FindSnapshotFloor(const std::wstring& target) {
  SNAPSHOT_FLOOR f;
  const std::wstring data = GetBackupDataFolder(target, false);
  f.scratch = data + L"\\floor";
  std::vector<std::wstring> versions;
  WIN32_FIND_DATAW d;
  HANDLE h = FindFirstFileW((data + L"\\*").c_str(), &d);
  if (h == INVALID_HANDLE_VALUE) return f;
  do {
    if (IsVersionStampName(d.cFileName)) versions.push_back(data + L"\\" + d.cFileName);
  } while (FindNextFileW(h, &d));
  FindClose(h);
  if (versions.empty()) return f;
  const std::wstring newest = *std::max_element(versions.begin(), versions.end());
  WalkVersion(newest, std::wstring(), f);
  // The earlier copies' walk: each folder of a version listed once, however
  // many versions the copies lie in.
  f.copy_folders.push_back(newest);
  for (const std::wstring& folder : f.new_folders) f.copy_folders.push_back(newest + L"\\" + folder);
  f.size_list = ReadAllBytes(GetOriginalSizePath(newest));
  f.record_list = ReadAllBytes(GetRecordPath(newest));
  return f;
}

void WriteFlushed(const std::wstring& path, const std::vector<BYTE>& bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD n = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  FlushFileBuffers(h);
  CloseHandle(h);
}

// The floor's time; what it made goes again outside the clock. The repeat
// list of a no-change run has a line per file, as the size list has.
double SnapshotFloor(const TREE& t, const SNAPSHOT_FLOOR& f) {
  const double t0 = Seconds();
  size_t n = 0;
  Walk(t.root, &n);
  WIN32_FIND_DATAW d;
  for (const std::wstring& folder : f.copy_folders) {
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) continue;
    while (FindNextFileW(h, &d)) ++n;
    FindClose(h);
  }
  CreateDirectoryW(f.scratch.c_str(), nullptr);
  for (const std::wstring& folder : f.new_folders) CreateDirectoryW((f.scratch + L"\\" + folder).c_str(), nullptr);
  WriteFlushed(GetOriginalSizePath(f.scratch), f.size_list);
  WriteFlushed(GetRepeatListPath(f.scratch), f.size_list);
  WriteFlushed(GetRecordPath(f.scratch), f.record_list);
  const double seconds = Seconds() - t0;
  DeletePathTree(nullptr, f.scratch);
  return seconds;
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

// Times of a baseline, the road's floor (where it has one) and an engine
// run over some rounds, the baseline first in even rounds; the engine's first
// run is kept apart, as it pays for a cold cache and the write-back of
// whatever came before it. Every round's figure is kept for the medians.
struct PAIR_TIME {
  double baseline = 0;
  double engine = 0;
  double engine_first = 0;
  std::vector<double> floors, engines;
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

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

// One round: the baseline, the floor and the engine, in an order that turns
// with the round, so that none always pays for what ran before it.
template <typename BaselineFn, typename FloorFn, typename EngineFn>
PAIR_TIME Alternate(int rounds, BaselineFn baseline, FloorFn floor, EngineFn engine) {
  PAIR_TIME p;
  auto best = [](double* b, double v) {
    if (*b == 0 || v < *b) *b = v;
  };
  auto settled = [](auto fn) {
    SettleDisk();
    return fn();
  };
  for (int round = 0; round < rounds; ++round) {
    if (round % 2 == 0) {
      best(&p.baseline, settled(baseline));
      if (const double f = settled(floor)) p.floors.push_back(f);
    }
    const double e = settled(engine);
    if (round == 0) p.engine_first = e;
    best(&p.engine, e);
    p.engines.push_back(e);
    if (round % 2 == 1) {
      if (const double f = settled(floor)) p.floors.push_back(f);
      best(&p.baseline, settled(baseline));
    }
  }
  return p;
}

template <typename BaselineFn, typename EngineFn>
PAIR_TIME Alternate(int rounds, BaselineFn baseline, EngineFn engine) {
  return Alternate(
      rounds, baseline, [] { return 0.0; }, engine);
}

void PrintRow(const char* work, const char* baseline, size_t files, const PAIR_TIME& p) {
  std::printf("  %-34s %-18s %9.0f files/s   ratio %5.2f   (first engine run %5.2f)\n", work, baseline,
              p.engine > 0 ? files / p.engine : 0, p.baseline / p.engine, p.baseline / p.engine_first);
  std::fflush(stdout);
}

// The floor row under a road's row: what the road cannot avoid with the
// stored format as it is, timed in the same rounds; medians of the rounds.
void PrintFloorRow(const char* floor, const PAIR_TIME& p) {
  const double f = Median(p.floors), e = Median(p.engines);
  std::printf("    floor: %-44s %7.0f ms   engine %7.0f ms   engine/floor %.2f\n", floor, f * 1000, e * 1000,
              f > 0 ? e / f : 0);
  std::fflush(stdout);  // a long run shows its rows as they come
}

bool Wanted(const std::string& rows, char row) { return rows.find(row) != std::string::npos; }

// The figures of the rows, printed again together at the end, each beside
// its goal, so that one run gives the whole table.
std::vector<std::string> g_summary;

void Summarize(const std::string& what, double value, const char* goal) {
  char line[160];
  std::snprintf(line, sizeof line, "  %-44s %6.2f   (goal %s)", what.c_str(), value, goal);
  g_summary.push_back(line);
}

// The machine's load as Linux counts it, read through Wine's drive of the
// whole file system; empty where there is none (Windows).
std::string MachineLoad() {
  HANDLE h = CreateFileW(L"Z:\\proc\\loadavg", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::string();
  char text[128] = {};
  DWORD n = 0;
  ReadFile(h, text, sizeof text - 1, &n, nullptr);
  CloseHandle(h);
  std::string load(text, n);
  while (!load.empty() && (load.back() == '\n' || load.back() == '\r')) load.pop_back();
  return load;
}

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
// loop and reports to its run panel on the run's clock. The headless run
// takes turns with it in the same rounds, so that both see the same machine.
void WindowHostRow(const TREE& t, const std::wstring& target, int rounds, clEngineHost& headless) {
  Application->Initialize();
  TMainForm* form = new TMainForm(Application);
  // The window's first activation probes the Internet (a box when that
  // fails, which waits for a click) and queues a real-time pass over the
  // Desktop, which a new prefix links to the Linux home: a prefix that
  // activates the hidden window would hang the row or time that walk.
  form->First_Activation = 0;
  clRunLease held = form->Run_Gate.HoldRuns();
  const PAIR_TIME p = Alternate(
      rounds, [&] { return BareWalk(t); }, [&] { return NoChangeSnapshot(headless, t, target); },
      [&] { return NoChangeSnapshot(form->Engine_Host, t, target); });
  PrintRow("no-change snapshot, window host", "FindFirstFileW walk", t.files.size(), p);
  const double host = Median(p.engines), alone = Median(p.floors);
  std::printf("    headless in the same rounds %29.0f ms   host %9.0f ms   host/headless %.2f\n", alone * 1000,
              host * 1000, alone > 0 ? host / alone : 0);
  Summarize("no-change, 1 earlier: window host/headless", alone > 0 ? host / alone : 0, "<= 1.10");
  held.Release();
  form->Free();
}

// Rounds of the rows whose runs take under a second.
int QuickRounds(int rounds) { return 2 * rounds + 1; }

void Bench(const TREE& t, const std::wstring& base, const std::wstring& data, int rounds, const std::string& rows) {
  const std::wstring target = base + L"\\target", copy = base + L"\\copy", out = base + L"\\out";
  const std::wstring mirror = base + L"\\mirror";
  clHeadlessEngineHost host;
  host.Data_Folder = data;
  host.Run.Report_Interval_Ms = RUN_REPORT_INTERVAL_MS;  // as the program reports
  const size_t n = t.files.size();
  const int quick = QuickRounds(rounds);
  std::printf("%zu files, %zu folders, %.1f MB; baseline time / engine time, best of %d rounds (sub-second rows: %d)\n",
              n, t.folders.size(), t.bytes / 1048576.0, rounds, quick);

  std::wstring first;
  const auto firstSnapshot = [&] {
    DeletePathTree(nullptr, target);
    CreateDirectoryW(target.c_str(), nullptr);
    return Snapshot(host, t, target, 0, &first);
  };
  if (Wanted(rows, 's')) {
    const PAIR_TIME p = Alternate(
        rounds, [&] { return CopyLoop(t, copy); }, firstSnapshot);
    PrintRow("first snapshot", "CopyFileExW loop", n, p);
    Summarize("first snapshot: CopyFileExW loop/engine", p.baseline / p.engine, "as before");
  } else {
    firstSnapshot();  // the other rows need the first version, untimed
  }
  if (Wanted(rows, 'r')) {
    const PAIR_TIME p = Alternate(
        rounds, [&] { return CopyLoop(t, copy); }, [&] { return Restore(host, first, out); });
    PrintRow("restore of that version", "CopyFileExW loop", n, p);
    Summarize("restore: CopyFileExW loop/engine", p.baseline / p.engine, "as before");
  }

  int made = 1;  // versions on the target
  for (int versions : {1, 10, 50}) {
    if (!Wanted(rows, 'n')) break;
    for (; made < versions; ++made) {
      TouchOnePercent(t, made);
      Snapshot(host, t, target, made, nullptr);
    }
    const SNAPSHOT_FLOOR f = FindSnapshotFloor(target);
    const PAIR_TIME p = Alternate(
        quick, [&] { return BareWalk(t); }, [&] { return SnapshotFloor(t, f); },
        [&] { return NoChangeSnapshot(host, t, target); });
    const std::string title = "no-change snapshot, " + std::to_string(versions) + " earlier";
    PrintRow(title.c_str(), "FindFirstFileW walk", n, p);
    PrintFloorRow("walks, folders, three lists", p);
    Summarize("no-change, " + std::to_string(versions) + " earlier: engine/floor", Median(p.engines) / Median(p.floors),
              "<= 1.25");
    if (versions > 1) {
      // The same run with the earlier copies read on the run's own thread, as
      // small runs read them: what reading them ahead gains.
      const PAIR_TIME q = [&] {
        const clReadAheadFromForTests inTurn(~static_cast<size_t>(0));
        return Alternate(
            quick, [&] { return BareWalk(t); }, [&] { return SnapshotFloor(t, f); },
            [&] { return NoChangeSnapshot(host, t, target); });
      }();
      PrintRow((title + ", read in turn").c_str(), "FindFirstFileW walk", n, q);
      PrintFloorRow("walks, folders, three lists", q);
      Summarize("  the same, copies read in turn: engine/floor", Median(q.engines) / Median(q.floors),
                "for comparison");
    }
    if (versions == 1) WindowHostRow(t, target, quick, host);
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
  const auto floor = [&] {
    size_t files = 0;
    const double t0 = Seconds();
    Walk(t.root, &files);
    Walk(mirror, &files);
    return Seconds() - t0;
  };
  const PAIR_TIME p = Alternate(
      quick, [&] { return BareWalk(t); }, floor, [&] { return RealTimePass(host, t, mirror, &oldList, &again); });
  PrintRow("real-time no-change pass", "FindFirstFileW walk", n, p);
  PrintFloorRow("source walk and mirror walk", p);
  Summarize("real-time no-change pass: engine/floor", Median(p.engines) / Median(p.floors), "<= 1.10");
  DeletePathTree(nullptr, target);
  DeletePathTree(nullptr, mirror);
}

// The memory row: one no-change run in a process of its own, so that the
// peak working set it reaches is the run's and nothing before it. The
// process prints the peak's growth over its working set before the run.
std::wstring MemoryFigurePath(const std::wstring& target) { return target + L".figure"; }

int MemoryRun(const std::wstring& source, const std::wstring& target, const std::wstring& data) {
  PROCESS_MEMORY_COUNTERS before = {};
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  size_t files = 0;
  {
    clHeadlessEngineHost host;
    host.Data_Folder = data;
    host.Run.Report_Interval_Ms = RUN_REPORT_INTERVAL_MS;
    TREE t;
    t.root = source;
    std::wstring made;
    Snapshot(host, t, target, 1000, &made);
    files = host.Run.Run_Copied_StringList.size();
    PROCESS_MEMORY_COUNTERS after = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    const double growth = static_cast<double>(after.PeakWorkingSetSize) - static_cast<double>(before.WorkingSetSize);
    std::printf("  %-34s %zu files   peak working set +%.1f MB   %.2f KB/file\n", "no-change snapshot, memory", files,
                growth / 1048576.0, files ? growth / 1024.0 / static_cast<double>(files) : 0);
    std::fflush(stdout);
    char figure[32];
    const int length =
        std::snprintf(figure, sizeof figure, "%.3f", files ? growth / 1024.0 / static_cast<double>(files) : 0.0);
    WriteAllBytes(MemoryFigurePath(target), std::vector<BYTE>(figure, figure + length));
    DeletePathTree(nullptr, made);
  }
  return g_run_failed || files == 0 ? 1 : 0;
}

// Makes a tree of files small files (the row is about memory, not bytes),
// its first version, and runs the memory row's process on them.
void MemoryRow(const std::wstring& base, const std::wstring& data, int files) {
  const std::wstring source = base + L"\\memsrc", target = base + L"\\memtarget";
  const TREE t = MakeTree(source, files, 0, 0, 64);
  clHeadlessEngineHost host;
  host.Data_Folder = data;
  CreateDirectoryW(target.c_str(), nullptr);
  Snapshot(host, t, target, 0, nullptr);
  host.Run.Run_Copied_StringList.clear();
  host.Run.Run_Copied_StringList.shrink_to_fit();
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" --memory-run \"" + source + L"\" \"" + target + L"\" \"" + data + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION pi = {};
  std::fflush(stdout);
  if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    Fail("memory row process", 1);
  } else {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    if (code != 0) Fail("memory row run", 1);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    const std::vector<BYTE> figure = ReadAllBytes(MemoryFigurePath(target));
    if (!figure.empty())
      Summarize("no-change memory, " + std::to_string(files) + " files: KB/file",
                std::atof(std::string(figure.begin(), figure.end()).c_str()), "< 0.5");
    DeleteFileW(MemoryFigurePath(target).c_str());
  }
  DeletePathTree(nullptr, source);
  DeletePathTree(nullptr, target);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--memory-run") {
    const auto wide = [](const char* a) {
      wchar_t w[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, a, -1, w, MAX_PATH);
      return std::wstring(w);
    };
    return MemoryRun(wide(argv[2]), wide(argv[3]), wide(argv[4]));
  }
  const int large = argc > 2 ? std::max(0, std::atoi(argv[2])) : 4;
  // Small files may be left out only where large ones make the tree.
  const int small = argc > 1 ? std::max(large > 0 ? 0 : 10, std::atoi(argv[1])) : 20000;
  const int largeMb = argc > 3 ? std::max(1, std::atoi(argv[3])) : 64;
  const int rounds = argc > 4 ? std::max(1, std::atoi(argv[4])) : 5;
  const std::string rows = argc > 5 ? argv[5] : "srntm";
  const int memoryFiles = argc > 6 ? std::max(10, std::atoi(argv[6])) : 80000;
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring base = std::wstring(temp) + L"bb_snapshot_bench";
  DeletePathTree(nullptr, base);
  CreateDirectoryW(base.c_str(), nullptr);
  g_settle_file = base + L"\\settle.tmp";
  const std::wstring data = base + L"\\data";
  CreateDirectoryW(data.c_str(), nullptr);

  const std::string loadBefore = MachineLoad();
  const TREE tree = MakeTree(base + L"\\src", small, large, static_cast<size_t>(largeMb) * 1048576);
  Bench(tree, base, data, rounds, rows);
  DeletePathTree(nullptr, tree.root);
  if (Wanted(rows, 'm')) MemoryRow(base, data, memoryFiles);
  std::printf("summary (engine/floor and window host/headless: medians of the rounds; copying rows: best)\n");
  for (const std::string& line : g_summary) std::printf("%s\n", line.c_str());
  if (!loadBefore.empty())
    std::printf("  machine load (1, 5, 15 min) at start %s, at end %s\n", loadBefore.c_str(), MachineLoad().c_str());
  DeletePathTree(nullptr, base);
  return g_run_failed ? 1 : 0;
}
