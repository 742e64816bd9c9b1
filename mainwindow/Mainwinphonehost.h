// The main window's side of the phone link.
#pragma once

#include <mutex>
#include <string>

#include "phonelink/Phonelinkenv.h"

class TMainForm;

// The main window's side of the phone link; reports from the link's threads
// are posted to a message-only window and handled on the main thread.
class clMainFormPhoneLinkHost : public clPhoneLinkHost {
 public:
  explicit clMainFormPhoneLinkHost(TMainForm* form);
  ~clMainFormPhoneLinkHost() override;
  clMainFormPhoneLinkHost(const clMainFormPhoneLinkHost&) = delete;
  clMainFormPhoneLinkHost& operator=(const clMainFormPhoneLinkHost&) = delete;
  bool IsStartOnChargeSet() override;
  void StartMobileChargingPoll(const std::string& chargeText, const std::string& phoneId) override;
  void SetMobileTransferState(int32_t state) override;
  bool ClaimUpload(ULONG peerAddress, const std::wstring& phoneFolder) override;
  void SetUploadFailure(const std::wstring& path, DWORD error) override;
  void ReleaseUpload() override;
  void RefuseUpload(ULONG peerAddress, const std::wstring& askedVersion, DWORD error) override;
  void SetMobileTotalBytes(int64_t total) override;
  void AddMobileDoneBytes(uint64_t bytes) override;
  bool IsUploadPaused() override;
  bool IsUploadStopped() override;
  void ShowUploadPath(const std::wstring& relativePath) override;

  // Main thread: a phone run now waits for an upload from this address into
  // this phone folder (the phone's name as it gives it on the LAN, decoded
  // as the upload's names are); a refusal names the phone as phoneName.
  void ExpectUpload(ULONG address, const std::wstring& phoneFolder, const std::wstring& phoneName);
  // Main thread: the folder and error of the run's upload that ended as
  // failed, taken once; an empty path when none did.
  std::wstring TakeUploadFailure(DWORD* error);
  // Main thread: the phone folder an upload of the run claimed (made for it,
  // also when its version then could not be), taken once; empty when none was.
  std::wstring TakeClaimedFolder();
  // Main thread: the run no longer waits; false when an upload was claimed
  // meanwhile, which the run must then see to its end.
  bool StopExpectingUpload();
  // The phone search page's reports: the found list changed, a phone
  // answered a pair request.
  void StartLanSearchedMobileUpdateUITimer() override;
  void StartLanSearchMobileTimer(ULONG peerAddress) override;
  void StartLanCancelPairMobileTimer(ULONG peerAddress) override;

 private:
  TMainForm* form_;
  HWND wake_ = nullptr;
  // The expected upload, claimed on the server's thread.
  std::mutex upload_lock_;
  bool expecting_ = false;
  ULONG expected_address_ = 0;
  std::wstring expected_folder_;
  std::wstring expected_name_;
  std::wstring claimed_folder_;
  std::wstring failure_path_;
  DWORD failure_error_ = 0;
};
