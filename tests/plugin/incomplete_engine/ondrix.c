/* An engine library as an older or broken build might ship it: it has the first function the plug-in binds
 * and none of the others. */
#if defined(_WIN32)
__declspec(dllexport) void __cdecl v8_init(void) {}
#else
__attribute__((visibility("default"))) void v8_init(void) {}
#endif
