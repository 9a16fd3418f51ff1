#include "runtime/evaluator/number_blocks.h"

// A loop body made only of assignments of number code (`x: a * b + (c - 1)`,
// `o/x: o/x + dt`: words, number literals, object fields read by a path of
// two words, parens of such, operators on numbers and calls of the math
// natives of one argument), a block an `all` or `any` scans made of such
// expressions, or a function body of such expressions, is compiled once
// into steps that run with no per-expression dispatch.
//
// Code is data, so a compiled block is checked before it runs. Once anything
// may have changed code since its last run (memory::code_epoch moved: a
// native, action or routine that may write ran, or the evaluator changed a
// series in place) its cells, and those of every paren and path it reads,
// are compared with the copies taken when it was compiled. Each run checks
// that every operator word still names its operation, and every callee word
// its native (an assignment can set one with no call). After a collection
// (handles may have moved) the block is compiled again.
//
// A step that meets anything else (a value that is no number, an operation
// the fast form declines such as a sum past the integer range) stops the run
// before its statement stores anything (so does a field of an object with
// change handlers, or one that is no field): evaluation goes on from that
// statement the general way, which works it out again or raises as it would
// have. A function body's expressions store nothing: it is evaluated again
// from its start.

#include <cstring>

#include "runtime/context.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::number_blocks {

interpreter::Places<256> declined;

using interpreter::number_op;
using native::NumberOp;
using native::number_op_of;

namespace {

const Cell NONE_CELL{T_NONE, 0, 0, 0};

// A step's word is an operand's, an operator's, a callee's, the target's,
// or the object's of a path (the field's symbol then in `literal.data2`).
// An operator step takes its right operand from the stack, or from its own
// word or literal. The steps from STORE on end an expression.
struct alignas(16) NumberStep {
	enum Kind : uint8_t {
		WORD, LITERAL, FIELD, OPERATOR, OPERATOR_WORD, OPERATOR_LITERAL, CALL, STORE, STORE_FIELD, END
	} kind;
	NumberOp op;
	uint8_t base;   // where the run finds the values of the word's context
	Node ctx;       // the word's context
	int32_t index;  // its index there
	Cell literal;   // a literal's value; a field's symbol; a callee's native
};
static_assert(sizeof(NumberStep) == 32);

// The cells a compiled block read, from `at` to the tail of `node`, copied
// into the block's `cells` from `from`.
struct CodeSpan {
	Node node;
	uint32_t at;
	uint32_t count;
	uint32_t from;
};

constexpr uint32_t NUMBER_STEPS = 160;
constexpr uint32_t NUMBER_CELLS = 192;
constexpr uint32_t NUMBER_SPANS = 48;
constexpr uint32_t NUMBER_STATEMENTS = 24;
constexpr uint32_t NUMBER_OPERATORS = 8;
constexpr uint32_t NUMBER_BASES = 4;

// An operator word a compiled block uses, and the operation it named; or a
// callee word, and the native it named (`native` not 0).
struct OperatorWord {
	Node ctx;
	int32_t index;
	NumberOp op;
	uint32_t native;
};

// What a block is compiled as: a loop body of assignments, the block of
// expressions `all` or `any` scans, or a function body of expressions
// whose value is the last one's.
enum class Mode : uint8_t { BODY, SCAN, VALUE };

// No member initializers: the table below is zeroed storage, not touched
// (nor its pages mapped) before a block is compiled into an entry.
struct NumberBlock {
	Node node;
	uint32_t at;
	uint32_t epoch;
	uint32_t stamp;  // the code epoch when the code was last found unchanged
	Mode mode;
	bool ok;
	uint32_t steps_used, cells_used, spans_used, statements;
	NumberStep steps[NUMBER_STEPS];
	Cell cells[NUMBER_CELLS];
	CodeSpan spans[NUMBER_SPANS];
	int32_t starts[NUMBER_STATEMENTS];  // each statement's index in the block
	OperatorWord operators[NUMBER_OPERATORS];
	uint32_t operators_used;
	// The contexts whose values the steps read and write: each run finds
	// their values once.
	Node bases[NUMBER_BASES];
	uint32_t bases_used;

