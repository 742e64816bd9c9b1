// History log and HTML run report: exact formats against golden files,
// growth run after run, damaged reports and write failures.
#include "engine/Runhistoryutil.h"

#include <shlobj.h>

#include <gtest/gtest.h>

#include "engine/Enginehost.h"
#include "tests/support/Testdatetime.h"
#include "foundation/Winfolderutil.h"
#include "tests/support/Faultyfilesystem.h"
#include "tests/support/Tempdrive.h"
#include "tests/support/Tempfolder.h"

namespace {

// Golden files lie beside this source; Wine reaches them through drive Z:.
std::string Golden(const char* name) {
  // Keeps everything up to and including the last slash or backslash; if __FILE__ had neither,
  // find_last_of gives npos, npos + 1 wraps to 0, and dir becomes empty.
  std::string dir = __FILE__;
  dir = dir.substr(0, dir.find_last_of("/\\") + 1);
  std::wstring path = L"Z:";
  // Prefixes Z: and widens the path one char at a time, turning each '/' into a backslash, so a
  // Unix source path becomes a Wine path to the golden file.
  for (char c : dir + "golden/" + name) path += c == '/' ? L'\\' : static_cast<wchar_t>(c);
  std::string bytes;
  // EXPECT instead of ASSERT: a missing golden file fails the test but still returns an empty
  // string, so the caller's comparison fails as well.
  EXPECT_TRUE(ReadTestFile(path, bytes)) << name;
  return bytes;
}

// With length -1, the first call returns the byte count including the terminating NUL, so the
// buffer has room for it; pop_back then drops that NUL. For empty text the size is 1, which leaves
// an empty string.
std::string Utf8(const std::wstring& text) {
  std::string out(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr)),
                  '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], static_cast<int>(out.size()), nullptr, nullptr);
  out.pop_back();
  return out;
}

// The golden files show the times with "/" and ":"; the files hold the
// user's locale separators.
std::string InLocale(std::string text, const std::vector<double>& times) {
  // For each time, the text it has with "/" and ":" is swapped for the text it has with the user's
  // separators. When the locale uses the same separators, the replacement changes nothing.
  wchar_t ds, ts;
  GetRunTimeSeparators(&ds, &ts);
  for (double t : times) {
    const std::string golden = Utf8(FormatRunTime(t, L'/', L':'));
    const std::string local = Utf8(FormatRunTime(t, ds, ts));
    // The search resumes after the inserted text, so a replacement that contains the golden text
    // again is not replaced a second time, and the loop always moves forward.
    for (size_t at = text.find(golden); at != std::string::npos; at = text.find(golden, at + local.size()))
      text.replace(at, golden.size(), local);
  }
  return text;
}

// Each test gets its own temporary AppData folder and drive. The plan is a daily plan with a fixed
// id, so its files are keyed by that id and not by "Snapshot" or "Realtime".
class RunHistory : public testing::Test {
 protected:
  void SetUp() override {
    // The override is set before the ASSERT; gtest still runs TearDown when SetUp fails, and the
    // empty path there clears it.
    SetSpecialFolderOverrideForTests(CSIDL_APPDATA, appData_.Path());
    ASSERT_TRUE(drive_.Ok());
    plan_.DeviceRoot = drive_.Root();
    plan_.PlanId = L"{0A0B0C0D-1111-2222-3333-444455556666}";
    plan_.EveryDay = 1;
  }
  void TearDown() override { SetSpecialFolderOverrideForTests(CSIDL_APPDATA, L""); }

  // A missing file yields an empty string and a failed expectation, rather than ending the test.
  std::string Read(const std::wstring& path) {
    std::string bytes;
    EXPECT_TRUE(ReadTestFile(path, bytes));
    return bytes;
  }
  std::wstring LogPath(const std::wstring& key) { return GetPlanTimeLogPath(drive_.Root(), key, false); }
  std::wstring ReportPath(const std::wstring& key) { return GetPlanRecordLogPath(drive_.Root(), key, false); }

