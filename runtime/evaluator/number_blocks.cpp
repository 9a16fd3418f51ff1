#include "runtime/evaluator/number_blocks.h"

// A loop body made only of assignments of number code (`x: a * b + (c - 1)`:
// words, number literals, parens of such and operators on numbers), or a
// block an `all` or `any` scans made of such expressions, is compiled once
// into steps that run with no per-expression dispatch.
//
// Code is data, so a compiled block is checked before it runs. Once anything
// may have changed code since its last run (memory::code_epoch moved: a
// native, action or routine ran, or the evaluator changed a series in place)
// its cells, and those of every paren it reads, are compared with the copies
// taken when it was compiled. Each run checks that every operator word still
// names its operation (an assignment can set one with no call). After a
// collection (handles may have moved) the block is compiled again.
//
// A step that meets anything else (a value that is no number, an operation
// the fast form declines such as a sum past the integer range) stops the run
// before its statement stores anything: evaluation goes on from that
// statement the general way, which works it out again or raises as it would
// have.

#include <cstring>

#include "runtime/context.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::number_blocks {

Declined declined[DECLINED_SLOTS];

using interpreter::number_op;
using native::NumberOp;
using native::number_op_of;

namespace {

const Cell NONE_CELL{T_NONE, 0, 0, 0};

// The value cell of a word of code bound with a known index, or null.
inline const Cell* value_of(const Cell* word) {
	if (!word->data1 || int32_t(word->data3) < 0) return nullptr;
	const Cell* values = context::values(word->data1);
	return values ? values + int32_t(word->data3) : nullptr;
}

struct NumberStep {
	enum Kind : uint8_t { WORD, LITERAL, OPERATOR, STORE, END } kind;
	NumberOp op;
	Node ctx;       // a word's (an operand's, an operator's, the target's)
	int32_t index;  // its index there
	Cell literal;
};

// The cells a compiled block read, from `at` to the tail of `node`, copied
// into the block's `cells` from `from`.
struct CodeSpan {
	Node node;
	uint32_t at;
	uint32_t count;
	uint32_t from;
};

constexpr uint32_t NUMBER_STEPS = 64;
constexpr uint32_t NUMBER_CELLS = 64;
constexpr uint32_t NUMBER_SPANS = 8;
constexpr uint32_t NUMBER_STATEMENTS = 16;
constexpr uint32_t NUMBER_OPERATORS = 8;

// An operator word a compiled block uses, and the operation it named.
struct OperatorWord {
	Node ctx;
	int32_t index;
	NumberOp op;
};

struct NumberBlock {
	Node node = 0;
	uint32_t at = 0;
	uint32_t epoch = 0;
	uint32_t stamp = 0;  // the code epoch when the code was last found unchanged
	bool scan = false;
	bool ok = false;
	uint32_t steps_used = 0, cells_used = 0, spans_used = 0, statements = 0;
	NumberStep steps[NUMBER_STEPS];
	Cell cells[NUMBER_CELLS];
	CodeSpan spans[NUMBER_SPANS];
	int32_t starts[NUMBER_STATEMENTS];  // each statement's index in the block
	OperatorWord operators[NUMBER_OPERATORS];
	uint32_t operators_used = 0;

	// Notes an operator word; false when there are too many.
	bool uses(const Cell* word, NumberOp op) {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3))
				return operators[i].op == op;
		if (operators_used == NUMBER_OPERATORS) return false;
		operators[operators_used++] = OperatorWord{word->data1, int32_t(word->data3), op};
		return true;
	}
	// Whether the word is one of the operator words.
	bool is_operator(const Cell* word) const {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3)) return true;
		return false;
	}
	// Whether each operator word still names its operation: only the
	// statements of another block (or a native) can have set one.
	bool same_operators() const {
		for (uint32_t i = 0; i < operators_used; i++) {
			const OperatorWord& o = operators[i];
			const Cell* values = context::values(o.ctx);
			if (!values || !cell::is(values + o.index, T_OP) || number_op_of(values + o.index) != o.op) return false;
		}
		return true;
	}

	bool add(const NumberStep& step) {
		if (steps_used == NUMBER_STEPS) return false;
		steps[steps_used++] = step;
		return true;
	}
	// Copies the cells of a block or paren from its index to its tail.
	bool keep(const Cell* block) {
		Series* s = memory::series(block->data2);
		uint32_t tail = s->used() / sizeof(Cell);
		uint32_t count = block->data1 < tail ? tail - block->data1 : 0;
		if (spans_used == NUMBER_SPANS || cells_used + count > NUMBER_CELLS) return false;
		spans[spans_used++] = CodeSpan{block->data2, block->data1, count, cells_used};
		std::memcpy(cells + cells_used, s->head_cell() + block->data1, count * sizeof(Cell));
		cells_used += count;
		return true;
	}
	// Whether the code is as it was compiled.
	bool same_code() const {
		for (uint32_t i = 0; i < spans_used; i++) {
			const CodeSpan& k = spans[i];
			Series* s = memory::series(k.node);
			if (s->used() / sizeof(Cell) != k.at + k.count ||
				std::memcmp(s->head_cell() + k.at, cells + k.from, k.count * sizeof(Cell)) != 0)
				return false;
		}
		return true;
	}
};

