// The download pass of the cloud-source run: the new version folder, the files
// that earlier versions hold recorded, the others downloaded with progress,
// pause and stop, and the version's ledgers kept up to date.
//
// The download's progress callback runs on the drive's worker. It only notes
// the bytes written and posts a message to a window of the main thread, whose
// handler moves the run's counters and refreshes the display there; while the
// run is paused the worker waits inside the callback and keeps the main thread
// informed, so the window stays responsive and the pause can be lifted.
#include <winsock2.h>  // before windows.h: the cloud drive needs sockets

#include "cloud/Cloudsourcerun.h"

#include "cloud/Clclouddrive.h"
#include "cloud/Cloudaccounts.h"
#include "engine/Versionledgerutil.h"
#include "engine/Enginehost.h"
#include "engine/Filecopyutil.h"
#include "engine/Runhistoryutil.h"
#include "engine/Snapshotrunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Winfolderutil.h"

namespace {

const UINT WM_CLOUD_PROGRESS = WM_APP + 0x41;
const DWORD kPausePollMs = 50;
const wchar_t kProgressWindowClass[] = L"BBCloudRunProgress";

// The download now running: the worker's callback has no other way to it.
std::atomic<clCloudSourceRun::DOWNLOAD_STATE*> g_download{nullptr};

LRESULT CALLBACK ProgressWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOUD_PROGRESS) {
    auto* run = reinterpret_cast<clCloudSourceRun*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (run) run->ApplyDownloadProgress();
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// A message-only window of the main thread that the worker posts to.
class clProgressWindow {
 public:
  explicit clProgressWindow(clCloudSourceRun* run) {
    static const ATOM atom = [] {
      WNDCLASSW wc = {};
      wc.lpfnWndProc = ProgressWindowProc;
      wc.hInstance = GetModuleHandleW(nullptr);
      wc.lpszClassName = kProgressWindowClass;
      return RegisterClassW(&wc);
    }();
    if (!atom) return;
    window_ = CreateWindowExW(0, kProgressWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(run));
  }
  ~clProgressWindow() {
    if (window_) DestroyWindow(window_);
  }
  clProgressWindow(const clProgressWindow&) = delete;
  clProgressWindow& operator=(const clProgressWindow&) = delete;
  HWND Handle() const { return window_; }
  // Messages of a download that has ended say nothing new.
  void DropPending() const {
    MSG msg;
    while (window_ && PeekMessageW(&msg, window_, WM_CLOUD_PROGRESS, WM_CLOUD_PROGRESS, PM_REMOVE)) {
    }
  }

 private:
  HWND window_ = nullptr;
};

void OnCloudDownloadProgress(clCloudDrive* drive, uint64_t done, uint64_t) {
  clCloudSourceRun::DOWNLOAD_STATE* state = g_download.load();
  if (!state) return;
  state->Written = done;
  // More than the listing announced is no longer the file that was listed.
  if (done > state->Listed) {
    state->TooLong = true;
    drive->RequestCancel();
    return;
  }
  if (state->Window) PostMessageW(state->Window, WM_CLOUD_PROGRESS, 0, 0);
  while (*state->Pause && !*state->Stop) {
    Sleep(kPausePollMs);
    if (state->Window) PostMessageW(state->Window, WM_CLOUD_PROGRESS, 0, 0);
  }
  if (*state->Stop) drive->RequestCancel();
}

// A request waited for is broken off as soon as the run is cancelled.
bool CheckCopyOwner(void* run, bool) { return static_cast<clCloudSourceRun*>(run)->CheckOwner(false); }

// The file's attributes and last-write time as the listing gave them.
void StampDownloadedFile(const std::wstring& target, const SYSTEMTIME& modified, DWORD attributes) {
  clFileHandle file(FsCreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0));
  if (!file) return;
  FsSetFileAttributesW(target.c_str(), attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  FILETIME written;
  if (SystemTimeToFileTime(&modified, &written)) FsSetFileTime(file.Get(), nullptr, nullptr, &written);
}

}  // namespace