  TempFolder appData_;
  TempDrive drive_;
  BACKUP_PLAN plan_;
  // Fixed_Now pins the host's clock for the history calls; Run holds the copied and failed lists
  // that the report writer reads.
  clHeadlessEngineHost host_;
};

}  // namespace

TEST(RunHistoryFormat, StampsTimesKeysAndFailedItems) {
  const double t = At(2024, 3, 15, 9, 30, 5, 999);
  // The stamp drops the milliseconds: 09:30:05.999 gives 093005, not 093006.
  EXPECT_EQ(FormatRunStamp(t), L"20240315_093005");
  EXPECT_EQ(FormatRunTime(t, L'/', L':'), L"2024/03/15 09:30:05");
  EXPECT_EQ(FormatRunTime(t, L'.', L':'), L"2024.03.15 09:30:05");  // the stamp does not follow the locale
  EXPECT_EQ(FormatRunStamp(At(2025, 1, 1, 0, 0, 0)), L"20250101_000000");
  // A negative time gives an empty stamp.
  EXPECT_EQ(FormatRunStamp(-1), L"");

  // The failed item is the path, five spaces, "ErrorCode : " and the code in decimal.
  EXPECT_EQ(FormatFailedItem(L"C:\\a.txt", 5), L"C:\\a.txt     ErrorCode : 5");

  BACKUP_PLAN p;
  p.PlanId = L"{ID}";
  p.EveryWeek = 1;
  EXPECT_EQ(GetRunLogKey(p), L"{ID}");
  // Precedence of keys: Snapshot beats Realtime, and Realtime beats the plan id of a scheduled
  // plan.
  p.Realtime = 1;
  EXPECT_EQ(GetRunLogKey(p), L"Realtime");
  p.Snapshot = 1;
  EXPECT_EQ(GetRunLogKey(p), L"Snapshot");

  // State 1 gives the separator line plus one entry; state 2 gives only the entry, with the stamp
  // from the start and the time from the second argument.
  const std::vector<std::wstring> start = BuildRunHistoryLines(1, t, t, L'/', L':');
  ASSERT_EQ(start.size(), 2u);
  EXPECT_EQ(start[0], L"- - - - -");
  EXPECT_EQ(start[1], L"20240315_093005;2024/03/15 09:30:05;1;");
  const std::vector<std::wstring> end = BuildRunHistoryLines(2, t, At(2024, 3, 15, 9, 41, 17), L'-', L'.');
  ASSERT_EQ(end.size(), 1u);
  // Example: stamp 20240315_093005 from the start, then 09:41:17 written as "2024-03-15 09.41.17"
  // with the '-' and '.' passed in.
  EXPECT_EQ(end[0], L"20240315_093005;2024-03-15 09.41.17;2;");
}

TEST_F(RunHistory, LogGrowsByThreeLinesPerRunInTheExactFormat) {
  // Each run adds three lines, two for state 1 and one for state 2. run1 carries 400 ms, which the
  // stamp drops. All four times are passed to InLocale so each one is rewritten in the local
  // separators.
  const double run1 = At(2024, 3, 15, 9, 30, 5, 400), run2 = At(2024, 3, 16, 0, 0, 1);
  host_.Fixed_Now = At(2024, 3, 15, 9, 41, 17);
  ASSERT_EQ(AppendRunHistory(host_, plan_, 1, run1), 0u);
  ASSERT_EQ(AppendRunHistory(host_, plan_, 2, run1), 0u);
  host_.Fixed_Now = At(2024, 3, 16, 0, 2, 0);
  ASSERT_EQ(AppendRunHistory(host_, plan_, 1, run2), 0u);
  ASSERT_EQ(AppendRunHistory(host_, plan_, 2, run2), 0u);
  EXPECT_EQ(Read(LogPath(plan_.PlanId)), InLocale(Golden("history_two_runs.txt"),
                                                  {run1, At(2024, 3, 15, 9, 41, 17), run2, At(2024, 3, 16, 0, 2, 0)}));
}

