// The resources compiled into the application: every picture and text that
// the program loads must be there, in the formats the loaders expect.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "classlib/Pngimage.h"
#include "classlib/Resstream.h"
#include "classlib/Stringlist.h"
#include "tests/resources/Langtextids.h"

namespace {

// One picture the application loads by numeric resource id; EveryPictureLoadsAtItsSize wants a
// square image whose width and height both equal size.
struct PictureId {
  int id;
  int size;  // width and height
};

// Pictures the application loads by id, with the sizes it shows them at.
const PictureId kAppPictures[] = {{22001, 61}, {22002, 61}, {23001, 61}, {24004, 31}, {24005, 31}, {24009, 61},
                                  {24010, 61}, {24011, 61}, {24012, 61}, {24013, 61}, {24014, 61}, {24015, 61},
                                  {24016, 61}, {24017, 61}, {24018, 61}, {24021, 31}, {24022, 31}, {24023, 31},
                                  {24024, 31}, {24025, 31}, {24026, 31}, {24042, 31}, {24043, 31}, {24044, 31},
                                  {28021, 48}, {28022, 48}, {28023, 48}};

// Resource ids of the text tables walked by EveryTableHoldsTheEnglishIds and
// EveryLanguageIsTranslated; 31001 is the one the English test reads and the translation test
// skips. There are thirteen ids, as many as the lines of the language list 31000, which
// LanguageList checks on its own.
const int kTables[] = {31001, 31003, 31004, 31005, 31006, 31007, 31008, 31009, 31010, 31011, 31012, 31015, 31016};

// Turns a UTF-16LE byte block into a wide string. The first two bytes (the byte-order mark) are
// skipped, each later byte pair becomes one code unit with the low byte first, and an odd trailing
// byte is dropped. Bytes FF FE 41 00 0A 00 give L"A\n".
std::wstring RawText(const void* data, size_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  std::wstring s;
  for (size_t i = 2; i + 1 < size; i += 2) s += wchar_t(p[i] | (p[i + 1] << 8));
  return s;
}

// The table's lines checked for the exact shape: BOM, CR LF between lines, none
// at the end, five digits and a TAB.
void CheckTableShape(const void* data, size_t size, const char* what) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // Four bytes is the mark plus one code unit. A failed ASSERT here returns only from this helper,
  // so the calling test still goes on to load the data.
  ASSERT_GE(size, 4u) << what;
  EXPECT_EQ(0xFF, p[0]) << what;
  EXPECT_EQ(0xFE, p[1]) << what;
  // An odd size would leave half a code unit at the end.
  EXPECT_EQ(0u, size % 2) << what;
  std::wstring raw = RawText(data, size);
  ASSERT_FALSE(raw.empty());
  // A trailing CR LF would also fail in the loop below, as an empty last line shorter than six
  // characters; this check gives it a clearer message.
  EXPECT_NE(L'\n', raw.back()) << what << ": line end after the last line";
  size_t pos = 0;
  // Splits on CR LF. The part after the last CR LF has no terminator and ends the loop through the
  // break. For example, L"20002\tJa\r\n20005\tX" yields "20002\tJa" and "20005\tX".
  while (pos <= raw.size()) {
    size_t end = raw.find(L"\r\n", pos);
    std::wstring line = raw.substr(pos, end == std::wstring::npos ? std::wstring::npos : end - pos);
    // The line is narrowed one character at a time only to print it in the failure message.
    ASSERT_GE(line.size(), 6u) << what << ": " << std::string(line.begin(), line.end());
    // The id has a fixed width of five digits, and the separator must sit right after it at index
    // 5.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(iswdigit(line[i])) << what;
    EXPECT_EQ(L'\t', line[5]) << what;
    // Lines are split on CR LF, so any CR or LF left inside a line stands alone.
    EXPECT_EQ(std::wstring::npos, line.find(L'\n')) << what << ": bare LF";
    EXPECT_EQ(std::wstring::npos, line.find(L'\r')) << what << ": bare CR";
    if (end == std::wstring::npos) break;
    pos = end + 2;
  }
}

