/*
 * Finds a resource in a module and exposes its locked bytes, either directly or by sequential
 * reading, and feeds BINRES resources to the PNG decoder. Both constructors go through Open, which
 * records a Windows error instead of throwing. The loaders check Found before decoding and pass
 * that error on, clearing the picture.
 */
#include "classlib/Resstream.h"

#include <cstring>

#include "classlib/Pngimage.h"

TResourceStream::TResourceStream(HMODULE module, int id, const wchar_t* type) {
  // Numeric ids must fit the 16 bits MAKEINTRESOURCEW can carry, so 0, negatives and 70000 are
  // rejected without a lookup.
  if (id <= 0 || id > 0xFFFF) {
    error_ = ERROR_RESOURCE_NAME_NOT_FOUND;
    return;
  }
  Open(module, MAKEINTRESOURCEW(id), type);
}

TResourceStream::TResourceStream(HMODULE module, const wchar_t* name, const wchar_t* type) { Open(module, name, type); }

void TResourceStream::Open(HMODULE module, const wchar_t* name, const wchar_t* type) {
  if (!module) module = GetModuleHandleW(nullptr);
  HRSRC info = FindResourceW(module, name, type);
  if (!info) {
    error_ = GetLastError();
    // GetLastError can be 0 here, so a fallback code keeps Error nonzero whenever Found is false.
    if (error_ == 0) error_ = ERROR_RESOURCE_NAME_NOT_FOUND;
    return;
  }
  HGLOBAL handle = LoadResource(module, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data) {
    error_ = GetLastError();
    if (error_ == 0) error_ = ERROR_RESOURCE_DATA_NOT_FOUND;
    return;
  }
  data_ = data;
  size_ = SizeofResource(module, info);
}

size_t TResourceStream::Read(void* buffer, size_t count) {
  // Seek clamps and Read advances by at most what is left, so the position never passes size_ and
  // this cannot wrap. At the end, left is 0 and nothing is copied.
  size_t left = size_ - position_;
  if (count > left) count = left;
  if (count) std::memcpy(buffer, static_cast<const char*>(data_) + position_, count);
  position_ += count;
  return count;
}

namespace {

DWORD DecodeStream(TPngImage& picture, const TResourceStream& stream) {
  if (!stream.Found()) {
    picture.Clear();
    return stream.Error();
  }
  return picture.LoadFromMemory(stream.Memory(), stream.Size());
}

}  // namespace

DWORD LoadBinresPng(TPngImage& picture, int id) {
  TResourceStream stream(nullptr, id, L"BINRES");
  return DecodeStream(picture, stream);
}

DWORD LoadBinresPng(TPngImage& picture, const wchar_t* name) {
  if (!name || !*name) return ERROR_RESOURCE_NAME_NOT_FOUND;
  TResourceStream stream(nullptr, name, L"BINRES");
  return DecodeStream(picture, stream);
}
