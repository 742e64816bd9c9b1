#include "classlib/Stringlist.h"

namespace {

const std::wstring kEmpty;

bool DecodeCodePage(UINT cp, DWORD flags, const char* p, size_t n, std::wstring& out) {
  out.clear();
  if (n == 0) return true;
  if (n > 0x7FFFFFFF) return false;
  int len = MultiByteToWideChar(cp, flags, p, static_cast<int>(n), nullptr, 0);
  if (len <= 0) return false;
  out.resize(static_cast<size_t>(len));
  return MultiByteToWideChar(cp, flags, p, static_cast<int>(n), &out[0], len) == len;
}

DWORD DecodeTextBytes(const void* data, size_t size, bool noBomMeansUtf8, std::wstring& out) {
  const unsigned char* p = static_cast<const unsigned char*>(data);
  out.clear();
  if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
    size_t units = (size - 2) / 2;  // a stray odd byte at the end is no character
    out.resize(units);
    for (size_t i = 0; i < units; ++i)
      out[i] = static_cast<wchar_t>(p[2 + 2 * i] | (p[3 + 2 * i] << 8));
    return 0;
  }
  if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
    return DecodeCodePage(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p + 3),
                          size - 3, out)
               ? 0
               : ERROR_NO_UNICODE_TRANSLATION;
  if (noBomMeansUtf8)
    return DecodeCodePage(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(p), size, out)
               ? 0
               : ERROR_NO_UNICODE_TRANSLATION;
  return DecodeCodePage(CP_ACP, 0, reinterpret_cast<const char*>(p), size, out)
             ? 0
             : ERROR_NO_UNICODE_TRANSLATION;
}

// Exact conversion only: best fit is off, and the result must convert back
// to the same text (catches code pages where Windows ignores the flag).
bool WideToAnsiExact(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() > 0x7FFFFFFF) return false;
  int n = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  int len = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, nullptr, 0, nullptr,
                                &usedDefault);
  if (len <= 0 || usedDefault) return false;
  out.resize(static_cast<size_t>(len));
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), n, &out[0], len, nullptr,
                          &usedDefault) != len ||
      usedDefault) {
    out.clear();
    return false;
  }
  std::wstring back;
  if (!DecodeCodePage(CP_ACP, 0, out.data(), out.size(), back) || back != text) {
    out.clear();
    return false;
  }
  return true;
}

bool WideToUtf8(const std::wstring& text, std::string& out) {
  out.clear();
  if (text.empty()) return true;
  if (text.size() > 0x7FFFFFFF) return false;
  int n = static_cast<int>(text.size());
  int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), n, nullptr, 0, nullptr,
                                nullptr);
  if (len <= 0) return false;
  out.resize(static_cast<size_t>(len));
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), n, &out[0], len, nullptr,
                             nullptr) == len;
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
    out += L"\r\n";
  }
  return out;
}

void TStringList::SetText(const std::wstring& text) {
  lines_.clear();
  size_t start = 0, i = 0, n = text.size();
  while (i < n) {
    wchar_t c = text[i];
    if (c == L'\r' || c == L'\n') {
      lines_.push_back(Line{text.substr(start, i - start), nullptr});
      if (c == L'\r' && i + 1 < n && text[i + 1] == L'\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) lines_.push_back(Line{text.substr(start), nullptr});
}

DWORD TStringList::LoadFromStream(const void* data, size_t size, bool noBomMeansUtf8) {
  Clear();
  std::wstring text;
  DWORD rc = DecodeTextBytes(data, size, noBomMeansUtf8, text);
  if (rc) return rc;
  SetText(text);
  return 0;
}

DWORD TStringList::LoadFromFile(const wchar_t* path, bool noBomMeansUtf8) {
  Clear();
  HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD rc = 0;
  LARGE_INTEGER size;
  std::string buf;
  if (!GetFileSizeEx(f, &size)) {
    rc = GetLastError();
  } else if (size.QuadPart > 0x7FFFFFFF) {
    rc = ERROR_NOT_ENOUGH_MEMORY;
  } else {
    buf.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < buf.size()) {
      DWORD got = 0;
      if (!ReadFile(f, &buf[done], static_cast<DWORD>(buf.size() - done), &got, nullptr)) {
        rc = GetLastError();
        break;
      }
      if (got == 0) break;  // the file shrank while we read: take what is there
      done += got;
    }
    buf.resize(done);
  }
  CloseHandle(f);
  if (rc) return rc;
  return LoadFromStream(buf.data(), buf.size(), noBomMeansUtf8);
}

DWORD TStringList::Encode(TTextEncoding encoding, std::string& out) const {
  out.clear();
  std::wstring text = Text();
  switch (encoding) {
    case TTextEncoding::Ansi:
      return WideToAnsiExact(text, out) ? 0 : ERROR_NO_UNICODE_TRANSLATION;
    case TTextEncoding::Utf8:
      return WideToUtf8(text, out) ? 0 : ERROR_NO_UNICODE_TRANSLATION;
    case TTextEncoding::Utf16:
      out.reserve(2 + text.size() * 2);
      out += '\xFF';
      out += '\xFE';
      for (wchar_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>((c >> 8) & 0xFF);
      }
      return 0;
  }
  return ERROR_INVALID_PARAMETER;
}

DWORD TStringList::SaveToFile(const wchar_t* path, TTextEncoding encoding) const {
  std::string bytes;
  DWORD rc = Encode(encoding, bytes);
  if (rc) return rc;
  HANDLE f = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return GetLastError();
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD put = 0;
    DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x100000 ? 0x100000 : bytes.size() - done);
    if (!WriteFile(f, bytes.data() + done, chunk, &put, nullptr) || put == 0) {
      rc = GetLastError();
      if (rc == 0) rc = ERROR_WRITE_FAULT;
      break;
    }
    done += put;
  }
  if (!CloseHandle(f) && rc == 0) rc = GetLastError();
  return rc;
}
