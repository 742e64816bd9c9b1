// The copy thread of an accepted upload: the earlier versions of the phone
// folder read into the candidates, the announced files received one by one
// with the ledgers saved after each, the version deleted after a cancel and
// the connection closed at the end.
#include "phonelink/Clfilesclient.h"

#include "engine/Filecopyutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phoneledgerfiles.h"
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
  // After each exchange only the lines it added are written.
  clPhoneLedgerFiles ledgerFiles(version);
  RestartPace();
  early_error_ = 0;
  for (int32_t i = 0; i < file_count_ && early_error_ == 0; ++i) {
    WaitWhilePaused(50);
    if (IsCancelled()) break;
    ReceiveFileEntry();
    if (!IsCancelled()) ledgerFiles.Update(ledgers_);
  }
  if (IsCancelled()) {
    // The version is this upload's own; links in it are removed, not followed.
    DeletePathTree(nullptr, version);
    host->SetMobileTransferState(5);
    return;
  }
  // Every other early end (silence, a closed connection, a file that could
  // not be written, too slow a pace) keeps the files answered Finish, listed
  // in the ledgers, and is told as a run that did not complete; its version
  // keeps its unfinished mark.
  CreateFolderChain(version);
  const DWORD saved = SaveVersionLedgers(ledgers_, version);
  if (early_error_ != 0) {
    host->SetUploadFailure(version, early_error_);
  } else if (saved != 0) {
    host->SetUploadFailure(version, saved);
  } else {
    FsDeleteFileW(UnfinishedMarkPath().c_str());
  }
  // The connection closes before the run hears its end: a phone that waits
  // for the PC's close is done at once, and anything it sends after its
  // announced entries finds the connection closed.
  shutdown(socket_.Get(), SD_BOTH);
  host->SetMobileTransferState(too_slow_ ? 6 : 4);
}
