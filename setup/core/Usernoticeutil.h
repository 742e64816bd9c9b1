// Which user notice page the installer's link opens: the page lying beside
// the setup program, else the one the installer writes out, else the
// English page beside the setup program.
#pragma once

#include <string>

namespace setup {

// The installer's current directory (the folder it was started from).
std::wstring GetSetupFolder();
// <setup folder>\User Notice\Introduction_<code of lcid>.html when it
// exists; else the page WriteUserNotice writes for lcid when that exists;
// else the English page beside the setup program (which may be missing too).
std::wstring ChooseUserNoticePage(const std::wstring& setupFolder, int lcid);

}  // namespace setup
