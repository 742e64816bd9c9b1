#include "phonelink/Clselectserver.h"

#include <algorithm>

#include "phonelink/Clfilesclient.h"
#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonesocketutil.h"

namespace {

// How long select waits before the loop looks at its running flag and the
// idle connections again.
const long kSelectPollMicroseconds = 200000;

}  // namespace

clSelectServer::clSelectServer() {
  InitializeCriticalSection(&client_lock_);
  ConfigureSocket();
}

clSelectServer::~clSelectServer() {
  // The loop thread walks the client list as it ends: wait for it before the
  // list and its lock go.
  running_ = 0;
  if (thread_) WaitForSingleObject(thread_.Get(), INFINITE);
  thread_.Close();
  // No upload starts any more: end those under way; each removes its client.
  EndUploads();
  CloseListeningSocket();
  clients_.clear();
  DeleteCriticalSection(&client_lock_);
}

void clSelectServer::CloseListeningSocket() {
  if (!listener_) return;
  shutdown(listener_.Get(), SD_BOTH);
  listener_.Close();
}

void clSelectServer::ConfigureSocket() {
  listener_.Reset(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!listener_) return;
  const int sizes[][2] = {{SO_SNDBUF, 0}, {SO_RCVBUF, 0}, {SO_SNDBUF, 8688}, {SO_RCVBUF, 8688}};
  for (const int* option : sizes) {
    if (setsockopt(listener_.Get(), SOL_SOCKET, option[0], reinterpret_cast<const char*>(&option[1]), sizeof(int)) !=
        0) {
      return;
    }
  }
}

