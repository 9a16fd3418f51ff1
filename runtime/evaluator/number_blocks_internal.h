#pragma once
// The compiled form of a block (see number_blocks.cpp): its steps and what
// they read, shared by the compiler (number_blocks_compile.cpp) and the run.
#include <cstdint>
#include <cstring>

#include "runtime/cell.h"
#include "runtime/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/shared_bodies.h"
#include "runtime/memory.h"

namespace vyn::number_blocks {

using native::NumberOp;

// A step's word is an operand's, an operator's, a callee's, the target's,
// or the object's of a path (the field's symbol then in `literal.data2`).
// An operator step takes its right operand from the stack, or from its own
// word or literal. SELECT, REMAINDER and INTEGER_CALL (shift, max, min by
// the native's slot in `literal.data1`, or modulo) take their two arguments from the
// stack, PUT its three; NEGATE negates the number on its top; LEAF calls,
// with no frame, the function given a leaf entry its word names (to-integer)
// on the `literal.data1` values on the stack's top. KEEP stores
// the value on the stack's top and leaves it there (a set-word in a
// condition or a chain); KEEP_PATH does so into
// the item a path assigns, once CHECK_PATH found that it assigns one (see
// chain). JUMP_FALSE takes a condition off the stack and goes on at step
// `index` when it is false (true with its flag); JUMP goes on there
// always; JUMP_TRUE_KEEP goes on there when the value on the stack's top is
// true, leaving it there, and else takes it off (an `any`'s value). PATH and the stores of
// paths find their elements in the block's `cells`. EACH takes a block off
// the stack and sets its word to the block's first value, or goes on at
// step `literal.data1` at its tail; EACH_NEXT, after the body, sets it to
// the next one and goes back to the body at step `literal.data1`. The steps
// from PUT on end a statement or expression: BREAK leaves the loop whose
// frame the run is in (continues it when `literal.data1` is set) and ends
// the run; NO_VALUE with none (an `if` whose condition is false), VALUE
// with the value on the stack's top (a statement that is an expression),
// END an expression of a scan or
// function body or a case's last condition. TEST ends any other expression
// of a scan or condition of a case: the run ends there when the value's
// truth is its flag (false in all's scan), else goes on with the next
// one, the stack emptied. The expressions' ends count them in `index`.
// STORE_OWN stores into a word of an object's context (a
// method's set-word) as a set-word does when the object has no change
// handlers. INNER_EACH and INNER_EACH_NEXT are those of a foreach nested
// in another's body; each keeps the state of its loop at the depth of
// nesting in `literal.data2`. SERIES calls the series action whose slot
// is in `literal.data1` (refined by /part when `literal.data2` is set) on
// its arguments on the stack. FUNCTION calls the function its word names
// (see call_value) on the `literal.data1` arguments on the stack, its
// value in their place. LOG notes the cell the store after it
// writes, CLEAR empties the notes (see Undo). DECLINE always declines:
// it stands for a branch whose statements the steps do not take, `literal.data1`
// cells after its statement's start; with its flag set the branch is run
// the general way, its condition known (see hand_over). A statement end with its
// flag set goes on at step `next`, the stack emptied: one of a branch
// before its last, a foreach body's, or one of a statement that a compiled
// one follows. With its flag clear it ends the run, and `statement` names
// the statement it ends.
struct alignas(16) NumberStep {
	enum Kind : uint8_t {
		WORD, LITERAL, FIELD, PATH, ITEM, OPERATOR, OPERATOR_WORD, OPERATOR_LITERAL, CALL, SELECT, REMAINDER, INTEGER_CALL, KEEP, NEGATE,
		FUNCTION, LEAF,
		SERIES, LOG, CLEAR, CHECK_PATH, KEEP_PATH, JUMP_FALSE, JUMP, JUMP_TRUE_KEEP, EACH, EACH_NEXT, INNER_EACH, INNER_EACH_NEXT, DECLINE, PUT,
		BREAK, NO_VALUE, VALUE, STORE, STORE_OWN, STORE_FIELD, STORE_PATH, STORE_ITEM, TEST, END
	} kind;
	union {
		NumberOp op;
		uint8_t statement;  // a statement end's
	};
	uint8_t base;   // where the run finds the values of the word's context
	// An equality operator's: `==`, which compares texts by case. A
	// statement end's: the run goes on at `next`.
	// A jump's: it jumps when the condition is true (unless). A DECLINE's:
	// its statement is one of the body's own.
	bool flag;
	Node ctx;       // the word's context
	int32_t index;  // its index there; a jump's step
	uint32_t next;  // a statement end's step to go on at (see flag)
	// A literal's value; a field's symbol; a callee's native; a path's
	// first cell in the block's `cells` (data1) and its cell count (data2).
	Cell literal;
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
constexpr uint32_t NUMBER_OPERATORS = 16;
constexpr uint32_t NUMBER_PLAIN = 16;
constexpr uint32_t PLAIN_SHIFT = 16;  // the plain words' bits in `used` and `checks`
constexpr uint32_t NUMBER_BASES = 4;
static_assert(NUMBER_OPERATORS <= PLAIN_SHIFT && PLAIN_SHIFT + NUMBER_PLAIN <= 32 && NUMBER_STATEMENTS < 32);
constexpr uint8_t NO_STATEMENT = 0xFF;
constexpr uint8_t NO_PARENT = 0xFF;
static_assert(NUMBER_SPANS < NO_PARENT);

// An operator or callee word a compiled block uses, and the function it
// named: its type (with an op's bits) and its table index, as the first
// half of its value cell holds them (see named_function).
struct OperatorWord {
	Node ctx;
	int32_t index;
	uint64_t function;
	uint8_t base;  // where the run finds the values of its context
};
constexpr uint32_t FUNCTION_BITS = TYPE_MASK | native::OP_BITS;
constexpr uint64_t FUNCTION_HALF = FUNCTION_BITS | uint64_t(~0u) << 32;
inline uint64_t named_function(const Cell* fn) {
	uint64_t half;
	std::memcpy(&half, fn, sizeof half);
	return half & FUNCTION_HALF;
}
// A word after a statement that named no function (see statement): each
// run checks that it names no operator, whatever its value. The steps may
// store it.
struct PlainWord {
	Node ctx;
	int32_t index;
	uint8_t base;
};

// What a block is compiled as: statements of a block evaluated over and
// over (see run_at), the block of expressions `any` or `all` scans, a
// function body of expressions whose value is the last one's, or the
// conditions of a case block, each followed by its branch.
enum class Mode : uint8_t { BODY, ANY, ALL, VALUE, CASE };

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
	// The positions from the block's index at which a body's statements were
	// sought, a bit each (see run_at).
	uint64_t sought;
	NumberStep steps[NUMBER_STEPS];
	Cell cells[NUMBER_CELLS];
	// For a get-word of a path in `cells`, one more than the index in
	// `bases` of its context: its value is read there (0: none).
	uint8_t element_base[NUMBER_CELLS];
	CodeSpan spans[NUMBER_SPANS];
	int32_t starts[NUMBER_STATEMENTS];  // each statement's index in the block
	int32_t stops[NUMBER_STATEMENTS];   // the index after it
	uint32_t ends[NUMBER_STATEMENTS];   // the step after its steps
	// What comes after it: the body's tail, a statement compiled next, or one
	// the general way runs.
	enum Follow : uint8_t { TAIL, COMPILED, GENERAL } follows[NUMBER_STATEMENTS];
	// The operator and callee words (a bit each, the plain words' from
	// PLAIN_SHIFT on) a run from it reads: its own and those of the
	// statements compiled after it.
	uint32_t checks[NUMBER_STATEMENTS];
	uint32_t used;  // those the statement being compiled reads
	uint32_t logging;  // the statements that note their stores (a bit each, see Undo)
	// The statement at each index from the block's index, NO_STATEMENT for none.
	uint8_t statement_at[64];
	OperatorWord operators[NUMBER_OPERATORS];
	uint32_t operators_used;
	PlainWord plain[NUMBER_PLAIN];
	uint32_t plain_used;
	// The contexts whose values the steps read and write: each run finds
	// their values once.
	Node bases[NUMBER_BASES];
	uint32_t bases_used;
	uint32_t each_depth;  // the foreach loops the statement being compiled is in
	// Copies of the code (see Alias): the span whose cells hold the cell
	// that refers to each span (NO_PARENT: the block's own), that cell's
	// index in `cells`, and whether some span's was not found among them.
	uint8_t span_parent[NUMBER_SPANS];
	uint32_t span_cell[NUMBER_SPANS];
	bool lone;
	uint32_t generation;  // counts the compilings into this storage
	// How a copy's cell is compared with each of `cells` (see same_shape),
	// worked out once for the generation and cell count in `compares_for`:
	// thousands of copies of a method are compared with the same form.
	uint8_t compares[NUMBER_CELLS];
	uint64_t compares_for;

