// The copy thread of an accepted upload: the earlier versions of the phone
// folder read into the candidates, the announced files received one by one
// with the ledgers saved after each, and the version deleted after a cancel.
#include "phonelink/Clfilesclient.h"

#include "engine/Filecopyutil.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phoneledgerfiles.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonemessageutil.h"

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
  // After each exchange only the lines it added are written.
  clPhoneLedgerFiles ledgerFiles(version);
  RestartPace();
  bool counted = true;
  for (int32_t i = 0; i < file_count_; ++i) {
    WaitWhilePaused(50);
    if (IsCancelled()) {
      counted = false;
      break;
    }
    const int result = ReceiveFileEntry();
    if (result == 1 || result == 3 || result == 4) {
      counted = false;
      break;
    }
    if (!IsCancelled()) ledgerFiles.Update(ledgers_);
  }
  if (too_slow_ || IsCancelled()) {
    // The version is this upload's own; links in it are removed, not followed.
    DeletePathTree(nullptr, version);
    if (too_slow_) host->SetUploadFailure(version, ERROR_TIMEOUT);
    host->SetMobileTransferState(too_slow_ ? 6 : 5);
    return;
  }
  CreateFolderChain(version);
  SaveVersionLedgers(ledgers_, version);
  host->SetMobileTransferState(4);
  // The run has its result; the connection stays until the phone is done.
  if (counted) RefuseEntriesBeyondCount();
}

void clFilesClient::RefuseEntriesBeyondCount() {
  // A phone that has sent its announced entries closes, or sends nothing
  // more until the connection closes. An entry it sends all the same is
  // refused as a file beyond the announced total is, and nothing of it is
  // written.
  const DWORD wait = GetPhoneLinkPorts().UploadStallTimeoutMs;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_.Get(), &readable);
  timeval limit = {static_cast<long>(wait / 1000), static_cast<long>((wait % 1000) * 1000)};
  if (select(0, &readable, nullptr, nullptr, &limit) != 1) return;
  char buffer[PHONE_MESSAGE_MAX + 1] = {};
  const int n = recv(socket_.Get(), buffer, static_cast<int>(PHONE_MESSAGE_MAX), 0);
  if (n <= 0) return;
  UPLOAD_FILE_ENTRY entry;
  if (ParseUploadFileMessage(buffer, static_cast<size_t>(n), &entry) != UPLOAD_MESSAGE::OTHER_TAG)
    SendAnswer(kUploadAnswerTerminate);
}
