// The per-file exchange of an upload, on its copy thread: the message read
// and checked, files that an earlier version holds answered at once, folders
// made, and a file's bytes received into the version folder.
#include "phonelink/Clfilesclient.h"

#include <algorithm>

#include "engine/Versionbrowseutil.h"
#include "foundation/Filesysdllfun.h"
#include "foundation/Handleowner.h"
#include "foundation/Winfolderutil.h"
#include "phonelink/Clselectserver.h"
#include "phonelink/Phonelinkenv.h"
#include "phonelink/Phonemessageutil.h"

namespace {

const int64_t kChunkBytes = 8192;

// The attributes a received file keeps (a file is no folder).
DWORD FileAttributesOf(DWORD attributes) {
  attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// The phone's local time as UTC; false when it makes no date.
bool ToUtcFileTime(const UPLOAD_FILE_ENTRY& entry, FILETIME* utc) {
  FILETIME local;
  return entry.HasTime && SystemTimeToFileTime(&entry.LastWrite, &local) && LocalFileTimeToFileTime(&local, utc);
}

// A file this upload created and did not answer Finish is no copy of the
// phone's file: it goes, whatever attributes it was given. Removed through the
// handle that wrote it, never by its name again, so a folder on the way that
// became a link meanwhile cannot lead the removal to any other file.
bool DiscardOwnFile(HANDLE file) {
  // Read-only would refuse the removal; zero times are left as they are.
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  FsSetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof(basic));
  FILE_DISPOSITION_INFO dispose = {};
  dispose.DeleteFile = TRUE;
  return FsSetFileInformationByHandle(file, FileDispositionInfo, &dispose, sizeof(dispose)) != 0;
}

}  // namespace

std::wstring clFilesClient::ReceiveFolder() const { return server_ ? server_->GetReceiveFolder() : std::wstring(); }

std::wstring clFilesClient::PhoneFolder() const {
  return JoinPath(JoinPath(ReceiveFolder(), first_name_), GetBackupDataFolderName());
}

std::wstring clFilesClient::VersionFolder() const { return JoinPath(PhoneFolder(), second_name_); }

std::wstring clFilesClient::UnfinishedMarkPath() const { return JoinPath(VersionFolder(), kUploadUnfinishedMarkName); }

bool clFilesClient::IsCancelled() { return aborted_ || GetPhoneLinkHost()->IsUploadStopped(); }

void clFilesClient::AbortUpload() {
  aborted_ = true;
  // A receive waiting on the phone returns at once.
  shutdown(socket_.Get(), SD_BOTH);
}

int clFilesClient::FailUpload(const char* answer, DWORD error) {
  SendAnswer(answer);
  return EndEarly(error);
}

int clFilesClient::EndEarly(DWORD error) {
  if (early_error_ == 0) early_error_ = error;
  return 1;
}

void clFilesClient::RestartPace() {
  pace_start_ = GetTickCount64();
  pace_bytes_ = 0;
  pace_exchanges_ = 0;
}

bool clFilesClient::KeepsPace(int received) {
  const PHONE_LINK_PORTS limits = GetPhoneLinkPorts();
  pace_bytes_ += static_cast<uint64_t>(received);
  const ULONGLONG now = GetTickCount64();
  if (now - pace_start_ < limits.UploadPaceWindowMs) return true;
  // A phone of many small files brings few bytes but finishes files: each
  // finished exchange is progress however small its file.
  if (pace_bytes_ < limits.UploadPaceMinBytes && pace_exchanges_ == 0) {
    too_slow_ = true;
    return false;
  }
  RestartPace();
  return true;
}

int clFilesClient::FailSlowUpload() {
  // Ended by this PC; what was answered Finish before stays, as after a stall.
  SendAnswer(kUploadAnswerCancel);
  EndEarly(ERROR_TIMEOUT);
  return 4;
}

int clFilesClient::CountExchange(int result) {
  if (result == 0 || result == 2) ++pace_exchanges_;
  return result;
}

void clFilesClient::WaitWhilePaused(DWORD step) {
  clPhoneLinkHost* host = GetPhoneLinkHost();
  if (!host->IsUploadPaused()) return;
  while (host->IsUploadPaused() && !IsCancelled()) Sleep(step);
  // Paused time is the user's: it does not count against the phone's pace.
  RestartPace();
}

int clFilesClient::ReceiveFileEntry() {
  char buffer[PHONE_MESSAGE_MAX + 1] = {};
  const int n = recv(socket_.Get(), buffer, static_cast<int>(PHONE_MESSAGE_MAX), 0);
  // A closed, failed or silent connection ends the upload here rather than
  // being read as an empty message for every file still announced.
  if (n == 0) return EndEarly(ERROR_CONNECTION_ABORTED);
  if (n < 0) return EndEarly(WSAGetLastError() == WSAETIMEDOUT ? ERROR_TIMEOUT : ERROR_CONNECTION_ABORTED);
  if (!KeepsPace(n)) return FailSlowUpload();
  UPLOAD_FILE_ENTRY entry;
  const UPLOAD_MESSAGE kind = ParseUploadFileMessage(buffer, static_cast<size_t>(n), &entry);
  if (kind == UPLOAD_MESSAGE::OTHER_TAG) return 5;
  if (kind == UPLOAD_MESSAGE::UNREADABLE) return FailUpload(kUploadAnswerCancel, ERROR_INVALID_DATA);
  GetPhoneLinkHost()->ShowUploadPath(entry.RelativePath);
  // Files go only into the version that was announced.
  if (entry.FirstName != first_name_ || entry.SecondName != second_name_)
    return FailUpload(kUploadAnswerCancel, ERROR_INVALID_DATA);
  const std::wstring target = BuildUploadTargetPath(ReceiveFolder(), VersionFolder(), entry.RelativePath);
  // The version's own mark is no file of the phone's.
  if (target.empty() || EqualPathNoCase(entry.RelativePath, kUploadUnfinishedMarkName))
    return FailUpload(kUploadAnswerCancel, ERROR_INVALID_NAME);
  const std::wstring line = BuildUploadLedgerLine(entry);
  // A folder has no ledger line, so no earlier version holds it.
  if (!entry.IsFolder && RecordEarlierVersionFile(ledgers_, candidates_, PhoneFolder(), line))
    return CountExchange(HandleHeldFile(entry, target));
  return CountExchange(ReceiveNewEntry(entry, target, line));
}

