#include "phonelink/Clfilesclient.h"

#include <cstring>

#include "engine/Versionbrowseutil.h"

#include "phonelink/Clfindhostinlan.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonemessageutil.h"
#include "phonelink/Phonesocketutil.h"
#include "phonelink/Phoneuploadutil.h"
#include "foundation/Dllfunutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Winfolderutil.h"

const char kUploadAnswerContinue[] = "Vexo_BackupBrelt2_SocketMsg_Continue;\n";
const char kUploadAnswerFinish[] = "Vexo_BackupBrelt2_SocketMsg_Finish;\n";
const char kUploadAnswerCancel[] = "Vexo_BackupBrelt2_SocketMsg_Cancel;\n";
const char kUploadAnswerTerminate[] = "Vexo_BackupBrelt2_SocketMsg_Terminate;\n";

clFilesClient::clFilesClient(SOCKET socket, ULONG peerAddress, clSelectServer* server)
    : server_(server), socket_(socket), peer_address_(peerAddress) {
  InitializeCriticalSection(&request_lock_);
}

clFilesClient::~clFilesClient() {
  DeleteCriticalSection(&request_lock_);
  server_ = nullptr;
  if (socket_) shutdown(socket_.Get(), SD_BOTH);
}

int clFilesClient::HandleRequest() {
  // One byte more than a message, so the text always ends.
  char buffer[PHONE_MESSAGE_MAX + 1] = {};
  int n = recv(socket_.Get(), buffer, static_cast<int>(PHONE_MESSAGE_MAX), 0);
  // A plain close leaves no error of its own: only a failed receive reads it.
  if (n == 0) return -1;
  if (n == SOCKET_ERROR) return WSAGetLastError() == WSAECONNRESET ? 7 : -1;
  clPhoneMessageReader message(buffer, static_cast<size_t>(n));
  const std::string& tag = message.Tag();
  int result = 0;
  EnterCriticalSection(&request_lock_);
  if (tag == "Request_PairToDevice") {
    result = 1;
  } else if (tag == "Request_Reply_PairedResult") {
    message.NextField();
    message.NextField();
    result = HandlePairedResult(message.Rest());
  } else if (tag == "Request_Notify_MobileCharing") {
    std::string chargeText = message.NextField();
    std::string phoneId = message.NextField();
    clPhoneLinkHost* host = GetPhoneLinkHost();
    // Only the phone that discovery knows at this address may start a backup.
    if (host->IsStartOnChargeSet() && IsKnownPhone(phoneId)) host->StartMobileChargingPoll(chargeText, phoneId);
    result = 4;
  } else if (tag == "Request_Get_BackupState") {
    result = 5;
  } else if (tag == "Request_Upload_Files_Info") {
    result = HandleUploadAnnouncement(message);
  } else {
    // A message arrives whole in one receive: anything the server does not
    // understand (another tag, no ";" at all, a piece of a message) closes
    // the connection, so no peer holds a watched socket with a byte now and
    // then.
    result = -1;
  }
  LeaveCriticalSection(&request_lock_);
  return result;
}

bool clFilesClient::IsKnownPhone(const std::string& phoneId) {
  clFindHostInLAN* finder = server_ ? server_->GetHostFinder() : nullptr;
  return finder && finder->HoldsHostAt(phoneId, peer_address_);
}

int clFilesClient::HandlePairedResult(const std::string& rest) {
  if (rest.compare(0, 3, "Yes") == 0) {
    GetPhoneLinkHost()->StartLanSearchMobileTimer(peer_address_);
    return 2;
  }
  if (rest.compare(0, 2, "No") == 0) {
    GetPhoneLinkHost()->StartLanCancelPairMobileTimer(peer_address_);
    return 3;
  }
  return 0;
}

int clFilesClient::HandleUploadAnnouncement(clPhoneMessageReader& message) {
  std::string countText = message.NextField();
  std::string totalText = message.NextField();
  std::string firstName = message.NextField();
  std::string secondName = message.NextField();
  if (server_) server_->RemoveFromWatchedSet(socket_.Get());
  clPhoneLinkHost* host = GetPhoneLinkHost();
  host->SetMobileTransferState(2);
  if (!AcceptUploadInfo(countText, totalText, Utf8ToWide(firstName), Utf8ToWide(secondName))) return -1;
  host->SetMobileTransferState(3);
  uploading_ = true;
  server_->StartCopyThread(this);
  return 6;
}