TEST_F(RunHistory, LogContinuesAnEmptyFileAndEndsAnUnendedLastLine) {
  const std::wstring log = GetPlanTimeLogPath(drive_.Root(), plan_.PlanId, true);
  ASSERT_TRUE(WriteTestFile(log, ""));  // as the plan wizard leaves it
  host_.Fixed_Now = At(2024, 3, 15, 9, 41, 17);
  ASSERT_EQ(AppendRunHistory(host_, plan_, 1, At(2024, 3, 15, 9, 30, 5)), 0u);
  // An empty log is continued with the separator line as its very first bytes, with no blank line
  // before it.
  EXPECT_EQ(Read(log).substr(0, 11), "- - - - -\r\n");

  // The last line has no line break. The append ends it with CRLF first, then adds the state-2
  // entry directly, with no separator line.
  ASSERT_TRUE(WriteTestFile(log, "x;y;1;"));
  ASSERT_EQ(AppendRunHistory(host_, plan_, 2, At(2024, 3, 15, 9, 30, 5)), 0u);
  const std::string bytes = Read(log);
  EXPECT_EQ(bytes.substr(0, 24), "x;y;1;\r\n20240315_093005;");
  EXPECT_EQ(bytes.substr(bytes.size() - 5), ";2;\r\n");
}

TEST_F(RunHistory, OneTimeAndRealTimePlansShareTheirDrivesFiles) {
  host_.Fixed_Now = At(2024, 3, 15, 9, 41, 17);
  // The one-time copy keeps EveryDay = 1 and is still filed under "Snapshot"; the real-time copy
  // clears EveryDay. Nothing is written under the plan's own id.
  BACKUP_PLAN once = plan_, rt = plan_;
  once.Snapshot = 1;
  rt.EveryDay = 0;
  rt.Realtime = 1;
  ASSERT_EQ(AppendRunHistory(host_, once, 1, At(2024, 3, 15, 9, 30, 5)), 0u);
  ASSERT_EQ(WriteRunReport(host_, once, At(2024, 3, 15, 9, 30, 5)), 0u);
  ASSERT_EQ(AppendRunHistory(host_, rt, 1, At(2024, 3, 15, 9, 30, 5)), 0u);
  ASSERT_EQ(WriteRunReport(host_, rt, At(2024, 3, 15, 9, 30, 5)), 0u);
  EXPECT_TRUE(PathExists(LogPath(L"Snapshot")));
  EXPECT_TRUE(PathExists(ReportPath(L"Snapshot")));
  EXPECT_TRUE(PathExists(LogPath(L"Realtime")));
  EXPECT_TRUE(PathExists(ReportPath(L"Realtime")));
  EXPECT_FALSE(PathExists(LogPath(plan_.PlanId)));
  EXPECT_FALSE(PathExists(ReportPath(plan_.PlanId)));
}

TEST_F(RunHistory, ReportSkeletonSectionsAndSecondRunMatchTheGoldenFiles) {
  const double run1 = At(2024, 3, 15, 9, 30, 5), run2 = At(2024, 3, 16, 0, 0, 1);
  // The names hold &, <, >, non-ASCII letters and a CJK character, so the golden file checks both
  // the escaping and the UTF-8 encoding.
  host_.Run.Run_Copied_StringList = {L"C:\\Docs\\a&b <1>.txt", L"C:\\Docs\\Stra\u00dfe\\\u00fc\u4e2d.txt"};
  host_.Run.Run_Failed_StringList = {FormatFailedItem(L"C:\\Docs\\locked.db", 32)};
  ASSERT_EQ(WriteRunReport(host_, plan_, run1), 0u);
  const std::string one = Read(ReportPath(plan_.PlanId));
  EXPECT_EQ(one, InLocale(Golden("report_one_run.html"), {run1}));
  EXPECT_NE(one.substr(0, 3), "\xEF\xBB\xBF");  // no byte-order mark

  // A run without failures still writes the "Failed" part, with only the empty paragraph.
  host_.Run.Run_Copied_StringList = {L"C:\\Docs\\new.txt"};
  host_.Run.Run_Failed_StringList.clear();
  ASSERT_EQ(WriteRunReport(host_, plan_, run2), 0u);
  // The second run is inserted before the closing lines of the first report, so the golden file
  // holds both run times.
  EXPECT_EQ(Read(ReportPath(plan_.PlanId)), InLocale(Golden("report_two_runs.html"), {run1, run2}));
}

