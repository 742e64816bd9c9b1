// The main window's side of the phone link.
#pragma once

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
  // The phone search page's reports: the found list changed, a phone
  // answered a pair request.
  void StartLanSearchedMobileUpdateUITimer() override;
  void StartLanSearchMobileTimer(ULONG peerAddress) override;
  void StartLanCancelPairMobileTimer(ULONG peerAddress) override;

 private:
  TMainForm* form_;
  HWND wake_ = nullptr;
};
