/* Stand-in for the application the installer carries: only its window,
   found by the setup programs as the running application, which ends the
   program when asked to close. Like a real program it takes a moment to end
   after its window has gone, and its file stays in use until then. */
#include <windows.h>

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcA(window, message, w, l);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
  WNDCLASSA cls = {0};
  MSG msg;
  (void)previous;
  (void)line;
  (void)show;
  cls.lpfnWndProc = WindowProc;
  cls.hInstance = instance;
  cls.lpszClassName = "TApplication";
  if (!RegisterClassA(&cls)) return 1;
  if (!CreateWindowA("TApplication", "Backup Brelt ", WS_POPUP, 0, 0, 0, 0, NULL, NULL, instance, NULL)) return 1;
  while (GetMessageA(&msg, NULL, 0, 0) > 0) DispatchMessageA(&msg);
  Sleep(1500);
  return 0;
}
