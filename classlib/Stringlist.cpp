/*
 * Keeps text lines, each with an optional unowned pointer, in one vector of Line records. The
 * index accessors check bounds and report failure instead of throwing. Loading and saving go
 * through the text-lines helpers. Loading decodes into a temporary vector and only then moves the
 * strings in. Saving first strips the pointers with PlainLines and maps the list's encoding enum
 * onto the helper's.
 */
#include "classlib/Stringlist.h"

#include "foundation/Textlinesutil.h"

namespace {

// Strings returns this by reference for a bad index, so it must outlive every caller; a constant
// at namespace scope does.
const std::wstring kEmpty;

TEXT_ENCODING ToTextEncoding(TTextEncoding e) {
  switch (e) {
    case TTextEncoding::Utf8:
      return TEXT_ENCODING::Utf8;
    case TTextEncoding::Utf16:
      return TEXT_ENCODING::Utf16Le;
    default:
      // Ansi, and any value not listed above, maps to the ANSI code page.
      return TEXT_ENCODING::Ansi;
  }
}

}  // namespace

const std::wstring& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count()) return kEmpty;
  return lines_[static_cast<size_t>(index)].text;
}

bool TStringList::SetStrings(int index, const std::wstring& text) {
  if (index < 0 || index >= Count()) return false;
  lines_[static_cast<size_t>(index)].text = text;
  return true;
}

void* TStringList::Objects(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return lines_[static_cast<size_t>(index)].object;
}

bool TStringList::SetObjects(int index, void* object) {
  if (index < 0 || index >= Count()) return false;
  lines_[static_cast<size_t>(index)].object = object;
  return true;
}

int TStringList::Add(const std::wstring& text) { return AddObject(text, nullptr); }

int TStringList::AddObject(const std::wstring& text, void* object) {
  lines_.push_back(Line{text, object});
  return Count() - 1;
}

bool TStringList::Insert(int index, const std::wstring& text) {
  // Here index Count is allowed and appends, unlike the other index methods.
  if (index < 0 || index > Count()) return false;
  lines_.insert(lines_.begin() + index, Line{text, nullptr});
  return true;
}

bool TStringList::Delete(int index) {
  if (index < 0 || index >= Count()) return false;
  lines_.erase(lines_.begin() + index);
  return true;
}

void TStringList::Clear() { lines_.clear(); }

int TStringList::IndexOf(const std::wstring& text) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].text == text) return static_cast<int>(i);
  return -1;
}

std::wstring TStringList::Text() const {
  std::wstring out;
  for (const Line& l : lines_) {
    out += l.text;
    // Every line ends in CR LF, the last one included, so lines "a" and "b" give "a\r\nb\r\n" and
    // an empty list gives an empty string.
    out += L"\r\n";
  }
  return out;
}

void TStringList::SetText(const std::wstring& text) {
  lines_.clear();
  for (std::wstring& l : SplitTextLines(text)) lines_.push_back(Line{std::move(l), nullptr});
}

DWORD TStringList::LoadFromStream(const void* data, size_t size, bool noBomMeansUtf8) {
  // Cleared first so the list stays empty if decoding fails.
  Clear();
  std::vector<std::wstring> lines;
  DWORD rc = DecodeTextLines(static_cast<const BYTE*>(data), size,
                             noBomMeansUtf8 ? TEXT_ENCODING::Utf8 : TEXT_ENCODING::Detect, lines);
  if (rc) return rc;
  lines_.reserve(lines.size());
  for (std::wstring& l : lines) lines_.push_back(Line{std::move(l), nullptr});
  return 0;
}

DWORD TStringList::LoadFromFile(const wchar_t* path, bool noBomMeansUtf8) {
  Clear();
  std::vector<std::wstring> lines;
  DWORD rc = LoadTextLines(path, lines, noBomMeansUtf8 ? TEXT_ENCODING::Utf8 : TEXT_ENCODING::Detect);
  if (rc) return rc;
  lines_.reserve(lines.size());
  for (std::wstring& l : lines) lines_.push_back(Line{std::move(l), nullptr});
  return 0;
}

std::vector<std::wstring> TStringList::PlainLines() const {
  std::vector<std::wstring> out;
  out.reserve(lines_.size());
  for (const Line& l : lines_) out.push_back(l.text);
  return out;
}

DWORD TStringList::Encode(TTextEncoding encoding, std::string& out) const {
  return EncodeTextLines(PlainLines(), ToTextEncoding(encoding), out);
}

DWORD TStringList::SaveToFile(const wchar_t* path, TTextEncoding encoding) const {
  return SaveTextLines(path, PlainLines(), ToTextEncoding(encoding));
}
