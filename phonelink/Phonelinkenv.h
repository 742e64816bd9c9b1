// What the phone link takes from its surroundings: its ports, the machine's
// own addresses and adapters, the sink of its debug texts and the main
// window's side. Each can be replaced, so a simulated phone on the same
// machine can stand in for a real one.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

struct PHONE_LINK_PORTS {
  USHORT DiscoveryPort = 8928;      // this PC's UDP receiver
  USHORT PeerDiscoveryPort = 8928;  // where searches and answers are sent
  USHORT ServerPort = 8924;         // this PC's request server
  USHORT PhonePort = 8924;          // where commands are sent
  // A watched connection that sends no message the server understands for
  // this long is dropped, so a silent peer cannot hold the server.
  DWORD IdleTimeoutMs = 120000;
  // An upload whose phone sends nothing for this long ends, so a vanished
  // phone cannot hold the run.
  DWORD UploadStallTimeoutMs = 60000;
  // An upload must bring at least UploadPaceMinBytes (its messages and file
  // bytes together) or finish at least one file exchange in every window of
  // UploadPaceWindowMs, so a phone that sends a byte now and then cannot
  // hold the run: one that does neither ends early, as failed, keeping the
  // files finished before. Paused time does not count.
  DWORD UploadPaceWindowMs = 60000;
  DWORD UploadPaceMinBytes = 4096;
  // A phone run whose phone has not started its upload after this long ends.
  DWORD RunWaitTimeoutMs = 180000;
};
PHONE_LINK_PORTS GetPhoneLinkPorts();
// Set before the phone-link objects are made.
void SetPhoneLinkPorts(const PHONE_LINK_PORTS& ports);

// When the environment variable BB_PHONE_LINK_SANDBOX is set (test runs and
// scripts/run under Wine; Windows never sets it): ports of this process's own,
// debug boxes as debugger output and a machine whose only block is on
// loopback, so that many test processes on one machine neither fight over the
// phone ports, nor wait on a box, nor send searches into the real network.
// A value of 1024 to 65532 fixes the four ports at that number and the three
// after it (discovery, peer discovery, server, phone), so a simulated phone
// started beside the application can find it. Nothing when unset.
void ApplyPhoneLinkSandbox();

// One adapter's first IPv4 address and mask, dotted, and its interface type
// (6 Ethernet, 71 IEEE 802.11).
struct LAN_ADAPTER_ADDRESS {
  std::string Address;
  std::string Mask;
  UINT Type = 0;
};

class clLocalAddressSource {
 public:
  virtual ~clLocalAddressSource() = default;
  // The addresses (network order) the host name resolves to; false when it
  // does not resolve.
  virtual bool ResolveHostAddresses(const std::string& hostName, std::vector<ULONG>* addresses) = 0;
  // Every adapter in the system's order; false when the list is unavailable.
  virtual bool ListAdapters(std::vector<LAN_ADAPTER_ADDRESS>* adapters) = 0;
};
// The system's answers unless replaced; null restores them.
clLocalAddressSource* GetLocalAddressSource();
void SetLocalAddressSource(clLocalAddressSource* source);

// Debug texts: boxes captioned "Debug" and debugger output, unless a sink
// takes them (messageBox tells which of the two the text was meant for).
using PHONE_DEBUG_SINK = void (*)(bool messageBox, const std::string& text);
void SetPhoneDebugSink(PHONE_DEBUG_SINK sink);
void PhoneDebugMessageBox(const char* format, ...);
void PhoneDebugOutput(const char* format, ...);

// The main window's side of the link. Called on the link's threads: an
// implementation only hands the work to its own thread.
class clPhoneLinkHost {
 public:
  virtual ~clPhoneLinkHost() = default;
  // The found-phone list changed.
  virtual void StartLanSearchedMobileUpdateUITimer() {}
  // The phone at this address (network order) accepted pairing.
  virtual void StartLanSearchMobileTimer(ULONG peerAddress) { (void)peerAddress; }
  // The phone at this address declined pairing.
  virtual void StartLanCancelPairMobileTimer(ULONG peerAddress) { (void)peerAddress; }
  virtual bool IsStartOnChargeSet() { return false; }
  virtual void StartMobileChargingPoll(const std::string& chargeText, const std::string& phoneId) {
    (void)chargeText;
    (void)phoneId;
  }
  virtual void SetMobileTransferState(int32_t state) { (void)state; }
  // Uploads: the one upload a waiting phone run expects from this address,
  // into the folder of the phone it asked (its name as it gives it on the
  // LAN, letter case aside), is claimed once; every other announcement is
  // refused.
  virtual bool ClaimUpload(ULONG peerAddress, const std::wstring& phoneFolder) {
    (void)peerAddress;
    (void)phoneFolder;
    return false;
  }
  // A claimed upload that could not start: the run waits for it again,
  // unless a refusal of the same announcement follows.
  virtual void ReleaseUpload() {}
  // An announcement from this address was refused (answered Cancel, nothing
  // written): the version folder it asked for (its names as sent) and why.
  // A run waiting for this address ends at once as failed and tells it.
  virtual void RefuseUpload(ULONG peerAddress, const std::wstring& askedVersion, DWORD error) {
    (void)peerAddress;
    (void)askedVersion;
    (void)error;
  }
  // A claimed upload that ended before its announced files (its version
  // keeps the files finished before): the folder and the error, for the
  // run's failure alert. Called before the transfer state tells the run.
  virtual void SetUploadFailure(const std::wstring& path, DWORD error) {
    (void)path;
    (void)error;
  }
  virtual void SetMobileTotalBytes(int64_t total) { (void)total; }
  virtual void AddMobileDoneBytes(uint64_t bytes) { (void)bytes; }
  // The run's pause and cancel, polled by the upload's copy thread.
  virtual bool IsUploadPaused() { return false; }
  virtual bool IsUploadStopped() { return false; }
  // The file being received, for the run panel.
  virtual void ShowUploadPath(const std::wstring& relativePath) { (void)relativePath; }
};
// Null (nothing is reported) unless the main window sets one.
clPhoneLinkHost* GetPhoneLinkHost();
void SetPhoneLinkHost(clPhoneLinkHost* host);
