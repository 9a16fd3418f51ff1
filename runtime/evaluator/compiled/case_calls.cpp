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

// The cell `offset` cells after a block's index.
inline Cell* block_cell(const Cell* block, int32_t offset) {
	return memory::series(block->data2)->head_cell() + block->data1 + offset;
}

}  // namespace

int32_t run(Code& code, int32_t pos, bool push, const Cell* name) {
	if (general_only()) return -1;
	Cell* block = literal_block(code, pos);
	if (!block) return -1;
	if (!number_blocks::known_declined(block)) {
		int32_t at = number_blocks::case_branch(block);
		if (at == number_blocks::NO_BRANCH) return take_branch(nullptr, code, pos + 1, push, name);
		if (at >= 0) return take_branch(block_cell(block, at), code, pos + 1, push, name);
	}
	if (declined.has(block->data2, block->data1)) return -1;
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
