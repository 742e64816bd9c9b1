// Discovery of phones in the local network over UDP: the receiver that keeps
// the found-host list and answers other hosts' searches, and the sweep that
// sends a search to every address of each local block.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Handleowner.h"
#include "phonelink/Phonelinkenv.h"

const size_t REMOTE_HOST_TEXT_SIZE = 260;
const size_t LOCAL_ADDRESS_SLOTS = 1024;
const size_t SUBNET_RANGE_MAX = 256;
// Found hosts kept at most: anyone on the network can answer, so the list
// keeps the most recent answers (the phones this PC paired first).
const size_t FOUND_HOSTS_MAX = 64;

extern const char kDiscoverySearchTag[];  // "Vexo_BackupBrelt2_BroadcastPrecursor"
extern const char kDiscoveryAnswerTag[];  // "Vexo_BackupBrelt2_Reply_PassPrecursor"

// One host that answered a search.
struct REMOTEHOSTINFO {
  char HostName[REMOTE_HOST_TEXT_SIZE];
  char SystemWord[REMOTE_HOST_TEXT_SIZE];
  char Id[REMOTE_HOST_TEXT_SIZE];
  BYTE Paired;
  ULONG Address;  // network order, the answer's source
  int64_t TotalBytes;
  int64_t FreeBytes;
  char TotalText[REMOTE_HOST_TEXT_SIZE];
  char FreeText[REMOTE_HOST_TEXT_SIZE];
  DWORD MissCount;        // heartbeat ticks since the last answer
  uint64_t AnswerSerial;  // order of the latest answers, for dropping the oldest
};

// gethostbyname-style name of this machine; empty when it fails.
std::string GetLocalHostName();
// The computer id in the ANSI code page, as the messages carry it.
std::string GetComputerIdAnsi();

class clFindHostInLAN {
 public:
  clFindHostInLAN();
  virtual ~clFindHostInLAN();
  clFindHostInLAN(const clFindHostInLAN&) = delete;
  clFindHostInLAN& operator=(const clFindHostInLAN&) = delete;

  // Binds the UDP receiver and starts its thread; without a thread when the
  // bind fails.
  void StartReceiver();
  // One sweep on a thread of its own; nothing when a sweep is still running.
  void StartSweep();

  int AddOrUpdateHost(const std::string& name, const std::string& systemWord, const std::string& id, BYTE paired,
                      ULONG address, int64_t totalBytes, int64_t freeBytes, const std::string& totalText,
                      const std::string& freeText);
  void RemoveHost(ULONG address);
  void ClearHosts();
  void DropHostAndRescan(ULONG address);
  // One heartbeat: every miss counter + 1, the first above 10 removed.
  void AgeHosts();
  // True when the list holds a host with this id at this address.
  bool HoldsHostAt(const std::string& id, ULONG address);
  // The name (as the bytes it sent) of the host with this id at this
  // address, as its latest answer gave it; false when there is none or its
  // name is empty.
  bool NameOfHostAt(const std::string& id, ULONG address, std::string* name);
  // The ids of the phones this PC paired: only their claim to be paired
  // counts, and their records are the last to be dropped from a full list.
  void SetPairedIds(const std::vector<std::string>& ids);
  // Under the host lock: the host says it is paired and this PC paired it.
  bool IsPairedHere(const REMOTEHOSTINFO& host) const;

  void CollectLocalAddresses(const std::string& hostName);
  void LoadAdapterTable();
  void PreferWiredAddress();
  bool IsOwnAddress(ULONG address) const;
  bool IsWirelessAdapterAddress(ULONG address);
  // The block of a local address (up to 256 addresses); the count.
  int GetSubnetHostRange(ULONG address, ULONG* list);
  void SendDiscoveryReply(ULONG address);
  void SendDatagram(const char* text, int length, ULONG address);
  // One received datagram from the sender's address, as the receiver takes it.
  void HandleDatagram(const char* bytes, size_t count, ULONG sender);

  // The address that the sweep serves first and the server keeps at shutdown.
  ULONG GetFirstLocalAddress() const { return local_addresses_[0].load(); }
  bool IsReceiving() const { return running_.load() != 0; }
  bool IsSweeping() const { return sweeping_.load(); }

  // Every walk of the host list holds its lock from the first record read to
  // the last; the lock is re-entrant.
  void LockHosts() { EnterCriticalSection(&host_lock_); }
  void UnlockHosts() { LeaveCriticalSection(&host_lock_); }
  const std::vector<std::unique_ptr<REMOTEHOSTINFO>>& Hosts() const { return hosts_; }

 private:
  static DWORD WINAPI ReceiverThreadProc(LPVOID param);
  static DWORD WINAPI SweepThreadProc(LPVOID param);
  void ReceiveLoop();
  void Sweep();
  void CollectLocalAddressesLocked(const std::string& hostName);
  // Under the host lock: the index of the records and the list's bound.
  void IndexHost(REMOTEHOSTINFO* h);
  void UnindexHost(const REMOTEHOSTINFO* h);
  void EraseHost(const REMOTEHOSTINFO* h);
  void DropOldestHost();

  clSocket receiver_;
  std::atomic<BYTE> running_{0};
  clKernelHandle receiver_thread_;
  std::atomic<bool> sweeping_{false};
  clKernelHandle sweep_thread_;
  CRITICAL_SECTION host_lock_;
  // Guards the address and adapter tables while one thread refreshes them.
  CRITICAL_SECTION table_lock_;
  std::atomic<ULONG> local_addresses_[LOCAL_ADDRESS_SLOTS];
  std::vector<LAN_ADAPTER_ADDRESS> adapters_;
  std::string host_name_;
  std::vector<std::unique_ptr<REMOTEHOSTINFO>> hosts_;
  // Lookups by address and by host name and id, so that an answer is stored
  // without a walk of the list.
  std::unordered_map<ULONG, REMOTEHOSTINFO*> by_address_;
  std::map<std::pair<std::string, std::string>, REMOTEHOSTINFO*> by_name_id_;
  uint64_t answer_serial_ = 0;
  std::set<std::string> paired_ids_;
};

// RAII hold of a host list's lock.
class clHostListLock {
 public:
  explicit clHostListLock(clFindHostInLAN* finder) : finder_(finder) { finder_->LockHosts(); }
  ~clHostListLock() { finder_->UnlockHosts(); }
  clHostListLock(const clHostListLock&) = delete;
  clHostListLock& operator=(const clHostListLock&) = delete;

 private:
  clFindHostInLAN* finder_;
};