// Blocks compiled, by their node and index (see slot_of).
NumberBlock number_blocks[DECLINED_SLOTS];

bool number_expression(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth);

bool number_operand(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth) {
	if (c >= end) return false;
	Type t = cell::type_of(c);
	if (t == T_WORD) {
		if (!c->data1 || int32_t(c->data3) < 0) return false;  // its value's type is tested as it runs
		if (!b.add(NumberStep{NumberStep::WORD, NumberOp::NONE, c->data1, int32_t(c->data3), {}})) return false;
	} else if (t == T_INTEGER || t == T_FLOAT) {
		if (!b.add(NumberStep{NumberStep::LITERAL, NumberOp::NONE, 0, 0, *c})) return false;
	} else if (t == T_PAREN && depth < 4) {
		Series* ps = memory::series(c->data2);
		const Cell* paren_end = ps->tail_cell();
		const Cell* after;
		if (!number_expression(b, ps->head_cell() + c->data1, paren_end, after, depth + 1) || after != paren_end ||
			!b.keep(c))
			return false;
	} else {
		return false;
	}
	next = c + 1;
	return true;
}

// An operand and the operators after it, left to right; `next` is set past them.
bool number_expression(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth) {
	if (!number_operand(b, c, end, next, depth)) return false;
	while (next < end && cell::is(next, T_WORD)) {
		const Cell* v = value_of(next);
		if (!v || !cell::is(v, T_OP)) break;
		NumberOp k = number_op_of(v);
		const Cell* op = next;
		if (k == NumberOp::NONE || int32_t(op->data3) < 0 || !b.uses(op, k) ||
			!number_operand(b, next + 1, end, next, depth))
			return false;
		if (!b.add(NumberStep{NumberStep::OPERATOR, k, op->data1, int32_t(op->data3), {}})) return false;
	}
	return true;
}

// A loop body of assignments, or a scan's block of expressions.
bool compile_number_block(NumberBlock& b, const Cell* block, bool scan) {
	b.steps_used = b.cells_used = b.spans_used = b.statements = b.operators_used = 0;
	Series* s = memory::series(block->data2);
	const Cell* head = s->head_cell();
	const Cell* c = head + block->data1;
	const Cell* end = s->tail_cell();
	if (c >= end) return false;
	while (c < end) {
		const Cell* target = c;
		if (!scan) {
			if (!cell::is(c, T_SET_WORD) || !c->data1 || int32_t(c->data3) < 0 || context::is_object_quick(c->data1) ||
				b.statements == NUMBER_STATEMENTS)
				return false;
			b.starts[b.statements++] = int32_t(c - head);
			c++;
		}
		if (!number_expression(b, c, end, c, 0)) return false;
		NumberStep last{NumberStep::END, NumberOp::NONE, 0, 0, {}};
		if (!scan) last = NumberStep{NumberStep::STORE, NumberOp::NONE, target->data1, int32_t(target->data3), {}};
		if (!b.add(last)) return false;
	}
	// A single statement or expression runs as fast the general way.
	uint32_t expressions = 0;
	for (uint32_t i = 0; i < b.steps_used; i++) expressions += b.steps[i].kind >= NumberStep::STORE;
	if (expressions < 2) return false;
	// A statement that sets an operator word would change the steps after it.
	for (uint32_t i = 0; i < b.steps_used; i++) {
		const NumberStep& p = b.steps[i];
		Cell target{T_WORD, p.ctx, 0, uint32_t(p.index)};
		if (p.kind == NumberStep::STORE && b.is_operator(&target)) return false;
	}
	return b.keep(block);
}

