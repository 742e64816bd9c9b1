#include "tests/support/Simphonepeer.h"

#include <cstring>

namespace {

// Each select waits at most 20 ms, so the loops notice running_ turning false and Stop's joins
// return within about that time.
const long kPollMicroseconds = 20000;

sockaddr_in Address(ULONG address, USHORT port) {
  sockaddr_in a = {};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = address;
  return a;
}

SOCKET BoundSocket(int type, int protocol, ULONG address, USHORT port) {
  SOCKET s = socket(AF_INET, type, protocol);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in a = Address(address, port);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

void CloseIfOpen(SOCKET* s) {
  if (*s == INVALID_SOCKET) return;
  closesocket(*s);
  *s = INVALID_SOCKET;
}

}  // namespace

SIM_PHONE_PORTS PeerPortsFor(const PHONE_LINK_PORTS& pc) {
  SIM_PHONE_PORTS peer;
  peer.PhoneUdpPort = pc.PeerDiscoveryPort;
  peer.PhoneTcpPort = pc.PhonePort;
  peer.PcUdpPort = pc.DiscoveryPort;
  peer.PcServerPort = pc.ServerPort;
  return peer;
}

// The octets are laid out in memory in address order, which is network order on any host:
// LoopbackAddress(2) is 127.0.0.2.
ULONG LoopbackAddress(BYTE last) {
  BYTE octets[4] = {127, 0, 0, last};
  ULONG address;
  memcpy(&address, octets, 4);
  return address;
}

namespace {

// True when every port of the block can be bound now, for UDP and TCP alike.
bool PortBlockFree(USHORT base) {
  // Probes ports base to base + 3 for both UDP and TCP and closes each socket at once, so a block
  // found free can still be taken before the peer binds it.
  for (USHORT port = base; port < base + 4; ++port) {
    SOCKET u = BoundSocket(SOCK_DGRAM, IPPROTO_UDP, INADDR_ANY, port);
    SOCKET t = BoundSocket(SOCK_STREAM, IPPROTO_TCP, INADDR_ANY, port);
    const bool free = u != INVALID_SOCKET && t != INVALID_SOCKET;
    CloseIfOpen(&u);
    CloseIfOpen(&t);
    if (!free) return false;
  }
  return true;
}

}  // namespace

USHORT TestPortBase() {
  // Test processes of other builds share the machine (and Wine's process ids
  // repeat between prefixes): start at a counter-seeded block below the
  // system's ephemeral range and take the first free one.
  static USHORT base = 0;
  if (base != 0) return base;
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const unsigned blocks = 1000;
  unsigned slot = static_cast<unsigned>((counter.QuadPart ^ GetCurrentProcessId()) % blocks);
  for (unsigned tries = 0; tries < blocks; ++tries, slot = (slot + 1) % blocks) {
    // Blocks are 16 ports apart but only their first 4 are probed: slot 37 gives 10000 + 37 * 16 =
    // 10592, and slots 0 to 999 span 10000 to 25984.
    const USHORT candidate = static_cast<USHORT>(10000 + slot * 16);
    if (PortBlockFree(candidate)) return base = candidate;
  }
  // When no block is free, 10000 is returned and cached without any check.
  return base = 10000;
}

clSimPhonePeer::clSimPhonePeer(const SIM_PHONE_PORTS& ports) : ports_(ports) {}

clSimPhonePeer::~clSimPhonePeer() { Stop(); }

bool clSimPhonePeer::Start() {
  udp_ = BoundSocket(SOCK_DGRAM, IPPROTO_UDP, INADDR_ANY, ports_.PhoneUdpPort);
  tcp_listener_ = BoundSocket(SOCK_STREAM, IPPROTO_TCP, INADDR_ANY, ports_.PhoneTcpPort);
  // On any failure Stop closes whichever socket did open; no thread runs yet, so its joins do
  // nothing. running_ is set before the threads start, or their loops would end at once.
  if (udp_ == INVALID_SOCKET || tcp_listener_ == INVALID_SOCKET || listen(tcp_listener_, SOMAXCONN) != 0) {
    Stop();
    return false;
  }
  running_ = true;
  udp_thread_ = std::thread([this] { UdpLoop(); });
  tcp_thread_ = std::thread([this] { TcpLoop(); });
  return true;
}

void clSimPhonePeer::Stop() {
  // Clearing running_ first lets the loops end. The threads are joined before any socket closes,
  // so none uses a closed handle, and open_ is cleared only after the command thread has stopped.
  running_ = false;
  if (udp_thread_.joinable()) udp_thread_.join();
  if (tcp_thread_.joinable()) tcp_thread_.join();
  if (upload_thread_.joinable()) upload_thread_.join();
  CloseIfOpen(&udp_);
  CloseIfOpen(&tcp_listener_);
  for (SOCKET& s : open_) CloseIfOpen(&s);
  open_.clear();
  open_bytes_.clear();
}

void clSimPhonePeer::SetProfile(const SIM_PHONE_PROFILE& profile) {
  std::lock_guard<std::mutex> hold(lock_);
  profile_ = profile;
}

void clSimPhonePeer::SetAnswerSearches(bool answer) {
  std::lock_guard<std::mutex> hold(lock_);
  answer_searches_ = answer;
}

void clSimPhonePeer::SetPairingReply(const std::string& word) {
  std::lock_guard<std::mutex> hold(lock_);
  pairing_reply_ = word;
}

void clSimPhonePeer::SetPairingStore(const std::wstring& path) {
  std::lock_guard<std::mutex> hold(lock_);
  pairing_store_ = path;
  // The store file is checked only at this call, so a later SetProfile overwrites the paired word.
  if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) profile_.PairedWord = "Yes";
}

