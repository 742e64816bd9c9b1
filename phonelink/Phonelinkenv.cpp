/*
 * Holds the process-wide settings the phone link reads. Ports are a plain global copied on get and
 * set. The address source, debug sink and host are atomic pointers, and null falls back to a
 * built-in default: the system's answers, a box or debugger output, and a host that does nothing.
 * ApplyPhoneLinkSandbox replaces the ports, sink and source together from an environment variable.
 */
#include "phonelink/Phonelinkenv.h"

#include <iphlpapi.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "device/Debugutil.h"
#include "foundation/Numtextutil.h"

namespace {

// This is not atomic, so it is set before any thread reads it.
PHONE_LINK_PORTS g_ports;
// A sandbox port block given by number starts at or above this.
const int kLowestSandboxPort = 1024;
std::atomic<clLocalAddressSource*> g_source{nullptr};
std::atomic<PHONE_DEBUG_SINK> g_sink{nullptr};
std::atomic<clPhoneLinkHost*> g_host{nullptr};

class clSystemAddressSource : public clLocalAddressSource {
 public:
  bool ResolveHostAddresses(const std::string& hostName, std::vector<ULONG>* addresses) override {
    // Only IPv4 answers are accepted; each address is copied as its four bytes, left in network
    // order.
    hostent* found = gethostbyname(hostName.c_str());
    if (!found || found->h_addrtype != AF_INET || found->h_length != 4) return false;
    addresses->clear();
    for (char** entry = found->h_addr_list; entry && *entry; ++entry) {
      ULONG address = 0;
      memcpy(&address, *entry, 4);
      addresses->push_back(address);
    }
    return true;
  }

  bool ListAdapters(std::vector<LAN_ADAPTER_ADDRESS>* adapters) override {
    // The first try uses the size of one structure; on ERROR_BUFFER_OVERFLOW, size holds the size
    // needed and one retry is made. Any other failure gives false.
    ULONG size = sizeof(IP_ADAPTER_INFO);
    std::unique_ptr<BYTE[]> buffer(new BYTE[size]);
    DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
      buffer.reset(new BYTE[size]);
      result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()), &size);
    }
    if (result != NO_ERROR) return false;
    adapters->clear();
    for (IP_ADAPTER_INFO* a = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.get()); a; a = a->Next) {
      LAN_ADAPTER_ADDRESS entry;
      // strnlen is bounded by 16, so a field without a terminator is not overread. Only the first
      // address of each adapter is taken.
      entry.Address.assign(a->IpAddressList.IpAddress.String, strnlen(a->IpAddressList.IpAddress.String, 16));
      entry.Mask.assign(a->IpAddressList.IpMask.String, strnlen(a->IpAddressList.IpMask.String, 16));
      entry.Type = a->Type;
      adapters->push_back(entry);
    }
    return true;
  }
};

void Deliver(bool messageBox, const std::string& text) {
  PHONE_DEBUG_SINK sink = g_sink.load();
  if (sink) {
    // A set sink takes both kinds of text; without one, messageBox chooses between a box and
    // debugger output.
    sink(messageBox, text);
  } else if (messageBox) {
    DebugMessageBox("%s", text.c_str());
  } else {
    DebugOutput("%s", text.c_str());
  }
}

// The messageBox flag is ignored, so no box waits for a click in a test run.
void SandboxDebugSink(bool, const std::string& text) { DebugOutput("%s", text.c_str()); }

// The sandbox's machine has only a loopback block (127.0.0.2 to 127.0.0.3),
// so sweeps never leave it.
class clLoopbackAddressSource : public clLocalAddressSource {
 public:
  bool ResolveHostAddresses(const std::string&, std::vector<ULONG>* addresses) override {
    *addresses = {inet_addr("127.0.0.3")};
    return true;
  }
  bool ListAdapters(std::vector<LAN_ADAPTER_ADDRESS>* adapters) override {
    *adapters = {{"127.0.0.3", "255.255.255.254", 6}};
    return true;
  }
};

}  // namespace

void ApplyPhoneLinkSandbox() {
  wchar_t value[8];
  // A length of 8 or more means the value did not fit, and it is then treated as no number, which
  // gives a random base.
  const DWORD length = GetEnvironmentVariableW(L"BB_PHONE_LINK_SANDBOX", value, 8);
  if (length == 0) return;
  int given = 0;
  USHORT base;
  // The upper bound 65532 keeps base+3 within a USHORT.
  if (length < 8 && ParseIntW(value, kLowestSandboxPort, 65532, &given)) {
    // A simulated phone started beside the application waits on these.
    base = static_cast<USHORT>(given);
  } else {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    // Below the system's ephemeral range and apart from the phone-link tests'.
    base = static_cast<USHORT>(26000 + ((counter.QuadPart ^ GetCurrentProcessId()) % 1600) * 4);
  }
  PHONE_LINK_PORTS ports;
  ports.DiscoveryPort = base;
  ports.PeerDiscoveryPort = static_cast<USHORT>(base + 1);
  ports.ServerPort = static_cast<USHORT>(base + 2);
  ports.PhonePort = static_cast<USHORT>(base + 3);
  SetPhoneLinkPorts(ports);
  SetPhoneDebugSink(SandboxDebugSink);
  // The object is static, so the pointer stays valid for the whole process.
  static clLoopbackAddressSource loopback;
  SetLocalAddressSource(&loopback);
}

PHONE_LINK_PORTS GetPhoneLinkPorts() { return g_ports; }
void SetPhoneLinkPorts(const PHONE_LINK_PORTS& ports) { g_ports = ports; }

clLocalAddressSource* GetLocalAddressSource() {
  static clSystemAddressSource system;
  clLocalAddressSource* source = g_source.load();
  return source ? source : &system;
}
void SetLocalAddressSource(clLocalAddressSource* source) { g_source = source; }

void SetPhoneDebugSink(PHONE_DEBUG_SINK sink) { g_sink = sink; }

void PhoneDebugMessageBox(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // FormatDebugText uses up args, so va_end follows it before the text is delivered.
  std::string text = FormatDebugText(format, args);
  va_end(args);
  Deliver(true, text);
}

void PhoneDebugOutput(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatDebugText(format, args);
  va_end(args);
  Deliver(false, text);
}

clPhoneLinkHost* GetPhoneLinkHost() {
  // The base class's defaults report nothing, and ClaimUpload returns false, so every upload is
  // refused until a host is set.
  static clPhoneLinkHost none;
  clPhoneLinkHost* host = g_host.load();
  return host ? host : &none;
}
void SetPhoneLinkHost(clPhoneLinkHost* host) { g_host = host; }
