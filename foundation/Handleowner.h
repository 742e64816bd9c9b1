// Owners of the system's handle kinds: each closes its handle once, when it
// goes out of scope or is reset, and is never copied (only moved). Every
// handle kind the program keeps gets its closer here, so a function that
// opens something states ownership at the declaration and cannot leak it on
// an early return.
#pragma once
#include <windows.h>

#include <utility>

// Closer of handle kind H: Invalid() is the "nothing held" value, Close(h)
// gives one handle back to the system.
template <typename H, typename Closer>
class clHandleOwner {
 public:
  clHandleOwner() = default;
  explicit clHandleOwner(H h) : h_(h) {}
  clHandleOwner(const clHandleOwner&) = delete;
  clHandleOwner& operator=(const clHandleOwner&) = delete;
  clHandleOwner(clHandleOwner&& other) noexcept : h_(other.Release()) {}
  clHandleOwner& operator=(clHandleOwner&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~clHandleOwner() { Reset(); }

  bool Valid() const { return Closer::IsValid(h_); }
  explicit operator bool() const { return Valid(); }
  H Get() const { return h_; }
  // Hands the handle to the caller, who closes it from now on.
  H Release() {
    H h = h_;
    h_ = Closer::Invalid();
    return h;
  }
  // Closes the held handle (if any) and holds h from now on.
  void Reset(H h = Closer::Invalid()) {
    if (Valid()) Closer::Close(h_);
    h_ = h;
  }
  void Close() { Reset(); }
  // For calls that hand a handle out through a pointer: the old one is closed.
  H* Receive() {
    Reset();
    return &h_;
  }

 private:
  H h_ = Closer::Invalid();
};

// Files, folders opened with FILE_FLAG_BACKUP_SEMANTICS, events, threads,
// mutexes, processes: CreateFileW answers INVALID_HANDLE_VALUE, the others
// null, so both count as "nothing held".
struct KernelHandleCloser {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
using clFileHandle = clHandleOwner<HANDLE, KernelHandleCloser>;
using clKernelHandle = clHandleOwner<HANDLE, KernelHandleCloser>;

struct FindHandleCloser {
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static bool IsValid(HANDLE h) { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  static void Close(HANDLE h) { FindClose(h); }
};
using clFindHandle = clHandleOwner<HANDLE, FindHandleCloser>;

struct RegKeyCloser {
  static HKEY Invalid() { return nullptr; }
  static bool IsValid(HKEY h) { return h != nullptr; }
  static void Close(HKEY h) { RegCloseKey(h); }
};
using clRegKey = clHandleOwner<HKEY, RegKeyCloser>;

struct GdiObjectCloser {
  static HGDIOBJ Invalid() { return nullptr; }
  static bool IsValid(HGDIOBJ h) { return h != nullptr; }
  static void Close(HGDIOBJ h) { DeleteObject(h); }
};
using clGdiObject = clHandleOwner<HGDIOBJ, GdiObjectCloser>;

struct ModuleCloser {
  static HMODULE Invalid() { return nullptr; }
  static bool IsValid(HMODULE h) { return h != nullptr; }
  static void Close(HMODULE h) { FreeLibrary(h); }
};
using clModuleHandle = clHandleOwner<HMODULE, ModuleCloser>;

struct GlobalMemoryCloser {
  static HGLOBAL Invalid() { return nullptr; }
  static bool IsValid(HGLOBAL h) { return h != nullptr; }
  static void Close(HGLOBAL h) { GlobalFree(h); }
};
using clGlobalMemory = clHandleOwner<HGLOBAL, GlobalMemoryCloser>;

// Sockets (a SOCKET is a UINT_PTR, INVALID_SOCKET all ones) and WinHTTP
// sessions, connections and requests (an HINTERNET is a pointer): their
// closers live in Handleowner.cpp, so this header needs neither Winsock nor
// WinHTTP.
struct SocketCloser {
  static UINT_PTR Invalid() { return ~static_cast<UINT_PTR>(0); }
  static bool IsValid(UINT_PTR s) { return s != Invalid(); }
  static void Close(UINT_PTR s);
};
using clSocket = clHandleOwner<UINT_PTR, SocketCloser>;

struct WinHttpHandleCloser {
  static void* Invalid() { return nullptr; }
  static bool IsValid(void* h) { return h != nullptr; }
  static void Close(void* h);
};
using clWinHttpHandle = clHandleOwner<void*, WinHttpHandleCloser>;

// A COM interface pointer: released once.
template <typename T>
class clComPtr {
 public:
  clComPtr() = default;
  explicit clComPtr(T* p) : p_(p) {}
  clComPtr(const clComPtr&) = delete;
  clComPtr& operator=(const clComPtr&) = delete;
  clComPtr(clComPtr&& other) noexcept : p_(other.Release()) {}
  clComPtr& operator=(clComPtr&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  ~clComPtr() { Reset(); }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  T* Release() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }
  void Reset(T* p = nullptr) {
    if (p_) p_->Release();
    p_ = p;
  }
  T** Receive() {
    Reset();
    return &p_;
  }

 private:
  T* p_ = nullptr;
};
