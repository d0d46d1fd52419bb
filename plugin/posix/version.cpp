// Linux only: a shared object has no version resource, so the plug-in names its version (the number the
// Windows build writes into its resource) through an export of its own.
extern "C" __attribute__((visibility("default"))) const char* quillet_version() { return QUILLET_VERSION; }
