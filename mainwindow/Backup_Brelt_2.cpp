// Program entry of the backup application.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  MessageBoxW(nullptr, L"Backup Brelt", L"Backup Brelt ", MB_OK);
  return 0;
}
