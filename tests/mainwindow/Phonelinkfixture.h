// Shared set-up of the main window's phone tests: a simulated machine with
// one USB disk, the window listing it and the phone link running on this
// process's own loopback ports.
#pragma once

#include <winsock2.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/Langtextutil.h"
#include "device/Deviceopenutil.h"
#include "foundation/Platformutil.h"
#include "mainwindow/Mainwin.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonepairedutil.h"
#include "tests/mainwindow/Mainwinfixture.h"
#include "tests/mainwindow/Pagesfixture.h"
#include "tests/support/Formtestutil.h"
#include "tests/support/Simdevicepresets.h"
#include "tests/support/Simphonepeer.h"

// Pumps messages until done, at most 10 s; done's last answer.
inline bool PumpUntilTrue(const std::function<bool()>& done) {
  PumpUntil(10000, done);
  return done();
}

// Checks that the pair face shows the code of Pairing_Code in its four
// digit pictures; the code as the pair request carries it (";d;d;d;d").
inline std::string ShownPairingCode(const TMainForm& f) {
  const TImage* pictures[] = {
      f.PhoneSearch_Page->Pair_Info_PairingCode_1_Image, f.PhoneSearch_Page->Pair_Info_PairingCode_2_Image,
      f.PhoneSearch_Page->Pair_Info_PairingCode_3_Image, f.PhoneSearch_Page->Pair_Info_PairingCode_4_Image};
  std::string digits;
  for (int i = 0; i < 4; ++i) {
    EXPECT_GE(f.PhoneSearch_Page->Pairing_Code[i], 0);
    EXPECT_LE(f.PhoneSearch_Page->Pairing_Code[i], 9);
    EXPECT_EQ(pictures[i]->PictureId(), 24009 + f.PhoneSearch_Page->Pairing_Code[i]) << i;
    digits += ";" + std::to_string(f.PhoneSearch_Page->Pairing_Code[i]);
  }
  return digits;
}

// Bytes read as text in this PC's ANSI code page.
inline std::wstring FromAnsi(const std::string& bytes) {
  std::wstring wide(bytes.size(), L'\0');
  const int n = bytes.empty() ? 0
                              : MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), &wide[0],
                                                    static_cast<int>(wide.size()));
  wide.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return wide;
}

// True when the bytes come back whole from text in the ANSI code page (a
// code page of two-byte characters turns some UTF-8 into other bytes), as
// the ANSI files (the phone queue) store them.
inline bool SurvivesAnsiCodePage(const std::string& bytes) {
  const std::wstring wide = FromAnsi(bytes);
  std::string back(wide.size() * 2 + 1, '\0');
  const int n = wide.empty() ? 0
                             : WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), &back[0],
                                                   static_cast<int>(back.size()), nullptr, nullptr);
  return back.substr(0, n > 0 ? static_cast<size_t>(n) : 0) == bytes;
}

// The texts of the run failure boxes ("Failed: ...") among the boxes' texts.
inline std::vector<std::wstring> FailureTexts(const std::vector<std::wstring>& texts) {
  std::vector<std::wstring> failures;
  for (const std::wstring& text : texts)
    if (text.compare(0, 7, L"Failed:") == 0) failures.push_back(text);
  return failures;
}

// A paired phone's device-list entry at 127.0.0.1 with its sizes.
inline EXTERNAL_STORAGE_INFO_LISTITEM* MakeTestPhone(const char* id, uint64_t total = 0, uint64_t free = 0) {
  FOUND_PHONE_HOST h;
  h.Name = "Pixel 7";
  h.System = "Android";
  h.Id = id;
  h.Paired = 1;
  h.Address = LoopbackAddress(1);
  h.TotalBytes = total;
  h.FreeBytes = free;
  h.TotalSizeText = "59.60 GB";
  h.FreeSizeText = "14.90 GB";
  return MakePhoneStorageItem(h);
}

// Records the phone id as paired by this PC, as the phone's "Yes" to a
// pairing started here does, and hands the record to the found list.
inline void PairHere(TMainForm& f, const char* id) {
  ASSERT_EQ(AddPairedPhoneId(id), 0u);
  f.LoadPairedPhones();
}

// The window made anew over the same data folder, as at a restart; its phone
// link takes the port block the simulated phone uses, as an application
// started beside a phone on fixed ports does.
inline TMainForm* RestartMainFormOnSamePorts(TMainForm* form) {
  form->StopPhoneLink();
  FreeMainFormForTest(form);
  form = new TMainForm(Application);
  form->RefreshAll();
  wchar_t sandbox[16] = {};
  GetEnvironmentVariableW(L"BB_PHONE_LINK_SANDBOX", sandbox, 16);
  SetEnvironmentVariableW(L"BB_PHONE_LINK_SANDBOX", std::to_wstring(GetPhoneLinkPorts().DiscoveryPort).c_str());
  form->StartPhoneLink();
  SetEnvironmentVariableW(L"BB_PHONE_LINK_SANDBOX", sandbox[0] ? sandbox : nullptr);
  return form;
}

class MainWinPhoneLinkFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { Application->Initialize(); }

  void SetUp() override {
    world_.Install();
    SetWin10PlatformForTest();
    // The window speaks English whatever the locale the tests run under (a
    // code page of two-byte characters comes with its own language): the
    // tests read its texts.
    SaveLanguage(1033);
    machine_ = BuildSimMachine(world_, SIM_PRESET());
    form_ = new TMainForm(Application);
    form_->RefreshAll();
    form_->StartPhoneLink();
  }
  void TearDown() override {
    form_->StopPhoneLink();
    FreeMainFormForTest(form_);
    SetProxyOpenHooks(nullptr, nullptr);
    world_.Uninstall();
    ResetPlatformStateForTest();
    Application->ResetForTests();
  }

  AppDataRedirect appData_;
  SimDeviceWorld world_;
  SIM_MACHINE machine_;
  TMainForm* form_ = nullptr;
};
