// The simulated phone's uploads: the announcement, one message per file and
// the file's bytes after the PC's Continue, as a phone sends them.
#include <cstdlib>
#include <cstring>
#include <utility>

#include "tests/support/Simphonepeer.h"

namespace {

// Each wait for one of the PC's answers, and the last wait for the PC's close, gives up after this
// many milliseconds.
const DWORD kAnswerWaitMs = 30000;
// A well-formed answer is this prefix, one word and ";\n"; the reader strips the prefix and the
// ending and keeps the word.
const char kAnswerPrefix[] = "Vexo_BackupBrelt2_SocketMsg_";
// The pause after each trickled byte, so the PC can answer before the whole file has arrived.
const DWORD kTrickleGapMs = 200;

bool IsReadable(SOCKET s, DWORD ms) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(s, &readable);
  // Splits the wait into seconds and microseconds: 1500 ms gives {1, 500000}.
  timeval wait = {static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
  return select(0, &readable, nullptr, nullptr, &wait) > 0;
}

// Reads the PC's answers one line at a time (two may come in one receive).
class clAnswerReader {
 public:
  explicit clAnswerReader(SOCKET s) : s_(s) {}
  // The next answer as its word (or "?" and the bytes); empty on close or time-out.
  std::string Next() {
    size_t end;
    // Bytes pile up in pending_ until a newline arrives, since one receive may end mid-line or
    // hold two lines.
    while ((end = pending_.find('\n')) == std::string::npos) {
      std::string more = clSimPhonePeer::ReceiveSome(s_, kAnswerWaitMs);
      if (more.empty()) {
        // A partial line left when nothing more arrives comes back marked "?", so it never equals
        // an expected word.
        std::string rest = pending_.empty() ? std::string() : "?" + pending_;
        pending_.clear();
        return rest;
      }
      pending_ += more;
    }
    std::string line = pending_.substr(0, end + 1);
    pending_.erase(0, end + 1);
    const size_t prefix = strlen(kAnswerPrefix);
    // The line must be longer than the prefix plus ";\n": prefix + "Continue;\n" gives "Continue",
    // and anything else comes back as "?" plus the raw line.
    if (line.size() > prefix + 2 && line.compare(0, prefix, kAnswerPrefix) == 0 &&
        line.compare(line.size() - 2, 2, ";\n") == 0)
      return line.substr(prefix, line.size() - prefix - 2);
    return "?" + line;
  }

 private:
  SOCKET s_;
  std::string pending_;
};

std::string SizeTextOf(const SIM_UPLOAD_FILE& file) {
  // A script's SizeText wins, so it can announce a size that differs from the bytes it sends.
  return file.SizeText.empty() ? std::to_string(file.Content.size()) : file.SizeText;
}

// Attributes are decimal text; any value with bit 0x10 set, such as "16" or "48", counts as a
// folder and gets no bytes.
bool IsFolderEntry(const SIM_UPLOAD_FILE& file) { return (atoi(file.Attributes.c_str()) & 0x10) != 0; }

std::string FileMessage(const SIM_UPLOAD_SCRIPT& script, const SIM_UPLOAD_FILE& file) {
  // A RawMessage replaces the whole message; otherwise each file's First and Second override the
  // script's own.
  if (!file.RawMessage.empty()) return file.RawMessage;
  std::string m = "Request_Upload_Utf8_FileName_Attributes;";
  m += (file.First.empty() ? script.First : file.First) + ";";
  m += (file.Second.empty() ? script.Second : file.Second) + ";";
  m += file.Path + ";" + SizeTextOf(file) + ";" + file.Attributes + ";";
  for (const std::string& t : file.Time) m += t + ";";
  return m;
}

// The file's bytes by its mode; the answer that follows them.
std::string SendFileBytes(SOCKET s, const SIM_UPLOAD_SCRIPT& script, const SIM_UPLOAD_FILE& file,
                          clAnswerReader& answers) {
  const std::string& bytes = file.Content;
  if (file.Bytes == SIM_UPLOAD_FILE::SEND_ALL) {
    clSimPhonePeer::SendAll(s, bytes);
    return answers.Next();
  }
  if (file.Bytes == SIM_UPLOAD_FILE::TRICKLE) {
    // Sends one byte at a time and stops at the last byte, at a failed send, or as soon as an
    // answer is waiting.
    for (size_t i = 0; i < bytes.size() && clSimPhonePeer::SendAll(s, bytes.substr(i, 1)); ++i) {
      // The pause between two bytes, cut short by the PC's answer.
      if (IsReadable(s, kTrickleGapMs)) break;
    }
    return answers.Next();
  }
  // The remaining modes send only the first half (2 of 5 bytes); any mode besides the two named
  // below then just waits for the answer.
  const size_t half = bytes.size() / 2;
  clSimPhonePeer::SendAll(s, bytes.substr(0, half));
  if (file.Bytes == SIM_UPLOAD_FILE::CLOSE_AFTER_HALF) shutdown(s, SD_SEND);
  if (file.Bytes == SIM_UPLOAD_FILE::CALL_AFTER_HALF) {
    if (script.MidFile) script.MidFile();
    // After the MidFile hook, one more byte goes out: the one at index half.
    clSimPhonePeer::SendAll(s, bytes.substr(half, 1));
  }
  return answers.Next();
}

}  // namespace

