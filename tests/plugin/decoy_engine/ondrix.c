/* A stranger's library that happens to carry the engine library's file name, left in whatever folder the host
 * process has as its current one. Loading it runs its start-up code, which leaves a mark there: the plug-in
 * must never load it. */
#include <stdio.h>

static void LeaveMark(void) {
  FILE* mark = fopen("decoy-engine-ran", "w");
  if (mark != NULL) fclose(mark);
}

#if defined(_WIN32)
#include <windows.h>
BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  (void)instance;
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) LeaveMark();
  return TRUE;
}
#else
__attribute__((constructor)) static void OnLoad(void) { LeaveMark(); }
#endif