void clCloudSourceRun::ApplyDownloadProgress() {
  if (!downloadActive_) return;
  ENGINE_RUN_STATE& run = host_.State();
  const uint64_t written = download_.Written.load();
  if (written > run.File_Done_Bytes) {
    run.Run_Done_Bytes += written - run.File_Done_Bytes;
    run.File_Done_Bytes = written;
  }
  host_.UpdateRunProgress();
  if (IsCancelled() && download_.Drive) download_.Drive->RequestCancel();
  // Lets the pause be lifted where the pump is the only way in (no window).
  if (run.Pause_Flag) host_.PumpMessages();
}

void clCloudSourceRun::PumpWhilePaused() {
  host_.PumpMessages();
  while (host_.State().Pause_Flag && !host_.State().Stop_Flag) {
    host_.PumpMessages();
    if (host_.State().Pause_Flag) Sleep(10);  // a paused run must not spin the processor
  }
}

void clCloudSourceRun::SaveLedgers(const VERSION_LEDGERS& ledgers, const std::wstring& versionFolder) {
  // A version that cannot say what it holds must show in the report.
  if (const DWORD error = SaveVersionLedgers(ledgers, versionFolder))
    FailItem(JoinPath(versionFolder, kCopiedFilesName), error);
}

DWORD clCloudSourceRun::DownloadOneFile(clCloudDrive* drive, const std::wstring& remotePath, const std::string& id,
                                        const std::wstring& target, uint64_t listedSize) {
  ENGINE_RUN_STATE& run = host_.State();
  clProgressWindow window(this);
  download_.Written = 0;
  download_.TooLong = false;
  download_.Listed = listedSize;
  download_.Window = window.Handle();
  download_.Drive = drive;
  download_.Pause = &run.Pause_Flag;
  download_.Stop = &run.Stop_Flag;
  run.File_Done_Bytes = 0;
  downloadActive_ = true;
  g_download = &download_;
  DWORD result = drive->DownloadToFileById(remotePath.c_str(), id.c_str(), target.c_str(), &OnCloudDownloadProgress);
  g_download = nullptr;
  ApplyDownloadProgress();
  downloadActive_ = false;
  window.DropPending();
  run.File_Done_Bytes = 0;
  if (download_.TooLong.load()) result = ERROR_FILE_TOO_LARGE;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (result == 0 && FsGetFileAttributesExW(target.c_str(), &data) &&
      ((static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow) > listedSize)
    result = ERROR_FILE_TOO_LARGE;
  // Whatever a failed download left is not the item: a version never holds
  // a partial file (the name is new in this version, so nothing else is lost).
  if (result != 0) FsDeleteFileW(target.c_str());
  return result;
}

// A failed file is handled as much as a copied one: the bar still reaches
// the end of the run.
void clCloudSourceRun::CountFailedFile(uint64_t listedSize) {
  host_.State().Run_Done_Bytes += listedSize;
  host_.UpdateRunProgress();
}

void clCloudSourceRun::CopyOneFile(clCloudDrive* drive, const std::wstring& line, const std::string& id,
                                   const std::wstring& backupFolder, const std::wstring& versionFolder,
                                   std::vector<std::wstring>& pool, VERSION_LEDGERS& ledgers) {
  ENGINE_RUN_STATE& run = host_.State();
  CLOUD_FILE_LINE file;
  if (!ParseCloudFileLine(line, &file)) {
    FailItem(L"/" + line, ERROR_INVALID_DATA);
    return;
  }
  const std::wstring remotePath = L"/" + file.RelativePath;
  host_.ShowRunFile(Cloud_Source_Service + L"/" + Cloud_Source_Email + remotePath);
  const std::wstring relative = ConvertSlashesToBackslashes(file.RelativePath);
  const std::wstring target = versionFolder + L"\\" + relative;
  DWORD refused = CheckCloudRelativePath(file.RelativePath);
  if (!refused && !IsPathStrictlyInside(versionFolder, target)) refused = ERROR_INVALID_NAME;
  if (refused) {
    FailItem(remotePath, refused);
    CountFailedFile(file.Size);
    return;
  }
  const std::wstring copiedLine =
      FormatCopiedFilesLine(file.RelativePath, FormatLedgerDateText(file.Modified), file.Size);
  CreateFolderChain(GetParentFolder(target));
  if (RecordEarlierVersionFile(ledgers, pool, backupFolder, copiedLine)) {
    run.Run_Copied_StringList.push_back(remotePath);
    run.Run_Done_Bytes += file.Size;
    host_.UpdateRunProgress();
    return;
  }
  // The version folder is this run's own: a file already there came from an
  // earlier item of this run under the same name (Google Drive allows two
  // files of one name in a folder, and names differing only in case are one
  // name here). Downloading again would replace the copy the ledgers list.
  const uint64_t doneBefore = run.Run_Done_Bytes;
  const DWORD result = FsGetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES
                           ? ERROR_FILE_EXISTS
                           : DownloadOneFile(drive, remotePath, id, target, file.Size);
  if (result != 0) {
    FailItem(remotePath, result);
    // Whatever part of it arrived, the file counts as its listed size.
    run.Run_Done_Bytes = doneBefore;
    CountFailedFile(file.Size);
  } else {
    ledgers.CopiedLines.push_back(copiedLine);
    run.Run_Copied_StringList.push_back(remotePath);
    StampDownloadedFile(target, file.Modified, file.Attributes);
  }
  if (!IsCancelled()) SaveLedgers(ledgers, versionFolder);
}

void clCloudSourceRun::CopyCloudFilesToDrive(const std::wstring& root, const SYSTEMTIME& start) {
  Last_Version_Folder.clear();
  const std::wstring accountFolder = GetCloudAccountFolderName(Cloud_Source_Service, Cloud_Source_Email);
  const std::wstring store = GetStoreFolder(root, true);
  if (accountFolder.empty() || store.empty()) {
    FailItem(Cloud_Source_Service + L"/" + Cloud_Source_Email, ERROR_INVALID_NAME);
    return;
  }
  const std::wstring backupFolder = JoinPath(JoinPath(store, accountFolder), GetBackupDataFolderName());
  std::vector<std::wstring> pool;
  ScanPreviousBackups(backupFolder, pool, [this] { host_.PumpMessages(); });
  CreateFolderChain(backupFolder);
  // A name already taken (a second run within one second) would merge two
  // versions: the next free second names the new one.
  const std::wstring versionFolder = CreateNewVersionFolder(backupFolder, start);
  if (versionFolder.empty()) {
    FailItem(backupFolder, GetLastError());
    return;
  }
  Last_Version_Folder = versionFolder;
  VERSION_LEDGERS ledgers;
  // Without a drive or its token the version stays empty.
  STARTED_CLOUD_DRIVE drive = StartCloudDrive(Cloud_Source_Service);
  if (!drive) return;
  if (drive->LoadTokenFile(Cloud_Source_TokenPath.c_str()) != 0) {
    drive.reset();
    ShowNoInternet();
    return;
  }
  drive->SetOwnerCheck(&CheckCopyOwner, this);
  // The ids belong to the list the listing made; a list of another making is
  // downloaded by its paths.
  const bool withIds = fileIds_.size() == Cloud_File_List.size();
  for (size_t i = 0; i < Cloud_File_List.size(); ++i) {
    PumpWhilePaused();
    if (IsCancelled()) break;
    const std::string id = withIds ? fileIds_[i] : std::string();
    CopyOneFile(drive.get(), Cloud_File_List[i], id, backupFolder, versionFolder, pool, ledgers);
  }
  drive.reset();
  host_.PumpMessages();
  if (IsCancelled()) {
    DeletePathTree(&host_, versionFolder);
    return;
  }
  SaveLedgers(ledgers, versionFolder);
}