int clFilesClient::HandleHeldFile(const UPLOAD_FILE_ENTRY& entry, const std::wstring& target) {
  remaining_bytes_ -= std::min(entry.Size, remaining_bytes_);
  GetPhoneLinkHost()->AddMobileDoneBytes(static_cast<uint64_t>(entry.Size));
  CreateFolderChain(GetParentFolder(target));
  return SendAnswer(kUploadAnswerFinish) ? 2 : EndEarly(ERROR_CONNECTION_ABORTED);
}

int clFilesClient::ReceiveNewEntry(const UPLOAD_FILE_ENTRY& entry, const std::wstring& target,
                                   const std::wstring& line) {
  // The announced total is what the free space was weighed against: no file
  // may take more than it still allows.
  if (!entry.IsFolder && entry.Size > remaining_bytes_) return FailUpload(kUploadAnswerTerminate, ERROR_INVALID_DATA);
  if (!entry.IsFolder) remaining_bytes_ -= entry.Size;
  if (!SendAnswer(kUploadAnswerContinue)) return EndEarly(ERROR_CONNECTION_ABORTED);
  if (entry.IsFolder) {
    // A folder that exists keeps its attributes.
    if (FsGetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
      CreateFolderChain(target);
      FsSetFileAttributesW(target.c_str(), entry.Attributes);
    }
    return 0;
  }
  FILETIME utc;
  const bool hasTime = ToUtcFileTime(entry, &utc);
  const int result = ReceiveFileData(target, entry.Size, entry.Attributes, hasTime ? &utc : nullptr);
  if (result == 0) ledgers_.CopiedLines.push_back(line);
  return result;
}

int clFilesClient::ReceiveFileData(const std::wstring& target, int64_t size, DWORD attributes,
                                   const FILETIME* lastWrite) {
  CreateFolderChain(GetParentFolder(target));
  // Hidden and system let CREATE_ALWAYS replace a hidden or system file;
  // DELETE lets an early end remove the file through this handle.
  clFileHandle file(FsCreateFileW(target.c_str(), GENERIC_WRITE | DELETE, 0, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN));
  if (!file) return FailUpload(kUploadAnswerTerminate, GetLastError());
  const int result = StoreFileData(file.Get(), target, size, attributes, lastWrite);
  // Every early end (a stall, a close, too slow a pace, a cancel, a failed
  // write or answer): a version never holds part of a file under its name.
  if (result != 0) DiscardOwnFile(file.Get());
  return result;
}

int clFilesClient::StoreFileData(HANDLE file, const std::wstring& target, int64_t size, DWORD attributes,
                                 const FILETIME* lastWrite) {
  FsSetFileAttributesW(target.c_str(), FileAttributesOf(attributes));
  if (lastWrite) FsSetFileTime(file, nullptr, nullptr, lastWrite);
  LARGE_INTEGER start = {};
  if (!FsSetFilePointerEx(file, start, nullptr, FILE_BEGIN)) return FailUpload(kUploadAnswerTerminate, GetLastError());
  clPhoneLinkHost* host = GetPhoneLinkHost();
  char buffer[kChunkBytes];
  int64_t stored = 0;
  while (stored < size) {
    WaitWhilePaused(100);
    if (IsCancelled()) {
      // The run deletes the version.
      SendAnswer(kUploadAnswerCancel);
      return 3;
    }
    // Never more than the file still misses: what follows is the next message.
    const int want = static_cast<int>(std::min(kChunkBytes, size - stored));
    const int n = recv(socket_.Get(), buffer, want, 0);
    if (n <= 0) {
      EndEarly(n < 0 && WSAGetLastError() == WSAETIMEDOUT ? ERROR_TIMEOUT : ERROR_CONNECTION_ABORTED);
      break;
    }
    DWORD written = 0;
    if (!FsWriteFile(file, buffer, static_cast<DWORD>(n), &written) || written != static_cast<DWORD>(n)) {
      const DWORD error = written != static_cast<DWORD>(n) ? ERROR_DISK_FULL : GetLastError();
      return FailUpload(kUploadAnswerTerminate, error);
    }
    stored += n;
    host->AddMobileDoneBytes(static_cast<uint64_t>(n));
    // A phone that trickles its bytes ends here, not when the file is done.
    if (!KeepsPace(n)) return FailSlowUpload();
  }
  if (stored < size) return FailUpload(kUploadAnswerTerminate, ERROR_CONNECTION_ABORTED);
  // Writing moved the last-write time on file systems that do not keep a set
  // time for the handle: set it once more.
  if (lastWrite) FsSetFileTime(file, nullptr, nullptr, lastWrite);
  // Finish goes while the handle is still open: a file whose answer could not
  // be sent is removed like any other file not answered Finish.
  return SendAnswer(kUploadAnswerFinish) ? 0 : EndEarly(ERROR_CONNECTION_ABORTED);
}