// Groups a loaded table by id. The first five characters are read as a decimal number, with
// leading zeros dropped by _wtoi, and the text starts after the separator at index 5. The line
// "20002\tJa" gives out[20002] = {L"Ja"}. A repeated id keeps every text in file order, so [0] is
// the first. Each line is expected to hold the five digits and the separator.
std::map<int, std::vector<std::wstring>> ParseTable(const TStringList& l) {
  std::map<int, std::vector<std::wstring>> out;
  for (int i = 0; i < l.Count(); ++i) out[_wtoi(l[i].substr(0, 5).c_str())].push_back(l[i].substr(6));
  return out;
}

// Each id must decode with LoadBinresPng returning 0. The loop stops at the first id that does not
// load, because later checks read the image.
TEST(Resources, EveryPictureLoadsAtItsSize) {
  for (const PictureId& p : kAppPictures) {
    TPngImage png;
    ASSERT_EQ(0u, LoadBinresPng(png, p.id)) << p.id;
    EXPECT_EQ(p.size, png.Width()) << p.id;
    EXPECT_EQ(p.size, png.Height()) << p.id;
    // Flat icons on a transparent ground: a corner is clear, and a good part is drawn.
    EXPECT_LT(png.Pixel(0, 0) >> 24, 255u) << p.id;
    // Counts pixels whose top byte is above 128. The test wants more than an eighth of the square,
    // with integer division: above 3721 / 8 = 465 at size 61, above 2304 / 8 = 288 at size 48, and
    // above 961 / 8 = 120 at size 31.
    int drawn = 0;
    for (uint32_t px : png.Pixels())
      if ((px >> 24) > 128) ++drawn;
    EXPECT_GT(drawn, p.size * p.size / 8) << p.id;
  }
}

// Named pictures are looked up by wide string. Unlike the numbered icons they need not be square,
// so width and height are checked separately. An unknown name must give
// ERROR_RESOURCE_NAME_NOT_FOUND rather than 0.
TEST(Resources, DesignPicturesLoadByName) {
  struct Named {
    const wchar_t* name;
    int w, h;
  };
  const Named pics[] = {
      {L"PRODUCT_LOGO", 265, 59},       {L"TITLE_CLOSE", 31, 31},       {L"TITLE_MINIMIZE", 31, 31},
      {L"TITLE_OPTIONS", 31, 31},       {L"TITLE_HELP", 31, 31},        {L"RESIZE_CORNER", 26, 26},
      {L"SCHEDULE_INFO", 33, 41},       {L"SCHEDULE_TITLE", 33, 41},    {L"PLANS_TITLE", 31, 31},
      {L"RESTORE_TITLE", 31, 31},       {L"ACTION_PLAN", 31, 31},       {L"ACTION_RESTORE", 31, 31},
      {L"WIZARD_TITLE", 31, 31},        {L"WIZARD_CLOSE", 31, 31},      {L"WIZARD_MINIMIZE", 31, 31},
      {L"WIZARD_ARROW", 21, 21},        {L"PHONE_STATUS", 101, 101},    {L"MOBILE_SETTINGS", 81, 81},
      {L"PHONE_FUNC_BACKUP", 260, 140}, {L"PHONE_FUNC_VIEW", 260, 140}, {L"PHONE_FUNC_CLIPBOARD", 260, 140},
      {L"PHONE_FUNC_BROWSE", 260, 140}};
  for (const Named& p : pics) {
    TPngImage png;
    // The name is narrowed one character at a time only for the failure message.
    ASSERT_EQ(0u, LoadBinresPng(png, p.name)) << std::string(p.name, p.name + wcslen(p.name));
    EXPECT_EQ(p.w, png.Width());
    EXPECT_EQ(p.h, png.Height());
  }
  TPngImage png;
  EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), LoadBinresPng(png, L"NO_SUCH_PICTURE"));
}

// LoadBinresPng must tell an absent id apart from one that exists but does not decode as PNG.
// 29999 is absent, while 31001 is the English text table read below.
TEST(Resources, MissingPictureIsReported) {
  TPngImage png;
  EXPECT_EQ(DWORD(ERROR_RESOURCE_NAME_NOT_FOUND), LoadBinresPng(png, 29999));
  // A text resource is no picture.
  EXPECT_EQ(DWORD(ERROR_INVALID_DATA), LoadBinresPng(png, 31001));
}

