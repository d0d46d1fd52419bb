/*
 * The engine library's functions that the Duktape build calls: native stack guards (stack_check.cpp), the
 * time limit on runs (time_limit.cpp) and the correctly rounded decimal conversion (decimal_to_double.cpp).
 * duktape_build.c wires the first three into Duktape's configuration, the Duktape patch calls the fourth, and
 * the definitions include this header too, so that both sides are checked against one set of signatures.
 * Plain C, also read by C++.
 */
#ifndef ONDRIX_DUKTAPE_HOOKS_H
#define ONDRIX_DUKTAPE_HOOKS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero once the running thread is within its safety margin of the end of its stack. */
int ondrix_native_stack_check(void);

/* The compiler's nesting limit for a compilation starting now: what the stack that is left can hold. */
int ondrix_compiler_recursion_limit(void);

/* Asked by the executor's interrupt counter with the heap's user data (the isolate): nonzero once the run
 * has overrun its isolate's time limit, and from then on until it has unwound. */
int ondrix_exec_timeout_check(void *udata);

/* Decimal digits with an optional point and exponent, no sign, in [begin, end): stores their correctly
 * rounded value in *out and returns nonzero, or returns zero (storing nothing) for text that holds no
 * number. */
int ondrix_decimal_to_double(const char *begin, const char *end, double *out);

#ifdef __cplusplus
}
#endif

#endif