std::vector<std::string> clSimPhonePeer::Searches() {
  std::lock_guard<std::mutex> hold(lock_);
  return searches_;
}

std::vector<std::string> clSimPhonePeer::OtherDatagrams() {
  std::lock_guard<std::mutex> hold(lock_);
  return other_datagrams_;
}

std::vector<std::string> clSimPhonePeer::Commands() {
  std::lock_guard<std::mutex> hold(lock_);
  return commands_;
}

size_t clSimPhonePeer::AcceptedConnections() {
  std::lock_guard<std::mutex> hold(lock_);
  return accepted_;
}

// The fields follow the fixed prefix, each ending in ';'; the default profile adds "Pixel
// 7;Android;a1b2c3d4;No;64000000000;16000000000;59.60 GB;14.90 GB;".
std::string clSimPhonePeer::BuildAnswer() {
  std::lock_guard<std::mutex> hold(lock_);
  const SIM_PHONE_PROFILE& p = profile_;
  return std::string("Vexo_BackupBrelt2_Reply_PassPrecursor;") + p.Name + ";" + p.SystemWord + ";" + p.Id + ";" +
         p.PairedWord + ";" + p.TotalBytes + ";" + p.FreeBytes + ";" + p.TotalText + ";" + p.FreeText + ";";
}