TEST(RunReportClosing, FoundFromTheEndOfDamagedAndOddReports) {
  struct Case {
    const char* what;
    std::string file;
    ULONGLONG cut;
    std::string kept;
  } cases[] = {
      {"normal end", "a\r\n\r\n\r\n</body>\r\n</html>\r\n", 7, ""},
      {"no line break at the end", "a\r\n</body>\r\n</html>", 3, ""},
      {"text after the closing lines stays", "a\r\n</body>\r\n</html>\r\nx\r\n", 3, "x\r\n"},
      {"lines between them stay", "a\r\n</body>\r\nb\r\n</html>\r\n", 3, "b\r\n"},
      {"both on one line: the html line goes, an earlier body line too", "<body>\r\n</body>\r\n</body></html>\r\n", 8,
       ""},
      {"neither found: nothing removed", "a\r\nb\r\n", 6, ""},
      {"only the html line", "a\r\n</html>\r\n", 3, ""},
      {"bare line feeds", "a\n</body>\n</html>\n", 2, ""},
      {"empty file", "", 0, ""},
  };
  for (const Case& c : cases) {
    // Sentinel values show that both outputs are set on every success, including "neither found",
    // where cut is the file size (6) and kept is empty.
    ULONGLONG cut = 99;
    std::string kept = "junk";
    ASSERT_TRUE(FindReportClosingLines(c.file, 0, false, &cut, &kept)) << c.what;
    EXPECT_EQ(cut, c.cut) << c.what;
    EXPECT_EQ(kept, c.kept) << c.what;
  }

  // From a tail: the first, partial line is not examined, and a tail that
  // does not hold both lines asks for more.
  ULONGLONG cut = 0;
  std::string kept;
  // The tail starts at file offset 1000. "dy>\r\n" is 5 bytes, so </body> begins at 1005; results
  // are file offsets, not tail offsets.
  EXPECT_TRUE(FindReportClosingLines("dy>\r\n</body>\r\n</html>\r\n", 1000, false, &cut, &kept));
  EXPECT_EQ(cut, 1005u);
  // The tail's first line may be a fragment, so </body> at its very start is not counted and false
  // asks for a longer tail.
  EXPECT_FALSE(FindReportClosingLines("</body>\r\n</html>\r\n", 1000, false, &cut, &kept));
  EXPECT_FALSE(FindReportClosingLines("x\r\nabc\r\n", 1000, false, &cut, &kept));
  // The last try decides on the tail it has: only the html line is in it.
  EXPECT_TRUE(FindReportClosingLines("</body>\r\n</html>\r\nx\r\n", 1000, true, &cut, &kept));
  // 1000 plus the 9 bytes of the unexamined "</body>\r\n" gives the html line at 1009.
  EXPECT_EQ(cut, 1009u);
  EXPECT_EQ(kept, "x\r\n");
}

