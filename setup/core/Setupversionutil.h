// Version numbers of the setup programs: major x 10000 + minor x 100 +
// release (10016 is 1.0.16), read from the installed program's version
// resource and written for titles and questions.
#pragma once

#include <string>

#include "classlib/Langtextutil.h"

namespace setup {

const int INSTALLED_NONE = 0;
const int INSTALLED_SAME = 1;
const int INSTALLED_OLDER = 2;
const int INSTALLED_NEWER = 3;

// The version number of an executable's version resource (the fourth part
// is ignored); false when the file has none that can be read.
bool ReadFileVersionNumber(const std::wstring& path, int* number);
// 0 when <folder>\Backup Brelt.exe does not exist; else 1 same, 2 older,
// 3 newer than builtInNumber. A file without a readable version counts as
// the same version with number 0. installedNumber may be null.
int GetInstalledVersion(const std::wstring& folder, int builtInNumber, int* installedNumber);
void SplitVersionNumber(int n, int* major, int* minor, int* release);
// "1.00.16" for 10016.
using ::FormatVersionText;
// The replace question: the template with the title, the installed and the
// new version ("1.0.15", "1.0.16") in its three "%s".
std::wstring FormatVersionQuestion(const std::wstring& templateText, const std::wstring& title, int installedNumber,
                                   int newNumber);

}  // namespace setup
