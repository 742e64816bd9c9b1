// One connection a phone opened to the PC's server: reads and answers its
// requests (pairing answers, charge notices, state queries, upload
// announcements) and, once an upload is accepted, receives its files on the
// upload's copy thread into a new version folder with its ledgers.
#pragma once

#include <winsock2.h>
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Versionledgerutil.h"
#include "foundation/Handleowner.h"
#include "phonelink/Phoneuploadutil.h"

class clSelectServer;

// The PC's answers during an upload.
extern const char kUploadAnswerContinue[];
extern const char kUploadAnswerFinish[];
extern const char kUploadAnswerCancel[];
extern const char kUploadAnswerTerminate[];

class clFilesClient {
 public:
  clFilesClient(SOCKET socket, ULONG peerAddress, clSelectServer* server);
  virtual ~clFilesClient();
  clFilesClient(const clFilesClient&) = delete;
  clFilesClient& operator=(const clFilesClient&) = delete;

  SOCKET GetSocket() const { return socket_.Get(); }
  ULONG GetPeerAddress() const { return peer_address_; }

  // Reads and answers one request: 0 to 6 by the request, 7 when the peer
  // reset the connection, -1 when it closed or failed, the announcement was
  // refused or the message was not one the server understands.
  int HandleRequest();
  bool AcceptUploadInfo(const std::string& countText, const std::string& totalText, const std::wstring& firstName,
                        const std::wstring& secondName);

  // The upload, on its copy thread. One per-file exchange: 0 stored or made,
  // 1 the upload cannot go on, 2 already held (Finish), 3 cancelled during
  // the file's bytes, 4 the upload brought too little over its pace window
  // (failed, Cancel sent), 5 not a per-file message. 1 and 4 keep the reason
  // of the early end.
  int ReceiveFileEntry();
  // The file's bytes into target: 0, 1, 3 or 4 as above. Only a file
  // answered Finish (0) stays in the version; on every other result the file
  // this call created is removed.
  int ReceiveFileData(const std::wstring& target, int64_t size, DWORD attributes, const FILETIME* lastWrite);
  // Receives the announced files, writes the ledgers and removes this client
  // from its server at the end; the thread started for an accepted upload.
  static DWORD WINAPI CopyThreadProc(LPVOID param);
  // The earlier versions of the phone folder into the candidate list.
  void ScanPreviousBackups(const std::wstring& phoneFolder, std::vector<std::wstring>& candidates);

  bool IsUploading() const { return uploading_; }
  // Shutdown: the upload ends at its next receive or check.
  void AbortUpload();
  int32_t GetFileCount() const { return file_count_; }
  const std::wstring& GetFirstName() const { return first_name_; }
  const std::wstring& GetSecondName() const { return second_name_; }
  const VERSION_LEDGERS& GetLedgers() const { return ledgers_; }

 private:
  int HandlePairedResult(const std::string& rest);
  bool IsKnownPhone(const std::string& phoneId);
  int HandleUploadAnnouncement(class clPhoneMessageReader& message);
  bool SendAnswer(const char* answer);
  // 0, or why the announcement is refused.
  DWORD CheckAnnouncement(int32_t count, int64_t total, const std::wstring& firstName, const std::wstring& secondName);
  bool RefuseAnnouncement(const std::wstring& firstName, const std::wstring& secondName, DWORD error);
  bool IsCancelled();
  // Paths of the upload: the receive folder, the phone folder, the version.
  std::wstring ReceiveFolder() const;
  std::wstring PhoneFolder() const;
  std::wstring VersionFolder() const;
  // The version's unfinished mark.
  std::wstring UnfinishedMarkPath() const;
  void RunCopy();
  int HandleHeldFile(const UPLOAD_FILE_ENTRY& entry, const std::wstring& target);
  int ReceiveNewEntry(const UPLOAD_FILE_ENTRY& entry, const std::wstring& target, const std::wstring& line);
  // ReceiveFileData's work on the file it opened.
  int StoreFileData(HANDLE file, const std::wstring& target, int64_t size, DWORD attributes, const FILETIME* lastWrite);
  // The answer sent, the reason of the early end kept; 1.
  int FailUpload(const char* answer, DWORD error);
  int EndEarly(DWORD error);
  // The pace window: restarted at the upload's start, after a pause and at
  // each window's end; false (and the upload marked too slow) once a window
  // has passed with fewer bytes than its minimum and no exchange finished.
  void RestartPace();
  bool KeepsPace(int received);
  int FailSlowUpload();
  // The exchange's result; a finished one counts for the pace.
  int CountExchange(int result);
  void WaitWhilePaused(DWORD step);
  // Makes the announced version folder with its unfinished mark; 0, or why
  // it was not made (nothing is left of it then).
  DWORD CreateOwnVersion();

  clSelectServer* server_;
  clSocket socket_;
  ULONG peer_address_;
  int32_t file_count_ = 0;
  int64_t total_bytes_ = 0;
  // What the announced total still allows to be written.
  int64_t remaining_bytes_ = 0;
  std::wstring first_name_;
  std::wstring second_name_;
  CRITICAL_SECTION request_lock_;
  // The copied, duplicate and repeat lists of this upload's version.
  VERSION_LEDGERS ledgers_;
  // The earlier-version pool of the phone folder.
  std::vector<std::wstring> candidates_;
  ULONGLONG pace_start_ = 0;
  uint64_t pace_bytes_ = 0;
  uint32_t pace_exchanges_ = 0;
  bool too_slow_ = false;
  // Why the upload ended before its announced entries; 0 while it has not.
  DWORD early_error_ = 0;
  std::atomic<bool> uploading_{false};
  std::atomic<bool> aborted_{false};
};
