// A simulated phone for the phone-link tests: it speaks the phone's side of
// the discovery and command protocol on loopback. It answers searches with a
// scripted answer, records every command connection byte for byte, answers
// pair requests with a scripted result and can open connections to the PC's
// server like a phone.
//
// Wine 8 reports every loopback datagram as coming from 127.0.0.1 and lets
// only one socket bind a port across the loopback addresses, so the PC sees
// this phone at 127.0.0.1 and the peer binds its discovery and command ports
// on every local address: the PC's sweep reaches it at 127.0.0.2 (the PC's
// block in the tests is 127.0.0.2 to 127.0.0.3), its answers to "127.0.0.1"
// land too.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "phonelink/Phonelinkenv.h"

struct SIM_PHONE_PROFILE {
  std::string Name = "Pixel 7";
  std::string SystemWord = "Android";
  std::string Id = "a1b2c3d4";
  std::string PairedWord = "No";
  std::string TotalBytes = "64000000000";
  std::string FreeBytes = "16000000000";
  std::string TotalText = "59.60 GB";
  std::string FreeText = "14.90 GB";
};

// One entry of a scripted upload as the phone sends it.
struct SIM_UPLOAD_FILE {
  std::string Path;
  std::string Content;   // the file's bytes; none for a folder
  std::string SizeText;  // empty: the length of Content
  std::string Attributes = "32";
  std::vector<std::string> Time = {"2023", "7", "3", "5", "9", "4", "0"};  // year, month, weekday, day, h, m, s
  std::string First;                                                       // empty: the announcement's first name
  std::string Second;                                                      // empty: the announcement's second name
  std::string RawMessage;                                                  // sent instead of the built message when set
  bool NoAnswer = false;                                                   // the PC answers this message with nothing
  // After a Continue for a file: all bytes, or half of them and then a close
  // of the sending side, silence, or the script's MidFile and one byte more,
  // or one byte every fifth of a second until the PC answers.
  enum BYTES_MODE { SEND_ALL, CLOSE_AFTER_HALF, STALL_AFTER_HALF, CALL_AFTER_HALF, TRICKLE } Bytes = SEND_ALL;
};

struct SIM_UPLOAD_SCRIPT {
  std::string Count;  // empty: the number of files
  std::string Total;  // empty: the sum of the sizes
  std::string First = "Phone";
  std::string Second = "20230705_094000";
  std::vector<SIM_UPLOAD_FILE> Files;
  std::function<void()> MidFile;
  // The phone's own pause before each file's message, as a phone that reads
  // its files slowly takes.
  DWORD GapMs = 0;
  // After its entries the phone keeps its sending side open and waits for
  // the PC to close the connection (a phone that closes only then).
  bool WaitsForPcClose = false;
};

// What the PC answered: the announcement's answer, and per file its answers
// joined by "+" ("Continue+Finish"); each answer is its word when it has the
// form "Vexo_BackupBrelt2_SocketMsg_<word>;" and a line feed, else "?" and
// the bytes. Closed: the PC closed the connection at the end.
struct SIM_UPLOAD_RESULT {
  std::string Announcement;
  std::vector<std::string> Answers;
  bool Closed = false;
};

struct SIM_PHONE_PORTS {
  USHORT PhoneUdpPort = 0;  // the peer's discovery port
  USHORT PhoneTcpPort = 0;  // the peer's command port
  USHORT PcUdpPort = 0;     // the PC's discovery receiver
  USHORT PcServerPort = 0;  // the PC's request server
};

class clSimPhonePeer {
 public:
  explicit clSimPhonePeer(const SIM_PHONE_PORTS& ports);
  ~clSimPhonePeer();
  clSimPhonePeer(const clSimPhonePeer&) = delete;
  clSimPhonePeer& operator=(const clSimPhonePeer&) = delete;

  // Binds its sockets and starts its threads; false when a bind fails.
  bool Start();
  void Stop();