	// Notes an operator word, or a callee word (op NONE) and its native's
	// slot; false when there are too many.
	bool uses(const Cell* word, NumberOp op, uint32_t native = 0) {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3))
				return operators[i].op == op && operators[i].native == native;
		if (operators_used == NUMBER_OPERATORS) return false;
		operators[operators_used++] = OperatorWord{word->data1, int32_t(word->data3), op, native};
		return true;
	}
	// Whether a context holds an operator or callee word: a field stored
	// there could change what the steps after it compute.
	bool holds_operators(Node ctx) const {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == ctx) return true;
		return false;
	}
	// Whether the word is one of the operator words.
	bool is_operator(const Cell* word) const {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3)) return true;
		return false;
	}
	// Whether each operator word still names its operation, and each callee
	// word its native: only the statements of another block (or a native)
	// can have set one.
	bool same_operators() const {
		for (uint32_t i = 0; i < operators_used; i++) {
			const OperatorWord& o = operators[i];
			const Cell* values = context::values(o.ctx);
			if (!values) return false;
			const Cell* v = values + o.index;
			if (o.native ? !cell::is(v, T_NATIVE) || v->data1 + 1 != o.native
						 : !cell::is(v, T_OP) || number_op_of(v) != o.op)
				return false;
		}
		return true;
	}

	bool add(NumberStep step) {
		if (steps_used == NUMBER_STEPS) return false;
		if (step.kind == NumberStep::WORD || step.kind == NumberStep::FIELD || step.kind == NumberStep::STORE ||
			step.kind == NumberStep::STORE_FIELD) {  // an operator's word is a WORD step first
			uint32_t i = 0;
			while (i < bases_used && bases[i] != step.ctx) i++;
			if (i == NUMBER_BASES) return false;
			if (i == bases_used) bases[bases_used++] = step.ctx;
			step.base = uint8_t(i);
		}
		steps[steps_used++] = step;
		return true;
	}
	// Finds the values of the contexts the steps use; false when one has
	// none now (its function is not running).
	bool find_bases(Cell** values) const {
		for (uint32_t i = 0; i < bases_used; i++)
			if (!(values[i] = context::values(bases[i]))) return false;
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

// Blocks compiled, by their node and index.
constexpr uint32_t NUMBER_BLOCKS = 64;
NumberBlock number_blocks[NUMBER_BLOCKS];
inline uint32_t slot_of(const Cell* block) { return (block->data2 * 0x9E3779B1u ^ block->data1) >> 26; }

bool number_expression(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth);

// A path of two words, the first bound with a known index: the step that
// reads (or stores) the field the second names in the first's object.
bool field_step(NumberBlock& b, const Cell* path, NumberStep::Kind kind) {
	Series* ps = memory::series(path->data2);
	const Cell* first = ps->head_cell() + path->data1;
	if (ps->tail_cell() - first != 2 || !cell::is(first, T_WORD) || !cell::is(first + 1, T_WORD) || !first->data1 ||
		int32_t(first->data3) < 0 || !b.keep(path))
		return false;
	return b.add(NumberStep{kind, NumberOp::NONE, 0, first->data1, int32_t(first->data3), {0, 0, first[1].data2, 0}});
}

// The native a word names when it is a math native of one number argument
// (see natives::pure_unary), by its slot; 0 for any other value.
uint32_t math_native(const Cell* word) {
	const Cell* v = context::indexed_value(word);
	double r;
	return v && cell::is(v, T_NATIVE) && natives::pure_unary(v->data1 + 1, 1.0, r) ? v->data1 + 1 : 0;
}

// Whether a word's value is one that a word's evaluation calls.
bool calls(const Cell* v) { return v && any_function_type(cell::type_of(v)); }

bool number_operand(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth) {
	if (c >= end) return false;
	Type t = cell::type_of(c);
	if (t == T_WORD) {
		if (!c->data1 || int32_t(c->data3) < 0) return false;  // its value's type is tested as it runs
		if (uint32_t native = math_native(c)) {
			// Its argument is the value after it with every operator after that.
			if (depth >= 4 || !b.uses(c, NumberOp::NONE, native) || !number_expression(b, c + 1, end, next, depth + 1))
				return false;
			return b.add(NumberStep{NumberStep::CALL, NumberOp::NONE, 0, c->data1, int32_t(c->data3), {0, native, 0, 0}});
		}
		if (calls(context::indexed_value(c))) return false;
		if (!b.add(NumberStep{NumberStep::WORD, NumberOp::NONE, 0, c->data1, int32_t(c->data3), {}})) return false;
	} else if (t == T_PATH) {
		if (!field_step(b, c, NumberStep::FIELD)) return false;
	} else if (t == T_INTEGER || t == T_FLOAT) {
		if (!b.add(NumberStep{NumberStep::LITERAL, NumberOp::NONE, 0, 0, 0, *c})) return false;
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
		const Cell* v = context::indexed_value(next);
		if (!v || !cell::is(v, T_OP)) break;
		NumberOp k = number_op_of(v);
		const Cell* op = next;
		uint32_t right = b.steps_used;
		if (k == NumberOp::NONE || int32_t(op->data3) < 0 || !b.uses(op, k) ||
			!number_operand(b, next + 1, end, next, depth))
			return false;
		// A right operand of one word or literal is the operator step's own.
		NumberStep& last = b.steps[b.steps_used - 1];
		if (b.steps_used == right + 1 && last.kind == NumberStep::WORD) {
			last.kind = NumberStep::OPERATOR_WORD;
			last.op = k;
		} else if (b.steps_used == right + 1 && last.kind == NumberStep::LITERAL) {
			last.kind = NumberStep::OPERATOR_LITERAL;
			last.op = k;
		} else if (!b.add(NumberStep{NumberStep::OPERATOR, k, 0, op->data1, int32_t(op->data3), {}})) {
			return false;
		}
	}
	return true;
}

// A loop body of assignments, or a block of expressions.
bool compile_number_block(NumberBlock& b, const Cell* block, Mode mode) {
	bool scan = mode != Mode::BODY;
	b.steps_used = b.cells_used = b.spans_used = b.statements = b.operators_used = b.bases_used = 0;
	Series* s = memory::series(block->data2);
	const Cell* head = s->head_cell();
	const Cell* c = head + block->data1;
	const Cell* end = s->tail_cell();
	if (c >= end) return false;
	while (c < end) {
		const Cell* target = c;
		if (!scan) {
			if (b.statements == NUMBER_STATEMENTS) return false;
			if (!cell::is(c, T_SET_PATH) && (!cell::is(c, T_SET_WORD) || !c->data1 || int32_t(c->data3) < 0 ||
					   context::is_object_quick(c->data1)))
				return false;
			b.starts[b.statements++] = int32_t(c - head);
			c++;
		}
		if (!number_expression(b, c, end, c, 0)) return false;
		if (scan) {
			if (!b.add(NumberStep{NumberStep::END, NumberOp::NONE, 0, 0, 0, {}})) return false;
		} else if (cell::is(target, T_SET_PATH)) {
			if (!field_step(b, target, NumberStep::STORE_FIELD)) return false;
		} else if (!b.add(NumberStep{NumberStep::STORE, NumberOp::NONE, 0, target->data1, int32_t(target->data3), {}})) {
			return false;
		}
	}
	// A single statement or expression runs as fast the general way in a
	// loop; a function body is worth it when it computes anything.
	uint32_t expressions = 0, computed = 0;
	for (uint32_t i = 0; i < b.steps_used; i++) {
		expressions += b.steps[i].kind >= NumberStep::STORE;
		computed += b.steps[i].kind >= NumberStep::OPERATOR && b.steps[i].kind <= NumberStep::CALL;
	}
	if (mode == Mode::VALUE ? computed == 0 : expressions < 2) return false;
	// A statement that sets an operator or callee word would change the
	// steps after it.
	for (uint32_t i = 0; i < b.steps_used; i++) {
		const NumberStep& p = b.steps[i];
		Cell target{T_WORD, p.ctx, 0, uint32_t(p.index)};
		if (p.kind == NumberStep::STORE && b.is_operator(&target)) return false;
	}
	return b.keep(block);
}

// Where a block is compiled while its entry holds another block's compiled
// form: that one stays unless this one compiles.
NumberBlock scratch;

// Compiles the block again, or checks its code again once anything may have
// changed it (see memory::code_epoch).
[[gnu::noinline]] NumberBlock* refresh(NumberBlock& b, const Cell* block, Mode mode) {
	bool same = b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.mode == mode;
	if (same && b.ok && b.same_code()) {
		b.stamp = memory::code_epoch;
		return &b;
	}
	if (!same && declined.has(block->data2, block->data1)) return nullptr;
	bool other = !same && b.ok && b.epoch == memory::handle_epoch;
	NumberBlock& into = other ? scratch : b;
	into.node = block->data2;
	into.at = block->data1;
	into.epoch = memory::handle_epoch;
	into.mode = mode;
	into.ok = compile_number_block(into, block, mode);
	if (!into.ok) {
		declined.add(block->data2, block->data1);
		return nullptr;
	}
	if (other) b = scratch;
	b.stamp = memory::code_epoch;
	declined.forget(block->data2, block->data1);
	return &b;
}

// The compiled form of a block, or null when it has none.
[[gnu::always_inline]] inline const NumberBlock* number_block(const Cell* block, Mode mode) {
	NumberBlock& b = number_blocks[slot_of(block)];
	if (b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.mode == mode) {
		if (!b.ok) return nullptr;
		if (b.stamp == memory::code_epoch) return &b;
	}
	return refresh(b, block, mode);
}

// The values of a run's contexts (see NumberBlock::bases).
using Bases = Cell* [NUMBER_BASES];

// The object a path step's word holds, or null.
[[gnu::always_inline]] inline const Cell* object_of(const NumberStep& p, Cell* const* bases) {
	const Cell* v = bases[p.base] + p.index;
	return cell::is(v, T_OBJECT) ? v : nullptr;
}

// The cell a STORE_FIELD step assigns, its word marked assigned as a
// set-path marks it; null when it is no field, or its object has change
// handlers or holds an operator or callee word.
inline Cell* field_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	const Cell* o = object_of(p, bases);
	if (!o || o->data3 || b.holds_operators(o->data1)) return nullptr;
	return context::assigned_field(o->data1, p.literal.data2);
}