// Compiles the block again, or checks its code again once anything may have
// changed it (see memory::code_epoch).
[[gnu::noinline]] NumberBlock* refresh(NumberBlock& b, const Cell* block, bool scan) {
	if (b.node != block->data2 || b.at != block->data1 || b.epoch != memory::handle_epoch || b.scan != scan ||
		(b.ok && !b.same_code())) {
		b.node = block->data2;
		b.at = block->data1;
		b.epoch = memory::handle_epoch;
		b.scan = scan;
		b.ok = compile_number_block(b, block, scan);
	}
	b.stamp = memory::code_epoch;
	Declined& d = declined[slot_of(block)];
	d = b.ok ? Declined{0, 0, 0} : Declined{block->data2, block->data1, memory::handle_epoch};
	return b.ok ? &b : nullptr;
}

// The compiled form of a block, or null when it has none.
[[gnu::always_inline]] inline const NumberBlock* number_block(const Cell* block, bool scan) {
	NumberBlock& b = number_blocks[slot_of(block)];
	if (b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.scan == scan) {
		if (!b.ok) return nullptr;
		if (b.stamp == memory::code_epoch) return &b;
	}
	return refresh(b, block, scan);
}

// Runs the steps from `step` to the next store or end; the value into `out`.
// False, with nothing stored, when a step declines.
[[gnu::always_inline]] inline bool number_steps(const NumberBlock& b, uint32_t& step, Cell* out) {
	Cell values[NUMBER_STEPS];
	Cell* sp = values;
	for (;; step++) {
		const NumberStep& p = b.steps[step];
		switch (p.kind) {
		case NumberStep::WORD: {
			const Cell* v = context::values(p.ctx);
			if (!v) return false;
			v += p.index;
			if (!cell::is(v, T_INTEGER) && !cell::is(v, T_FLOAT)) return false;
			stack::move_cell(sp++, v);
			break;
		}
		case NumberStep::LITERAL: stack::move_cell(sp++, &p.literal); break;
		case NumberStep::OPERATOR: {
			sp--;
			if (!number_op(p.op, sp - 1, sp)) return false;
			break;
		}
		default:
			stack::move_cell(out, sp - 1);
			step++;
			return true;
		}
	}
}

// The assignments of a compiled body, as run_body answers.
[[gnu::noinline]] int32_t run_statements(const NumberBlock& b) {
	if (!b.same_operators()) return b.starts[0];
	Cell value = NONE_CELL;
	uint32_t step = 0;
	for (uint32_t i = 0; i < b.statements; i++) {
		if (!number_steps(b, step, &value)) return b.starts[i];
		const NumberStep& store = b.steps[step - 1];
		Cell* values = context::values(store.ctx);
		if (!values) return b.starts[i];
		stack::move_cell(values + store.index, &value);
	}
	stack::push(&value);
	return -1;
}

// The expressions of a compiled scan, as scan answers.
[[gnu::noinline]] int32_t run_scan(const NumberBlock& b, bool all, Cell* out) {
	if (!b.same_operators()) return -1;
	Cell last = NONE_CELL;
	uint32_t step = 0;
	while (step < b.steps_used) {
		Cell v;
		if (!number_steps(b, step, &v)) return -1;
		if (interpreter::truthy(&v) != all) {
			*out = all ? NONE_CELL : v;
			return 1;
		}
		last = v;
	}
	*out = all ? last : NONE_CELL;
	return 1;
}

}  // namespace

bool compiles(const Cell* block) { return number_block(block, false) != nullptr; }

int32_t run_body(const Cell* block) {
	if (memory::collection_requested) return int32_t(block->data1);  // the general way collects first
	const NumberBlock* b = number_block(block, false);
	return b ? run_statements(*b) : int32_t(block->data1);
}

int32_t scan(bool all, const Cell* block, Cell* out) {
	const NumberBlock* b = number_block(block, true);
	return b ? run_scan(*b, all, out) : -1;
}

}  // namespace vyn::number_blocks
