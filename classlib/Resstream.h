#pragma once
// Read-only view of a resource of the program's own module, and loading of
// the PNG pictures kept as resources of type "BINRES".

#include <windows.h>

#include <cstddef>

class TPngImage;

class TResourceStream {
 public:
  // Resource by numeric id and type name ("BINRES") in module (null: the program).
  TResourceStream(HMODULE module, int id, const wchar_t* type);
  // The same by resource name.
  TResourceStream(HMODULE module, const wchar_t* name, const wchar_t* type);
  TResourceStream(const TResourceStream&) = delete;
  TResourceStream& operator=(const TResourceStream&) = delete;

  // False when the resource is missing; Error() then tells why.
  bool Found() const { return data_ != nullptr; }
  DWORD Error() const { return error_; }
  // The bytes belong to the module and live as long as it is loaded.
  const void* Memory() const { return data_; }
  size_t Size() const { return size_; }

  // Sequential reading as a stream: the bytes read (0 at the end).
  size_t Read(void* buffer, size_t count);
  size_t Position() const { return position_; }
  void Seek(size_t position) { position_ = position < size_ ? position : size_; }

 private:
  void Open(HMODULE module, const wchar_t* name, const wchar_t* type);

  const void* data_ = nullptr;
  size_t size_ = 0;
  size_t position_ = 0;
  DWORD error_ = 0;
};

// Decodes the PNG resource of type "BINRES" with the id. 0, or
// ERROR_RESOURCE_NAME_NOT_FOUND for a missing id, or the decoder's error.
DWORD LoadBinresPng(TPngImage& picture, int id);
// The same for a picture stored under a name (the forms' design pictures).
DWORD LoadBinresPng(TPngImage& picture, const wchar_t* name);

// The setup programs' name of the same class.
using TTntResourceStream = TResourceStream;