// A FIELD step's value pushed at `sp`, or a CALL step's on the value below
// it: the stack's top after it, or null when the step declines.
[[gnu::noinline]] Cell* field_or_call(const NumberStep& p, Cell* sp, Cell* const* bases) {
	if (p.kind == NumberStep::FIELD) {
		const Cell* v = object_of(p, bases);
		if (!v || !(v = context::field(v->data1, p.literal.data2))) return nullptr;
		if (!cell::is(v, T_INTEGER) && !cell::is(v, T_FLOAT)) return nullptr;
		stack::move_cell(sp, v);
		return sp + 1;
	}
	double r;
	Cell* x = sp - 1;
	natives::pure_unary(p.literal.data1, interpreter::number_value(x), r);
	cell::make_float(x, r);
	return sp;
}

// Runs the steps from `step` to the next store or end; the value into `out`.
// False, with nothing stored, when a step declines.
[[gnu::always_inline]] inline bool number_steps(const NumberBlock& b, uint32_t& step, Cell* out,
	Cell* const* bases) {
	Cell values[NUMBER_STEPS];
	Cell* sp = values;
	for (;; step++) {
		const NumberStep& p = b.steps[step];
		if (p.kind == NumberStep::WORD) {
			const Cell* v = bases[p.base] + p.index;
			if (!cell::is(v, T_INTEGER) && !cell::is(v, T_FLOAT)) return false;
			stack::move_cell(sp++, v);
		} else if (p.kind == NumberStep::OPERATOR_WORD) {
			if (!number_op(p.op, sp - 1, bases[p.base] + p.index)) return false;
		} else if (p.kind == NumberStep::OPERATOR_LITERAL) {
			if (!number_op(p.op, sp - 1, &p.literal)) return false;
		} else if (p.kind == NumberStep::OPERATOR) {
			sp--;
			if (!number_op(p.op, sp - 1, sp)) return false;
		} else if (p.kind == NumberStep::LITERAL) {
			stack::move_cell(sp++, &p.literal);
		} else if (p.kind < NumberStep::STORE) {
			if (!(sp = field_or_call(p, sp, bases))) return false;
		} else {
			stack::move_cell(out, sp - 1);
			step++;
			return true;
		}
	}
}

