// case of a block literal with no frame of its own. Its conditions are
// worked out by the quick paths, which run nothing and raise nothing: at
// the first one they decline, nothing has happened yet and the native takes
// the call from the start. The branch of the first true condition runs as
// an if's taken branch runs (see take_branch).
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/memory.h"
#include "runtime/evaluator/interpreter.h"

namespace vyn::case_calls {

// The call of case (named by `name` at `pos` - 1, no refinement) on the
// block literal at `pos`: its result pushed or made the frame's, and the
// position after the block; -1 with nothing done for any other argument,
// a condition the quick paths decline, one with no branch after it, or a
// true one whose branch is no block literal.
int32_t run(interpreter::Code& code, int32_t pos, bool push, const Cell* name);

// A branch block (at `block`, a cell no collection moves) whose first
// statement is a call of if, unless, either or case by a word, evaluated as
// eval_statements evaluates it, with that call entered at once: its value
// made the frame's, or an error pending, and true; false with nothing done
// when the block begins otherwise or the call's quick form declines.
bool run_branch_block(const Cell* block);
// Inline: most branch blocks begin otherwise, and are told at once.
[[gnu::always_inline]] inline bool run_block(const Cell* block) {
	Series* s = memory::series(block->data2);
	return block->data1 + 2 <= s->used() / sizeof(Cell) && cell::is(s->head_cell() + block->data1, T_WORD) &&
		run_branch_block(block);
}

}  // namespace vyn::case_calls
