// Closing a running Backup_Brelt_2 before its files are replaced or removed:
// found by its application window, asked to close, and waited for.
#pragma once

namespace setup {

// One pass: when the application's window exists, WM_CLOSE is sent and the
// window is looked for up to 100 times, 100 ms apart (pumping messages),
// until it is gone and its process has ended. A window that stays is left
// alone.
void CloseRunningApplication();
// The install and uninstall routines make 24 passes.
void CloseRunningApplicationRepeatedly();

}  // namespace setup
