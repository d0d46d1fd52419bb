/*
 * Duktape, compiled from its packaged single-file source with the packaged configuration, plus native stack
 * guards. The packaged recursion limits count levels, not bytes, and a host thread may have only 1 MB of
 * stack: the guards (stack_check.cpp) turn deep recursion into a RangeError well before the stack runs out.
 * And a time limit on runs (time_limit.cpp), checked by the executor's interrupt counter.
 */
#define DUK_COMPILING_DUKTAPE
#include "duktape.h"
#include "duktape_hooks.h"

#undef DUK_USE_NATIVE_STACK_CHECK
#define DUK_USE_NATIVE_STACK_CHECK() ondrix_native_stack_check()

#undef DUK_USE_COMPILER_RECLIMIT
#define DUK_USE_COMPILER_RECLIMIT ondrix_compiler_recursion_limit()

#define DUK_USE_INTERRUPT_COUNTER
#undef DUK_USE_EXEC_TIMEOUT_CHECK
#define DUK_USE_EXEC_TIMEOUT_CHECK(udata) ondrix_exec_timeout_check(udata)

/* The patched copy, by its full path (ONDRIX_PATCHED_DUKTAPE, set by the build), never the packaged file: an
 * object compiled from that would give wrongly rounded numbers and look up to date to every later build. */
#include ONDRIX_PATCHED_DUKTAPE
#if !defined(ONDRIX_DUKTAPE_PATCHED)
#error "duktape.c is not the patched copy"
#endif
