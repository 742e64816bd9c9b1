#include "foundation/Errortextutil.h"

std::wstring GetSystemErrorText(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD n =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring out = n && text ? std::wstring(text, n) : std::wstring();
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == L'\n' || out.back() == L'\r' || out.back() == L' ')) out.pop_back();
  return out.empty() ? L"Error " + std::to_wstring(error) : out;
}

std::wstring GetSystemErrorTextWith(DWORD error, const std::wstring& insert) {
  // The text is asked for with its inserts left in place (an insert without
  // an argument would make the system read arguments that are not there),
  // then they are filled here.
  const std::wstring raw = GetSystemErrorText(error);
  std::wstring out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != L'%' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    const wchar_t next = raw[i + 1];
    if (next >= L'1' && next <= L'9') {
      size_t j = i + 1;
      while (j < raw.size() && raw[j] >= L'0' && raw[j] <= L'9') ++j;
      // A printf style after the number ("%1!s!") belongs to the insert.
      if (j < raw.size() && raw[j] == L'!') {
        const size_t close = raw.find(L'!', j + 1);
        if (close != std::wstring::npos) j = close + 1;
      }
      out += insert;
      i = j - 1;
    } else if (next == L'%') {
      out += L'%';
      ++i;
    } else if (next == L'n') {
      out += L' ';
      ++i;
    } else {
      out += raw[i];
    }
  }
  return out;
}

std::wstring FormatOpenFailureText(const std::wstring& path, DWORD error) {
  const size_t slash = path.find_last_of(L"\\/");
  std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
  if (name.empty()) name = path;
  std::wstring text = name + L"\r\n" + GetSystemErrorTextWith(error, name);
  if (!folder.empty() && name != path) text += L"\r\n" + folder;
  return text;
}
