// The PC's TCP request server: accepts the phones' connections, keeps one
// clFilesClient per connection and, on a thread of its own, hands every
// readable connection to its request handling.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Handleowner.h"

class clFilesClient;
class clFindHostInLAN;

const int WATCHED_SOCKETS_MAX = 64;
// Watched connections one remote address may hold at once: a host that opens
// more cannot take the set; a full set gives way to an address holding fewer
// (the host of many addresses), so the phone a run waits for is still served.
const int WATCHED_PER_ADDRESS_MAX = 4;

class clSelectServer {
 public:
  clSelectServer();
  virtual ~clSelectServer();
  clSelectServer(const clSelectServer&) = delete;
  clSelectServer& operator=(const clSelectServer&) = delete;

  void ConfigureSocket();
  // Binds, listens and starts the loop thread; a "Debug" box on failure.
  void StartListening();
  static DWORD WINAPI SelectLoopThreadProc(LPVOID param);

  void SetReceiveFolder(const std::wstring& folder);
  std::wstring GetReceiveFolder();
  // The discovery object whose first local address marks the PC's own
  // connections and whose host list loses the phones closed at shutdown.
  void SetHostFinder(clFindHostInLAN* finder) { finder_ = finder; }
  clFindHostInLAN* GetHostFinder() const { return finder_; }

  void AddClient(clFilesClient* client);
  clFilesClient* FindClient(SOCKET socket);
  void RemoveClient(SOCKET socket);
  void RemoveClientBySocket(SOCKET socket);
  void CloseAllClients();
  // Starts the copy thread of an accepted upload (tried again, pumping
  // messages, until a thread exists); the destructor ends and waits for it.
  void StartCopyThread(clFilesClient* client);
  // Select-loop thread only: takes the socket out of the watched set.
  void RemoveFromWatchedSet(SOCKET socket);

  bool IsListening() const { return running_.load() != 0 && thread_.Valid(); }
  size_t GetClientCount();
  // The watched set's size as the loop last left it.
  int GetWatchedCount() const { return watched_count_seen_.load(); }

 private:
  void SelectLoop();
  void WalkReadable(const fd_set& readable);
  void AcceptConnection();
  void AddToWatchedSet(SOCKET socket, ULONG peerAddress);
  int CountWatchedFrom(ULONG peerAddress) const;
  // The set is full: frees a place for an address holding held places, or
  // false when no address holds more.
  bool GiveUpPlaceFor(int held);
  void DropIdleConnections();
  void CloseListeningSocket();
  void EndUploads();

  clSocket listener_;
  std::atomic<BYTE> running_{0};
  clKernelHandle thread_;
  std::wstring receive_folder_;
  clFindHostInLAN* finder_ = nullptr;
  CRITICAL_SECTION client_lock_;
  std::vector<std::unique_ptr<clFilesClient>> clients_;
  // Copy threads of uploads (under the client list lock).
  std::vector<clKernelHandle> copy_threads_;
  // The watched set: the listening socket first, then the connections still
  // waiting for requests, with each one's peer address and the tick of its
  // acceptance or its last understood request.
  int watched_count_ = 0;
  SOCKET watched_[WATCHED_SOCKETS_MAX] = {};
  ULONG watched_peer_[WATCHED_SOCKETS_MAX] = {};
  ULONGLONG last_active_[WATCHED_SOCKETS_MAX] = {};
  std::atomic<int> watched_count_seen_{0};
};
