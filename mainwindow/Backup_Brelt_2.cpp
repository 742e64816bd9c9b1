// Program entry of the backup application: one instance per session; a
// second start raises the first and ends. No command-line arguments.
#include <windows.h>

#include "mainwindow/Mainwin.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return RunBackupBrelt(); }