  void SetProfile(const SIM_PHONE_PROFILE& profile);
  // Whether each search gets the profile's answer (on by default).
  void SetAnswerSearches(bool answer);
  // The answer word sent to the PC's server after a pair request ("Yes",
  // "No", anything else as given); empty sends nothing. After a "Yes" the
  // profile's paired word is "Yes".
  void SetPairingReply(const std::string& word);
  // Like a phone, keeps its pairing across restarts in this file (the id of
  // the PC that paired it): a phone started with the file present answers as
  // paired; a "Yes" writes the file, the PC's unpair command deletes it and
  // makes the phone unpaired. Without a file the pairing lasts as long as
  // the object.
  void SetPairingStore(const std::wstring& path);

  std::vector<std::string> Searches();
  std::vector<std::string> OtherDatagrams();
  // One entry per closed command connection: every byte it carried.
  std::vector<std::string> Commands();
  size_t AcceptedConnections();

  // Uploads like a phone: connects, announces and sends the script's files,
  // each after the PC's answer to the one before.
  SIM_UPLOAD_RESULT RunUpload(const SIM_UPLOAD_SCRIPT& script);
  // The script a backup command starts on the peer's own thread.
  void SetUploadScript(const SIM_UPLOAD_SCRIPT& script);
  // Instead: every backup command takes a fresh script from source once the
  // upload before it has finished, like a phone that is backed up again.
  void SetUploadScriptSource(std::function<SIM_UPLOAD_SCRIPT()> source);
  bool UploadFinished();
  SIM_UPLOAD_RESULT UploadResult();

  // The profile's discovery answer as the phone sends it.
  std::string BuildAnswer();
  bool SendDatagramToPc(const std::string& bytes);

  // A connection to the PC's server, like a phone opens one; from another
  // loopback address (network order) when one is given.
  SOCKET ConnectToPc(ULONG from = 0);
  static bool SendAll(SOCKET s, const std::string& bytes);
  // Whatever arrives within timeoutMs (empty on close or time-out).
  static std::string ReceiveSome(SOCKET s, DWORD timeoutMs);
  // True when the PC closed the connection within timeoutMs.
  static bool WaitForClose(SOCKET s, DWORD timeoutMs);

 private:
  void UdpLoop();
  void TcpLoop();
  void FinishConnection(size_t index);
  void ReactToCommand(const std::string& command);
  // Under the lock: writes the pairing store from the pair request.
  void RememberPairing(const std::string& command);
  void StartScriptedUpload();

  SIM_PHONE_PORTS ports_;
  std::atomic<bool> running_{false};
  SOCKET udp_ = INVALID_SOCKET;
  SOCKET tcp_listener_ = INVALID_SOCKET;
  std::thread udp_thread_;
  std::thread tcp_thread_;
  std::mutex lock_;
  SIM_PHONE_PROFILE profile_;
  bool answer_searches_ = true;
  std::string pairing_reply_;
  std::wstring pairing_store_;
  std::vector<std::string> searches_;
  std::vector<std::string> other_datagrams_;
  std::vector<std::string> commands_;
  size_t accepted_ = 0;
  // Open command connections and what each carried so far (TCP thread only).
  std::vector<SOCKET> open_;
  std::vector<std::string> open_bytes_;
  // The scripted upload a backup command starts.
  bool has_upload_script_ = false;
  SIM_UPLOAD_SCRIPT upload_script_;
  std::function<SIM_UPLOAD_SCRIPT()> upload_script_source_;
  std::thread upload_thread_;
  std::atomic<bool> upload_finished_{false};
  SIM_UPLOAD_RESULT upload_result_;
};

// The peer's side of the PC's ports.
SIM_PHONE_PORTS PeerPortsFor(const PHONE_LINK_PORTS& pc);
// Loopback addresses in network order.
ULONG LoopbackAddress(BYTE last);
// A base for this test process's ports, apart from other processes'.
USHORT TestPortBase();
// Short pace values for an upload (the production window is a minute).
// Inline: the simulated phone program does not link the phone link.
inline void SetUploadPaceForTest(DWORD windowMs, DWORD minBytes) {
  PHONE_LINK_PORTS ports = GetPhoneLinkPorts();
  ports.UploadPaceWindowMs = windowMs;
  ports.UploadPaceMinBytes = minBytes;
  SetPhoneLinkPorts(ports);
}
