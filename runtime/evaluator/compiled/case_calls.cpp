#include "runtime/evaluator/compiled/case_calls.h"
#include "runtime/evaluator/compiled/case_tables.h"
#include "runtime/evaluator/compiled/leaf_calls.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/number_ops.h"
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

// The value a cell of a clause stands for, with nothing run; null when
// it would take an evaluation (see case_tables).
inline const Cell* clause_value(Cell* c) {
	if (!cell::is(c, T_PATH)) return plain_value(c);
	// A block's item by a word and an integer (`t/1`) is read at once.
	Series* ps = memory::series(c->data2);
	Cell* word = ps->head_cell() + c->data1;
	if (c->data1 + 2 == ps->used() / sizeof(Cell) && cell::is(word, T_WORD)) {
		const Cell* v = value_cell(word);
		const Cell* item = v ? block_item(v, word + 1) : nullptr;
		if (item && PLAIN_VALUE.at[cell::type_of(item)]) return item;
	}
	return path_value(c);
}

// The branch the clauses of `t` select from the cells at `cells`: its
// offset, NO_BRANCH when no condition is true, or -1 when a cell does not
// hold what the table guessed or a comparison is not one of numbers, chars
// or strings. Reads alone: nothing has happened when it declines.
int32_t table_branch(const case_tables::Table& t, Cell* cells) {
	for (uint32_t k = 0; k < t.count; k++) {
		const case_tables::Clause& c = t.clauses[k];
		const Cell* left = clause_value(cells + c.left);
		if (!left) return -1;
		bool yes;
		if (c.op == case_tables::NO_OPERATOR) {
			yes = truthy(left);
		} else {
			const Cell* op = value_cell(cells + c.op);
			const Cell* right = op && cell::is(op, T_OP) ? clause_value(cells + c.right) : nullptr;
			Cell answer = *left;
			if (!right || !(number_op(op, &answer, right) || text_operation(op, &answer, right)) ||
				!cell::is(&answer, T_LOGIC))
				return -1;
			yes = answer.data1 != 0;
		}
		if (yes) return c.branch;
	}
	return number_blocks::NO_BRANCH;
}

}  // namespace

int32_t run(Code& code, int32_t pos, bool push, const Cell* name) {
	if (general_only()) return -1;
	// The notes first: a declined block is called at once, with no look at the word after it.
	Cell* block = code.cell_at(pos);
	if (!block || !cell::is(block, T_BLOCK) || declined.has(block->data2, block->data1) ||
		!literal_block(code, pos))
		return -1;
	if (const case_tables::Table* t = case_tables::table_of(block)) {
		int32_t at = table_branch(*t, block_cell(block, 0));
		if (at >= 0 || at == number_blocks::NO_BRANCH)
			return take_branch(at >= 0 ? block_cell(block, at) : nullptr, code, pos + 1, push, name);
	}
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

namespace {

// The frame of the block at `result`, named by a symbol and context, opened
// now with its statements' values to go at `mark`.
void open_frame(Cell* result, Cell* mark, uint32_t symbol, Node context) {
	stack::top = mark;
	stack::open(stack::OPEN_INTERP_NATIVE, symbol, context);
	stack::arguments = result;
}

// The statements of `code` from `pos` (after its first call, whose value
// stands at `mark`) evaluated in the block's frame, opened now.
void run_rest(Code& code, int32_t pos, Cell* result, Cell* mark, uint32_t symbol, Node context) {
	open_frame(result, mark, symbol, context);
	code.pos = pos;
	Cell held = *result;  // the frame's result cell, which statements may set
	run_pushed(code, &held, mark);
	if (!errors::pending) stack::revert();
}

}  // namespace

int32_t call_block(Cell* result, const Cell* name, Cell* first) {
	const Cell* fn = value_cell(first);
	// A leaf call takes eval_expression's quick way.
	if (!fn || !cell::is(fn, T_FUNCTION) || !plain_function(fn->header) || leaf_calls::callable(fn))
		return BEGINS_OTHERWISE;
	uint32_t symbol = name ? name->data2 : 0;  // read first: the call may move it
	Node context = name ? name->data1 : 0;
	VYN_COUNT(add(eval_counts::GENERAL));  // the statement, as eval_expression counts it
	Cell word = *first;
	Code code(result);
	CodeSaver saver;
	Cell* mark = stack::top;
	cell::store(&current_code, result->header | uint64_t(uint32_t(code.pos)) << 32,
		result->data2 | uint64_t(result->data3) << 32);
	int32_t pos = call_untraced(fn, code, code.pos + 1, true, &word);
	if (!errors::pending) pos = eval_operators(code, pos, mark, true);
	if (!errors::pending && pos < code.limit()) run_rest(code, pos, result, mark, symbol, context);
	if (!errors::pending) stack::move_cell(result, mark);
	return ENTERED;
}

int32_t run_branch_block(Cell* result, const Cell* name) {
	// The block stays at `result` until its value replaces it. The name is
	// read first: code run below may move it.
	const Cell* block = result;
	uint32_t symbol = name ? name->data2 : 0;
	Node context = name ? name->data1 : 0;
	Code code(block);
	CodeSaver saver;
	Cell* mark = stack::top;
	Entered call;
	int32_t pos = enter<true>(code, block, call);
	if (pos == NOT_ENTERED) return BEGINS_OTHERWISE;
	if (pos == DECLINED) {  // the general evaluation, in the frame opened now
		open_frame(result, mark, symbol, context);
		return DECLINED;
	}
	if (!errors::pending && pos < code.limit()) run_rest(code, pos, result, mark, symbol, context);
	if (!errors::pending) stack::move_cell(result, mark);
	return ENTERED;
}

}  // namespace vyn::case_calls