// The assignments of a compiled body, as run_body answers.
[[gnu::noinline]] int32_t run_statements(const NumberBlock& b) {
	Bases bases;
	if (!b.same_operators() || !b.find_bases(bases)) return b.starts[0];
	Cell value = NONE_CELL;
	uint32_t step = 0;
	for (uint32_t i = 0; i < b.statements; i++) {
		if (!number_steps(b, step, &value, bases)) return b.starts[i];
		const NumberStep& store = b.steps[step - 1];
		Cell* slot = store.kind == NumberStep::STORE_FIELD ? field_slot(b, store, bases) : bases[store.base] + store.index;
		if (!slot) return b.starts[i];
		stack::move_cell(slot, &value);
	}
	stack::push(&value);
	return -1;
}

// The expressions of a compiled scan, as scan answers.
[[gnu::noinline]] int32_t run_scan(const NumberBlock& b, bool all, Cell* out) {
	Bases bases;
	if (!b.same_operators() || !b.find_bases(bases)) return -1;
	Cell last = NONE_CELL;
	uint32_t step = 0;
	while (step < b.steps_used) {
		Cell v;
		if (!number_steps(b, step, &v, bases)) return -1;
		if (interpreter::truthy(&v) != all) {
			*out = all ? NONE_CELL : v;
			return 1;
		}
		last = v;
	}
	*out = all ? last : NONE_CELL;
	return 1;
}

