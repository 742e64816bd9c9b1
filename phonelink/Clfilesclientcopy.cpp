// The copy thread of an accepted upload: the earlier versions of the phone
// folder read into the candidates, the announced files received one by one
// with the ledgers saved after each, and the version deleted after a cancel.
#include "phonelink/Clfilesclient.h"

#include "engine/Filecopyutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonelinkenv.h"

DWORD WINAPI clFilesClient::CopyThreadProc(LPVOID param) {
  clFilesClient* client = static_cast<clFilesClient*>(param);
  clSelectServer* server = client->server_;
  const SOCKET s = client->socket_.Get();
  client->RunCopy();
  // This deletes the client: nothing of it is used afterwards.
  server->RemoveClientBySocket(s);
  return 0;
}

void clFilesClient::ScanPreviousBackups(const std::wstring& phoneFolder, std::vector<std::wstring>& candidates) {
  // The copy thread has no window to keep responsive.
  ::ScanPreviousBackups(phoneFolder, candidates, nullptr);
}

void clFilesClient::RunCopy() {
  ledgers_ = VERSION_LEDGERS();
  candidates_.clear();
  // A phone that stops sending ends its upload instead of holding the run.
  const DWORD stall = GetPhoneLinkPorts().UploadStallTimeoutMs;
  setsockopt(socket_.Get(), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&stall), sizeof(stall));
  setsockopt(socket_.Get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&stall), sizeof(stall));
  const std::wstring version = VersionFolder();
  // The version was made empty when the upload was accepted, so it adds no
  // earlier files of its own.
  ScanPreviousBackups(PhoneFolder(), candidates_);
  CreateFolderChain(version);
  clPhoneLinkHost* host = GetPhoneLinkHost();
  for (int32_t i = 0; i < file_count_; ++i) {
    while (host->IsUploadPaused() && !IsCancelled()) Sleep(50);
    if (IsCancelled()) break;
    const int result = ReceiveFileEntry();
    if (result == 1 || result == 3) break;
    if (!IsCancelled()) SaveVersionLedgers(ledgers_, version);
  }
  if (IsCancelled()) {
    // The version is this upload's own; links in it are removed, not followed.
    DeletePathTree(nullptr, version);
    host->SetMobileTransferState(5);
    return;
  }
  CreateFolderChain(version);
  SaveVersionLedgers(ledgers_, version);
  host->SetMobileTransferState(4);
}
