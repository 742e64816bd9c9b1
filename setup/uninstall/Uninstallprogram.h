// The uninstaller's program: one copy at a time, its window and the message
// loop.
#pragma once

// Returns 0 in every case; a second copy ends at once without a window.
int RunUninstallProgram();
