// The real-time road end to end without the main window: a window registered
// for the shell's change notifications, a file written into a watched folder
// and announced to the shell, the queue entry it becomes, the fourth timer
// tick that takes it, and the pass that brings the file into the mirror.
// Wine reports only changes announced with SHChangeNotify; whether a plain
// write is reported too is recorded as a property, not asserted.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Realtimequeueutil.h"
#include "engine/Realtimerunutil.h"
#include "foundation/Shell32dllfun.h"
#include "foundation/Winfolderutil.h"
#include "tests/engine/Realtimetestdata.h"
#include "tests/support/Tempfolder.h"
#include "tests/support/Windowwait.h"

namespace {

struct SHELL_PROBE {
  REALTIME_WATCH plan;
  std::vector<std::wstring> queue;
  int messages = 0;
};
SHELL_PROBE* g_probe = nullptr;

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == REALTIME_SHELL_MESSAGE && g_probe) {
    ++g_probe->messages;
    std::wstring path, second;
    LONG event = 0;
    if (ReadShellNotifyPaths(reinterpret_cast<const void*>(wParam), &path, &second) &&
        TranslateShellEvent(static_cast<LONG>(lParam), false, &event) == SHELL_ACTION_QUEUE && !path.empty() &&
        RealTimePlanWantsChange(g_probe->plan, event, path, REALTIME_WATCH_FOLDERS()))
      AppendCoalescedRealTimeChange(g_probe->queue, FormatRealTimeChangeEntry(event, path, second));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

void PumpUntil(DWORD ms, const std::function<bool()>& done) {
  const DWORD start = GetTickCount();
  while (!done() && GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(10);
  }
}

class ShellWindow {
 public:
  ShellWindow() {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"BbRealtimeShellProbe";
    RegisterClassW(&wc);
    hwnd_ = WaitForWindow(
        [&] {
          return CreateWindowW(wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
        },
        &why_);
  }
  ~ShellWindow() {
    if (id_) DynSHChangeNotifyDeregister(id_);
    if (hwnd_) DestroyWindow(hwnd_);
  }
  ShellWindow(const ShellWindow&) = delete;
  ShellWindow& operator=(const ShellWindow&) = delete;
  HWND Handle() const { return hwnd_; }
  const std::string& Why() const { return why_; }
  ULONG id_ = 0;

 private:
  HWND hwnd_ = nullptr;
  std::string why_;
};

}  // namespace

TEST(RealtimeShell, AnAnnouncedFileReachesTheMirror) {
  if (GetDriveTypeW(L"K:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "the harness made no drive K:";
  ASSERT_TRUE(LoadShell32ApiTableNt());
  RealtimeTestDataFolder data;
  TempFolder src;
  SHELL_PROBE probe;
  probe.plan.Realtime = 1;
  probe.plan.SpecifyFolder = 1;
  probe.plan.SourcePath = src.Path();
  g_probe = &probe;
  ShellWindow window;
  ASSERT_NE(window.Handle(), nullptr) << window.Why();
  window.id_ = RegisterRealTimeShellNotify(window.Handle());
  ASSERT_NE(window.id_, 0u);

  // A plain write first: does the shell notice it by itself?
  const std::wstring silent = src.Sub(L"silent.txt");
  ASSERT_TRUE(WriteTestFile(silent, "unannounced"));
  PumpUntil(1500, [&] { return probe.messages > 0; });
  ::testing::Test::RecordProperty("plain_write_notified", probe.messages > 0 ? "yes" : "no");

  const std::wstring file = src.Sub(L"note.txt");
  ASSERT_TRUE(WriteTestFile(file, "written while watched"));
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
  SHChangeNotify(SHCNE_UPDATEITEM, SHCNF_PATHW | SHCNF_FLUSH, file.c_str(), nullptr);
  PumpUntil(3000, [&] { return !probe.queue.empty(); });
  ASSERT_EQ(probe.queue.size(), 1u);  // two announcements, one waiting pass
  LONG event = 0;
  ASSERT_TRUE(ParseRealTimeChangeEvent(probe.queue[0], &event));
  EXPECT_TRUE(IsAcceptedRealTimeEvent(event));
  EXPECT_NE(probe.queue[0].find(src.Path()), std::wstring::npos);

  // A change outside the watched folder queues nothing more.
  TempFolder elsewhere;
  const std::wstring other = elsewhere.Sub(L"other.txt");
  ASSERT_TRUE(WriteTestFile(other, "x"));
  const std::vector<std::wstring> before = probe.queue;
  probe.queue.clear();
  SHChangeNotify(SHCNE_CREATE, SHCNF_PATHW | SHCNF_FLUSH, other.c_str(), nullptr);
  PumpUntil(1000, [&] { return !probe.queue.empty(); });
  EXPECT_TRUE(probe.queue.empty());
  probe.queue = before;
  g_probe = nullptr;

  // RealTimeBackup_Timer: the fourth tick takes the entry and runs the pass.
  clHeadlessEngineHost host;
  int ticks = 0, taken = 0;
  std::wstring change;
  for (int tick = 0; tick < 4; ++tick) {
    if (RealTimeQueueTick(host.Run, probe.queue.empty(), ticks)) {
      ++taken;
      change = probe.queue.front();
      probe.queue.erase(probe.queue.begin());
    }
  }
  ASSERT_EQ(taken, 1);
  REALTIME_PASS_PLAN plan;
  plan.PlanId = L"RtShell" + std::to_wstring(GetCurrentProcessId());
  plan.DeviceRoot = L"K:\\";
  plan.Sources = {src.Path()};
  const REALTIME_PASS_OUTCOME out = RunRealTimeBackup(host, change, plan, REALTIME_PASS_HOOKS());
  EXPECT_EQ(out.Result, REALTIME_PASS_DONE);
  EXPECT_EQ(host.Run.RealTime_Ready, 1);
  std::string text;
  EXPECT_TRUE(ReadTestFile(RealTimeMirrorPathOf(GetRealtimeBackupFolder(L"K:\\", false), file), text));
  EXPECT_EQ(text, "written while watched");
  DeletePathTree(nullptr, L"K:\\Backup_Brelt");
  DeleteFileW(GetRealtimeListPath(plan.PlanId, false).c_str());
}
