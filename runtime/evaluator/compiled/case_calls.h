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
#include "runtime/evaluator/interpreter_internal.h"

namespace vyn::case_calls {

// The call of case (named by `name` at `pos` - 1, no refinement) on the
// block literal at `pos`: its result pushed or made the frame's, and the
// position after the block; -1 with nothing done for any other argument,
// a condition the quick paths decline, one with no branch after it, or a
// true one whose branch is no block literal.
int32_t run(interpreter::Code& code, int32_t pos, bool push, const Cell* name);

// A branch block, held at `result` on the data stack, whose first statement
// is a call of if, unless, either or case by a word, evaluated as
// eval_statements evaluates it in a frame named by `name`, with that call
// entered at once: ENTERED, its value left at `result` or an error pending.
// The frame is opened only for the statements after that call: the call's
// quick form raises nothing, and what its branch runs has frames of its
// own, so none would see the block's. DECLINED when the quick form declines:
// nothing was evaluated, but a collection may have run (moving `name`), and
// the frame is open for the general evaluation. BEGINS_OTHERWISE, with
// nothing done, for a block that begins otherwise.
constexpr int32_t ENTERED = 0, BEGINS_OTHERWISE = 1, DECLINED = -2;
int32_t run_branch_block(Cell* result, const Cell* name);
// The same for a branch block whose first statement is a call of a
// function that run_plain takes, by a word (`f t/3 key`): the call is made
// before any frame is opened, as its arguments are fetched in the callee's
// frame and nothing in it sees the block's; the frame is opened only for
// the statements after it. ENTERED, or BEGINS_OTHERWISE with nothing done.
// call_block takes it from the block's first cell, a word.
int32_t call_block(Cell* result, const Cell* name, Cell* first);
// Inline: most such blocks begin with no word, and are told at once.
[[gnu::always_inline]] inline int32_t run_call_block(Cell* result, const Cell* name) {
	Series* s = memory::series(result->data2);
	Cell* first = s->head_cell() + result->data1;
	return result->data1 < s->used() / sizeof(Cell) && cell::is(first, T_WORD)
		? call_block(result, name, first)
		: BEGINS_OTHERWISE;
}
// Inline: most branch blocks begin otherwise, and are told at once.
[[gnu::always_inline]] inline int32_t run_block(Cell* result, const Cell* name) {
	Series* s = memory::series(result->data2);
	return result->data1 + 2 <= s->used() / sizeof(Cell) && cell::is(s->head_cell() + result->data1, T_WORD)
		? run_branch_block(result, name)
		: BEGINS_OTHERWISE;
}

// What enter answers besides a position.
constexpr int32_t NOT_ENTERED = -1;
// The call enter found: the native, the word naming it, and whether it
// is if, unless or either (else case).
struct Entered {
	const Cell* fn;
	Cell* word;
	bool branch;
};

// The first statement of `body` (`code` at its start) when it is a call of
// if, unless, either or case by a word, its quick form entered at once:
// most bodies and branches that branch begin so. Answers the position
// after it, operators applied (or where it stopped, an error pending);
// NOT_ENTERED, nothing done, for any other statement; DECLINED when the
// quick form declines, nothing run, the statement's position stored and
// `call` set for the general call. `Guard`: the caller has not guarded the
// native stack. Inline: the two callers differ only in what follows.
template <bool Guard>
[[gnu::always_inline]] inline int32_t enter(interpreter::Code& code, const Cell* body, Entered& call) {
	using namespace interpreter;
	Cell* at = code.at(code.pos);
	if (!cell::is(at, T_WORD)) return NOT_ENTERED;
	const Cell* v = value_cell(at);
	if (!v || !cell::is(v, T_NATIVE)) return NOT_ENTERED;
	bool branch = v->data1 < natives::N_EITHER;  // if, unless, either
	if (!branch && v->data1 + 1 != natives::N_CASE) return NOT_ENTERED;
	if (Guard) stack::guard_native_stack();
	cell::store(&current_code, body->header | uint64_t(uint32_t(code.pos)) << 32,
		body->data2 | uint64_t(body->data3) << 32);
	if (__builtin_expect(memory::collection_requested, false)) {  // the statement's safe point
		interpreter::safe_point();
		code.sync();
		at = code.at(code.pos);  // the collection may have moved the code and the word's value
		v = value_cell(at);
	}
	int32_t pos;
	if (!branch)
		pos = VYN_COUNT_TAKEN(eval_counts::FRAMELESS, run(code, code.pos + 1, true, at));
	else if (!may_branch_literal(code.node, code.pos))
		pos = -1;
	else if ((pos = VYN_COUNT_TAKEN(eval_counts::QUICK, branch_literal(v, code, code.pos + 1, true, at))) < 0)
		note_not_branch(code.node, code.pos);  // nothing ran
	if (pos < 0) {
		call = {v, at, branch};
		return DECLINED;
	}
	// A branch taken may have left the code unsynced: it is not read after an error.
	if (errors::pending) return pos;
	Cell* next = code.cell_at(pos);
	return next && cell::is(next, T_WORD) ? eval_operators(code, pos, stack::top - 1, true) : pos;
}

}  // namespace vyn::case_calls