	// Notes an operator or callee word and the function `fn` it names; false
	// when there are too many.
	bool uses(const Cell* word, const Cell* fn) {
		uint64_t function = named_function(fn);
		for (uint32_t i = 0; i < plain_used; i++)
			if (plain[i].ctx == word->data1 && plain[i].index == int32_t(word->data3)) return false;
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3)) {
				used |= 1u << i;
				return operators[i].function == function;
			}
		int32_t base = base_of(word->data1);
		if (operators_used == NUMBER_OPERATORS || base < 0) return false;
		used |= 1u << operators_used;
		operators[operators_used++] = OperatorWord{word->data1, int32_t(word->data3), function, uint8_t(base)};
		return true;
	}
	// Notes a word after a statement that names no function (see PlainWord);
	// false when it is an operator or callee word, or there are too many.
	bool uses_plain(const Cell* word) {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3)) return false;
		for (uint32_t i = 0; i < plain_used; i++)
			if (plain[i].ctx == word->data1 && plain[i].index == int32_t(word->data3)) {
				used |= 1u << (PLAIN_SHIFT + i);
				return true;
			}
		int32_t base = base_of(word->data1);
		if (plain_used == NUMBER_PLAIN || base < 0) return false;
		used |= 1u << (PLAIN_SHIFT + plain_used);
		plain[plain_used++] = PlainWord{word->data1, int32_t(word->data3), uint8_t(base)};
		return true;
	}
	// The index of a context in `bases`, added when new; -1 when there are
	// too many.
	int32_t base_of(Node ctx) {
		uint32_t i = 0;
		while (i < bases_used && bases[i] != ctx) i++;
		if (i == NUMBER_BASES) return -1;
		if (i == bases_used) bases[bases_used++] = ctx;
		return int32_t(i);
	}
	// Whether a context holds an operator or callee word: a field stored
	// there could change what the steps after it compute.
	bool holds_operators(Node ctx) const;
	// Whether the word is one of the operator words.
	bool is_operator(const Cell* word) const {
		for (uint32_t i = 0; i < operators_used; i++)
			if (operators[i].ctx == word->data1 && operators[i].index == int32_t(word->data3)) return true;
		return false;
	}
	// Whether each operator word still names its operation, and each callee
	// word its function, its context's values found in `values` (see
	// find_bases): only the statements of another block (or a native) can
	// have set one. (The plain words are a body's: see the other form.)
	bool same_operators(Cell* const* values) const {
		for (uint32_t i = 0; i < operators_used; i++)
			if (!same_operator(operators[i], values)) return false;
		return true;
	}
	// The same for those of them in `checked`, a bit each, and that each
	// plain word there names no operator.
	bool same_operators(Cell* const* values, uint32_t checked) const {
		if (checked == (1u << operators_used) - 1) return same_operators(values);
		for (uint32_t ops = checked & ((1u << PLAIN_SHIFT) - 1); ops; ops &= ops - 1)
			if (!same_operator(operators[__builtin_ctz(ops)], values)) return false;
		for (uint32_t words = checked >> PLAIN_SHIFT; words; words &= words - 1) {
			const PlainWord& w = plain[__builtin_ctz(words)];
			if (cell::is(values[w.base] + w.index, T_OP)) return false;
		}
		return true;
	}
	static bool same_operator(const OperatorWord& o, Cell* const* values) {
		return named_function(values[o.base] + o.index) == o.function;
	}

	// The counts a statement's compiling starts from, to go back to when
	// it fails.
	struct Counts {
		uint32_t steps, cells, spans, operators, plain, bases, used;
		bool lone;
	};
	Counts counts() const {
		return {steps_used, cells_used, spans_used, operators_used, plain_used, bases_used, used, lone};
	}
	void back_to(const Counts& c) {
		used = c.used;
		lone = c.lone;
		steps_used = c.steps;
		cells_used = c.cells;
		spans_used = c.spans;
		operators_used = c.operators;
		plain_used = c.plain;
		bases_used = c.bases;
	}
	// Whether a step reads the word at `index` of `ctx`.
	bool reads(const NumberStep& p, Node ctx, int32_t index) const {
		if (p.kind == NumberStep::WORD || p.kind == NumberStep::OPERATOR_WORD || p.kind == NumberStep::FIELD ||
			p.kind == NumberStep::STORE_FIELD)
			return p.ctx == ctx && p.index == index;
		if (p.kind == NumberStep::PATH || p.kind == NumberStep::STORE_PATH || p.kind == NumberStep::CHECK_PATH ||
			p.kind == NumberStep::KEEP_PATH || p.kind == NumberStep::ITEM || p.kind == NumberStep::STORE_ITEM) {
			if (p.ctx == ctx && p.index == index) return true;
			const Cell* e = cells + p.literal.data1;
			for (const Cell* end = e + p.literal.data2; ++e < end;)
				if (cell::is(e, T_GET_WORD) && e->data1 == ctx && int32_t(e->data3) == index) return true;
		}
		return false;
	}
	static bool sets(const NumberStep& p, Node ctx, int32_t index) {
		return (p.kind == NumberStep::KEEP || p.kind == NumberStep::STORE || p.kind == NumberStep::STORE_OWN ||
				   p.kind == NumberStep::EACH || p.kind == NumberStep::INNER_EACH) &&
			p.ctx == ctx && p.index == index;
	}
	// Whether no step from `from` on reads or sets the word.
	bool untouched(uint32_t from, const Cell* word) const {
		for (uint32_t i = from; i < steps_used; i++)
			if (reads(steps[i], word->data1, int32_t(word->data3)) || sets(steps[i], word->data1, int32_t(word->data3)))
				return false;
		return true;
	}
	// Whether no statement sets an operator or callee word: it would change
	// the steps after it.
	bool operators_kept() const {
		for (uint32_t i = 0; i < steps_used; i++) {
			const NumberStep& p = steps[i];
			Cell target{T_WORD, p.ctx, 0, uint32_t(p.index)};
			if (NumberBlock::sets(p, p.ctx, p.index) && is_operator(&target)) return false;
		}
		return true;
	}

	// The ends of the statements whose steps are from `from` on (up to `to`)
	// that end the run go on at step `next` instead.
	void go_on(uint32_t from, uint32_t next, uint32_t to = NUMBER_STEPS) {
		for (uint32_t i = from; i < steps_used && i < to; i++)
			if (steps[i].kind >= NumberStep::PUT && !steps[i].flag) {
				steps[i].flag = true;
				steps[i].next = next;
			}
	}

	bool add(NumberStep step) {
		if (steps_used == NUMBER_STEPS) return false;
		if (step.kind == NumberStep::WORD || step.kind == NumberStep::FIELD || step.kind == NumberStep::PATH ||
			step.kind == NumberStep::STORE || step.kind == NumberStep::STORE_OWN || step.kind == NumberStep::STORE_FIELD ||
			step.kind == NumberStep::STORE_PATH || step.kind == NumberStep::CHECK_PATH || step.kind == NumberStep::ITEM ||
			step.kind == NumberStep::STORE_ITEM || step.kind == NumberStep::FUNCTION || step.kind == NumberStep::LEAF ||
			step.kind == NumberStep::KEEP_PATH || step.kind == NumberStep::KEEP || step.kind == NumberStep::EACH ||
			step.kind == NumberStep::EACH_NEXT || step.kind == NumberStep::INNER_EACH ||
			step.kind == NumberStep::INNER_EACH_NEXT) {  // an operator's word is a WORD step first
			int32_t base = base_of(step.ctx);
			if (base < 0) return false;
			step.base = uint8_t(base);
		}
		steps[steps_used++] = step;
		return true;
	}
	// Finds the values of the contexts the steps use; false when one has
	// none now (its function is not running).
	bool find_bases(Cell** values) const;
	// Copies the cells of a block or paren from its index to its tail, its
	// words looked up first (the general way would store their indexes in
	// the cells kept, as code that changed).
	bool keep(const Cell* block) {
		if (cell::is(block, T_BLOCK) || cell::is(block, T_PAREN)) context::resolve_code(block);
		Series* s = memory::series(block->data2);
		uint32_t tail = s->used() / sizeof(Cell);
		uint32_t count = block->data1 < tail ? tail - block->data1 : 0;
		if (spans_used == NUMBER_SPANS || cells_used + count > NUMBER_CELLS) return false;
		uint8_t parent = NO_PARENT;
		for (uint32_t i = 0; i < spans_used && parent == NO_PARENT; i++) {
			const Cell* head = memory::series(spans[i].node)->head_cell() + spans[i].at;
			if (block >= head && block < head + spans[i].count) {
				parent = uint8_t(i);
				span_cell[spans_used] = spans[i].from + uint32_t(block - head);
			}
		}
		if (spans_used && parent == NO_PARENT) lone = true;
		span_parent[spans_used] = parent;
		spans[spans_used++] = CodeSpan{block->data2, block->data1, count, cells_used};
		s->flags |= SERIES_CODE;
		std::memcpy(cells + cells_used, s->head_cell() + block->data1, count * sizeof(Cell));
		cells_used += count;
		return true;
	}
	// Whether the block read code from the buffer of node `n`.
	bool reads(Node n) const {
		for (uint32_t i = 0; i < spans_used; i++)
			if (spans[i].node == n) return true;
		return false;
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

// The most argument and local cells of a function a FUNCTION step calls.
constexpr uint32_t CALL_CELLS = 16;

// Whether a FUNCTION step may call `fn` now: a function whose arguments
// are evaluated and of any type, no refinement, trace flag or C++ entry,
// and a block body of its own (see shared_bodies.h), its cells no more than
// CALL_CELLS; its argument count into `arity`.
inline bool frameless_function(const Cell* fn, uint32_t& arity) {
	constexpr uint32_t flags = function::FLAG_SIMPLE | function::FLAG_TRACE | function::FLAG_NO_TRACE;
	if (!cell::is(fn, T_FUNCTION) || (fn->header & flags) != function::FLAG_SIMPLE) return false;
	const Cell* more = memory::series(fn->data3)->head_cell();
	if (cell::is(more + function::MORE_ENTRY, T_INTEGER) || !shared_bodies::own_block(more + function::MORE_BODY)) return false;
	arity = function::simple_arguments(fn->header);
	return arity + function::simple_locals(fn->header) <= CALL_CELLS;
}

// An INTEGER_CALL's `literal.data1` for the library's modulo (the // operator),
// which no native slot is.
constexpr uint32_t MODULO = 0;

// The depth of foreach loops nested in a body's steps (see each_statement).
constexpr uint32_t EACH_DEPTH = 2;

// Compiles a body's statements from the index `at` on, up to the first that
// is none of those (see statement): answers how many.
uint32_t segment(NumberBlock& b, const Cell* block, uint32_t at);

// A loop body's statements from its start (see segment), or a block of
// expressions.
bool compile_number_block(NumberBlock& b, const Cell* block, Mode mode);

}  // namespace vyn::number_blocks
