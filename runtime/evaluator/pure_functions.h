#pragma once
// Functions that change nothing, run compiled (see pure_functions.cpp).
#include <cstdint>

#include "runtime/cell.h"

namespace vyn::pure_functions {

// Runs the body of the function `fn` compiled when it is a pure function:
// its frame is open (its arguments and locals from stack::arguments) and no
// tracer runs. 1: its value is the frame's first cell. Otherwise nothing
// observable was done and the caller evaluates the body: -1 when the
// function is none (or met a value its compiled form does not take) and
// need not be tried again, 0 when it may be tried again.
int32_t run(const Cell* fn);

}  // namespace vyn::pure_functions