bool clSimPhonePeer::SendDatagramToPc(const std::string& bytes) {
  sockaddr_in to = Address(LoopbackAddress(1), ports_.PcUdpPort);
  return sendto(udp_, bytes.data(), static_cast<int>(bytes.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
         static_cast<int>(bytes.size());
}

void clSimPhonePeer::UdpLoop() {
  char buffer[2048];
  while (running_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(udp_, &readable);
    timeval wait = {0, kPollMicroseconds};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    int n = recv(udp_, buffer, sizeof(buffer), 0);
    if (n < 0) continue;
    std::string datagram(buffer, static_cast<size_t>(n));
    bool answer = false;
    {
      std::lock_guard<std::mutex> hold(lock_);
      // A datagram shorter than the 37-byte prefix compares unequal and is filed among the other
      // datagrams.
      if (datagram.compare(0, 37, "Vexo_BackupBrelt2_BroadcastPrecursor;") == 0) {
        searches_.push_back(datagram);
        answer = answer_searches_;
      } else {
        other_datagrams_.push_back(datagram);
      }
    }
    // Sent after the lock is released because BuildAnswer takes lock_ itself, and a std::mutex
    // cannot be locked twice by one thread.
    if (answer) SendDatagramToPc(BuildAnswer());
  }
}

void clSimPhonePeer::TcpLoop() {
  char buffer[4096];
  while (running_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(tcp_listener_, &readable);
    for (SOCKET s : open_) FD_SET(s, &readable);
    timeval wait = {0, kPollMicroseconds};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    if (FD_ISSET(tcp_listener_, &readable)) {
      SOCKET s = accept(tcp_listener_, nullptr, nullptr);
      if (s != INVALID_SOCKET) {
        open_.push_back(s);
        open_bytes_.emplace_back();
        std::lock_guard<std::mutex> hold(lock_);
        ++accepted_;
      }
    }
    // Walks backwards so that FinishConnection erasing entry i leaves the indices still to visit
    // unchanged.
    for (size_t i = open_.size(); i-- > 0;) {
      if (!FD_ISSET(open_[i], &readable)) continue;
      int n = recv(open_[i], buffer, sizeof(buffer), 0);
      if (n > 0) {
        open_bytes_[i].append(buffer, static_cast<size_t>(n));
      } else {
        // Zero from recv (the PC closed its side) or an error ends the connection, and only then
        // do its bytes become one command.
        FinishConnection(i);
      }
    }
  }
}

// The bytes are copied before the erase, and the command is recorded before the reaction, so
// Commands() shows it even if answering fails. The reaction runs on the command thread, which
// serves no other connection until it returns.
void clSimPhonePeer::FinishConnection(size_t index) {
  closesocket(open_[index]);
  std::string command = open_bytes_[index];
  open_.erase(open_.begin() + static_cast<std::ptrdiff_t>(index));
  open_bytes_.erase(open_bytes_.begin() + static_cast<std::ptrdiff_t>(index));
  {
    std::lock_guard<std::mutex> hold(lock_);
    commands_.push_back(command);
  }
  ReactToCommand(command);
}

void clSimPhonePeer::ReactToCommand(const std::string& command) {
  if (command.compare(0, 31, "Request_Request_Backup_Android;") == 0) {
    StartScriptedUpload();
    return;
  }
  std::string reply;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // Unpair is honoured only when a pairing store is set; without one it falls through and is
    // ignored like any other non-pair command.
    if (!pairing_store_.empty() && command.compare(0, 23, "Request_Request_Unpair;") == 0) {
      DeleteFileW(pairing_store_.c_str());
      profile_.PairedWord = "No";
      return;
    }
    if (pairing_reply_.empty() || command.compare(0, 21, "Request_PairToDevice;") != 0) return;
    reply = "Request_Reply_PairedResult;" + profile_.Name + ";" + profile_.Id + ";" + pairing_reply_ + ";";
    // Like a phone, it answers later searches as paired once it said yes,
    // and remembers whom it said it to.
    if (pairing_reply_ == "Yes") {
      profile_.PairedWord = "Yes";
      if (!pairing_store_.empty()) RememberPairing(command);
    }
  }
  // The reply goes on a new connection to the PC's server, because the command connection is
  // already closed. The connect happens outside the lock, so the discovery thread is not held up
  // meanwhile.
  SOCKET s = ConnectToPc();
  if (s == INVALID_SOCKET) return;
  SendAll(s, reply);
  shutdown(s, SD_SEND);
  closesocket(s);
}

void clSimPhonePeer::RememberPairing(const std::string& command) {
  // "Request_PairToDevice;host;computer id;...": the PC's id.
  const size_t host = command.find(';');
  // For "Request_PairToDevice;host;pc7;x" the second and third ';' bound "pc7", so the file holds
  // "pc7\r\n". With fewer than three ';' pc is empty, yet CREATE_ALWAYS still leaves an empty
  // file, which a later SetPairingStore counts as paired.
  const size_t id = command.find(';', host + 1);
  const size_t end = id == std::string::npos ? id : command.find(';', id + 1);
  const std::string pc = end == std::string::npos ? std::string() : command.substr(id + 1, end - id - 1) + "\r\n";
  HANDLE file =
      CreateFileW(pairing_store_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, pc.data(), static_cast<DWORD>(pc.size()), &written, nullptr);
  CloseHandle(file);
}

SOCKET clSimPhonePeer::ConnectToPc(ULONG from) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == INVALID_SOCKET) return s;
  sockaddr_in local = Address(from, 0);
  sockaddr_in to = Address(LoopbackAddress(1), ports_.PcServerPort);
  if ((from != 0 && bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) ||
      connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
    closesocket(s);
    return INVALID_SOCKET;
  }
  return s;
}

bool clSimPhonePeer::SendAll(SOCKET s, const std::string& bytes) {
  size_t done = 0;
  // send may take only part of the bytes, so it is repeated on the rest; on the first error or
  // zero-byte send part may already have gone out.
  while (done < bytes.size()) {
    int n = send(s, bytes.data() + done, static_cast<int>(bytes.size() - done), 0);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string clSimPhonePeer::ReceiveSome(SOCKET s, DWORD timeoutMs) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // The timeout is split into seconds and microseconds: 2500 ms becomes {2, 500000}. One recv
  // takes at most 4096 bytes, so a longer answer needs more calls.
  timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>((timeoutMs % 1000) * 1000)};
  if (select(0, &readable, nullptr, nullptr, &wait) <= 0) return std::string();
  char buffer[4096];
  int n = recv(s, buffer, sizeof(buffer), 0);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

bool clSimPhonePeer::WaitForClose(SOCKET s, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  char buffer[256];
  // Unsigned DWORD subtraction keeps the elapsed time right across a GetTickCount wrap. Arriving
  // data is discarded; recv returning zero or an error counts as closed.
  while (GetTickCount() - start < timeoutMs) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval wait = {0, kPollMicroseconds};
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    if (recv(s, buffer, sizeof(buffer), 0) <= 0) return true;
  }
  return false;
}
