/*
 * Reads a program's file version through version.dll, which is loaded once from the system folder
 * on first use, and packs it as major * 10000 + minor * 100 + release. GetInstalledVersion
 * compares the installed program's number with the setup's built-in one. FormatVersionQuestion
 * turns both numbers into dotted text for a language template. SplitVersionNumber reverses the
 * packing.
 */
#include "setup/core/Setupversionutil.h"

#include <windows.h>

#include <vector>

#include "foundation/Dllfunutil.h"
#include "setup/core/Setuplangutil.h"
#include "setup/core/Setuppathutil.h"

namespace setup {

namespace {

std::wstring DottedVersion(int n) {
  int major = 0, minor = 0, release = 0;
  SplitVersionNumber(n, &major, &minor, &release);
  return std::to_wstring(major) + L"." + std::to_wstring(minor) + L"." + std::to_wstring(release);
}

// The version library is not one the system always takes from its own
// folder: linked in, a copy planted beside the setup program would load
// (elevated) before the program starts. It is looked up in the system folder
// only, when first needed.
struct VERSION_ENTRIES {
  decltype(&::GetFileVersionInfoSizeW) SizeOf = nullptr;
  decltype(&::GetFileVersionInfoW) Read = nullptr;
  decltype(&::VerQueryValueW) Query = nullptr;
};

const VERSION_ENTRIES& VersionEntries() {
  // Initialised once, on the first call. A library or entry that cannot be loaded leaves its
  // pointer null.
  static const VERSION_ENTRIES entries = [] {
    VERSION_ENTRIES e;
    HMODULE module = LoadSystemLibrary("version.dll");
    ResolveDllEntry(module, "GetFileVersionInfoSizeW", e.SizeOf);
    ResolveDllEntry(module, "GetFileVersionInfoW", e.Read);
    ResolveDllEntry(module, "VerQueryValueW", e.Query);
    return e;
  }();
  return entries;
}

}  // namespace

bool ReadFileVersionNumber(const std::wstring& path, int* number) {
  const VERSION_ENTRIES& version = VersionEntries();
  // If any entry is missing, every read fails, and GetInstalledVersion then reports the same
  // version with number 0.
  if (!version.SizeOf || !version.Read || !version.Query) return false;
  DWORD ignored = 0;
  DWORD size = version.SizeOf(path.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<BYTE> block(size);
  if (!version.Read(path.c_str(), 0, size, block.data())) return false;
  // The root block "\\" gives the fixed file info. Version 1.2.3 becomes 10000 + 200 + 3 = 10203,
  // and the fourth part is ignored.
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!version.Query(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
      length < sizeof(VS_FIXEDFILEINFO)) {
    return false;
  }
  *number = static_cast<int>(HIWORD(fixed->dwFileVersionMS)) * 10000 +
            static_cast<int>(LOWORD(fixed->dwFileVersionMS)) * 100 + static_cast<int>(HIWORD(fixed->dwFileVersionLS));
  return true;
}

int GetInstalledVersion(const std::wstring& folder, int builtInNumber, int* installedNumber) {
  std::wstring path = AddTrailingBackslash(folder) + kProgramFileName;
  // No program file means nothing is installed, and installedNumber is left untouched.
  if (!PathExists(path)) return INSTALLED_NONE;
  int number = 0;
  int result = INSTALLED_SAME;
  if (ReadFileVersionNumber(path, &number)) {
    result = number > builtInNumber ? INSTALLED_NEWER : number < builtInNumber ? INSTALLED_OLDER : INSTALLED_SAME;
  } else {
    // A file whose version cannot be read counts as the same version and is reported as number 0.
    number = 0;
  }
  if (installedNumber) *installedNumber = number;
  return result;
}

// Reverses the packing: 10016 splits into 1, 0 and 16.
void SplitVersionNumber(int n, int* major, int* minor, int* release) {
  *major = n / 10000;
  *minor = (n % 10000) / 100;
  *release = n % 100;
}

std::wstring FormatVersionQuestion(const std::wstring& templateText, const std::wstring& title, int installedNumber,
                                   int newNumber) {
  std::wstring installed = DottedVersion(installedNumber);
  std::wstring fresh = DottedVersion(newNumber);
  // The title, the installed version and the new version fill the template's three arguments in
  // that order; 10016 appears as 1.0.16.
  LANG_TEXT_ARG args[3] = {{false, &title, 0}, {false, &installed, 0}, {false, &fresh, 0}};
  return SubstituteLangText(templateText, args, 3, 0);
}

}  // namespace setup
