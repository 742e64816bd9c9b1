// The simulated phone that scripts/run starts beside the application: the
// sandbox's fixed port block, and the program itself answering a PC's
// search, pairing and backup commands over loopback.
#include <gtest/gtest.h>

#include <string>

#include "tests/phonelink/Phonetestenv.h"
#include "tests/support/Tempfolder.h"

namespace {

const wchar_t kSandboxVariable[] = L"BB_PHONE_LINK_SANDBOX";

class SimPhoneProgram : public PhoneLinkTest {
 protected:
  void TearDown() override {
    for (SOCKET* s : {&pc_udp_, &pc_server_}) {
      if (*s != INVALID_SOCKET) closesocket(*s);
      *s = INVALID_SOCKET;
    }
    if (phone_.hProcess) {
      TerminateProcess(phone_.hProcess, 0);
      WaitForSingleObject(phone_.hProcess, 10000);
      CloseHandle(phone_.hProcess);
      CloseHandle(phone_.hThread);
    }
    PhoneLinkTest::TearDown();
  }

  // The PC's discovery receiver and request server, as the application has them.
  void OpenPcSockets() {
    const PHONE_LINK_PORTS ports = TestPorts();
    pc_udp_ = Bound(SOCK_DGRAM, IPPROTO_UDP, ports.DiscoveryPort);
    pc_server_ = Bound(SOCK_STREAM, IPPROTO_TCP, ports.ServerPort);
    ASSERT_NE(pc_udp_, INVALID_SOCKET);
    ASSERT_NE(pc_server_, INVALID_SOCKET);
    ASSERT_EQ(listen(pc_server_, 4), 0);
  }

  void StartProgram(const std::wstring& arguments) {
    std::wstring command = L"\"" + std::wstring(BB_SIMPHONE_EXE) + L"\" " + arguments;
    STARTUPINFOW start = {};
    start.cb = sizeof(start);
    ASSERT_TRUE(CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &phone_));
  }

  static SOCKET Bound(int type, int protocol, USHORT port) {
    SOCKET s = socket(AF_INET, type, protocol);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
      closesocket(s);
      return INVALID_SOCKET;
    }
    return s;
  }

  // A search to the phone's 127.0.0.2, as the sweep sends it, until it is
  // answered (the program may still be starting).
  std::string Search() {
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(TestPorts().PeerDiscoveryPort);
    to.sin_addr.s_addr = LoopbackAddress(2);
    const std::string search = "Vexo_BackupBrelt2_BroadcastPrecursor;PC;";
    std::string answer;
    WaitFor(60000, [&] {
      sendto(pc_udp_, search.data(), static_cast<int>(search.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
      answer = clSimPhonePeer::ReceiveSome(pc_udp_, 200);
      return !answer.empty();
    });
    return answer;
  }

  // A command on its own connection to the phone's command port.
  void SendCommand(const std::string& command) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(TestPorts().PhonePort);
    to.sin_addr.s_addr = LoopbackAddress(2);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)), 0);
    ASSERT_TRUE(clSimPhonePeer::SendAll(s, command));
    shutdown(s, SD_SEND);
    closesocket(s);
  }

  // The phone's next connection to the PC's server within seconds, and its
  // first message.
  SOCKET AcceptFromPhone(std::string* message, long seconds = 60) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(pc_server_, &readable);
    timeval wait = {seconds, 0};
    if (select(0, &readable, nullptr, nullptr, &wait) != 1) return INVALID_SOCKET;
    SOCKET s = accept(pc_server_, nullptr, nullptr);
    *message = clSimPhonePeer::ReceiveSome(s, 60000);
    return s;
  }

  // A backup command and the upload's announcement. The phone takes one
  // upload at a time and ignores a command while it still ends the last
  // one, so the command is sent again until an upload comes.
  SOCKET BackUp(std::string* announcement) {
    for (int tries = 0; tries < 30; ++tries) {
      SendCommand("Request_Request_Backup_Android;");
      const SOCKET s = AcceptFromPhone(announcement, 2);
      if (s != INVALID_SOCKET) return s;
    }
    return INVALID_SOCKET;
  }

  SOCKET pc_udp_ = INVALID_SOCKET;
  SOCKET pc_server_ = INVALID_SOCKET;
  PROCESS_INFORMATION phone_ = {};
};

std::vector<std::string> Fields(const std::string& message) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t at; (at = message.find(';', start)) != std::string::npos; start = at + 1)
    fields.push_back(message.substr(start, at - start));
  return fields;
}

