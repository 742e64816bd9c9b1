// The phone link's worker threads reach the main window only through this
// message-only window: each report is posted to it and handled on the main
// thread, with its data owned by the message.
#include <winsock2.h>

#include "mainwindow/Mainwin.h"

#include "mainwindow/Mainwinphonehost.h"
#include <memory>

#include "cloud/Cloudsourcerun.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Phonelinkenv.h"

namespace {

const UINT WM_PHONE_CHARGING = WM_APP + 0x31;
const UINT WM_PHONE_UPLOAD_PATH = WM_APP + 0x32;
const UINT WM_PHONE_FOUND_CHANGED = WM_APP + 0x33;
const UINT WM_PHONE_PAIR_ANSWER = WM_APP + 0x34;  // wParam: 1 accepted; lParam: the address
const wchar_t kWakeClass[] = L"BB_PhoneLinkWake";

LRESULT CALLBACK WakeWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  TMainForm* form = reinterpret_cast<TMainForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_PHONE_CHARGING: {
      std::unique_ptr<std::string> id(reinterpret_cast<std::string*>(lParam));
      if (form) form->OnMobileChargingNotice(*id);
      return 0;
    }
    case WM_PHONE_UPLOAD_PATH: {
      std::unique_ptr<std::wstring> path(reinterpret_cast<std::wstring*>(lParam));
      if (form) form->Phone_Run.ShowUploadPath(*path);
      return 0;
    }
    case WM_PHONE_FOUND_CHANGED:
      if (form && form->PhoneSearch_Page) form->PhoneSearch_Page->OnFoundPhonesChanged();
      return 0;
    case WM_PHONE_PAIR_ANSWER:
      if (form && form->PhoneSearch_Page) {
        form->PhoneSearch_Page->OnPairingAnswer(static_cast<ULONG>(lParam), wParam != 0);
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

clMainFormPhoneLinkHost::clMainFormPhoneLinkHost(TMainForm* form) : form_(form) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = WakeWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kWakeClass;
  RegisterClassW(&wc);
  wake_ = CreateWindowExW(0, kWakeClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  if (wake_) SetWindowLongPtrW(wake_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
}

clMainFormPhoneLinkHost::~clMainFormPhoneLinkHost() {
  if (!wake_) return;
  // Reports still queued carry owned texts: free them with the window.
  MSG msg;
  while (PeekMessageW(&msg, wake_, WM_PHONE_CHARGING, WM_PHONE_CHARGING, PM_REMOVE)) {
    delete reinterpret_cast<std::string*>(msg.lParam);
  }
  while (PeekMessageW(&msg, wake_, WM_PHONE_UPLOAD_PATH, WM_PHONE_UPLOAD_PATH, PM_REMOVE)) {
    delete reinterpret_cast<std::wstring*>(msg.lParam);
  }
  DestroyWindow(wake_);
}

bool clMainFormPhoneLinkHost::IsStartOnChargeSet() { return form_->Mobile_StartOnCharge != 0; }

void clMainFormPhoneLinkHost::StartMobileChargingPoll(const std::string&, const std::string& phoneId) {
  std::string* id = new std::string(phoneId);
  if (!wake_ || !PostMessageW(wake_, WM_PHONE_CHARGING, 0, reinterpret_cast<LPARAM>(id))) delete id;
}

void clMainFormPhoneLinkHost::SetMobileTransferState(int32_t state) {
  std::lock_guard<std::mutex> hold(upload_lock_);
  // An announcement while no run waits (a phone not asked, a second upload)
  // must not make the run in progress look as if it waited again.
  if (state == 2 && !expecting_) return;
  form_->Phone_Run.Mobile_Transfer_State = state;
}

bool clMainFormPhoneLinkHost::ClaimUpload(ULONG peerAddress, const std::wstring& phoneFolder) {
  std::lock_guard<std::mutex> hold(upload_lock_);
  // The phone's own folder, named as the file system compares folder names
  // (another letter case is the same folder): a cloud account's, another
  // phone's or this computer's folder is never written by this run, also
  // when the phone was queued under a cloud account folder's name.
  if (!expecting_ || peerAddress != expected_address_ || expected_folder_.empty() ||
      !EqualPathNoCase(phoneFolder, expected_folder_) || IsCloudAccountFolderForm(phoneFolder))
    return false;
  expecting_ = false;
  claimed_folder_ = expected_folder_;
  return true;
}

void clMainFormPhoneLinkHost::SetUploadFailure(const std::wstring& path, DWORD error) {
  std::lock_guard<std::mutex> hold(upload_lock_);
  failure_path_ = path;
  failure_error_ = error;
}

std::wstring clMainFormPhoneLinkHost::TakeUploadFailure(DWORD* error) {
  std::lock_guard<std::mutex> hold(upload_lock_);
  std::wstring path;
  path.swap(failure_path_);
  *error = failure_error_;
  failure_error_ = 0;
  return path;
}

void clMainFormPhoneLinkHost::RefuseUpload(ULONG peerAddress, const std::wstring& askedVersion, DWORD error) {
  std::lock_guard<std::mutex> hold(upload_lock_);
  // Only the phone the run waits for ends it: a refused stranger is no news
  // to this run.
  if (!expecting_ || peerAddress != expected_address_) return;
  expecting_ = false;
  // The phone as the user knows it and the folder it asked for, with why it
  // was refused.
  failure_path_ = expected_name_ + L": " + askedVersion;
  failure_error_ = error;
  form_->Phone_Run.Mobile_Transfer_State = 6;
}

void clMainFormPhoneLinkHost::ReleaseUpload() {
  std::lock_guard<std::mutex> hold(upload_lock_);
  expecting_ = true;
  // The claimed folder stays claimed: the run took its name as the phone's,
  // and the phone folder is made by now, so the next run must find it its own.
}

void clMainFormPhoneLinkHost::ExpectUpload(ULONG address, const std::wstring& phoneFolder,
                                           const std::wstring& phoneName) {
  std::lock_guard<std::mutex> hold(upload_lock_);
  expecting_ = true;
  expected_address_ = address;
  expected_folder_ = phoneFolder;
  expected_name_ = phoneName;
  failure_path_.clear();
  claimed_folder_.clear();
}

std::wstring clMainFormPhoneLinkHost::TakeClaimedFolder() {
  std::lock_guard<std::mutex> hold(upload_lock_);
  std::wstring folder;
  folder.swap(claimed_folder_);
  return folder;
}

bool clMainFormPhoneLinkHost::StopExpectingUpload() {
  std::lock_guard<std::mutex> hold(upload_lock_);
  const bool waiting = expecting_;
  expecting_ = false;
  return waiting;
}

void clMainFormPhoneLinkHost::SetMobileTotalBytes(int64_t total) {
  form_->Phone_Run.Mobile_Total_Bytes = static_cast<uint64_t>(total);
}

void clMainFormPhoneLinkHost::AddMobileDoneBytes(uint64_t bytes) { form_->Phone_Run.Mobile_Done_Bytes += bytes; }

bool clMainFormPhoneLinkHost::IsUploadPaused() { return form_->Phone_Run.Mobile_Pause_Flag != 0; }

bool clMainFormPhoneLinkHost::IsUploadStopped() { return form_->Phone_Run.Mobile_Stop_Flag != 0; }

void clMainFormPhoneLinkHost::ShowUploadPath(const std::wstring& relativePath) {
  std::wstring* path = new std::wstring(relativePath);
  if (!wake_ || !PostMessageW(wake_, WM_PHONE_UPLOAD_PATH, 0, reinterpret_cast<LPARAM>(path))) delete path;
}

void clMainFormPhoneLinkHost::StartLanSearchedMobileUpdateUITimer() {
  if (wake_) PostMessageW(wake_, WM_PHONE_FOUND_CHANGED, 0, 0);
}

void clMainFormPhoneLinkHost::StartLanSearchMobileTimer(ULONG peerAddress) {
  if (wake_) PostMessageW(wake_, WM_PHONE_PAIR_ANSWER, 1, static_cast<LPARAM>(peerAddress));
}

void clMainFormPhoneLinkHost::StartLanCancelPairMobileTimer(ULONG peerAddress) {
  if (wake_) PostMessageW(wake_, WM_PHONE_PAIR_ANSWER, 0, static_cast<LPARAM>(peerAddress));
}
