#pragma once
// Statements of blocks evaluated over and over, scanned blocks and function
// bodies of number code, compiled into steps that run with no
// per-expression dispatch (see number_blocks.cpp).
#include <cstdint>

#include "runtime/cell.h"
#include "runtime/evaluator/places.h"
#include "runtime/memory.h"

namespace vyn::number_blocks {

// Blocks found to be no number code, by node and index, until the next
// collection: callers skip them without a call. A block changed into number
// code meanwhile runs the general way, with the same result.
extern interpreter::Places<8192> declined;
inline bool known_declined(const Cell* block) { return declined.has(block->data2, block->data1); }

// After a collection that moved no handle (the handle epoch was
// `old_epoch`): the compiled forms whose code outlived it unchanged stay.
void keep_survivors(uint32_t old_epoch);

// Forgets every compiled form, copy and decline, and gives the tables'
// pages back to the system: start-up's forms are of the library's code,
// which few programs run again, and would keep over half a megabyte in
// every program's memory.
void forget_all();

// Whether a block evaluated over and over (a block value) starts with
// statements that run_at runs compiled, as far as can be told before it
// runs.
bool compiles(const Cell* block);

// Runs the statements of a block evaluated over and over (a loop body, a
// function body, a parse action; a block value, no tracer running) from
// the index `pos` on, as long as they are ones it compiles: expressions of
// number code, select, remainder, pick, skip and string equality,
// assignments of them, put of a key a map holds, poke, remove, insert and
// reverse of a block, break and continue (the loop's frame left as the
// native leaves it: the answer is then negative with nothing pushed), if, unless
// or either of such statements (on a condition that may be all or any of
// such expressions), foreach of such statements over a block (nested once). The first statement sought this way at an
// index is compiled then. Answers a negative number when it ran the block's
// last statement, its value pushed; otherwise the index from which the general
// way goes on (`pos` when nothing ran), the statements before it done.
// `end`: the block's tail when its evaluation began. Statements added past
// it since run the next time the block runs, as the general way runs them,
// so a block whose length changed goes on the general way.
int32_t run_at(const Cell* block, int32_t pos, int32_t end);

// Set on the index run_fresh and run_first answer, nothing run, when the
// statement there declined because a word named another function than the
// one its steps were compiled for (a closure made anew, a function passed
// in). A bit, not a code of its own, so that callers test for it only where
// the general way goes on.
constexpr int32_t CALLEE_CHANGED = 1 << 30;

// run_at for a block whose evaluation begins now: its compiled form, found
// now, matches its code and so its tail. The index may have CALLEE_CHANGED
// set.
int32_t run_fresh(const Cell* block, int32_t pos);

// run_at from the index of a block not known to compile: NOT_COMPILED,
// nothing done, when its first statements do not (see compiles). The index
// may have CALLEE_CHANGED set.
constexpr int32_t NOT_COMPILED = -2;
int32_t run_first(const Cell* block);

// A foreach statement whose body's steps declined a value of its block (see
// run_at), what the body stored for it put back: the general way then calls the native on the block from that
// value on, its body at `body`, in place of the statement at `pos`.
struct Resumed {
	Node node = 0;
	int32_t pos = -1;
	int32_t body;
	Cell series;
};
extern Resumed resumed;
inline bool resumes(Node node, int32_t pos) { return resumed.pos == pos && resumed.node == node; }

// `all` (else `any`) of a block of expressions of number code, as the native
// answers it: 1 or 0, the result into `out`; -1, nothing done, for any other
// block or when a value met is not a number.
int32_t scan(bool all, const Cell* block, Cell* out);

// The branch case takes in a block of conditions of number code, each
// followed by a block literal (a case block, see case_calls): the offset
// of the first true condition's branch from the block's index, NO_BRANCH
// when none is true; -1, nothing done, for any other block or when a value
// met is not one the steps take. The conditions run nothing.
constexpr int32_t NO_BRANCH = -2;
int32_t case_branch(const Cell* block);

// The value of a function body (a block value, no tracer running) made of
// expressions of number code that compute anything, into `out`: 1. Nothing
// done: -1 for any other body, 0 when a value met is not a number (or a
// collection is due).
int32_t value(const Cell* block, Cell* out);

// While conditions value declined twice, by node and index, until the
// next collection (see condition_declined): a loop entered over and over on
// a condition of another kind looks for no compiled form of it.
extern interpreter::Places<256> once_not_condition, not_condition;
void condition_declined(const Cell* block);

// Whether a while condition's value is sought as value works it out: not
// for a block of one value (the quick way's), nor one known to decline.
inline bool tries_condition(const Cell* block) {
	return memory::series(block->data2)->used() / sizeof(Cell) > block->data1 + 1 &&
		!not_condition.has(block->data2, block->data1);
}

// value for a function's body run in the frame `frame` (the values of the
// function's context `ctx`, its arguments and locals), its value the
// frame's first cell, pushed too: 1. Nothing done: -1 for any other body, 0
// when a value met is not a number (or a collection is due).
int32_t value_in_frame(const Cell* block, Node ctx, Cell* frame);

// run_first and value_in_frame for the body that the function `fn` shares
// (see shared_bodies.h): the form of another copy of it is run, the copy's
// contexts read in place of those the snapshot's words name. A form is never
// compiled from the snapshot. A run that goes on the general way gives the
// function its own body first, or leaves that to the caller (when the
// answer is an index).
int32_t run_first_shared(const Cell* block, const Cell* fn);
int32_t value_in_frame_shared(const Cell* block, const Cell* fn, Cell* frame);

}  // namespace vyn::number_blocks
