/*
 * Finds phones on the local network over UDP and keeps a list of those that answered.
 * StartReceiver binds a socket on the discovery port and runs ReceiveLoop on a thread of its own.
 * Each datagram goes to HandleDatagram, which answers other hosts' searches with this PC's disk
 * sizes and stores phones' answers through AddOrUpdateHost. StartSweep runs Sweep on another
 * thread, which refreshes the local address and adapter tables under table_lock_ and sends a
 * search to every address of each local block. The host list, its two indexes and the paired ids
 * share host_lock_, taken through clHostListLock, and AgeHosts ages records out between answers.
 */
#include "phonelink/Clfindhostinlan.h"

#include <cstdio>
#include <cstring>

#include "foundation/Filesysdllfun.h"
#include "foundation/Strutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Phonemessageutil.h"
#include "phonelink/Phonesocketutil.h"

const char kDiscoverySearchTag[] = "Vexo_BackupBrelt2_BroadcastPrecursor";
const char kDiscoveryAnswerTag[] = "Vexo_BackupBrelt2_Reply_PassPrecursor";

namespace {

const UINT kEthernetType = 6;
const UINT kWirelessType = 71;
// How long the receiver waits before it looks at its running flag again.
const long kReceivePollMicroseconds = 200000;

// Divides by 1024 three times, so 1073741824 bytes gives "1.00 GB" and 5368709120 gives "5.00 GB".
std::string FormatGigabytes(int64_t bytes) {
  char text[64];
  snprintf(text, sizeof(text), "%.2f GB", static_cast<double>(bytes) / 1024 / 1024 / 1024);
  return text;
}

std::string FormatInt64(int64_t value) {
  char text[32];
  snprintf(text, sizeof(text), "%lli", static_cast<long long>(value));
  return text;
}

// A size field that does not parse as a whole number counts as 0, so the answer is still stored.
int64_t ParseSizeField(const std::string& text) {
  int64_t value = 0;
  return ParseInt64Text(text, &value) ? value : 0;
}

void FillHost(REMOTEHOSTINFO* h, BYTE paired, int64_t totalBytes, int64_t freeBytes, const std::string& totalText,
              const std::string& freeText) {
  h->Paired = paired;
  h->TotalBytes = totalBytes;
  h->FreeBytes = freeBytes;
  CopyToTextField(h->TotalText, sizeof(h->TotalText), totalText);
  CopyToTextField(h->FreeText, sizeof(h->FreeText), freeText);
  // Each answer resets the count that AgeHosts raises, so AgeHosts removes a host only once more
  // than 10 of its heartbeats pass without an answer.
  h->MissCount = 0;
}

}  // namespace

std::string GetLocalHostName() {
  char name[260] = {};
  // The buffer is zeroed and gethostname gets one byte less than its size, so the name ends in a
  // zero even when it fills the space.
  if (gethostname(name, sizeof(name) - 1) != 0) return std::string();
  return name;
}

std::string GetComputerIdAnsi() {
  std::string id;
  // When the conversion fails the id is cleared, so callers get an empty id.
  if (!WideToAnsiChecked(GetComputerId(), id)) id.clear();
  return id;
}

clFindHostInLAN::clFindHostInLAN() {
  // Zero marks an empty slot: CollectLocalAddressesLocked fills the first zero slot, Sweep skips
  // zeros and PreferWiredAddress stops at the first one.
  for (std::atomic<ULONG>& slot : local_addresses_) slot = 0;
  host_name_ = GetLocalHostName();
  InitializeCriticalSection(&host_lock_);
  InitializeCriticalSection(&table_lock_);
}

clFindHostInLAN::~clFindHostInLAN() {
  // The threads use this object: they end before it goes.
  running_ = 0;
  if (receiver_thread_) WaitForSingleObject(receiver_thread_.Get(), INFINITE);
  if (sweep_thread_) WaitForSingleObject(sweep_thread_.Get(), INFINITE);
  receiver_thread_.Close();
  sweep_thread_.Close();
  // Only now: the receiver thread read from it until it ended.
  receiver_.Close();
  // The indexes hold raw pointers into hosts_, so they are cleared before the records they point
  // to.
  by_address_.clear();
  by_name_id_.clear();
  hosts_.clear();
  DeleteCriticalSection(&table_lock_);
  DeleteCriticalSection(&host_lock_);
}

// ---------------------------------------------------------------- receiver