void clSelectServer::StartListening() {
  sockaddr_in local = MakeSocketAddress(INADDR_ANY, GetPhoneLinkPorts().ServerPort);
  if (bind(listener_.Get(), reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
    LogServerSocketError("Bind failed");
    CloseListeningSocket();
    return;
  }
  if (listen(listener_.Get(), SOMAXCONN) != 0) {
    LogServerSocketError("listen failed");
    CloseListeningSocket();
    return;
  }
  running_ = 1;
  thread_.Reset(CreateThread(nullptr, 0, SelectLoopThreadProc, this, 0, nullptr));
  if (!thread_) running_ = 0;
}

DWORD WINAPI clSelectServer::SelectLoopThreadProc(LPVOID param) {
  static_cast<clSelectServer*>(param)->SelectLoop();
  return 0;
}

void clSelectServer::SelectLoop() {
  watched_count_ = 0;
  AddToWatchedSet(listener_.Get(), 0);
  while (running_) {
    fd_set readable;
    FD_ZERO(&readable);
    for (int i = 0; i < watched_count_; ++i) FD_SET(watched_[i], &readable);
    timeval wait = {0, kSelectPollMicroseconds};
    if (select(0, &readable, nullptr, nullptr, &wait) > 0) WalkReadable(readable);
    DropIdleConnections();
    watched_count_seen_ = watched_count_;
    PumpMessages();
  }
  CloseAllClients();
  watched_count_seen_ = watched_count_;
}

void clSelectServer::WalkReadable(const fd_set& readable) {
  for (int i = 0; i < watched_count_ && running_; ++i) {
    const SOCKET s = watched_[i];
    if (!FD_ISSET(s, &readable)) continue;
    if (s == listener_.Get()) {
      AcceptConnection();
      continue;
    }
    clFilesClient* client = FindClient(s);
    if (!client) continue;
    const int result = client->HandleRequest();
    if (result == 7 || result == -1) {
      RemoveFromWatchedSet(s);
      RemoveClient(s);
    } else if (result != 6) {
      // Only a whole message the server understood keeps a connection: a
      // byte now and then (which closes it) does not.
      last_active_[i] = GetTickCount64();
    }
  }
}

void clSelectServer::AcceptConnection() {
  sockaddr_in peer = {};
  int peerLength = sizeof(peer);
  clSocket accepted(accept(listener_.Get(), reinterpret_cast<sockaddr*>(&peer), &peerLength));
  // A connection that cannot be watched would never be read, only held: it
  // is closed at once, as is one beyond the few its address may hold.
  const ULONG address = peer.sin_addr.s_addr;
  if (!accepted) return;
  const int held = CountWatchedFrom(address);
  if (held >= WATCHED_PER_ADDRESS_MAX) return;
  if (watched_count_ >= WATCHED_SOCKETS_MAX && !GiveUpPlaceFor(held)) return;
  const SOCKET s = accepted.Get();
  // The client owns the connection from here on.
  AddClient(new clFilesClient(accepted.Release(), address, this));
  AddToWatchedSet(s, address);
}

void clSelectServer::AddToWatchedSet(SOCKET s, ULONG peerAddress) {
  for (int i = 0; i < watched_count_; ++i) {
    if (watched_[i] == s) return;
  }
  if (watched_count_ >= WATCHED_SOCKETS_MAX) return;
  watched_[watched_count_] = s;
  watched_peer_[watched_count_] = peerAddress;
  last_active_[watched_count_] = GetTickCount64();
  ++watched_count_;
}

int clSelectServer::CountWatchedFrom(ULONG peerAddress) const {
  int count = 0;
  // Slot 0 is the listening socket.
  for (int i = 1; i < watched_count_; ++i) {
    if (watched_peer_[i] == peerAddress) ++count;
  }
  return count;
}

bool clSelectServer::GiveUpPlaceFor(int held) {
  // A full set gives way to an address that holds fewer places than another:
  // a host of many addresses cannot keep the phone a run waits for out. The
  // oldest connection of the address holding the most goes (the first of
  // them in the set, which is kept in the order of acceptance).
  int most = 0;
  for (int i = 1; i < watched_count_; ++i) most = std::max(most, CountWatchedFrom(watched_peer_[i]));
  if (most <= held) return false;
  for (int i = 1; i < watched_count_; ++i) {
    if (CountWatchedFrom(watched_peer_[i]) != most) continue;
    const SOCKET s = watched_[i];
    RemoveFromWatchedSet(s);
    RemoveClient(s);
    return true;
  }
  return false;
}

void clSelectServer::RemoveFromWatchedSet(SOCKET s) {
  for (int i = 0; i < watched_count_; ++i) {
    if (watched_[i] != s) continue;
    for (int j = i + 1; j < watched_count_; ++j) {
      watched_[j - 1] = watched_[j];
      watched_peer_[j - 1] = watched_peer_[j];
      last_active_[j - 1] = last_active_[j];
    }
    --watched_count_;
    return;
  }
}

void clSelectServer::DropIdleConnections() {
  const ULONGLONG now = GetTickCount64();
  const ULONGLONG limit = GetPhoneLinkPorts().IdleTimeoutMs;
  for (int i = 1; i < watched_count_;) {
    if (now - last_active_[i] < limit) {
      ++i;
      continue;
    }
    const SOCKET s = watched_[i];
    RemoveFromWatchedSet(s);
    RemoveClient(s);
  }
}

void clSelectServer::StartCopyThread(clFilesClient* client) {
  clKernelHandle thread;
  while (!(thread = clKernelHandle(CreateThread(nullptr, 0, clFilesClient::CopyThreadProc, client, 0, nullptr))))
    PumpMessages();
  EnterCriticalSection(&client_lock_);
  // Handles of ended copies are let go as new ones come.
  for (size_t i = 0; i < copy_threads_.size();) {
    if (WaitForSingleObject(copy_threads_[i].Get(), 0) != WAIT_OBJECT_0) {
      ++i;
      continue;
    }
    copy_threads_.erase(copy_threads_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  copy_threads_.push_back(std::move(thread));
  LeaveCriticalSection(&client_lock_);
}

void clSelectServer::EndUploads() {
  EnterCriticalSection(&client_lock_);
  for (const std::unique_ptr<clFilesClient>& c : clients_) {
    if (c->IsUploading()) c->AbortUpload();
  }
  std::vector<clKernelHandle> threads;
  threads.swap(copy_threads_);
  LeaveCriticalSection(&client_lock_);
  // Not under the lock: each copy thread takes it to remove its client. The
  // handles close as the list goes, once every thread has ended.
  for (const clKernelHandle& t : threads) WaitForSingleObject(t.Get(), INFINITE);
}

// Under the list lock: an announcement may be examined while a run sets it.
void clSelectServer::SetReceiveFolder(const std::wstring& folder) {
  EnterCriticalSection(&client_lock_);
  receive_folder_ = folder;
  LeaveCriticalSection(&client_lock_);
}

std::wstring clSelectServer::GetReceiveFolder() {
  EnterCriticalSection(&client_lock_);
  std::wstring folder = receive_folder_;
  LeaveCriticalSection(&client_lock_);
  return folder;
}

void clSelectServer::AddClient(clFilesClient* client) {
  EnterCriticalSection(&client_lock_);
  clients_.emplace_back(client);
  LeaveCriticalSection(&client_lock_);
}

clFilesClient* clSelectServer::FindClient(SOCKET s) {
  clFilesClient* found = nullptr;
  EnterCriticalSection(&client_lock_);
  for (const std::unique_ptr<clFilesClient>& c : clients_) {
    if (c->GetSocket() == s) {
      found = c.get();
      break;
    }
  }
  LeaveCriticalSection(&client_lock_);
  return found;
}

void clSelectServer::RemoveClient(SOCKET s) {
  EnterCriticalSection(&client_lock_);
  for (size_t i = 0; i < clients_.size(); ++i) {
    if (clients_[i]->GetSocket() == s) {
      clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  LeaveCriticalSection(&client_lock_);
}

void clSelectServer::RemoveClientBySocket(SOCKET s) { RemoveClient(s); }

void clSelectServer::CloseAllClients() {
  const ULONG own = finder_ ? finder_->GetFirstLocalAddress() : 0;
  EnterCriticalSection(&client_lock_);
  for (size_t i = 0; i < clients_.size();) {
    clFilesClient* c = clients_[i].get();
    // An upload's client belongs to its copy thread, which removes it.
    if ((own != 0 && c->GetPeerAddress() == own) || c->IsUploading()) {
      ++i;
      continue;
    }
    if (finder_) finder_->DropHostAndRescan(c->GetPeerAddress());
    RemoveFromWatchedSet(c->GetSocket());
    clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  LeaveCriticalSection(&client_lock_);
}

size_t clSelectServer::GetClientCount() {
  EnterCriticalSection(&client_lock_);
  const size_t count = clients_.size();
  LeaveCriticalSection(&client_lock_);
  return count;
}