TEST(Resources, MessageIconsHaveTheirColours) {
  TPngImage png;
  // The same TPngImage is reloaded for the second icon, and both checks read the pixel at column
  // 6, row 24.
  ASSERT_EQ(0u, LoadBinresPng(png, 28021));
  uint32_t edge = png.Pixel(6, 24);  // green disc, left of the tick
  EXPECT_EQ(0xFF90C31Eu, edge);      // Theme_Colors[4] as RGB
  ASSERT_EQ(0u, LoadBinresPng(png, 28022));
  // Only bits 16 to 23 are compared, against 0xC0 (192); the other channels are not checked.
  EXPECT_GT((png.Pixel(6, 24) >> 16) & 0xFF, 0xC0u);  // red
}

TEST(Resources, LanguageList) {
  TResourceStream s(nullptr, 31000, L"BINRES");
  ASSERT_TRUE(s.Found());
  CheckTableShape(s.Memory(), s.Size(), "31000");
  TStringList l;
  // LoadFromStream returns 0 on success, the same convention as LoadBinresPng.
  ASSERT_EQ(0u, l.LoadFromStream(s.Memory(), s.Size()));
  const std::vector<std::wstring> expect = {L"01033\tEnglish",
                                            L"02052\t\u7b80\u4f53\u4e2d\u6587",
                                            L"01028\t\u7e41\u9ad4\u4e2d\u6587",
                                            L"01043\tNederlands",
                                            L"01036\tFran\u00e7ais",
                                            L"01031\tDeutsch",
                                            L"01040\tItaliano",
                                            L"01041\t\u65e5\u672c\u8a9e",
                                            L"01042\t\ud55c\uae00",
                                            L"01046\tPortugu\u00eas",
                                            L"01049\t\u0420\u0443\u0441\u0441\u043a\u0438\u0439",
                                            L"03082\tEspa\u00f1ol",
                                            L"01053\tSvenska"};
  // Both the count and each line in order must match, so a reordered list fails as well as a
  // changed name.
  ASSERT_EQ(int(expect.size()), l.Count());
  for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(expect[size_t(i)], l[i]);
}

// Every id from EnglishTexts() must occur exactly once in 31001 with exactly the listed text.
// table[id] on a missing id inserts an empty vector, so the size check of 1 catches both missing
// and repeated ids. The ASSERT stops the test at the first such id.
TEST(Resources, EnglishTableHasEveryNamedText) {
  TResourceStream s(nullptr, 31001, L"BINRES");
  ASSERT_TRUE(s.Found());
  CheckTableShape(s.Memory(), s.Size(), "31001");
  TStringList l;
  ASSERT_EQ(0u, l.LoadFromStream(s.Memory(), s.Size()));
  auto table = ParseTable(l);
  for (const auto& kv : EnglishTexts()) {
    ASSERT_EQ(1u, table[kv.first].size()) << kv.first;
    EXPECT_EQ(kv.second, table[kv.first][0]) << kv.first;
  }
}

TEST(Resources, EveryTableHoldsTheEnglishIds) {
  for (int id : kTables) {
    TResourceStream s(nullptr, id, L"BINRES");
    ASSERT_TRUE(s.Found()) << id;
    CheckTableShape(s.Memory(), s.Size(), std::to_string(id).c_str());
    TStringList l;
    ASSERT_EQ(0u, l.LoadFromStream(s.Memory(), s.Size()));
    auto table = ParseTable(l);
    // This runs before the loop below, whose table[...] lookups would insert empty entries for
    // missing ids. Since every English id must also be present, an equal count means the table has
    // no extra ids.
    EXPECT_EQ(EnglishTexts().size(), table.size()) << id;
    for (const auto& kv : EnglishTexts()) {
      ASSERT_FALSE(table[kv.first].empty()) << id << " lacks " << kv.first;
      EXPECT_FALSE(table[kv.first][0].empty()) << id << " " << kv.first;
      // Formats keep their place holders in every language.
      for (const wchar_t* ph : {L"%s", L"%I64d"})
        EXPECT_EQ(kv.second.find(ph) != std::wstring::npos, table[kv.first][0].find(ph) != std::wstring::npos)
            << id << " " << kv.first;
    }
    // Counts lines including repeated ids. ParseTable keeps repeats in one vector, so table.size()
    // alone would miss them.
    int lines = 0;
    for (const auto& kv : table) lines += int(kv.second.size());
    // Simplified Chinese holds 20371 to 20374 twice.
    EXPECT_EQ(int(EnglishTexts().size()) + (id == 31003 ? 4 : 0), lines) << id;
  }
}

