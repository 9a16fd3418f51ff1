#include "runtime/evaluator/compiled/case_calls.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/places.h"

namespace vyn::case_calls {

using namespace interpreter;

namespace {

// Case blocks the quick paths declined, by node and index, until the next
// collection: most decline at every call (a condition that calls), so the
// native takes them at once. One that would not decline now takes the
// native's way too, with the same result.
Places<256> declined;

int32_t decline(const Cell* block) {
	declined.add(block->data2, block->data1);
	return -1;
}

// Case blocks whose compiled conditions declined at two calls in a row (a
// comparison of characters, which steps of number code do not make,
// declines at every call), until the next collection: the quick paths take
// them at once. One that declines now and then keeps its compiled run.
Places<256> once_uncompiled, uncompiled;
// The collection epoch of the last note in either table (see Places): while
// it is past, neither holds a note, and a compiled run looks up neither.
uint32_t uncompiled_epoch = ~0u;

// The cell `offset` cells after a block's index.
inline Cell* block_cell(const Cell* block, int32_t offset) {
	return memory::series(block->data2)->head_cell() + block->data1 + offset;
}

}  // namespace

int32_t run(Code& code, int32_t pos, bool push, const Cell* name) {
	if (general_only()) return -1;
	// The notes first: a declined block is called at once, with no look at the word after it.
	Cell* block = code.cell_at(pos);
	if (!block || !cell::is(block, T_BLOCK) || declined.has(block->data2, block->data1) ||
		!literal_block(code, pos))
		return -1;
	bool noted = uncompiled_epoch == memory::handle_epoch;
	if (!number_blocks::known_declined(block) && !(noted && uncompiled.has(block->data2, block->data1))) {
		int32_t at = number_blocks::case_branch(block);
		if (at >= 0 || at == number_blocks::NO_BRANCH) {
			if (noted) once_uncompiled.forget(block->data2, block->data1);
			return take_branch(at >= 0 ? block_cell(block, at) : nullptr, code, pos + 1, push, name);
		}
		note_decline(once_uncompiled, uncompiled, block->data2, block->data1);
		uncompiled_epoch = memory::handle_epoch;
	}
	Code cases(block);
	WordValues words;  // valid throughout: the conditions run nothing
	while (cases.pos < cases.limit()) {
		Cell cond;
		bool more = false;
		int32_t next = quick_value(cases, cases.pos, &cond, more, words);
		if (next == QUICK_CALL)
			next = quick_condition(&cond, cases, cases.pos + 1, &cond);
		else if (more)
			return decline(block);
		if (next < 0 || next >= cases.limit() || cell::is(&cond, T_UNSET)) return decline(block);
		if (truthy(&cond)) {
			Cell* branch = cases.cell_at(next);
			return cell::is(branch, T_BLOCK) ? take_branch(branch, code, pos + 1, push, name) : decline(block);
		}
		cases.pos = next + 1;  // a false condition skips one value, whatever it is
	}
	return take_branch(nullptr, code, pos + 1, push, name);
}

}  // namespace vyn::case_calls
