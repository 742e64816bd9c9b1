// The program entry both setup programs share: one copy at a time, the main
// form and the message loop.
#pragma once

#include <functional>

#include "classlib/Vcl.h"

namespace setup {

// Libraries loaded by name from here on come from the system folder only
// (true), or, on a Vista or 7 without the loader update, at least never from
// the current folder (false).
bool UseSystemFolderForLibraries();

// A window of class "TApplication" with the title means another copy runs:
// then 0 at once. Otherwise the application gets the title, makeForm's form
// becomes the main form and the message loop runs; 0 in every case.
int RunSetupProgram(const wchar_t* title, const std::function<TForm*()>& makeForm);

}  // namespace setup
