#include "host/standard_output.h"

void PrepareStandardOutput() {}