void clFindHostInLAN::StartReceiver() {
  // A second call while the socket is open does nothing, so only one receiver thread reads it.
  if (receiver_) return;
  receiver_.Reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!receiver_) return;
  sockaddr_in local = MakeSocketAddress(INADDR_ANY, GetPhoneLinkPorts().DiscoveryPort);
  if (bind(receiver_.Get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    receiver_.Close();
    return;
  }
  // running_ is set before the thread starts, so its loop does not end at once. The local
  // addresses are collected first, so the thread ignores this PC's own searches from its first
  // datagram.
  running_ = 1;
  CollectLocalAddresses(host_name_);
  receiver_thread_.Reset(CreateThread(nullptr, 0, ReceiverThreadProc, this, 0, nullptr));
  // Without a thread the socket stays bound and open, but IsReceiving reports false.
  if (!receiver_thread_) running_ = 0;
}

DWORD WINAPI clFindHostInLAN::ReceiverThreadProc(LPVOID param) {
  static_cast<clFindHostInLAN*>(param)->ReceiveLoop();
  return 0;
}

void clFindHostInLAN::ReceiveLoop() {
  // One byte more than a message, so the text always ends.
  char buffer[PHONE_MESSAGE_MAX + 1];
  while (running_) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(receiver_.Get(), &readable);
    timeval wait = {0, kReceivePollMicroseconds};
    // The timeout lets the loop see running_ cleared within about 200 ms; a timeout or a select
    // error just goes round again.
    if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
    // Clearing the whole buffer each time keeps no bytes of a longer earlier datagram past this
    // one's end.
    memset(buffer, 0, sizeof(buffer));
    sockaddr_in from = {};
    int fromLength = sizeof(from);
    int n = recvfrom(receiver_.Get(), buffer, static_cast<int>(PHONE_MESSAGE_MAX), 0,
                     reinterpret_cast<sockaddr*>(&from), &fromLength);
    // An empty datagram or a passing error (a reset from an earlier send)
    // must not end discovery: only closing does.
    if (n <= 0) continue;
    HandleDatagram(buffer, static_cast<size_t>(n), from.sin_addr.s_addr);
  }
}

void clFindHostInLAN::HandleDatagram(const char* bytes, size_t count, ULONG sender) {
  clPhoneMessageReader message(bytes, count);
  // A search from another host gets a reply sent to the sender's address; a search seen from one
  // of this PC's own addresses is ignored.
  if (message.Tag() == kDiscoverySearchTag) {
    if (IsOwnAddress(sender)) return;
    SendDiscoveryReply(sender);
    return;
  }
  if (message.Tag() != kDiscoveryAnswerTag || IsOwnAddress(sender)) return;
  // Eight fields are read: name, system word, id, paired flag, total and free bytes, and their two
  // texts. The record is kept only when the system word is "Android".
  std::string f[8];
  for (std::string& field : f) field = message.NextField();
  if (f[1] != "Android") return;
  // Only "Yes" counts as paired; any other word gives 0.
  AddOrUpdateHost(f[0], f[1], f[2], f[3] == "Yes" ? 1 : 0, sender, ParseSizeField(f[4]), ParseSizeField(f[5]), f[6],
                  f[7]);
  // Runs after each stored answer.
  GetPhoneLinkHost()->StartLanSearchedMobileUpdateUITimer();
}

void clFindHostInLAN::SendDiscoveryReply(ULONG address) {
  ULARGE_INTEGER total = {}, free = {};
  if (!FsGetDiskFreeSpaceExW(L"C:\\", nullptr, &total, &free)) total.QuadPart = free.QuadPart = 0;
  const int64_t totalBytes = static_cast<int64_t>(total.QuadPart);
  const int64_t freeBytes = static_cast<int64_t>(free.QuadPart);
  // The reply carries eight fields in the order HandleDatagram reads them, with "Windows" as the
  // system word and "No" as the paired flag.
  std::string answer = BuildPhoneMessage(
      kDiscoveryAnswerTag, {GetLocalHostName(), "Windows", GetComputerIdAnsi(), "No", FormatInt64(totalBytes),
                            FormatInt64(freeBytes), FormatGigabytes(totalBytes), FormatGigabytes(freeBytes)});
  SendDatagram(answer.data(), static_cast<int>(answer.size()), address);
}

