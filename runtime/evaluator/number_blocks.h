#pragma once
// Loop bodies, scanned blocks and function bodies of number code, compiled
// into steps that run with no per-expression dispatch (see number_blocks.cpp).
#include <cstdint>

#include "runtime/cell.h"
#include "runtime/evaluator/places.h"
#include "runtime/memory.h"

namespace vyn::number_blocks {

// Blocks found to be no number code, by node and index, until the next
// collection: callers skip them without a call. A block changed into number
// code meanwhile runs the general way, with the same result.
extern interpreter::Places<256> declined;
inline bool known_declined(const Cell* block) { return declined.has(block->data2, block->data1); }

// Whether a loop body (a block value) is number code that run_body runs
// compiled, as far as can be told before it runs.
bool compiles(const Cell* block);

// Runs a loop body (a block value, no tracer running) whose first cell is a
// set-word or set-path when it is made only of assignments of number code:
// its value pushed, answers -1. Otherwise answers the index of the statement from
// which the general way goes on (the body's own index when nothing ran);
// the statements before it have made their assignments.
int32_t run_body(const Cell* block);

// `all` (else `any`) of a block of expressions of number code, as the native
// answers it: 1 or 0, the result into `out`; -1, nothing done, for any other
// block or when a value met is not a number.
int32_t scan(bool all, const Cell* block, Cell* out);

// The value of a function body (a block value, no tracer running) made of
// expressions of number code that compute anything, into `out`: 1. Nothing
// done: -1 for any other body, 0 when a value met is not a number (or a
// collection is due).
int32_t value(const Cell* block, Cell* out);

}  // namespace vyn::number_blocks