TEST_F(SimPhoneProgram, SandboxValueFixesThePortBlockOrPicksOne) {
  struct {
    const wchar_t* value;
    int base;  // 0: a block of the process's own in 26000 to 32399
  } cases[] = {{L"33004", 33004}, {L"1024", 1024}, {L"65532", 65532}, {L"1", 0},
               {L"1023", 0},      {L"65533", 0},   {L"abc", 0},       {L"123456789", 0}};
  wchar_t before[32] = L"";
  const bool wasSet = GetEnvironmentVariableW(kSandboxVariable, before, 32) != 0;
  for (const auto& c : cases) {
    SetEnvironmentVariableW(kSandboxVariable, c.value);
    ApplyPhoneLinkSandbox();
    const PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
    if (c.base != 0) {
      EXPECT_EQ(ports.DiscoveryPort, c.base) << c.value;
    } else {
      EXPECT_GE(ports.DiscoveryPort, 26000) << c.value;
      EXPECT_LT(ports.DiscoveryPort, 32400) << c.value;
    }
    EXPECT_EQ(ports.PeerDiscoveryPort, ports.DiscoveryPort + 1) << c.value;
    EXPECT_EQ(ports.ServerPort, ports.DiscoveryPort + 2) << c.value;
    EXPECT_EQ(ports.PhonePort, ports.DiscoveryPort + 3) << c.value;
  }
  SetEnvironmentVariableW(kSandboxVariable, wasSet ? before : nullptr);
}

TEST_F(SimPhoneProgram, IsFoundPairsAndUploadsOnEveryBackupCommand) {
  OpenPcSockets();
  TempFolder phoneData;
  const std::wstring arguments =
      std::to_wstring(TestPorts().DiscoveryPort) + L" \"" + phoneData.Path() + L"\\Pairing.txt\"";
  StartProgram(arguments);
  std::vector<std::string> answer = Fields(Search());
  ASSERT_EQ(answer.size(), 9u);
  EXPECT_EQ(answer[0], "Vexo_BackupBrelt2_Reply_PassPrecursor");
  EXPECT_EQ(answer[1], "Simulated Pixel");
  EXPECT_EQ(answer[4], "No");

  SendCommand("Request_PairToDevice;PC;");
  std::string reply;
  SOCKET s = AcceptFromPhone(&reply);
  ASSERT_NE(s, INVALID_SOCKET);
  closesocket(s);
  EXPECT_EQ(reply, "Request_Reply_PairedResult;Simulated Pixel;" + answer[3] + ";Yes;");
  // Later searches are answered as paired (an answer to an earlier search may
  // still come first).
  EXPECT_TRUE(WaitFor(60000, [&] {
    const std::vector<std::string> again = Fields(Search());
    return again.size() == 9u && again[4] == "Yes";
  }));

  // Each backup command brings a new upload, named by the phone's clock.
  for (int run = 0; run < 2; ++run) {
    std::string announcement;
    s = BackUp(&announcement);
    ASSERT_NE(s, INVALID_SOCKET) << run;
    const std::vector<std::string> f = Fields(announcement);
    ASSERT_EQ(f.size(), 5u) << announcement;
    EXPECT_EQ(f[0], "Request_Upload_Files_Info");
    EXPECT_EQ(f[1], "7");
    EXPECT_EQ(f[3], "Simulated Pixel");
    EXPECT_EQ(f[4].size(), 15u);
    EXPECT_EQ(f[4].find_first_not_of("0123456789_"), std::string::npos) << f[4];
    EXPECT_EQ(f[4][8], '_');
    clSimPhonePeer::SendAll(s, "Vexo_BackupBrelt2_SocketMsg_Cancel;\n");
    closesocket(s);
  }

  // Started again, it still says it is paired, as a phone does, until the
  // PC unpairs it.
  TerminateProcess(phone_.hProcess, 0);
  ASSERT_EQ(WaitForSingleObject(phone_.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(phone_.hProcess);
  CloseHandle(phone_.hThread);
  phone_ = {};
  // Answers of the ended program still waiting are not the new one's.
  while (!clSimPhonePeer::ReceiveSome(pc_udp_, 0).empty()) {
  }
  StartProgram(arguments);
  answer = Fields(Search());
  ASSERT_EQ(answer.size(), 9u);
  EXPECT_EQ(answer[4], "Yes");
  SendCommand("Request_Request_Unpair;PC;");
  EXPECT_TRUE(WaitFor(60000, [&] {
    const std::vector<std::string> again = Fields(Search());
    return again.size() == 9u && again[4] == "No";
  }));
}

TEST_F(SimPhoneProgram, RefusesAMissingOrBadPortBase) {
  for (const wchar_t* arguments : {L"", L"80", L"65533"}) {
    StartProgram(arguments);
    ASSERT_EQ(WaitForSingleObject(phone_.hProcess, 60000), WAIT_OBJECT_0) << arguments;
    DWORD code = 0;
    GetExitCodeProcess(phone_.hProcess, &code);
    EXPECT_EQ(code, 2u) << arguments;
    CloseHandle(phone_.hProcess);
    CloseHandle(phone_.hThread);
    phone_ = {};
  }
}

}  // namespace