void clFindHostInLAN::SendDatagram(const char* text, int length, ULONG address) {
  clSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (!s) return;
  // The reply goes to the peer discovery port at that address, not to the port the search came
  // from.
  sockaddr_in to = MakeSocketAddress(address, GetPhoneLinkPorts().PeerDiscoveryPort);
  sendto(s.Get(), text, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
}

// ---------------------------------------------------------------- host list

int clFindHostInLAN::AddOrUpdateHost(const std::string& name, const std::string& systemWord, const std::string& id,
                                     BYTE paired, ULONG address, int64_t totalBytes, int64_t freeBytes,
                                     const std::string& totalText, const std::string& freeText) {
  // Held for the whole update, so the list and both indexes change together.
  clHostListLock hold(this);
  // The stored texts are cut to their fields, so compare the cut forms.
  char cutName[REMOTE_HOST_TEXT_SIZE], cutId[REMOTE_HOST_TEXT_SIZE];
  CopyToTextField(cutName, sizeof(cutName), name);
  CopyToTextField(cutId, sizeof(cutId), id);
  const auto atAddress = by_address_.find(address);
  const auto named = by_name_id_.find(std::make_pair(std::string(cutName), std::string(cutId)));
  REMOTEHOSTINFO* h = atAddress != by_address_.end() ? atAddress->second : nullptr;
  REMOTEHOSTINFO* same = named != by_name_id_.end() ? named->second : nullptr;
  // There are three cases. A record at this address takes the new name and id in place. Otherwise
  // a record with this name and id moves to the new address. Otherwise a new record is made.
  if (h) {
    // The host at this address is now the named one: its record elsewhere goes.
    if (same && same != h) EraseHost(same);
    // Unindexing looks up the old name, id and address, so it must come before they are
    // overwritten; IndexHost at the end enters the new keys.
    UnindexHost(h);
    CopyToTextField(h->HostName, sizeof(h->HostName), name);
    CopyToTextField(h->SystemWord, sizeof(h->SystemWord), systemWord);
    CopyToTextField(h->Id, sizeof(h->Id), id);
  } else if (same) {
    // The same host from a new address (its address was given anew).
    h = same;
    UnindexHost(h);
    h->Address = address;
  } else {
    // Dropping before the push keeps the list at FOUND_HOSTS_MAX records at most: with 64 stored,
    // one goes and the new answer's record takes its place.
    if (hosts_.size() >= FOUND_HOSTS_MAX) DropOldestHost();
    std::unique_ptr<REMOTEHOSTINFO> made(new REMOTEHOSTINFO());
    h = made.get();
    CopyToTextField(h->HostName, sizeof(h->HostName), name);
    CopyToTextField(h->SystemWord, sizeof(h->SystemWord), systemWord);
    CopyToTextField(h->Id, sizeof(h->Id), id);
    h->Address = address;
    hosts_.push_back(std::move(made));
  }
  FillHost(h, paired, totalBytes, freeBytes, totalText, freeText);
  // The serial grows with each stored answer, so the smallest serial marks the record whose latest
  // answer is oldest.
  h->AnswerSerial = ++answer_serial_;
  IndexHost(h);
  // Always 1.
  return 1;
}

void clFindHostInLAN::IndexHost(REMOTEHOSTINFO* h) {
  // Overwrites any entry another record held under the same key.
  by_address_[h->Address] = h;
  by_name_id_[std::make_pair(std::string(h->HostName), std::string(h->Id))] = h;
}

void clFindHostInLAN::UnindexHost(const REMOTEHOSTINFO* h) {
  const auto a = by_address_.find(h->Address);
  // An entry is erased only while it still points to this record, so a newer record that took over
  // the address or the name stays indexed.
  if (a != by_address_.end() && a->second == h) by_address_.erase(a);
  const auto n = by_name_id_.find(std::make_pair(std::string(h->HostName), std::string(h->Id)));
  if (n != by_name_id_.end() && n->second == h) by_name_id_.erase(n);
}

void clFindHostInLAN::EraseHost(const REMOTEHOSTINFO* h) {
  // The erase frees the record with its unique_ptr, so h must not be used after this call.
  UnindexHost(h);
  for (size_t i = 0; i < hosts_.size(); ++i) {
    if (hosts_[i].get() != h) continue;
    hosts_.erase(hosts_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
}

void clFindHostInLAN::DropOldestHost() {
  // The oldest answer goes, a phone this PC paired only when every record
  // left claims to be one.
  const REMOTEHOSTINFO* oldest = nullptr;
  const REMOTEHOSTINFO* oldestPaired = nullptr;
  for (const std::unique_ptr<REMOTEHOSTINFO>& h : hosts_) {
    // Records are split by IsPairedHere. With serials 3 (paired here), 5 and 8, the record with
    // serial 5 is dropped; if all three are paired here, serial 3 goes.
    const REMOTEHOSTINFO*& slot = IsPairedHere(*h) ? oldestPaired : oldest;
    if (!slot || h->AnswerSerial < slot->AnswerSerial) slot = h.get();
  }
  if (!oldest) oldest = oldestPaired;
  if (oldest) EraseHost(oldest);
}

void clFindHostInLAN::SetPairedIds(const std::vector<std::string>& ids) {
  clHostListLock hold(this);
  paired_ids_.clear();
  for (const std::string& id : ids) {
    char cutId[REMOTE_HOST_TEXT_SIZE];
    // Ids are cut to the stored field size, so they compare equal to the records' Id texts.
    CopyToTextField(cutId, sizeof(cutId), id);
    paired_ids_.insert(cutId);
  }
}

bool clFindHostInLAN::IsPairedHere(const REMOTEHOSTINFO& host) const {
  // Both must hold: the host's claim alone does not count, and neither does the id alone.
  return host.Paired != 0 && paired_ids_.count(host.Id) != 0;
}

void clFindHostInLAN::RemoveHost(ULONG address) {
  clHostListLock hold(this);
  const auto found = by_address_.find(address);
  if (found != by_address_.end()) EraseHost(found->second);
}

void clFindHostInLAN::ClearHosts() {
  clHostListLock hold(this);
  by_address_.clear();
  by_name_id_.clear();
  hosts_.clear();
}

void clFindHostInLAN::DropHostAndRescan(ULONG address) {
  RemoveHost(address);
  // Takes table_lock_, so it waits for any running sweep to finish.
  CollectLocalAddresses(host_name_);
}

void clFindHostInLAN::AgeHosts() {
  clHostListLock hold(this);
  for (std::unique_ptr<REMOTEHOSTINFO>& h : hosts_) {
    // The first record past 10 misses is removed and the walk stops, because the erase changes
    // hosts_ under the loop; records after it are not counted this heartbeat. RemoveHost takes the
    // host lock again, which the re-entrant critical section allows.
    if (++h->MissCount > 10) {
      RemoveHost(h->Address);
      return;
    }
  }
}

bool clFindHostInLAN::HoldsHostAt(const std::string& id, ULONG address) {
  char cutId[REMOTE_HOST_TEXT_SIZE];
  // The id is cut like the stored Id, so an id longer than the field still matches.
  CopyToTextField(cutId, sizeof(cutId), id);
  clHostListLock hold(this);
  const auto found = by_address_.find(address);
  return found != by_address_.end() && strcmp(found->second->Id, cutId) == 0;
}

bool clFindHostInLAN::NameOfHostAt(const std::string& id, ULONG address, std::string* name) {
  char cutId[REMOTE_HOST_TEXT_SIZE];
  CopyToTextField(cutId, sizeof(cutId), id);
  clHostListLock hold(this);
  const auto found = by_address_.find(address);
  // A record with an empty name counts as none.
  if (found == by_address_.end() || strcmp(found->second->Id, cutId) != 0 || !found->second->HostName[0]) return false;
  *name = found->second->HostName;
  return true;
}

// ---------------------------------------------------------------- local addresses

void clFindHostInLAN::CollectLocalAddresses(const std::string& hostName) {
  EnterCriticalSection(&table_lock_);
  CollectLocalAddressesLocked(hostName);
  LeaveCriticalSection(&table_lock_);
}

void clFindHostInLAN::CollectLocalAddressesLocked(const std::string& hostName) {
  std::vector<ULONG> found;
  if (GetLocalAddressSource()->ResolveHostAddresses(hostName, &found)) {
    for (ULONG address : found) {
      // Zero and addresses already held are skipped. Each new address takes the first empty slot,
      // and an address that finds no empty slot is dropped. Slots are never emptied here, so
      // addresses once found stay.
      if (address == 0 || IsOwnAddress(address)) continue;
      for (std::atomic<ULONG>& slot : local_addresses_) {
        if (slot.load() == 0) {
          slot = address;
          break;
        }
      }
    }
  }
  LoadAdapterTable();
  PreferWiredAddress();
}

void clFindHostInLAN::LoadAdapterTable() {
  std::vector<LAN_ADAPTER_ADDRESS> all;
  // When listing fails, the previous adapter table stays as it was.
  if (!GetLocalAddressSource()->ListAdapters(&all)) return;
  adapters_.clear();
  for (const LAN_ADAPTER_ADDRESS& a : all) {
    if (adapters_.size() == LOCAL_ADDRESS_SLOTS) break;
    // Only adapters of the two types in the constants are kept, at most LOCAL_ADDRESS_SLOTS of
    // them.
    if (a.Type == kEthernetType || a.Type == kWirelessType) adapters_.push_back(a);
  }
}

void clFindHostInLAN::PreferWiredAddress() {
  // When slot 0 holds a wireless address, the first later address that is not wireless swaps
  // places with it; the walk ends at the first empty slot.
  if (!IsWirelessAdapterAddress(local_addresses_[0].load())) return;
  for (size_t i = 1; i < LOCAL_ADDRESS_SLOTS && local_addresses_[i].load() != 0; ++i) {
    ULONG candidate = local_addresses_[i].load();
    if (!IsWirelessAdapterAddress(candidate)) {
      local_addresses_[i] = local_addresses_[0].load();
      local_addresses_[0] = candidate;
      return;
    }
  }
}

bool clFindHostInLAN::IsOwnAddress(ULONG address) const {
  for (const std::atomic<ULONG>& slot : local_addresses_) {
    if (slot.load() == address) return true;
  }
  return false;
}

bool clFindHostInLAN::IsWirelessAdapterAddress(ULONG address) {
  std::vector<LAN_ADAPTER_ADDRESS> all;
  // Lists the adapters afresh on each call rather than reading adapters_, and matches them on the
  // dotted text.
  if (!GetLocalAddressSource()->ListAdapters(&all)) return false;
  const std::string dotted = FormatDottedAddress(address);
  for (const LAN_ADAPTER_ADDRESS& a : all) {
    if (a.Type == kWirelessType && a.Address == dotted) return true;
  }
  return false;
}

int clFindHostInLAN::GetSubnetHostRange(ULONG address, ULONG* list) {
  const std::string dotted = FormatDottedAddress(address);
  std::string maskText;
  bool found = false;
  EnterCriticalSection(&table_lock_);
  for (const LAN_ADAPTER_ADDRESS& a : adapters_) {
    if (a.Address == dotted) {
      maskText = a.Mask;
      found = true;
      break;
    }
  }
  LeaveCriticalSection(&table_lock_);
  // An address missing from the adapter table gives an empty range.
  if (!found) return 0;
  // Only the mask's last octet counts: a wider mask still gives a block within
  // the last octet.
  const ULONG mask = inet_addr(maskText.c_str());
  // inet_addr gives network order, so byte 3 is the mask's last dotted octet.
  const int m = reinterpret_cast<const BYTE*>(&mask)[3];
  const int b = 256 - m;
  BYTE octets[4];
  memcpy(octets, &address, 4);
  const int s = (octets[3] / b) * b;
  int count = 0;
  for (int last = s; last <= s + b - 2; ++last) {
    octets[3] = static_cast<BYTE>(last);
    memcpy(&list[count++], octets, 4);
  }
  return count;
}

// ---------------------------------------------------------------- sweep

void clFindHostInLAN::StartSweep() {
  // Sweeps never overlap: one refresh of the tables at a time, and a search
  // during a running sweep is served by that sweep.
  if (sweeping_.exchange(true)) return;
  // The sweep before has done its work (the flag was clear): its handle goes.
  sweep_thread_.Reset(CreateThread(nullptr, 0, SweepThreadProc, this, 0, nullptr));
  if (!sweep_thread_) sweeping_ = false;
}

DWORD WINAPI clFindHostInLAN::SweepThreadProc(LPVOID param) {
  clFindHostInLAN* self = static_cast<clFindHostInLAN*>(param);
  self->Sweep();
  // The flag clears only after Sweep returns, so StartSweep refuses a new sweep until then.
  self->sweeping_ = false;
  return 0;
}

void clFindHostInLAN::Sweep() {
  // table_lock_ is held for the whole sweep. GetSubnetHostRange takes it again on the same thread,
  // which a critical section allows.
  EnterCriticalSection(&table_lock_);
  CollectLocalAddressesLocked(host_name_);
  clSocket s(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
  if (s) {
    BOOL on = TRUE;
    setsockopt(s.Get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
    const std::string search =
        BuildPhoneMessage(kDiscoverySearchTag, {GetLocalHostName(), "Windows", GetComputerIdAnsi()});
    const USHORT port = GetPhoneLinkPorts().PeerDiscoveryPort;
    ULONG range[SUBNET_RANGE_MAX];
    for (const std::atomic<ULONG>& slot : local_addresses_) {
      const ULONG local = slot.load();
      if (local == 0) continue;
      const int count = GetSubnetHostRange(local, range);
      // Each address of each local block gets its own datagram, for example 63 sends for the block
      // with mask 255.255.255.192.
      for (int i = 0; i < count; ++i) {
        sockaddr_in to = MakeSocketAddress(range[i], port);
        sendto(s.Get(), search.data(), static_cast<int>(search.size()), 0, reinterpret_cast<sockaddr*>(&to),
               sizeof(to));
      }
    }
  }
  LeaveCriticalSection(&table_lock_);
}