TEST_F(RunHistory, LongReportIsExtendedInPlaceAndAReportWithoutClosingLinesIsContinued) {
  // 20000 lines put the closing lines far beyond any short tail, while "<body>" sits near the
  // start.
  const std::wstring path = GetPlanRecordLogPath(drive_.Root(), plan_.PlanId, true);
  // A long report whose closing lines sit at its very end, and a body line far
  // back that must not be taken for them.
  std::string body = "<!DOCTYPE html>\r\n\r\n<head>\r\n</head>\r\n\r\n<body>\r\n\r\n";
  for (int i = 0; i < 20000; ++i) body += "               <p>C:\\data\\file" + std::to_string(i) + ".txt</p>\r\n";
  ASSERT_TRUE(WriteTestFile(path, body + "\r\n\r\n</body>\r\n</html>\r\n"));
  host_.Run.Run_Copied_StringList = {L"C:\\x.txt"};
  const double run = At(2024, 3, 15, 9, 30, 5);
  ASSERT_EQ(WriteRunReport(host_, plan_, run), 0u);
  std::vector<std::wstring> section;
  wchar_t ds, ts;
  GetRunTimeSeparators(&ds, &ts);
  // The report uses the user's separators, so the expected section is built with the same ones and
  // with an empty failed list.
  AppendRunReportSection(section, L"20240315_093005", FormatRunTime(run, ds, ts), {L"C:\\x.txt"}, {});
  for (const std::wstring& l : BuildRunReportClosing()) section.push_back(l);
  // Everything before the </body> line, including its two blank lines, is kept byte for byte; only
  // the closing lines are replaced by the new section and fresh closing lines.
  std::string expected = body + "\r\n\r\n";
  for (const std::wstring& l : section) expected += Utf8(l) + "\r\n";
  EXPECT_EQ(Read(path), expected);

  // Without its closing lines the report is continued as it is.
  ASSERT_TRUE(WriteTestFile(path, "<body>\r\n<p>old</p>"));
  ASSERT_EQ(WriteRunReport(host_, plan_, run), 0u);
  const std::string bytes = Read(path);
  // A report without closing lines and without a final line break has that line ended with CRLF;
  // the new section follows it directly, and the closing lines are added at the end.
  EXPECT_EQ(bytes.substr(0, 26), "<body>\r\n<p>old</p>\r\n   <de");
  EXPECT_EQ(bytes.substr(bytes.size() - 20), "\r\n</body>\r\n</html>\r\n");
}