TEST(Resources, EveryLanguageIsTranslated) {
  for (int id : kTables) {
    // The other tables are read here without the shape check that EveryTableHoldsTheEnglishIds
    // already made on them.
    if (id == 31001) continue;
    TResourceStream s(nullptr, id, L"BINRES");
    ASSERT_TRUE(s.Found());
    TStringList l;
    ASSERT_EQ(0u, l.LoadFromStream(s.Memory(), s.Size()));
    auto table = ParseTable(l);
    // Counts texts identical to the English one; up to 11 are allowed per table.
    int same = 0;
    for (const auto& kv : EnglishTexts())
      if (table[kv.first][0] == kv.second) ++same;
    // Only words a language shares with English ("OK", "Pause", "Status", ...).
    EXPECT_LT(same, 12) << id;
  }
  // German table 31007 is spot-checked for three ids. The text of 20379 ends in a space that must
  // be kept.
  TResourceStream de(nullptr, 31007, L"BINRES");
  TStringList l;
  ASSERT_EQ(0u, l.LoadFromStream(de.Memory(), de.Size()));
  auto table = ParseTable(l);
  EXPECT_EQ(L"Ja", table[20002][0]);
  EXPECT_EQ(L"Abbrechen", table[20005][0]);
  EXPECT_EQ(L"Am Tag des Monats ", table[20379][0]);
}

#ifdef BB_RES_GEN_DIR
// Builds a wide path on the Z: drive from the build's directory and a relative path, with slashes
// turned into backslashes. It widens one char at a time, so only plain ASCII paths survive. With
// BB_RES_GEN_DIR as "/out/res", "install/lang/11000.txt" gives Z:\out\res\install\lang\11000.txt.
std::wstring GenPath(const char* rel) {
  std::string p = std::string("Z:") + BB_RES_GEN_DIR + "/" + rel;
  std::wstring w(p.begin(), p.end());
  for (auto& c : w)
    if (c == L'/') c = L'\\';
  return w;
}

// Spot-checks single texts in the setup programs' language files on disk, then checks the size of
// each table and the setup language list.
TEST(Resources, SetupTablesOnDisk) {
  struct Expect {
    const char* file;
    int id;
    const wchar_t* text;
  };
  const Expect cases[] = {
      {"install/lang/11000.txt", 20007, L"Select your language"},
      {"install/lang/11000.txt", 20034, L"Licensing Agreement of %s "},
      {"install/lang/11000.txt", 20051, L"Software Overview and Precautions"},
      {"install/lang/11006.txt", 20002, L"Ja"},
      {"uninstall/lang/11000.txt", 20031, L"Do you want to uninstall %s ?"},
      {"uninstall/lang/11000.txt", 20024, L"Uninstalling . . ."},
      {"install/lang/11009.txt", 20007, L"Seleziona la lingua"},
      {"install/lang/11003.txt", 20022, L"\u4e0b\u4e00\u6b65 >"},
      {"uninstall/lang/11015.txt", 20031, L"\u0423\u0434\u0430\u043b\u0438\u0442\u044c %s ?"},
      {"uninstall/lang/11001.txt", 20006, L"\u0625\u063a\u0644\u0627\u0642"},
  };
  for (const Expect& c : cases) {
    TStringList l;
    ASSERT_EQ(0u, l.LoadFromFile(GenPath(c.file).c_str())) << c.file;
    auto table = ParseTable(l);
    ASSERT_FALSE(table[c.id].empty()) << c.file << " " << c.id;
    EXPECT_EQ(c.text, table[c.id][0]) << c.file;
  }
  // Ids 11000 to 11016, without 11012 to 11014, must each hold 23 lines. EXPECT is used rather
  // than ASSERT, so every missing table is reported in one run.
  for (int id = 11000; id <= 11016; ++id) {
    if (id >= 11012 && id <= 11014) continue;  // no such tables
    TStringList l;
    std::string rel = "install/lang/" + std::to_string(id) + ".txt";
    EXPECT_EQ(0u, l.LoadFromFile(GenPath(rel.c_str()).c_str())) << rel;
    EXPECT_EQ(23, l.Count()) << rel;
  }
  // Ids 11100 to 11113 only need more than five lines, and a missing one stops the test.
  for (int id = 11100; id <= 11113; ++id) {
    TStringList l;
    std::string rel = "install/lang/" + std::to_string(id) + ".txt";
    ASSERT_EQ(0u, l.LoadFromFile(GenPath(rel.c_str()).c_str())) << rel;
    EXPECT_GT(l.Count(), 5) << rel;
  }
  TStringList list;
  // 12000 must hold 13 lines, with the same first and last line as the application's list in
  // LanguageList.
  ASSERT_EQ(0u, list.LoadFromFile(GenPath("install/lang/12000.txt").c_str()));
  EXPECT_EQ(13, list.Count());
  EXPECT_EQ(L"01033\tEnglish", list[0]);
  EXPECT_EQ(L"01053\tSvenska", list[12]);
}

