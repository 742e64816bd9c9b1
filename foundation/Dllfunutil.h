#pragma once
// Small pieces shared by the tables of system functions loaded by name.
#include <windows.h>
#include <new>

// Loads a library that must come from the system folder, so that a file of the
// same name in the current folder is never picked up. Systems without the
// search flags (older than Windows 7 with its loader update) reject the flag
// with ERROR_INVALID_PARAMETER; only then the plain load runs.
HMODULE LoadSystemLibrary(const char* name);

// Resolves one entry of a module into a typed slot (null when the module or
// the entry is missing).
template <typename F>
inline void ResolveDllEntry(HMODULE module, const char* name, F& slot) {
  FARPROC proc = module ? GetProcAddress(module, name) : nullptr;
  // void (*)(void) is the generic function pointer type: the round trip
  // through it keeps -Wcast-function-type quiet.
  slot = reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(proc));
}

// Fills a slot only when no earlier module supplied it.
template <typename F>
inline void ResolveDllEntryIfNull(HMODULE module, const char* name, F& slot) {
  if (!slot) ResolveDllEntry(module, name, slot);
}

// A zeroed table record (every module and slot null), or null when memory runs out.
template <typename T>
inline T* AllocateDllTable() {
  return new (std::nothrow) T();
}

// Wrappers that answer their failure value without calling the system leave a
// matching last error behind, so callers that read GetLastError never see a
// stale 0.
inline void SetMissingLibraryError() { SetLastError(ERROR_MOD_NOT_FOUND); }
inline void SetMissingEntryError() { SetLastError(ERROR_PROC_NOT_FOUND); }

enum class DllEntryState { Present, LibraryMissing, EntryMissing };

// The entry of a table slot after making sure the table is loaded (`load`
// answers whether the table exists). Null with the last error set when the
// library or the entry is missing; `state` (may be null) says which.
template <typename Table, typename F>
inline F FindDllEntry(bool (*load)(), Table* const& table, F Table::*slot, DllEntryState* state = nullptr) {
  if (!load() || !table) {
    SetMissingLibraryError();
    if (state) *state = DllEntryState::LibraryMissing;
    return nullptr;
  }
  F entry = table->*slot;
  if (!entry) {
    SetMissingEntryError();
    if (state) *state = DllEntryState::EntryMissing;
    return nullptr;
  }
  if (state) *state = DllEntryState::Present;
  return entry;
}

// GetLastError, or `fallback` when a failed call left no error behind.
inline DWORD LastErrorOr(DWORD fallback) {
  DWORD error = GetLastError();
  return error ? error : fallback;
}