TEST_F(RunHistory, FailuresAreReportedNotIgnored) {
  host_.Fixed_Now = At(2024, 3, 15, 9, 41, 17);
  const double run = At(2024, 3, 15, 9, 30, 5);
  // A folder where the files should be: neither can be written.
  ASSERT_TRUE(CreateDirectoryW(GetPlanTimeLogPath(drive_.Root(), plan_.PlanId, true).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(GetPlanRecordLogPath(drive_.Root(), plan_.PlanId, true).c_str(), nullptr));
  EXPECT_NE(AppendRunHistory(host_, plan_, 1, run), 0u);
  EXPECT_NE(WriteRunReport(host_, plan_, run), 0u);

  // An id that is no safe file name never becomes one.
  BACKUP_PLAN bad = plan_;
  // An id that climbs out of the folder is refused with ERROR_INVALID_NAME before any path is
  // used.
  bad.PlanId = L"..\\..\\evil";
  EXPECT_EQ(AppendRunHistory(host_, bad, 1, run), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_EQ(WriteRunReport(host_, bad, run), static_cast<DWORD>(ERROR_INVALID_NAME));

  // Phone entries keep no drive log or report; a start that is no date is refused.
  BACKUP_PLAN phone = plan_;
  phone.DeviceKind = PLAN_DEVICE_PHONE;
  phone.PlanId = L"phone";
  EXPECT_EQ(AppendRunHistory(host_, phone, 1, run), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(WriteRunReport(host_, phone, run), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(PathExists(LogPath(L"phone")));
  BACKUP_PLAN other = plan_;
  other.PlanId = L"{other}";
  // A negative start is refused with ERROR_INVALID_PARAMETER, and no log is created under that id.
  EXPECT_EQ(AppendRunHistory(host_, other, 1, -5), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WriteRunReport(host_, other, -5), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(PathExists(LogPath(L"{other}")));
}

// The runners' road to the two files: what cannot be written (here the
// drive is gone) becomes a failed item of the run; entries that keep no
// files add nothing.
TEST_F(RunHistory, RunnersRecordWriteFailuresAsFailedItemsOfTheRun) {
  host_.Fixed_Now = At(2024, 3, 15, 9, 41, 17);
  const double run = At(2024, 3, 15, 9, 30, 5);
  BACKUP_PLAN phone = plan_;
  phone.DeviceKind = PLAN_DEVICE_PHONE;
  {
    // The faulty file system is limited to this block; the calls after it reach the drive again
    // and write both files.
    clFaultyFileSystem fs;
    fs.Vanish(drive_.Root(), ERROR_NOT_READY);
    LogRunHistory(host_, plan_, RUN_STATE_START, run);
    LogRunReport(host_, plan_, run);
    LogRunHistory(host_, phone, RUN_STATE_START, run);
    LogRunReport(host_, phone, run);
  }
  // Exactly two items, the log path and then the report path, each with ERROR_NOT_READY; the phone
  // calls add nothing.
  EXPECT_EQ(host_.Run.Run_Failed_StringList,
            (std::vector<std::wstring>{FormatFailedItem(LogPath(plan_.PlanId), ERROR_NOT_READY),
                                       FormatFailedItem(ReportPath(plan_.PlanId), ERROR_NOT_READY)}));
  host_.Run.Run_Failed_StringList.clear();
  LogRunHistory(host_, plan_, RUN_STATE_START, run);
  LogRunReport(host_, plan_, run);
  EXPECT_TRUE(host_.Run.Run_Failed_StringList.empty());
  EXPECT_TRUE(PathExists(LogPath(plan_.PlanId)));
  EXPECT_TRUE(PathExists(ReportPath(plan_.PlanId)));
}

TEST_F(RunHistory, RunWithManyFilesIsWrittenWhole) {
  // Far more than one write piece: every line must arrive, in order.
  for (int i = 0; i < 40000; ++i) host_.Run.Run_Copied_StringList.push_back(L"C:\\big\\f" + std::to_wstring(i));
  host_.Run.Run_Failed_StringList = {FormatFailedItem(L"C:\\big\\locked", 33)};
  const double run = At(2024, 3, 15, 9, 30, 5);
  ASSERT_EQ(WriteRunReport(host_, plan_, run), 0u);
  wchar_t ds, ts;
  GetRunTimeSeparators(&ds, &ts);
  // The expected bytes come from the same builders (header, section, closing), each line in UTF-8
  // followed by CRLF.
  std::vector<std::wstring> lines = BuildRunReportHeader();
  AppendRunReportSection(lines, L"20240315_093005", FormatRunTime(run, ds, ts), host_.Run.Run_Copied_StringList,
                         host_.Run.Run_Failed_StringList);
  for (const std::wstring& l : BuildRunReportClosing()) lines.push_back(l);
  std::string expected;
  for (const std::wstring& l : lines) expected += Utf8(l) + "\r\n";
  const std::string bytes = Read(ReportPath(plan_.PlanId));
  EXPECT_GT(bytes.size(), 1u << 20);
  // EXPECT_TRUE on == keeps a failure from printing both multi-megabyte strings.
  EXPECT_TRUE(bytes == expected);
}

TEST_F(RunHistory, NamesInTheReportAreTextNeverMarkup) {
  const struct {
    const wchar_t* name;
    const char* shown;  // as the report holds it
  } cases[] = {
      {L"C:\\<img src=x onerror=alert(1)>.txt", "C:\\&lt;img src=x onerror=alert(1)&gt;.txt"},
      {L"C:\\a&b.txt", "C:\\a&amp;b.txt"},
      {L"C:\\say \"hi\".txt", "C:\\say &quot;hi&quot;.txt"},
      {L"C:\\it's.txt", "C:\\it&#39;s.txt"},
      {L"C:\\</p></font><script>x</script>", "C:\\&lt;/p&gt;&lt;/font&gt;&lt;script&gt;x&lt;/script&gt;"},
  };
  for (const auto& c : cases) {
    host_.Run.Run_Copied_StringList.push_back(c.name);
    host_.Run.Run_Failed_StringList.push_back(FormatFailedItem(c.name, 5));
  }
  ASSERT_EQ(WriteRunReport(host_, plan_, At(2024, 3, 15, 9, 30, 5)), 0u);
  const std::string bytes = Read(ReportPath(plan_.PlanId));
  for (const auto& c : cases) {
    EXPECT_NE(bytes.find(std::string("<p>") + c.shown + "</p>"), std::string::npos) << c.shown;
    EXPECT_NE(bytes.find(std::string("<p>") + c.shown + "     ErrorCode : 5</p>"), std::string::npos) << c.shown;
  }
  // No raw tag from any name survives anywhere in the file.
  EXPECT_EQ(bytes.find("<img"), std::string::npos);
  EXPECT_EQ(bytes.find("<script"), std::string::npos);
}