SIM_UPLOAD_RESULT clSimPhonePeer::RunUpload(const SIM_UPLOAD_SCRIPT& script) {
  SIM_UPLOAD_RESULT result;
  SOCKET s = ConnectToPc();
  // A failed connect returns the result as default-constructed.
  if (s == INVALID_SOCKET) return result;
  clAnswerReader answers(s);
  unsigned long long total = 0;
  // Non-numeric size text adds 0, so sizes "10" and "abc" announce a total of 10.
  for (const SIM_UPLOAD_FILE& f : script.Files) total += strtoull(SizeTextOf(f).c_str(), nullptr, 10);
  const std::string count = script.Count.empty() ? std::to_string(script.Files.size()) : script.Count;
  SendAll(s, "Request_Upload_Files_Info;" + count + ";" +
                 (script.Total.empty() ? std::to_string(total) : script.Total) + ";" + script.First + ";" +
                 script.Second + ";");
  // Files go out only while the announcement's answer is exactly "Continue".
  result.Announcement = answers.Next();
  for (size_t i = 0; result.Announcement == "Continue" && i < script.Files.size(); ++i) {
    const SIM_UPLOAD_FILE& file = script.Files[i];
    if (script.GapMs) Sleep(script.GapMs);
    SendAll(s, FileMessage(script, file));
    // An empty entry keeps Answers at one entry per file message sent.
    if (file.NoAnswer) {
      result.Answers.push_back(std::string());
      continue;
    }
    std::string answer = answers.Next();
    // Bytes follow only a "Continue" for a non-folder, and their answer is appended:
    // "Continue+Finish".
    if (answer == "Continue" && !IsFolderEntry(file)) answer += "+" + SendFileBytes(s, script, file, answers);
    result.Answers.push_back(answer);
    // Any other answer, including a "?" one or an empty one after a time-out, ends the upload.
    if (answer != "Continue" && answer != "Finish" && answer != "Continue+Finish") break;
  }
  // Nothing more to send: the phone closes its side (unless it waits for the
  // PC to close first) and waits for the PC's close.
  if (!script.WaitsForPcClose) shutdown(s, SD_SEND);
  result.Closed = WaitForClose(s, kAnswerWaitMs);
  closesocket(s);
  return result;
}

void clSimPhonePeer::SetUploadScript(const SIM_UPLOAD_SCRIPT& script) {
  // lock_ guards the script, source and result that the upload thread shares with the test.
  std::lock_guard<std::mutex> hold(lock_);
  upload_script_ = script;
  has_upload_script_ = true;
}

// Set only after the result is stored, so true means UploadResult holds the last run's result.
bool clSimPhonePeer::UploadFinished() { return upload_finished_; }

SIM_UPLOAD_RESULT clSimPhonePeer::UploadResult() {
  std::lock_guard<std::mutex> hold(lock_);
  return upload_result_;
}

void clSimPhonePeer::SetUploadScriptSource(std::function<SIM_UPLOAD_SCRIPT()> source) {
  std::lock_guard<std::mutex> hold(lock_);
  upload_script_source_ = std::move(source);
}

void clSimPhonePeer::StartScriptedUpload() {
  SIM_UPLOAD_SCRIPT script;
  {
    std::lock_guard<std::mutex> hold(lock_);
    // A running or earlier upload blocks a new start unless a source is set and that upload has
    // finished; the finished thread is joined first.
    const bool again = upload_script_source_ && upload_finished_;
    if (upload_thread_.joinable() && !again) return;
    if (upload_thread_.joinable()) upload_thread_.join();
    if (upload_script_source_) {
      // The source wins over a fixed script; with neither, nothing starts.
      script = upload_script_source_();
    } else if (has_upload_script_) {
      script = upload_script_;
    } else {
      return;
    }
    upload_finished_ = false;
  }
  // The script is captured by value, so later SetUploadScript calls do not touch this run.
  upload_thread_ = std::thread([this, script] {
    SIM_UPLOAD_RESULT result = RunUpload(script);
    {
      std::lock_guard<std::mutex> hold(lock_);
      upload_result_ = result;
    }
    upload_finished_ = true;
  });
}
