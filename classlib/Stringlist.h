#pragma once
// A list of text lines as the forms and data files use it: load with
// byte-order-mark detection, save with CR LF after every line.

#include <windows.h>

#include <cstddef>
#include <string>
#include <vector>

enum class TTextEncoding {
  Ansi,   // the ANSI code page, no byte-order mark
  Utf8,   // UTF-8 without byte-order mark
  Utf16,  // UTF-16LE with byte-order mark FF FE
};

class TStringList {
 public:
  TStringList() = default;
  TStringList(const TStringList&) = default;
  TStringList& operator=(const TStringList&) = default;

  int Count() const { return static_cast<int>(lines_.size()); }
  // The empty text for an index out of range.
  const std::wstring& Strings(int index) const;
  const std::wstring& operator[](int index) const { return Strings(index); }
  bool SetStrings(int index, const std::wstring& text);
  // Data pointer carried with a line (not owned).
  void* Objects(int index) const;
  bool SetObjects(int index, void* object);

  int Add(const std::wstring& text);  // index of the new line
  int AddObject(const std::wstring& text, void* object);
  bool Insert(int index, const std::wstring& text);  // 0 <= index <= Count
  bool Delete(int index);
  void Clear();
  int IndexOf(const std::wstring& text) const;  // exact match, -1 when absent

  // Every line followed by CR LF.
  std::wstring Text() const;
  // Replaces the lines; splits at CR LF, CR or LF; a final line break adds no empty line.
  void SetText(const std::wstring& text);

  // Replaces the lines with those of the bytes. A byte-order mark selects
  // UTF-16LE or UTF-8; without one, text that is valid UTF-8 is read as UTF-8,
  // anything else as ANSI. With noBomMeansUtf8 the text must be UTF-8 (invalid
  // bytes fail with ERROR_NO_UNICODE_TRANSLATION). On failure the list is left
  // empty. 0 or a Windows error.
  DWORD LoadFromStream(const void* data, size_t size, bool noBomMeansUtf8 = false);
  DWORD LoadFromFile(const wchar_t* path, bool noBomMeansUtf8 = false);
  // Replaces the file (a failed write keeps the old one). ANSI refuses a line
  // with a character the code page cannot hold (ERROR_NO_UNICODE_TRANSLATION,
  // file untouched): no best-fit "Zloty" for "Złoty".
  DWORD SaveToFile(const wchar_t* path, TTextEncoding encoding = TTextEncoding::Ansi) const;
  // The bytes SaveToFile writes.
  DWORD Encode(TTextEncoding encoding, std::string& out) const;

 private:
  std::vector<std::wstring> PlainLines() const;
  struct Line {
    std::wstring text;
    void* object;
  };
  std::vector<Line> lines_;
};

// The setup programs' name of the same class.
using TTntStringList = TStringList;