// The expressions of a compiled function body, as value answers.
[[gnu::noinline]] bool run_value(const NumberBlock& b, Cell* out) {
	Bases bases;
	if (!b.same_operators() || !b.find_bases(bases)) return false;
	Cell last = NONE_CELL;
	uint32_t step = 0;
	while (step < b.steps_used)
		if (!number_steps(b, step, &last, bases)) return false;
	stack::move_cell(out, &last);
	return true;
}

}  // namespace

bool compiles(const Cell* block) { return number_block(block, Mode::BODY) != nullptr; }

int32_t run_body(const Cell* block) {
	if (memory::collection_requested) return int32_t(block->data1);  // the general way collects first
	const NumberBlock* b = number_block(block, Mode::BODY);
	return b ? run_statements(*b) : int32_t(block->data1);
}

int32_t scan(bool all, const Cell* block, Cell* out) {
	const NumberBlock* b = number_block(block, Mode::SCAN);
	return b ? run_scan(*b, all, out) : -1;
}

int32_t value(const Cell* block, Cell* out) {
	if (memory::collection_requested) return 0;
	const NumberBlock* b = number_block(block, Mode::VALUE);
	if (!b) return -1;
	return run_value(*b, out) ? 1 : 0;
}

}  // namespace vyn::number_blocks