// The setup programs' pictures at the sizes their windows show them.
TEST(Resources, SetupPicturesOnDisk) {
  struct Pic {
    int id, w, h;
  };
  const Pic pics[] = {{21002, 18, 18}, {21004, 18, 18}, {21010, 47, 47}, {21011, 397, 86}, {21012, 392, 85},
                      {21024, 31, 31}, {21025, 31, 31}, {21026, 31, 31}, {21027, 31, 31},  {21028, 31, 31},
                      {21029, 31, 31}, {21030, 21, 21}, {21031, 13, 11}, {22001, 32, 32},  {22002, 32, 32},
                      {22003, 32, 32}, {22004, 32, 32}};
  // Both setup programs must carry every listed picture id at the same size.
  for (const char* program : {"install", "uninstall"}) {
    for (const Pic& p : pics) {
      std::string rel = std::string(program) + "/pics/" + std::to_string(p.id) + ".png";
      TPngImage png;
      ASSERT_EQ(0u, png.LoadFromFile(GenPath(rel.c_str()).c_str())) << rel;
      EXPECT_EQ(p.w, png.Width()) << rel;
      EXPECT_EQ(p.h, png.Height()) << rel;
    }
  }
}

// Each program's resource script names its manifest; every one must let the
// programs use paths past MAX_PATH (folders of deep backed-up trees).
TEST(Resources, EveryProgramsManifestIsLongPathAware) {
  for (const char* script : {"Backup_Brelt_2.rc", "Install.rc", "Uninstall.rc"}) {
    TStringList rc;
    ASSERT_EQ(0u, rc.LoadFromFile(GenPath(script).c_str())) << script;
    std::wstring manifest;
    for (int i = 0; i < rc.Count(); ++i) {
      const std::wstring line = rc[i];
      // A line starting with 1 24 and a quote names the manifest (resource id 1 of type 24, the
      // manifest type). The path is taken from index 6 up to the last character, which is taken to
      // be the closing quote: 1 24 "/src/app.manifest" gives /src/app.manifest. A later such line
      // replaces an earlier one.
      if (line.compare(0, 6, L"1 24 \"") == 0) manifest = line.substr(6, line.size() - 7);
    }
    ASSERT_FALSE(manifest.empty()) << script;
    // The manifest path is read as a Unix path under Wine's Z: drive, so separators are flipped
    // and Z: is prefixed, as in GenPath.
    for (auto& c : manifest)
      if (c == L'/') c = L'\\';
    TStringList text;
    ASSERT_EQ(0u, text.LoadFromFile((L"Z:" + manifest).c_str())) << script;
    bool aware = false;
    // Any line holding the closing tag right after the value true counts; the element's placement
    // in the manifest is not checked.
    for (int i = 0; i < text.Count(); ++i)
      aware = aware || text[i].find(L">true</longPathAware>") != std::wstring::npos;
    EXPECT_TRUE(aware) << script;
  }
}
#endif

}  // namespace