DWORD clFilesClient::CheckAnnouncement(int32_t count, int64_t total, const std::wstring& firstName,
                                       const std::wstring& secondName) {
  if (count < 0 || total < 0 || !server_) return ERROR_INVALID_DATA;
  // The names become folders of the store: each one plain name.
  if (!IsSafeNameComponent(firstName) || !IsSafeNameComponent(secondName)) return ERROR_INVALID_NAME;
  const std::wstring folder = server_->GetReceiveFolder();
  ULARGE_INTEGER freeBytes;
  if (folder.empty() || !FsGetDiskFreeSpaceExW(AddTrailingBackslash(folder).c_str(), &freeBytes, nullptr, nullptr))
    return ERROR_PATH_NOT_FOUND;
  if (static_cast<uint64_t>(total) > freeBytes.QuadPart) return ERROR_DISK_FULL;
  // Only the phone's own folder: never a computer's folder of this store
  // (this PC's or another's, which holds its backup configuration).
  const std::wstring phoneFolder = JoinPath(folder, firstName);
  if (EqualPathNoCase(firstName, GetComputerFolderName()) ||
      PathExists(JoinPath(phoneFolder, GetBackupConfigFolderName())))
    return ERROR_ACCESS_DENIED;
  const std::wstring version = JoinPath(JoinPath(phoneFolder, GetBackupDataFolderName()), secondName);
  // Only a new version: an existing one (an earlier backup) is never written into.
  if (PathExists(version) || HasLinkBelowStore(folder, version)) return ERROR_ALREADY_EXISTS;
  // Only the phone that a waiting run asked, into its own folder, once: an
  // address taken over cannot write into another source's store.
  return GetPhoneLinkHost()->ClaimUpload(peer_address_, firstName) ? 0 : ERROR_INVALID_NAME;
}

bool clFilesClient::RefuseAnnouncement(const std::wstring& firstName, const std::wstring& secondName, DWORD error) {
  SendAnswer(kUploadAnswerCancel);
  const std::wstring store = ReceiveFolder();
  GetPhoneLinkHost()->RefuseUpload(
      peer_address_, JoinPath(JoinPath(JoinPath(store, firstName), GetBackupDataFolderName()), secondName), error);
  return false;
}

bool clFilesClient::AcceptUploadInfo(const std::string& countText, const std::string& totalText,
                                     const std::wstring& firstName, const std::wstring& secondName) {
  int32_t count = 0;
  int64_t total = 0;
  clPhoneLinkHost* host = GetPhoneLinkHost();
  if (!ParseInt32Text(countText, &count) || !ParseInt64Text(totalText, &total))
    return RefuseAnnouncement(firstName, secondName, ERROR_INVALID_DATA);
  const DWORD refused = CheckAnnouncement(count, total, firstName, secondName);
  if (refused != 0) return RefuseAnnouncement(firstName, secondName, refused);
  file_count_ = count;
  total_bytes_ = remaining_bytes_ = total;
  first_name_ = firstName;
  second_name_ = secondName;
  const DWORD notMade = CreateOwnVersion();
  if (notMade != 0) {
    // The claim goes back first, so that the refusal ends the run that waits
    // for this address at once and tells it, like every refused announcement
    // (announcements are handled one at a time, on the server's thread).
    host->ReleaseUpload();
    return RefuseAnnouncement(firstName, secondName, notMade);
  }
  host->SetMobileTotalBytes(total);
  if (SendAnswer(kUploadAnswerContinue)) return true;
  FsRemoveDirectoryW(VersionFolder().c_str());
  host->ReleaseUpload();
  return false;
}

DWORD clFilesClient::CreateOwnVersion() {
  const std::wstring version = VersionFolder();
  CreateFolderChain(PhoneFolder());
  // Made here, so a folder that appeared since the check is not taken over.
  if (HasLinkBelowStore(ReceiveFolder(), version)) return ERROR_ALREADY_EXISTS;
  if (!FsCreateDirectoryW(version.c_str())) return LastErrorOr(ERROR_CANNOT_MAKE);
  // Marked unfinished before its first file: an upload that ends early, or a
  // PC that stops meanwhile, leaves a version the restore page shows as such.
  clFileHandle mark(FsCreateFileW(UnfinishedMarkPath().c_str(), GENERIC_WRITE, 0, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  if (mark) return 0;
  const DWORD error = LastErrorOr(ERROR_CANNOT_MAKE);
  FsRemoveDirectoryW(version.c_str());
  return error;
}

bool clFilesClient::SendAnswer(const char* answer) {
  const int length = static_cast<int>(strlen(answer));
  return send(socket_.Get(), answer, length, 0) == length;
}
