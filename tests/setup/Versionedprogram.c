/* A program that only carries a version resource (or none), read by the
   installed-version tests. */
#include <windows.h>

int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) {
  (void)a;
  (void)b;
  (void)c;
  (void)d;
  return 0;
}
