#include "runtime/evaluator/number_blocks.h"

// The statements of a block evaluated over and over (a loop body, a
// function body, a parse action: `x: a * b + (c - 1)`, `o/x: o/x + dt`,
// `either t: select m k [put m k t + 1] [put m k 1]`, `if s = "hot" [n: n + 1]`),
// a block an `all` or `any` scans, or a function body of expressions, are
// compiled once into steps that run with no per-expression dispatch. An
// expression is made of words, literals, lit-words, paths that run nothing
// (object fields and block items picked by integers, get-words and number
// parens, see path_steps), parens of such, operators on numbers and
// equalities of strings, calls of the math natives of one argument, negate,
// select, remainder (its operator too), pick and skip, and shift, max and
// min of two integers. A statement is an expression, an assignment of one to
// a word or a path (or a chain of such assignments, see chain), a put, a
// break or continue, a poke, remove, insert or reverse of a block that is
// one of the body's own statements (see change_statement), an
// if, unless or either whose condition is an expression or all or any of
// such conditions and whose branches are block literals of statements, or
// a foreach over a block whose body is a block literal of statements (one
// foreach may be nested in another's body). A block's statements from its
// start are compiled first; those after a statement the general way runs
// are compiled when the general way first gets there. Copies of a block
// share its compiled form (see Alias).
//
// Code is data, so a compiled block is checked before it runs. Once anything
// may have changed code since its last run (memory::code_epoch moved: a
// native, action or routine that may write ran, or the evaluator changed a
// series in place) its cells, and those of every paren, path and branch it
// reads, are compared with the copies taken when it was compiled. Each run
// checks that every operator word still names its operation, and every
// callee word its function (an assignment can set one with no call). After
// a collection (handles may have moved) the block is compiled again.
//
// A step that meets anything else (a value of a type it does not take, an
// operation the fast form declines such as a sum past the integer range, a
// key a put would add) stops the run, and what its statement stored is put
// back as it was (see Undo); so does a field of an
// object with change handlers, or one that is no field, and an item of a
// block an object's field owns or of the code the steps read. Evaluation goes on
// from that statement the general way, which works it out again or raises
// as it would have (a foreach goes on from the value met, see
// each_statement). A function body's expressions store nothing: it is
// evaluated again from its start.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "runtime/collector.h"
#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/evaluator/compiled/eval_counts.h"
#include "runtime/evaluator/compiled/path_steps.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/library_entries.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::number_blocks {

interpreter::Places<8192> declined;
Resumed resumed;

using interpreter::number_op;
using native::NumberOp;
using native::number_op_of;

namespace {

const Cell NONE_CELL{T_NONE, 0, 0, 0};

// A step's word is an operand's, an operator's, a callee's, the target's,
// or the object's of a path (the field's symbol then in `literal.data2`).
// An operator step takes its right operand from the stack, or from its own
// word or literal. SELECT, REMAINDER and INTEGER_CALL (shift, max, min by
// the native's slot in `literal.data1`, or modulo) take their two arguments from the
// stack, PUT its three; NEGATE negates the number on its top. KEEP stores
// the value on the stack's top and leaves it there (a set-word in a
// condition or a chain); KEEP_PATH does so into
// the item a path assigns, once CHECK_PATH found that it assigns one (see
// chain). JUMP_FALSE takes a condition off the stack and goes on at step
// `index` when it is false (true with its flag); JUMP goes on there
// always. PATH and the stores of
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
// its arguments on the stack. LOG notes the cell the store after it
// writes, CLEAR empties the notes (see Undo). A statement end with its
// flag set goes on at step `next`, the stack emptied: one of a branch
// before its last, a foreach body's, or one of a statement that a compiled
// one follows. With its flag clear it ends the run, and `statement` names
// the statement it ends.
struct alignas(16) NumberStep {
	enum Kind : uint8_t {
		WORD, LITERAL, FIELD, PATH, ITEM, OPERATOR, OPERATOR_WORD, OPERATOR_LITERAL, CALL, SELECT, REMAINDER, INTEGER_CALL, KEEP, NEGATE,
		SERIES, LOG, CLEAR, CHECK_PATH, KEEP_PATH, JUMP_FALSE, JUMP, EACH, EACH_NEXT, INNER_EACH, INNER_EACH_NEXT, PUT,
		BREAK, NO_VALUE, VALUE, STORE, STORE_OWN, STORE_FIELD, STORE_PATH, STORE_ITEM, TEST, END
	} kind;
	union {
		NumberOp op;
		uint8_t statement;  // a statement end's
	};
	uint8_t base;   // where the run finds the values of the word's context
	// An equality operator's: `==`, which compares texts by case. A
	// statement end's: the run goes on at `next`.
	// A jump's: it jumps when the condition is true (unless).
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
		uint32_t steps, cells, spans, operators, plain, bases;
	};
	Counts counts() const { return {steps_used, cells_used, spans_used, operators_used, plain_used, bases_used}; }
	void back_to(const Counts& c) {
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
			step.kind == NumberStep::STORE_ITEM ||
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

// Blocks compiled, by their node and index.
constexpr uint32_t NUMBER_BLOCKS = 64;
// One more than the slots: a block is compiled into the spare one while its
// slot holds another block's compiled form, and takes its place when it
// compiles. `storage` names the storage of each slot, its own at first.
NumberBlock number_blocks[NUMBER_BLOCKS + 1];
constexpr std::array<NumberBlock*, NUMBER_BLOCKS> own_storage() {
	std::array<NumberBlock*, NUMBER_BLOCKS> own{};
	for (uint32_t i = 0; i < NUMBER_BLOCKS; i++) own[i] = number_blocks + i;
	return own;
}
std::array<NumberBlock*, NUMBER_BLOCKS> storage = own_storage();
NumberBlock* spare = number_blocks + NUMBER_BLOCKS;
inline uint32_t slot_of(const Cell* block) { return (block->data2 * 0x9E3779B1u ^ block->data1) >> 26; }

// The run about to start: the block it runs, and the contexts whose values
// it reads and writes, those of the compiled form's `bases` or of a copy's
// (see Alias).
struct Binding {
	Node node;
	const Node* bases;
	bool copy;
};
Binding binding;

bool NumberBlock::holds_operators(Node ctx) const {
	for (uint32_t i = 0; i < operators_used; i++)
		if (binding.bases[operators[i].base] == ctx) return true;
	return false;
}

[[gnu::always_inline]] inline bool NumberBlock::find_bases(Cell** values) const {
	for (uint32_t i = 0; i < bases_used; i++)
		if (!(values[i] = context::values(binding.bases[i]))) return false;
	return true;
}

bool number_expression(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth);

// Whether a word's value is one that a word's evaluation calls.
bool calls(const Cell* v) { return v && any_function_type(cell::type_of(v)); }

// A path of two words, the first bound with a known index: the step that
// reads (or stores) the field the second names in the first's object.
bool field_step(NumberBlock& b, const Cell* path, NumberStep::Kind kind) {
	Series* ps = memory::series(path->data2);
	const Cell* first = ps->head_cell() + path->data1;
	if (ps->tail_cell() - first != 2 || !cell::is(first, T_WORD) || !cell::is(first + 1, T_WORD) ||
		context::resolve(first) < 0)
		return false;
	// A method the path calls now is no number code.
	const Cell* o = context::indexed_value(first);
	if (o && cell::is(o, T_OBJECT) && calls(context::field(o->data1, first[1].data2))) return false;
	if (!b.keep(path)) return false;
	return b.add(
		NumberStep{kind, NumberOp::NONE, 0, false, first->data1, int32_t(first->data3), 0, {0, 0, first[1].data2, 0}});
}

// A path whose first element is a word bound with a known index, followed
// by elements path_steps takes (words naming fields, integers, get-words
// bound with a known index, parens): the step that reads (PATH) or assigns
// (STORE_PATH) what it reaches. A path of two words is a FIELD step.
constexpr uint32_t PATH_ELEMENTS = 8;
bool path_step(NumberBlock& b, const Cell* path, NumberStep::Kind kind) {
	Series* ps = memory::series(path->data2);
	const Cell* first = ps->head_cell() + path->data1;
	const Cell* end = ps->tail_cell();
	// A function's path is a call with refinements: no number code.
	if (cell::is(first, T_WORD) && first->data1 && context::resolve(first) >= 0 &&
		calls(context::indexed_value(first)))
		return false;
	if (end - first == 2 && cell::is(first + 1, T_WORD))
		return field_step(b, path, kind == NumberStep::PATH ? NumberStep::FIELD : NumberStep::STORE_FIELD);
	if (end - first < 2 || end - first > PATH_ELEMENTS || !cell::is(first, T_WORD) || !first->data1 ||
		context::resolve(first) < 0)
		return false;
	for (const Cell* e = first + 1; e < end; e++) {
		Type t = cell::type_of(e);
		bool bound = t == T_GET_WORD && e->data1 && context::resolve(e) >= 0;
		if (!bound && t != T_WORD && t != T_INTEGER && t != T_PAREN) return false;
	}
	uint32_t from = b.cells_used;
	if (!b.keep(path)) return false;
	for (uint32_t i = 1; i < uint32_t(end - first); i++) {
		const Cell* e = b.cells + from + i;
		int32_t base = cell::is(e, T_GET_WORD) ? b.base_of(e->data1) : -1;
		if (cell::is(e, T_GET_WORD) && base < 0) return false;
		b.element_base[from + i] = uint8_t(base + 1);
	}
	// A block's item picked by an integer or a get-word is read or assigned in place.
	if (end - first == 2 && !cell::is(first + 1, T_PAREN)) {
		if (kind == NumberStep::PATH) kind = NumberStep::ITEM;
		if (kind == NumberStep::STORE_PATH) kind = NumberStep::STORE_ITEM;
	}
	return b.add(NumberStep{kind, NumberOp::NONE, 0, false, first->data1, int32_t(first->data3), 0,
		{0, from, uint32_t(end - first), 0}});
}

// The native a word names when it is a math native of one number argument
// (see natives::pure_unary), by its slot; 0 for any other value.
uint32_t math_native(const Cell* word) {
	const Cell* v = context::indexed_value(word);
	double r;
	return v && cell::is(v, T_NATIVE) && natives::pure_unary(v->data1 + 1, 1.0, r) ? v->data1 + 1 : 0;
}


// The value of a word of code bound with a known index, or null.
const Cell* named(const Cell* c) {
	return cell::is(c, T_WORD) && context::resolve(c) >= 0 ? context::indexed_value(c) : nullptr;
}
inline bool is_native(const Cell* v, uint32_t slot) { return v && cell::is(v, T_NATIVE) && v->data1 + 1 == slot; }
inline bool is_action(const Cell* v, uint32_t slot) { return v && cell::is(v, T_ACTION) && v->data1 + 1 == slot; }

// An INTEGER_CALL's `literal.data1` for the library's modulo (the // operator),
// which no native slot is.
constexpr uint32_t MODULO = 0;

// The native a word's value is when it is shift, max or min, by its slot;
// else 0.
uint32_t integer_native(const Cell* fn) {
	if (!fn || !cell::is(fn, T_NATIVE)) return 0;
	uint32_t slot = fn->data1 + 1;
	return slot == natives::N_SHIFT || slot == natives::N_MAX || slot == natives::N_MIN ? slot : 0;
}

// A call of select, remainder, pick, skip, shift, max or min (the value `fn`
// of the word at `c`): its two arguments, each an operand and the operators
// after it, then the call.
bool two_argument_call(NumberBlock& b, const Cell* c, const Cell* fn, const Cell* end, const Cell*& next,
	uint32_t depth) {
	if (depth >= 4 || !b.uses(c, fn) || !number_expression(b, c + 1, end, next, depth + 1) ||
		!number_expression(b, next, end, next, depth + 1))
		return false;
	NumberStep step{NumberStep::REMAINDER, NumberOp::NONE, 0, false, 0, 0, 0, {}};
	if (is_action(fn, A_SELECT)) step.kind = NumberStep::SELECT;
	if (is_action(fn, A_PICK) || is_action(fn, A_SKIP)) {
		step.kind = NumberStep::SERIES;
		step.literal.data1 = fn->data1 + 1;
	}
	if (uint32_t slot = integer_native(fn)) {
		step.kind = NumberStep::INTEGER_CALL;
		step.literal.data1 = slot;
	}
	return b.add(step);
}

bool number_operand(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth) {
	if (c >= end) return false;
	Type t = cell::type_of(c);
	if (t == T_WORD) {
		if (context::resolve(c) < 0) return false;  // its value's type is tested as it runs
		const Cell* fn = context::indexed_value(c);
		if (uint32_t native = math_native(c)) {
			// Its argument is the value after it with every operator after that.
			if (depth >= 4 || !b.uses(c, fn) || !number_expression(b, c + 1, end, next, depth + 1)) return false;
			return b.add(
				NumberStep{NumberStep::CALL, NumberOp::NONE, 0, false, c->data1, int32_t(c->data3), 0, {0, native, 0, 0}});
		}
		if (is_action(fn, A_SELECT) || is_action(fn, A_REMAINDER) || is_action(fn, A_PICK) || is_action(fn, A_SKIP) ||
			integer_native(fn))
			return two_argument_call(b, c, fn, end, next, depth);
		if (is_action(fn, A_NEGATE)) {
			if (depth >= 4 || !b.uses(c, fn) || !number_expression(b, c + 1, end, next, depth + 1)) return false;
			return b.add(NumberStep{NumberStep::NEGATE, NumberOp::NONE, 0, false, 0, 0, 0, {}});
		}
		if (calls(fn)) return false;
		if (!b.add(NumberStep{NumberStep::WORD, NumberOp::NONE, 0, false, c->data1, int32_t(c->data3), 0, {}}))
			return false;
	} else if (t == T_PATH) {
		if (!path_step(b, c, NumberStep::PATH)) return false;
	} else if (t == T_LIT_WORD) {
		Cell word;
		cell::copy_as(&word, c, T_WORD);
		if (!b.add(NumberStep{NumberStep::LITERAL, NumberOp::NONE, 0, false, 0, 0, 0, word})) return false;
	} else if (interpreter::INERT.at[t] && t != T_UNSET) {
		if (!b.add(NumberStep{NumberStep::LITERAL, NumberOp::NONE, 0, false, 0, 0, 0, *c})) return false;
	} else if (t == T_PAREN && depth < 4) {
		Series* ps = memory::series(c->data2);
		const Cell* paren_end = ps->tail_cell();
		const Cell* after;
		if (!b.keep(c) || !number_expression(b, ps->head_cell() + c->data1, paren_end, after, depth + 1) ||
			after != paren_end)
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
		context::resolve(next);
		const Cell* v = context::indexed_value(next);
		if (!v || !cell::is(v, T_OP)) break;
		NumberOp k = number_op_of(v);
		bool strict = native::source_type(v) == T_NATIVE && v->data1 + 1 == natives::N_STRICT_EQUAL_Q;
		// % and // take their two operands from the stack, as a call would.
		NumberStep call{NumberStep::REMAINDER, NumberOp::NONE, 0, false, 0, 0, 0, {}};
		bool remainder = native::source_type(v) == T_ACTION && v->data1 + 1 == A_REMAINDER;
		if (!remainder && library_entries::modulo_op(v)) {
			call.kind = NumberStep::INTEGER_CALL;
			call.literal.data1 = MODULO;
		}
		const Cell* op = next;
		uint32_t right = b.steps_used;
		if ((k == NumberOp::NONE && !remainder && call.kind != NumberStep::INTEGER_CALL) || context::resolve(op) < 0 ||
			!b.uses(op, v) || !number_operand(b, next + 1, end, next, depth))
			return false;
		if (k == NumberOp::NONE) {
			if (!b.add(call)) return false;
			continue;
		}
		// A right operand of one word or literal is the operator step's own.
		NumberStep& last = b.steps[b.steps_used - 1];
		if (b.steps_used == right + 1 && last.kind == NumberStep::WORD) {
			last.kind = NumberStep::OPERATOR_WORD;
			last.op = k;
			last.flag = strict;
		} else if (b.steps_used == right + 1 && last.kind == NumberStep::LITERAL) {
			last.kind = NumberStep::OPERATOR_LITERAL;
			last.op = k;
			last.flag = strict;
		} else if (!b.add(NumberStep{NumberStep::OPERATOR, k, 0, strict, op->data1, int32_t(op->data3), 0, {}})) {
			return false;
		}
	}
	return true;
}

// A set-word of a context that is no object's, bound with a known index.
bool frameless_word(const Cell* c) {
	return cell::is(c, T_SET_WORD) && c->data1 && context::resolve(c) >= 0 && !context::is_object_quick(c->data1);
}

// Whether a path's first word or a get-word of it is `word`.
bool path_reads(const Cell* path, const Cell* word) {
	Series* ps = memory::series(path->data2);
	for (const Cell* e = ps->head_cell() + path->data1; e < ps->tail_cell(); e++)
		if ((cell::is(e, T_WORD) || cell::is(e, T_GET_WORD)) && e->data1 == word->data1 &&
				context::resolve(e) == context::resolve(word))
			return true;
	return false;
}

// A chain of assignments (`a/:i: c/:i: n: value`) from `c`, its targets up
// to `last`: the value is worked out once and stored right to left, as the
// general way stores it. A path target is a word then an integer or a
// get-word, and must assign a block's item: every one is checked before the
// first store, so that a target the steps decline leaves nothing stored, and
// no word the chain sets is one a path of it reads, so that the checks hold
// until the stores.
constexpr uint32_t CHAIN_TARGETS = 6;
bool chain(NumberBlock& b, const Cell* c, const Cell* last, const Cell* end, const Cell*& next) {
	if (last - c >= CHAIN_TARGETS) return false;
	for (const Cell* t = c; t <= last; t++) {
		if (frameless_word(t)) {
			for (const Cell* u = c; u <= last; u++)
				if (cell::is(u, T_SET_PATH) && path_reads(u, t)) return false;
			continue;
		}
		Series* ps = memory::series(t->data2);
		const Cell* e = ps->head_cell() + t->data1;
		if (ps->tail_cell() - e != 2 || !(cell::is(e + 1, T_GET_WORD) || cell::is(e + 1, T_INTEGER))) return false;
	}
	if (!number_expression(b, last + 1, end, next, 0)) return false;
	for (const Cell* t = last; t >= c; t--)
		if (cell::is(t, T_SET_PATH) && !path_step(b, t, NumberStep::CHECK_PATH)) return false;
	for (const Cell* t = last; t > c; t--) {
		bool ok = cell::is(t, T_SET_PATH)
			? path_step(b, t, NumberStep::KEEP_PATH)
			: b.add(NumberStep{NumberStep::KEEP, NumberOp::NONE, 0, false, t->data1, int32_t(t->data3), 0, {}});
		if (!ok) return false;
	}
	return true;
}

// A set-word of an object's context (a method's), bound with a known index.
bool own_word(const Cell* c) {
	return cell::is(c, T_SET_WORD) && c->data1 && context::resolve(c) >= 0 && context::is_object_quick(c->data1);
}

// An assignment: a set-word of a context that is no object's, or a set-path
// (see path_step), and the expression after it, or a chain of them; or a
// set-word of an object's context and the expression after it.
bool assignment(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next) {
	bool own = own_word(c);
	if (!cell::is(c, T_SET_PATH) && !frameless_word(c) && !own) return false;
	const Cell* last = c;
	while (!own && last + 1 < end && (cell::is(last + 1, T_SET_PATH) || frameless_word(last + 1))) last++;
	if (last != c ? !chain(b, c, last, end, next) : !number_expression(b, c + 1, end, next, 0)) return false;
	if (cell::is(c, T_SET_PATH)) return path_step(b, c, NumberStep::STORE_PATH);
	return b.add(NumberStep{
		own ? NumberStep::STORE_OWN : NumberStep::STORE, NumberOp::NONE, 0, false, c->data1, int32_t(c->data3), 0, {}});
}

// put (the value of the word at `c`) of a key a map holds: its three
// arguments, then the put.
bool put_statement(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next) {
	const Cell* fn = named(c);
	if (!is_action(fn, A_PUT) || !b.uses(c, fn)) return false;
	next = c + 1;
	for (int i = 0; i < 3; i++)
		if (!number_expression(b, next, end, next, 0)) return false;
	return b.add(NumberStep{NumberStep::PUT, NumberOp::NONE, 0, false, 0, 0, 0, {}});
}

bool statement(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, bool top = false);

// The series action a statement from `c` calls that changes its block in
// place (poke, remove, insert, reverse, or remove or reverse by /part when
// `c` is such a path, `part` then set), by its slot; 0 for any other. The
// callee word into `word`.
uint32_t series_change(const Cell* c, const Cell*& word, bool& part) {
	word = c;
	part = false;
	if (cell::is(c, T_PATH)) {
		Series* ps = memory::series(c->data2);
		word = ps->head_cell() + c->data1;
		if (ps->tail_cell() - word != 2 || !cell::is(word + 1, T_WORD) ||
			!symbol::same_name(word[1].data2, words::r_part->data2))
			return 0;
		part = true;
	}
	const Cell* fn = named(word);
	uint32_t slot = fn && cell::is(fn, T_ACTION) ? fn->data1 + 1 : 0;
	if (slot == A_REMOVE || slot == A_REVERSE || (!part && (slot == A_POKE || slot == A_INSERT))) return slot;
	return 0;
}

// A call series_change takes, on arguments of number code. Its change is
// made once: it is one of the body's own statements (none of a branch or a
// foreach body, where a later step may decline and run the whole statement
// again), and no step after it declines.
bool change_statement(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next) {
	const Cell* word;
	bool part;
	uint32_t slot = series_change(c, word, part);
	if (!slot || !b.uses(word, named(word)) || (part && !b.keep(c))) return false;
	uint32_t count = (slot == A_POKE ? 3 : slot == A_INSERT ? 2 : 1) + part;
	next = c + 1;
	for (uint32_t i = 0; i < count; i++)
		if (!number_expression(b, next, end, next, 0)) return false;
	return b.add(NumberStep{NumberStep::SERIES, NumberOp::NONE, 0, false, 0, 0, 0, {0, slot, part, 0}}) &&
		b.add(NumberStep{NumberStep::VALUE, NumberOp::NONE, 0, false, 0, 0, 0, {}});
}

// break or continue (the value `fn` of the word at `c`) out of the loop the
// body runs in: none of a foreach's body, whose loop the steps run.
bool break_statement(NumberBlock& b, const Cell* c, const Cell* fn, const Cell*& next) {
	if (b.each_depth || !b.uses(c, fn)) return false;
	next = c + 1;
	bool again = is_native(fn, natives::N_CONTINUE);
	return b.add(NumberStep{NumberStep::BREAK, NumberOp::NONE, 0, false, 0, 0, 0, {0, again, 0, 0}});
}

// Statements of a block literal at `c` (a branch, a foreach's body), those
// before the last going on to the next one. A step that declines sends the
// whole statement they are in the general way, from its start (or its
// foreach from the value met), what they stored put back.
bool statements_of(NumberBlock& b, const Cell* c, const Cell* end) {
	if (c >= end || !cell::is(c, T_BLOCK)) return false;
	Series* s = memory::series(c->data2);
	const Cell* at = s->head_cell() + c->data1;
	const Cell* tail = s->tail_cell();
	if (at >= tail || !b.keep(c)) return false;
	while (at < tail) {
		uint32_t from = b.steps_used;
		const Cell* after = nullptr;
		if (!statement(b, at, tail, after)) return false;
		if (after < tail) b.go_on(from, b.steps_used);
		at = after;
	}
	return true;
}

// The condition of an if, unless or either at `c`: an expression, or all or
// any (the value of the word at `c`) of a block literal of conditions. The
// steps of all or any leave a value as true as the native's result.
bool condition(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, uint32_t depth) {
	const Cell* fn = c < end ? named(c) : nullptr;
	bool all = is_native(fn, natives::N_ALL);
	if (!all && !is_native(fn, natives::N_ANY)) return number_expression(b, c, end, next, 0);
	const Cell* block = c + 1;
	if (depth >= 4 || block >= end || !cell::is(block, T_BLOCK) || !b.uses(c, fn)) return false;
	Series* s = memory::series(block->data2);
	const Cell* e = s->head_cell() + block->data1;
	const Cell* tail = s->tail_cell();
	if (e >= tail || !b.keep(block)) return false;
	// A value that decides the answer jumps past the last one's.
	constexpr uint32_t MOST_EXITS = 16;
	uint32_t exits[MOST_EXITS];
	uint32_t count = 0;
	for (;;) {
		if (!condition(b, e, tail, e, depth + 1)) return false;
		if (e >= tail) break;
		if (count == MOST_EXITS) return false;
		exits[count++] = b.steps_used;
		if (!b.add(NumberStep{NumberStep::JUMP_FALSE, NumberOp::NONE, 0, !all, 0, 0, 0, {}})) return false;
	}
	if (count) {
		uint32_t jump = b.steps_used;
		if (!b.add(NumberStep{NumberStep::JUMP, NumberOp::NONE, 0, false, 0, 0, 0, {}})) return false;
		for (uint32_t i = 0; i < count; i++) b.steps[exits[i]].index = int32_t(b.steps_used);
		if (!b.add(NumberStep{NumberStep::LITERAL, NumberOp::NONE, 0, false, 0, 0, 0, {T_LOGIC, !all, 0, 0}}))
			return false;
		b.steps[jump].index = int32_t(b.steps_used);
	}
	next = block + 1;
	return true;
}

// if, unless or either (the value of the word at `c`): the condition, which may set
// a word, then its branches. A statement that meets a value the steps
// decline runs again from its start the general way, so a word set in the
// condition must be one the condition does not read: it is then set again
// to the same value.
bool conditional(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next) {
	const Cell* fn = named(c);
	bool either = is_native(fn, natives::N_EITHER);
	bool unless = is_native(fn, natives::N_UNLESS);
	if ((!either && !unless && !is_native(fn, natives::N_IF)) || !b.uses(c, fn)) return false;
	uint32_t first = b.steps_used;
	const Cell* at = c + 1;
	if (at < end && cell::is(at, T_SET_WORD)) {
		if (context::resolve(at) < 0 || context::is_object_quick(at->data1) ||
			!number_expression(b, at + 1, end, next, 0) || !b.untouched(first, at) ||
			!b.add(NumberStep{NumberStep::KEEP, NumberOp::NONE, 0, false, at->data1, int32_t(at->data3), 0, {}}))
			return false;
	} else if (!condition(b, at, end, next, 0)) {
		return false;
	}
	uint32_t jump = b.steps_used;
	if (!b.add(NumberStep{NumberStep::JUMP_FALSE, NumberOp::NONE, 0, unless, 0, 0, 0, {}}) || !statements_of(b, next, end))
		return false;
	b.steps[jump].index = int32_t(b.steps_used);
	if (either ? !statements_of(b, ++next, end) : !b.add(NumberStep{NumberStep::NO_VALUE, NumberOp::NONE, 0, false, 0, 0, 0, {}}))
		return false;
	next++;
	return true;
}

bool each_statement(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next);

// A statement of a body: an assignment, an if or either, a put, a foreach
// (one of the body's own statements, `top`, or anywhere in the body of a
// foreach that is one), or an expression. What follows it must start a
// statement whatever the words' values are then: the tail, an assignment,
// a word that names a function other than an op, or one that names no
// function and no op (each checked at each run, as callees are).
bool statement(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, bool top) {
	const Cell* fn = named(c);
	const Cell* callee;
	bool part;
	bool ok = cell::is(c, T_SET_WORD) || cell::is(c, T_SET_PATH)              ? assignment(b, c, end, next)
		: top && series_change(c, callee, part)                            ? change_statement(b, c, end, next)
		: is_native(fn, natives::N_BREAK) || is_native(fn, natives::N_CONTINUE) ? break_statement(b, c, fn, next)
		: is_native(fn, natives::N_IF) || is_native(fn, natives::N_UNLESS) || is_native(fn, natives::N_EITHER)
		? conditional(b, c, end, next)
		: is_action(fn, A_PUT)                                             ? put_statement(b, c, end, next)
		: is_native(fn, natives::N_FOREACH)                                ? (top ? b.each_depth == 0 : b.each_depth == 1) && each_statement(b, c, end, next)
		: number_expression(b, c, end, next, 0) &&
			b.add(NumberStep{NumberStep::VALUE, NumberOp::NONE, 0, false, 0, 0, 0, {}});
	if (!ok) return false;
	// Only a word can name an operator that would go on with the expression.
	if (next >= end || !cell::is(next, T_WORD)) return true;
	const Cell* v = named(next);
	if (v && !calls(v)) return b.uses_plain(next);
	return calls(v) && !cell::is(v, T_OP) && b.uses(next, v);
}

// foreach (the value of the word at `c`) of one word over a block an
// expression gives, its body a block literal of statements. Its steps run
// the body's for each value of the block. A value the body's steps of the
// outermost loop decline hands the rest of that loop, from that value on,
// to the native (see run_statements), what the body stored for that value
// put back, and the values before having run as the native runs them. Its
// value is none: it is not the body's last statement, and a nested one's
// value is no one's.
constexpr uint32_t EACH_DEPTH = 2;
bool each_statement(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next) {
	const Cell* w = c + 1;
	if (!b.uses(c, named(c)) || w >= end || !cell::is(w, T_WORD) || context::resolve(w) < 0 ||
		context::is_object_quick(w->data1) || !number_expression(b, w + 1, end, next, 0) || next >= end ||
		(next + 1 >= end && b.each_depth == 0) || !cell::is(next, T_BLOCK))
		return false;
	uint32_t depth = b.each_depth;
	uint32_t each = b.steps_used;
	NumberStep::Kind kind = depth ? NumberStep::INNER_EACH : NumberStep::EACH;
	if (!b.add(NumberStep{kind, NumberOp::NONE, 0, false, w->data1, int32_t(w->data3), 0, {0, 0, depth, 0}}))
		return false;
	b.each_depth = depth + 1;
	bool ok = statements_of(b, next, end);
	b.each_depth = depth;
	if (!ok) return false;
	// The body's statement ends (a branch's, say) go on at EACH_NEXT.
	b.go_on(each + 1, b.steps_used);
	kind = depth ? NumberStep::INNER_EACH_NEXT : NumberStep::EACH_NEXT;
	if (!b.add(NumberStep{kind, NumberOp::NONE, 0, false, w->data1, int32_t(w->data3), 0, {0, each + 1, depth, 0}}))
		return false;
	b.steps[each].literal.data1 = b.steps_used;
	next++;
	return b.add(NumberStep{NumberStep::NO_VALUE, NumberOp::NONE, 0, false, 0, 0, 0, {}});
}

// Whether a step may decline (see number_steps); a LOG is not asked.
bool may_decline(const NumberStep& p) {
	switch (p.kind) {
	case NumberStep::LITERAL: case NumberStep::KEEP: case NumberStep::CLEAR: case NumberStep::JUMP_FALSE:
	case NumberStep::JUMP: case NumberStep::NO_VALUE: case NumberStep::VALUE: case NumberStep::STORE:
	case NumberStep::END: case NumberStep::TEST: case NumberStep::EACH_NEXT:
		return false;
	default:
		return true;
	}
}

// Whether a store of a word at step `at` of the steps from `from` to `to`
// (a statement with no nested loop, or a foreach body's for one value) is
// made again, to the same value, by a run of them from `from`: no step
// before the last step that sets the word reads it. With no loop a run
// takes the steps in their order, so each read it makes follows each set.
bool set_again(const NumberBlock& b, uint32_t from, uint32_t to, uint32_t at) {
	Node ctx = b.steps[at].ctx;
	int32_t index = b.steps[at].index;
	uint32_t last = at;
	for (uint32_t k = at + 1; k < to; k++)
		if (NumberBlock::sets(b.steps[k], ctx, index)) last = k;
	for (uint32_t k = from; k < last; k++)
		if (b.reads(b.steps[k], ctx, index)) return false;
	return true;
}

// Puts a LOG step before each store of the statement whose steps are from
// `first` on that a later step of it may decline after (see Undo), but a
// store of a word its run from its start makes again; and, when there is
// one (or a nested foreach, which notes its word), a CLEAR first and one at
// the start of a foreach's body. `logs` tells whether the
// statement notes any store. False when the steps are too many.
bool log_stores(NumberBlock& b, uint32_t first, bool& logs) {
	uint32_t from = first, to = b.steps_used;
	bool nested = false, each = false;
	for (uint32_t k = first; k < b.steps_used; k++) {
		const NumberStep& p = b.steps[k];
		if (p.kind == NumberStep::EACH) {
			// The body's steps run for one value at a time: up to EACH_NEXT.
			each = true;
			from = k + 1;
			to = p.literal.data1 - 1;
		}
		nested |= p.kind == NumberStep::INNER_EACH;
	}
	bool log[NUMBER_STEPS] = {};
	uint32_t count = 0;
	for (uint32_t k = from; k < to; k++) {
		const NumberStep& p = b.steps[k];
		bool word = p.kind == NumberStep::KEEP || p.kind == NumberStep::STORE;
		if (!word && p.kind != NumberStep::STORE_OWN && p.kind != NumberStep::STORE_FIELD &&
			p.kind != NumberStep::STORE_PATH && p.kind != NumberStep::STORE_ITEM && p.kind != NumberStep::KEEP_PATH &&
			p.kind != NumberStep::PUT)
			continue;
		if (p.kind >= NumberStep::PUT && !p.flag) continue;  // it ends the statement
		bool declines = false;
		for (uint32_t j = k + 1; j < to && !declines; j++) {
			declines = may_decline(b.steps[j]);
			if (b.steps[j].kind >= NumberStep::PUT && !b.steps[j].flag) break;
		}
		if (!declines || (word && !nested && set_again(b, from, to, k))) continue;
		log[k] = true;
		count++;
	}
	logs = count > 0 || nested;
	if (!logs) return true;
	bool clear[NUMBER_STEPS] = {};
	clear[first] = true;
	clear[from] = true;
	uint32_t added = count + (each ? 2 : 1);
	if (b.steps_used + added > NUMBER_STEPS) return false;
	// Each step moves on by the steps put before it; so do the steps a
	// step goes on at (to the first put before it).
	uint32_t shift[NUMBER_STEPS + 1];
	uint32_t n = 0;
	for (uint32_t k = first; k <= b.steps_used; k++) {
		shift[k] = n;
		if (k < b.steps_used) n += log[k] + clear[k];
	}
	auto moved_to = [&](uint32_t k) { return k + shift[k]; };
	for (uint32_t k = b.steps_used; k-- > first;) {
		NumberStep p = b.steps[k];
		if (p.kind == NumberStep::JUMP || p.kind == NumberStep::JUMP_FALSE)
			p.index = int32_t(moved_to(uint32_t(p.index)));
		else if (p.kind >= NumberStep::EACH && p.kind <= NumberStep::INNER_EACH_NEXT)
			p.literal.data1 = moved_to(p.literal.data1);
		else if (p.kind >= NumberStep::PUT && p.flag)
			p.next = moved_to(p.next);
		uint32_t at = moved_to(k);
		if (clear[k]) b.steps[at++] = NumberStep{NumberStep::CLEAR, NumberOp::NONE, 0, false, 0, 0, 0, {}};
		if (log[k]) b.steps[at++] = NumberStep{NumberStep::LOG, NumberOp::NONE, 0, false, 0, 0, 0, {}};
		b.steps[at] = p;
	}
	b.steps_used += added;
	return true;
}

// Compiles a body's statements from the index `at` on, up to the first that
// is none of those (see statement): answers how many.
uint32_t segment(NumberBlock& b, const Cell* block, uint32_t at) {
	Series* s = memory::series(block->data2);
	const Cell* head = s->head_cell();
	const Cell* end = s->tail_cell();
	uint32_t count = 0;
	uint32_t first = b.statements;
	for (const Cell* c = head + at; c < end && b.statements < NUMBER_STATEMENTS; count++) {
		NumberBlock::Counts counts = b.counts();
		const Cell* next = nullptr;
		b.used = 0;
		b.each_depth = 0;
		bool logs = false;
		if (!statement(b, c, end, next, true) || !b.operators_kept() || !log_stores(b, counts.steps, logs)) {
			b.back_to(counts);
			break;
		}
		uint32_t i = b.statements++;
		if (logs) b.logging |= 1u << i;
		b.starts[i] = int32_t(c - head);
		b.stops[i] = int32_t(next - head);
		b.follows[i] = next >= end ? NumberBlock::TAIL : NumberBlock::GENERAL;
		b.ends[i] = b.steps_used;
		for (uint32_t k = counts.steps; k < b.steps_used; k++)
			if (b.steps[k].kind >= NumberStep::PUT) b.steps[k].statement = uint8_t(i);
		if (i > first) {
			// The ends of the statement before, but those of its branches
			// before their last, go on with this one.
			b.follows[i - 1] = NumberBlock::COMPILED;
			b.go_on(i > 1 ? b.ends[i - 2] : 0, b.ends[i - 1], b.ends[i - 1]);
		}
		b.checks[i] = b.used;
		uint32_t from = uint32_t(c - head) - block->data1;
		if (from < 64) b.statement_at[from] = uint8_t(i);
		c = next;
	}
	for (uint32_t i = b.statements; i-- > first + 1;) b.checks[i - 1] |= b.checks[i];
	return count;
}

// Whether a body's one statement is worth its compiling: one of number code
// runs as fast the general way in a loop.
bool worth_alone(const NumberBlock& b) {
	for (uint32_t i = 0; i < b.ends[0]; i++)
		if (b.steps[i].kind == NumberStep::SELECT || b.steps[i].kind == NumberStep::JUMP_FALSE ||
			b.steps[i].kind == NumberStep::PUT || b.steps[i].kind == NumberStep::EACH ||
			b.steps[i].kind == NumberStep::SERIES)
			return true;
	return false;
}

// A loop body's statements from its start (see segment), or a block of
// expressions.
bool compile_number_block(NumberBlock& b, const Cell* block, Mode mode) {
	b.steps_used = b.cells_used = b.spans_used = b.statements = b.operators_used = b.plain_used = b.bases_used = 0;
	b.logging = 0;
	b.sought = 1;
	b.lone = false;
	std::memset(b.statement_at, NO_STATEMENT, sizeof b.statement_at);
	if (mode == Mode::BODY) {
		if (!b.keep(block)) return false;
		uint32_t count = segment(b, block, block->data1);
		return count >= 2 || (count == 1 && worth_alone(b));
	}
	Series* s = memory::series(block->data2);
	const Cell* c = s->head_cell() + block->data1;
	const Cell* end = s->tail_cell();
	if (c >= end || !b.keep(block)) return false;
	// A scan's or case's expressions run in one go, each but the last ended by a TEST.
	NumberStep::Kind ends = mode == Mode::VALUE ? NumberStep::END : NumberStep::TEST;
	bool sought = mode != Mode::ALL;
	for (int32_t expression = 0; c < end; expression++) {
		if (!number_expression(b, c, end, c, 0) ||
			!b.add(NumberStep{ends, NumberOp::NONE, 0, sought, 0, expression, 0, {}}))
			return false;
		if (mode == Mode::CASE) {
			// A condition's branch is a block literal, its offset kept in `stops`.
			if (c >= end || !cell::is(c, T_BLOCK) || b.statements == NUMBER_STATEMENTS) return false;
			b.stops[b.statements++] = int32_t(c - (s->head_cell() + block->data1));
			c++;
		}
	}
	b.steps[b.steps_used - 1].kind = NumberStep::END;
	if (mode == Mode::CASE) return true;
	// A function body is worth it when it computes anything; a scan of one
	// expression runs as fast the general way.
	uint32_t expressions = 0, computed = 0;
	for (uint32_t i = 0; i < b.steps_used; i++) {
		expressions += b.steps[i].kind == NumberStep::END || b.steps[i].kind == NumberStep::TEST;
		computed += (b.steps[i].kind >= NumberStep::OPERATOR && b.steps[i].kind <= NumberStep::INTEGER_CALL) ||
			b.steps[i].kind == NumberStep::NEGATE;
	}
	return mode == Mode::VALUE ? computed > 0 : expressions >= 2;
}

// Copies of a block (a function body in each object made from a
// prototype, a copy/deep of code) share its compiled form: a copy is found
// by the shape of its code (see shape_of), then compared cell by cell with
// the cells the form was compiled from. Its words must be bound alike but
// for the contexts the steps find their values in, each of which may be
// another one of the same kind (a function's or an object's); the blocks
// and parens the steps read must be its own copies of theirs, and any other
// value the same one. The copy is then run with its own contexts, and
// remembered with them, until a collection, a new compiling of the form's
// storage, or a change of code (after which it is compared again).
struct Alias {
	Node node;
	uint32_t at;
	uint32_t epoch;
	uint32_t stamp;       // the code epoch when it was last found a copy
	uint32_t generation;  // that of the form's storage
	uint8_t storage;
	Mode mode;
	Node bases[NUMBER_BASES];
};
// Four ways a set: the copies of one prototype's methods are thousands.
// Their nodes come at a fixed stride: the hash mixes every bit. Each copy
// has two sets to go in, and goes in the one with room: with one, the
// copies of 4,000 objects' two methods overflow dozens of sets, whose
// copies then push each other out at every call and are compared again.
constexpr uint32_t ALIASES = 16384;
constexpr uint32_t ALIAS_WAYS = 4;
constexpr uint32_t ALIAS_SETS = ALIASES / ALIAS_WAYS;
Alias aliases[ALIASES];
bool aliases_made = false;  // none to keep through a collection before
inline uint32_t alias_hash(const Cell* block) {
	uint32_t h = (block->data2 ^ block->data1 << 24) * 0x9E3779B1u;
	h = (h ^ h >> 16) * 0x85EBCA6Bu;
	return h ^ h >> 13;
}
inline Alias* alias_set(uint32_t h) { return aliases + (h % ALIAS_SETS) * ALIAS_WAYS; }
// The second set: other bits of the hash, never the first set.
inline Alias* other_alias_set(uint32_t h) {
	uint32_t first = h % ALIAS_SETS;
	return aliases + ((first + 1 + (h >> 20) % (ALIAS_SETS - 1)) % ALIAS_SETS) * ALIAS_WAYS;
}
// Whether an entry holds no copy that can still be found.
inline bool alias_free(const Alias& a) { return !a.node || a.epoch != memory::handle_epoch; }

// The compiled forms by the shapes of their code.
struct Shape {
	uint32_t shape;
	uint32_t generation;
	uint8_t storage;
	Mode mode;
};
constexpr uint32_t SHAPES = 256;
Shape shapes[SHAPES];

// A hash of a block's cells as a copy keeps them: types, symbols and
// numbers, not the contexts or series they refer to.
uint32_t shape_of(const Cell* block) {
	Series* s = memory::series(block->data2);
	uint32_t h = block->data1 * 0x9E3779B1u;
	for (const Cell* c = s->head_cell() + block->data1; c < s->tail_cell(); c++) {
		h = (h ^ (c->header & TYPE_MASK)) * 0x01000193u;
		if (cell::type_of(c) >= T_WORD && cell::type_of(c) <= T_GET_WORD) h = (h ^ c->data2) * 0x01000193u;
		if (cell::is(c, T_INTEGER)) h = (h ^ c->data1) * 0x01000193u;
	}
	return h;
}

void note_shape(const Cell* block, uint32_t storage, Mode mode) {
	const NumberBlock& b = number_blocks[storage];
	if (b.lone) return;
	uint32_t h = shape_of(block);
	shapes[h % SHAPES] = Shape{h, b.generation, uint8_t(storage), mode};
}

// Whether the form's steps hold a literal value the same as `o`.
bool holds_literal(const NumberBlock& b, const Cell* o) {
	for (uint32_t i = 0; i < b.steps_used; i++)
		if ((b.steps[i].kind == NumberStep::LITERAL || b.steps[i].kind == NumberStep::OPERATOR_LITERAL) &&
			std::memcmp(&b.steps[i].literal, o, sizeof(Cell)) == 0)
			return true;
	return false;
}

// Whether the copy's cell `c` is as the compiled cell `o` at `index` of
// the form's cells (of a path's elements: `path`); the copy's contexts go
// into `bases`.
bool same_cell(const NumberBlock& b, const Cell* o, const Cell* c, uint32_t index, bool path, Node* bases) {
	if (o->header != c->header) return false;
	Type t = cell::type_of(o);
	if (t >= T_WORD && t <= T_GET_WORD) {
		if (o->data2 != c->data2 || o->data3 != c->data3) return false;
		uint32_t k = 0;
		while (k < b.bases_used && b.bases[k] != o->data1) k++;
		// A word no step reads may be bound anywhere: the general way reads
		// the copy's own cell. A lit-word step's is pushed as it is.
		if (t == T_LIT_WORD) return o->data1 == c->data1;
		if (k == b.bases_used) return true;
		if (!bases[k]) bases[k] = c->data1;
		return bases[k] == c->data1;
	}
	for (uint32_t i = 1; i < b.spans_used; i++)
		if (b.span_cell[i] == index) return o->data3 == c->data3;  // its own copy: compared as a span
	// Any other value no step holds (of a statement the general way runs)
	// may be another.
	return std::memcmp(o, c, sizeof(Cell)) == 0 || (!path && !holds_literal(b, o));
}

// Whether `block` is a copy of the code `b` was compiled from (see Alias):
// its contexts into `bases`.
bool same_shape(const NumberBlock& b, const Cell* block, Node* bases) {
	if (b.lone || !b.ok || b.epoch != memory::handle_epoch || block->data1 != b.at || block->data2 == b.node)
		return false;
	Node nodes[NUMBER_SPANS];
	for (uint32_t k = 0; k < NUMBER_BASES; k++) bases[k] = 0;
	for (uint32_t i = 0; i < b.spans_used; i++) {
		const CodeSpan& k = b.spans[i];
		Node n = block->data2;
		if (i) {
			const CodeSpan& parent = b.spans[b.span_parent[i]];
			const Cell* ref = memory::series(nodes[b.span_parent[i]])->head_cell() + parent.at +
				(b.span_cell[i] - parent.from);
			n = ref->data2;
			if (ref->data1 != k.at) return false;
		}
		nodes[i] = n;
		Series* s = memory::series(n);
		if (s->used() / sizeof(Cell) != k.at + k.count) return false;
		Cell code{T_BLOCK, k.at, n, 0};
		context::resolve_code(&code);
		const Cell* c = s->head_cell() + k.at;
		Type t = i ? cell::type_of(b.cells + b.span_cell[i]) : T_BLOCK;
		bool path = t == T_PATH || t == T_SET_PATH || t == T_GET_PATH || t == T_LIT_PATH;
		for (uint32_t j = 0; j < k.count; j++)
			if (!same_cell(b, b.cells + k.from + j, c + j, k.from + j, path, bases)) return false;
	}
	for (uint32_t k = 0; k < b.bases_used; k++) {
		if (!bases[k]) bases[k] = b.bases[k];
		if (context::is_object_quick(bases[k]) != context::is_object_quick(b.bases[k])) return false;
		for (uint32_t j = 0; j < k; j++)
			if (bases[j] == bases[k]) return false;
	}
	// The copy's code runs compiled from now on: a write to it must step the epoch.
	for (uint32_t i = 0; i < b.spans_used; i++) memory::series(nodes[i])->flags |= SERIES_CODE;
	return true;
}

// The entry of a copy remembered (see Alias), or null: one at most for a
// block and mode, in either of its sets (see share).
[[gnu::always_inline]] inline Alias* alias_of(const Cell* block, Mode mode) {
	uint32_t h = alias_hash(block);
	Alias* set = alias_set(h);
	for (uint32_t pass = 0; pass < 2; pass++, set = other_alias_set(h))
		for (uint32_t way = 0; way < ALIAS_WAYS; way++) {
			Alias& a = set[way];
			if (a.node == block->data2 && a.at == block->data1 && a.mode == mode && a.epoch == memory::handle_epoch)
				return &a;
		}
	return nullptr;
}

// The compiled form a copy remembered shares, its binding made the copy's;
// null when there is none. `again`: the copy is compared with the form's
// code again when code may have changed since it last was; without it, such
// a copy finds none.
template <bool again>
[[gnu::always_inline]] inline NumberBlock* alias_form(const Cell* block, Mode mode) {
	Alias* a = alias_of(block, mode);
	if (!a || (!again && a->stamp != memory::code_epoch)) return nullptr;
	NumberBlock& b = number_blocks[a->storage];
	if (b.generation != a->generation || !b.ok || b.epoch != memory::handle_epoch ||
		(a->stamp != memory::code_epoch && !same_shape(b, block, a->bases)))
		return nullptr;
	a->stamp = memory::code_epoch;
	binding = Binding{block->data2, a->bases, true};
	return &b;
}

[[gnu::noinline]] NumberBlock* aliased(const Cell* block, Mode mode) { return alias_form<true>(block, mode); }

// The compiled form a copy not remembered shares, found by its shape, its
// binding made the copy's; null when there is none, `unlike` set when there
// is one of its shape that it cannot share.
[[gnu::noinline]] NumberBlock* share(const Cell* block, Mode mode, bool& unlike) {
	unlike = false;
	uint32_t h = shape_of(block);
	const Shape& found = shapes[h % SHAPES];
	if (found.shape != h || found.mode != mode) return nullptr;
	NumberBlock& b = number_blocks[found.storage];
	if (b.generation != found.generation || b.mode != mode || (b.node == block->data2 && b.at == block->data1))
		return nullptr;
	Alias made{block->data2, block->data1, memory::handle_epoch, memory::code_epoch, b.generation, found.storage, mode, {}};
	if (!same_shape(b, block, made.bases)) {
		unlike = true;
		return nullptr;
	}
	// A copy's entry the form no longer takes goes: the copy keeps one entry.
	if (Alias* old = alias_of(block, mode)) old->node = 0;
	uint32_t hash = alias_hash(block);
	Alias* set = alias_set(hash);
	Alias* other = other_alias_set(hash);
	// The set with a free way takes it; the newer ones go on to the next
	// ways, the oldest dropped when both sets are full.
	if (!alias_free(set[ALIAS_WAYS - 1]) && alias_free(other[ALIAS_WAYS - 1])) set = other;
	uint32_t moved = ALIAS_WAYS - 1;
	for (uint32_t way = 0; way < ALIAS_WAYS - 1; way++)
		if (alias_free(set[way])) {
			moved = way;
			break;
		}
	std::memmove(set + 1, set, moved * sizeof(Alias));
	set[0] = made;
	aliases_made = true;
	binding = Binding{block->data2, set[0].bases, true};
	return &b;
}

// Compiles the block again, or checks its code again once anything may have
// changed it (see memory::code_epoch).
[[gnu::noinline]] NumberBlock* refresh(uint32_t slot, const Cell* block, Mode mode) {
	NumberBlock& b = *storage[slot];
	bool same = b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.mode == mode;
	if (same && b.ok && b.same_code()) {
		b.stamp = memory::code_epoch;
		binding = Binding{b.node, b.bases, false};
		return &b;
	}
	// A function body found to be no expressions is noted by its function's
	// argument cache: its statements may still compile.
	bool noted = mode != Mode::VALUE;
	if (!same)
		if (NumberBlock* shared = aliased(block, mode)) return shared;
	if (!same && noted && declined.has(block->data2, block->data1)) return nullptr;
	// A copy that cannot share its original's form runs the general way:
	// many copies would take each other's places in the table.
	bool unlike = false;
	if (!same)
		if (NumberBlock* shared = share(block, mode, unlike)) return shared;
	if (unlike) {
		if (noted) declined.add(block->data2, block->data1);
		return nullptr;
	}
	bool other = !same && b.ok && b.epoch == memory::handle_epoch;
	// Another block's compiled form stays unless this one compiles.
	NumberBlock& into = other ? *spare : b;
	into.node = block->data2;
	into.at = block->data1;
	into.epoch = memory::handle_epoch;
	into.mode = mode;
	into.generation++;
	into.ok = compile_number_block(into, block, mode);
	if (!into.ok) {
		if (noted) declined.add(block->data2, block->data1);
		return nullptr;
	}
	if (other) std::swap(storage[slot], spare);
	into.stamp = memory::code_epoch;
	declined.forget(block->data2, block->data1);
	binding = Binding{into.node, into.bases, false};
	note_shape(block, uint32_t(&into - number_blocks), mode);
	return &into;
}

// The compiled form of a block, or null when it has none.
[[gnu::always_inline]] inline NumberBlock* number_block(const Cell* block, Mode mode) {
	uint32_t slot = slot_of(block);
	NumberBlock& b = *storage[slot];
	if (b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.mode == mode) {
		if (!b.ok) return nullptr;
		if (b.stamp == memory::code_epoch) {
			binding = Binding{b.node, b.bases, false};
			return &b;
		}
	} else if (aliases_made) {
		if (NumberBlock* shared = alias_form<false>(block, mode)) return shared;
	}
	return refresh(slot, block, mode);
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

// The selector a path's element at `at` in the block's cells gives (see
// path_steps::selector), a get-word's value read through the run's bases.
[[gnu::always_inline]] inline const Cell* selector(const NumberBlock& b, uint32_t at, Cell* const* bases,
	Cell* scratch) {
	uint8_t base = b.element_base[at];
	return base ? bases[base - 1] + b.cells[at].data3 : path_steps::selector(b.cells + at, scratch);
}

// What the elements of a path step from its second up to `count` reach, from
// its word's value; null when a step declines (see path_steps::step).
[[gnu::always_inline]] inline const Cell* walk(const NumberBlock& b, const NumberStep& p, uint32_t count,
	Cell* const* bases) {
	const Cell* v = bases[p.base] + p.index;
	for (uint32_t i = 1; v && i < count; i++) {
		uint32_t at = p.literal.data1 + i;
		if (path_steps::has_fields(v) && cell::is(b.cells + at, T_WORD)) {
			v = path_steps::step(v, b.cells + at);
		} else {
			Cell scratch;
			const Cell* s = selector(b, at, bases, &scratch);
			v = s ? interpreter::block_item(v, s) : nullptr;
		}
	}
	return v;
}

// The value a PATH step reaches, or null when a step declines or the value
// is one a path's evaluation would call.
[[gnu::noinline]] const Cell* path_value(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	const Cell* v = walk(b, p, p.literal.data2, bases);
	return v && interpreter::PLAIN_VALUE.at[cell::type_of(v)] ? v : nullptr;
}

// The item an ITEM or STORE_ITEM step picks in its word's block, by an
// integer or a get-word's value, in place; null as block_item answers (the
// path's walk would then decline as well).
[[gnu::always_inline]] inline Cell* picked_item(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	uint32_t at = p.literal.data1 + 1;
	uint8_t base = b.element_base[at];
	const Cell* selected = base ? bases[base - 1] + b.cells[at].data3 : b.cells + at;
	return const_cast<Cell*>(interpreter::block_item(bases[p.base] + p.index, selected));
}

// The cell a STORE_ITEM step assigns, as path_slot answers it (the code
// epoch stepped for a store into code).
[[gnu::noinline]] Cell* item_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	Cell* slot = picked_item(b, p, bases);
	if (!slot) return nullptr;
	const Cell* parent = bases[p.base] + p.index;
	uint32_t flags = memory::buffer_of(parent)->flags;
	if (flags & (SERIES_OWNED | SERIES_CODE)) {
		if ((flags & SERIES_OWNED) || binding.copy || b.reads(parent->data2)) return nullptr;
		memory::code_epoch++;
	}
	return slot;
}

// The cell a STORE_PATH step assigns: a field of an object as field_slot
// takes it, or a block's item as path_steps::item_to_set takes it when the
// block is no code the steps read (the steps after the store would be
// stale), `item` set, and `code` when the block is code (see
// path_steps::item_to_set). Null otherwise.
[[gnu::noinline]] Cell* path_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases, bool& item,
	bool& code) {
	uint32_t at = p.literal.data1 + p.literal.data2 - 1;
	const Cell* last = b.cells + at;
	const Cell* parent = walk(b, p, p.literal.data2 - 1, bases);
	if (!parent) return nullptr;
	item = !cell::is(parent, T_OBJECT);
	code = false;
	if (!item) {
		if (parent->data3 || !cell::is(last, T_WORD) || b.holds_operators(parent->data1)) return nullptr;
		return context::assigned_field(parent->data1, last->data2);
	}
	// As path_steps::item_to_set.
	if (!cell::is(parent, T_BLOCK)) return nullptr;
	Series* s = memory::buffer_of(parent);
	if (s->flags & SERIES_OWNED) return nullptr;
	Cell scratch;
	const Cell* selected = selector(b, at, bases, &scratch);
	code = (s->flags & SERIES_CODE) != 0;
	Cell* slot = selected ? const_cast<Cell*>(interpreter::block_item(parent, selected)) : nullptr;
	// A copy's run knows its code blocks only as code; the blocks the steps
	// read are code (see keep).
	return slot && !(code && (binding.copy || b.reads(parent->data2))) ? slot : nullptr;
}

// A FIELD step's value pushed at `sp`: the stack's top after it, or null
// when the step declines.
[[gnu::noinline]] Cell* field_value(const NumberStep& p, Cell* sp, Cell* const* bases) {
	const Cell* v = object_of(p, bases);
	if (!v || !(v = context::field(v->data1, p.literal.data2))) return nullptr;
	if (!cell::is(v, T_INTEGER) && !cell::is(v, T_FLOAT)) return nullptr;
	stack::move_cell(sp, v);
	return sp + 1;
}

// The entry a select of a map found (null: none) in the steps' run: a put
// of the same key to the same map finds it there, since no step moves a
// map's entries.
struct MapEntry {
	bool known = false;
	Node map;
	Cell key;
	Cell* entry;
};

// select of a map by such a key, as the action answers it: the value, or
// none.
const Cell* select_entry(Cell* map, const Cell* key, MapEntry& found) {
	Cell* entry = map::find_entry(map, key, COMP_EQUAL);
	found = MapEntry{true, map->data2, *key, entry};
	return entry ? entry + 1 : &NONE_CELL;
}

// The state of a foreach's steps (see each_statement) while its body runs,
// by depth of nesting: `running` for the outermost.
struct EachLoop {
	bool running = false;
	Cell series[EACH_DEPTH];  // at the value the body runs for
};

// What the statement being run has stored (the outermost foreach's body for
// the value it runs for), each cell and its value before, to put back when a
// step declines: the general way then runs the statement (or that value)
// from its start. A store past the log's room declines first. Only the
// stores a later step of their statement may decline after are noted (a
// LOG step before each, see log_stores), and the statements that note any
// start with a CLEAR; a decline in another puts nothing back.
struct Undo {
	Cell* slot;
	Cell old;
};
constexpr uint32_t UNDO_CELLS = 512;
Undo undo_log[UNDO_CELLS];
uint32_t undo_used;

[[gnu::always_inline]] inline bool note_store(Cell* slot) {
	if (__builtin_expect(undo_used == UNDO_CELLS, false)) return false;
	Undo& u = undo_log[undo_used++];
	u.slot = slot;
	stack::move_cell(&u.old, slot);
	return true;
}

[[gnu::noinline]] void undo_stores() {
	while (undo_used) {
		Undo& u = undo_log[--undo_used];
		stack::move_cell(u.slot, &u.old);
	}
}

// The steps other than a word's, a literal's, an operator's, a field's, a
// remainder's, a negation's and a jump's, from the stack's top `sp`: the top after it, or
// null when the step declines.
[[gnu::noinline]] Cell* other_step(const NumberStep& p, Cell* sp, Cell* const* bases, MapEntry& found) {
	switch (p.kind) {
	case NumberStep::CALL: {
		double r;
		Cell* x = sp - 1;
		if (!cell::is(x, T_INTEGER) && !cell::is(x, T_FLOAT)) return nullptr;
		natives::pure_unary(p.literal.data1, interpreter::number_value(x), r);
		cell::make_float(x, r);
		return sp;
	}
	case NumberStep::INTEGER_CALL: {
		// Other types, refinements' forms and errors are the native's.
		if (!cell::is(sp - 2, T_INTEGER) || !cell::is(sp - 1, T_INTEGER)) return nullptr;
		if (p.literal.data1 == MODULO) return interpreter::integer_modulo(sp - 2, sp - 1) ? sp - 1 : nullptr;
		int32_t x = cell::get_integer(sp - 2), y = cell::get_integer(sp - 1);
		int32_t r = p.literal.data1 == natives::N_SHIFT ? natives::shift(x, y, natives::Shift::right)
			: p.literal.data1 == natives::N_MAX        ? std::max(x, y)
													   : std::min(x, y);
		cell::make_integer(sp - 2, r);
		return sp - 1;
	}
	case NumberStep::SELECT: {
		// A function found is a value a word set to it would call.
		const Cell* v;
		Cell key = sp[-1];
		Type kt = cell::type_of(&key);
		if (cell::is(sp - 2, T_MAP) && interpreter::quick_key(kt))
			v = select_entry(sp - 2, &key, found);
		else if (cell::is(sp - 2, T_BLOCK) && (interpreter::quick_key(kt) || kt == T_INTEGER))
			v = block::select_plain(sp - 2, &key);  // a none answer goes into the block's cell
		else
			return nullptr;
		if (!v || !interpreter::PLAIN_VALUE.at[cell::type_of(v)]) return nullptr;
		stack::move_cell(sp - 2, v);
		return sp - 1;
	}
	default:  // KEEP
		stack::move_cell(bases[p.base] + p.index, sp - 1);
		return sp;
	}
}

// Whether a change of the block `a` is one the steps decline: code they read
// (the steps after it would be stale) or, for a copy's run, any code.
inline bool changes_read_code(const NumberBlock& b, const Cell* a) {
	return (memory::buffer_of(a)->flags & SERIES_CODE) && (binding.copy || b.reads(a->data2));
}

// A SERIES step on the arguments below the stack's top `sp`, as the action
// answers them with no frame: the top after it, or null when it declines
// (pick and poke of an item that is no block's by an integer, skip of
// anything but a block or string by an integer, see change_series).
[[gnu::noinline]] Cell* series_step(const NumberBlock& b, const NumberStep& p, Cell* sp) {
	uint32_t slot = p.literal.data1;
	bool part = p.literal.data2;
	switch (slot) {
	case A_PICK: {
		const Cell* v = interpreter::block_item(sp - 2, sp - 1);
		if (!v || !interpreter::PLAIN_VALUE.at[cell::type_of(v)]) return nullptr;
		stack::move_cell(sp - 2, v);
		return sp - 1;
	}
	case A_SKIP: {
		Cell* a = sp - 2;
		if ((!cell::is(a, T_BLOCK) && !cell::is(a, T_STRING)) || !cell::is(a + 1, T_INTEGER)) return nullptr;
		a->data1 = series::index_arg(a, a + 1, false);
		return sp - 1;
	}
	case A_POKE: {
		Cell* a = sp - 3;
		if (!cell::is(a, T_BLOCK) || changes_read_code(b, a) || !interpreter::pick_poke_item(A_POKE, a)) return nullptr;
		return sp - 2;
	}
	default: {  // remove, insert, reverse
		Cell* a = sp - 1 - (slot == A_INSERT || part);
		if (!cell::is(a, T_BLOCK) || changes_read_code(b, a) || (part && !cell::is(a + 1, T_INTEGER))) return nullptr;
		Cell changed;
		if (!interpreter::change_series(slot, a, part ? a + 1 : nullptr, &changed)) return nullptr;
		stack::move_cell(a, &changed);
		return a + 1;
	}
	}
}

// An operator on two texts whose number form declined: an equality of
// strings (see interpreter::text_equality).
[[gnu::noinline]] bool text_op(const NumberStep& p, Cell* left, const Cell* right) {
	if (p.op != NumberOp::EQUAL && p.op != NumberOp::NOT_EQUAL) return false;
	CompareOp c = p.op == NumberOp::NOT_EQUAL ? COMP_NOT_EQUAL : p.flag ? COMP_STRICT_EQUAL : COMP_EQUAL;
	return interpreter::text_equality(c, left, right);
}

// The entry of the key a put sets (the map, key and value the top three
// cells below `sp`) when the map holds it and the put is taken; else null:
// a new key grows the map the general way.
[[gnu::always_inline]] inline Cell* put_entry(Cell* sp, const MapEntry& found) {
	Cell* map = sp - 3;
	if (!cell::is(map, T_MAP) || !interpreter::quick_key(cell::type_of(sp - 2)) ||
		(memory::buffer_of(map)->flags & SERIES_OWNED))
		return nullptr;
	return found.known && found.map == map->data2 && std::memcmp(&found.key, sp - 2, sizeof(Cell)) == 0
		? found.entry
		: map::find_entry(map, sp - 2, COMP_EQUAL);
}

// put of a key the map holds, as the action answers it; false, nothing
// done, for anything else (see put_entry).
[[gnu::noinline]] bool put_step(Cell* sp, const MapEntry& found) {
	Cell* entry = put_entry(sp, found);
	if (!entry) return false;
	entry[1] = sp[-1];
	cell::clear_new_line(entry + 1);
	return true;
}

// The cell the store step `p` writes (see path_slot and put_entry), the
// stack's top `sp`; null when it will decline.
[[gnu::noinline]] Cell* store_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases, Cell* sp,
	const MapEntry& found) {
	bool item, is_code;
	switch (p.kind) {
	case NumberStep::STORE_FIELD:
		return field_slot(b, p, bases);
	case NumberStep::STORE_PATH:
	case NumberStep::STORE_ITEM:
	case NumberStep::KEEP_PATH:
		return path_slot(b, p, bases, item, is_code);
	case NumberStep::PUT: {
		Cell* entry = put_entry(sp, found);
		return entry ? entry + 1 : nullptr;
	}
	default:  // KEEP, STORE, STORE_OWN
		return bases[p.base] + p.index;
	}
}

// Runs the steps from `step`. An expression's END leaves its value in `out`
// and `step` after it. A statement's end stores, then goes on with the next
// statement while the statements follow one another; the last one's value
// goes into `out`, and its index into `statement`. False when a step
// declines, its index in `step`: what its statement stored is in the notes
// (see Undo), or stored again by its run from its start.
// `loop`: a foreach's state when a step of its body declines.
[[gnu::noinline]] bool number_steps(const NumberBlock& b, uint32_t& step, uint32_t& statement, Cell* out,
	Cell* const* bases, EachLoop& loop) {
	// Each step goes to the next one's code directly, one indirect jump a
	// step, in the order of NumberStep::Kind.
	static constexpr void* const code[] = {&&word, &&literal, &&field, &&path, &&item, &&op, &&op_word, &&op_literal, &&other,
		&&other, &&remainder, &&other, &&other, &&negate, &&series, &&log, &&clear, &&check_path, &&keep_path, &&jump_false, &&jump, &&each, &&each_next, &&each,
		&&inner_each_next, &&put, &&brk, &&no_value,
		&&value, &&store, &&store_own, &&store_field, &&store_path, &&store_item, &&test, &&end};
	static_assert(sizeof(code) / sizeof(code[0]) == NumberStep::END + 1);
	Cell values[NUMBER_STEPS];
	Cell* sp = values;
	const NumberStep* p = &b.steps[step];
	const Cell* result;
	MapEntry found;
#define NEXT_STEP goto* code[(++p)->kind]
	goto* code[p->kind];
word: {
	const Cell* v = bases[p->base] + p->index;
	if (!interpreter::PLAIN_VALUE.at[cell::type_of(v)]) goto declined;
	stack::move_cell(sp++, v);
	NEXT_STEP;
}
op_word: {
	const Cell* right = bases[p->base] + p->index;
	if (!number_op(p->op, sp - 1, right) && !text_op(*p, sp - 1, right)) goto declined;
	NEXT_STEP;
}
op_literal:
	if (!number_op(p->op, sp - 1, &p->literal) && !text_op(*p, sp - 1, &p->literal)) goto declined;
	NEXT_STEP;
op:
	sp--;
	if (!number_op(p->op, sp - 1, sp) && !text_op(*p, sp - 1, sp)) goto declined;
	NEXT_STEP;
literal:
	stack::move_cell(sp++, &p->literal);
	NEXT_STEP;
field:
	if (!(sp = field_value(*p, sp, bases))) goto declined;
	NEXT_STEP;
path: {
	const Cell* v = path_value(b, *p, bases);
	if (!v) goto declined;
	stack::move_cell(sp++, v);
	NEXT_STEP;
}
item: {
	// As path_value for a path of a word and its block's item.
	const Cell* v = picked_item(b, *p, bases);
	if (!v || !interpreter::PLAIN_VALUE.at[cell::type_of(v)]) goto declined;
	stack::move_cell(sp++, v);
	NEXT_STEP;
}
check_path: {
	bool item, is_code;
	if (!path_slot(b, *p, bases, item, is_code) || !item) goto declined;
	NEXT_STEP;
}
keep_path: {
	bool item, is_code;
	Cell* slot = path_slot(b, *p, bases, item, is_code);
	if (!slot) goto declined;
	if (is_code) memory::code_epoch++;
	stack::move_cell(slot, sp - 1);
	NEXT_STEP;
}
log: {
	Cell* slot = store_slot(b, p[1], bases, sp, found);
	if (slot && !note_store(slot)) goto declined;
	NEXT_STEP;
}
clear:
	undo_used = 0;
	NEXT_STEP;
jump_false:
	if (interpreter::truthy(--sp) == p->flag) p = &b.steps[p->index] - 1;
	NEXT_STEP;
jump:
	p = &b.steps[p->index] - 1;
	NEXT_STEP;
other:
	if (!(sp = other_step(*p, sp, bases, found))) goto declined;
	NEXT_STEP;
series:
	if (!(sp = series_step(b, *p, sp))) goto declined;
	NEXT_STEP;
negate: {
	// As the action: the integer past the range declines (it raises).
	Cell* x = sp - 1;
	if (cell::is(x, T_INTEGER) && cell::get_integer(x) != INT32_MIN)
		x->data2 = uint32_t(-cell::get_integer(x));
	else if (cell::is(x, T_FLOAT))
		cell::put_double(x, -cell::get_double(x));
	else
		goto declined;
	NEXT_STEP;
}
remainder:
	if (!cell::is(sp - 2, T_INTEGER) || !cell::is(sp - 1, T_INTEGER) || !interpreter::integer_remainder(sp - 2, sp - 1))
		goto declined;
	sp--;
	NEXT_STEP;
each: {
	Cell* series = --sp;
	if (!cell::is(series, T_BLOCK)) goto declined;
	Series* s = memory::buffer_of(series);
	if (series->data1 >= s->used() / sizeof(Cell)) {
		p = &b.steps[p->literal.data1] - 1;
		NEXT_STEP;
	}
	Cell* word = bases[p->base] + p->index;
	if (p->kind == NumberStep::INNER_EACH) {
		if (!note_store(word)) goto declined;
		loop.series[1] = *series;
	} else {
		loop.running = true;
		loop.series[0] = *series;
	}
	stack::move_cell(word, s->head_cell() + series->data1);
	NEXT_STEP;
}
each_next: {
	Series* s = memory::buffer_of(&loop.series[0]);
	uint32_t at = ++loop.series[0].data1;
	if (at < s->used() / sizeof(Cell)) {
		stack::move_cell(bases[p->base] + p->index, s->head_cell() + at);
		p = &b.steps[p->literal.data1] - 1;
	} else {
		loop.running = false;
	}
	NEXT_STEP;
}
inner_each_next: {
	Series* s = memory::buffer_of(&loop.series[1]);
	uint32_t at = ++loop.series[1].data1;
	if (at < s->used() / sizeof(Cell)) {
		Cell* word = bases[p->base] + p->index;
		if (!note_store(word)) goto declined;
		stack::move_cell(word, s->head_cell() + at);
		p = &b.steps[p->literal.data1] - 1;
	}
	NEXT_STEP;
}
test:
	if (interpreter::truthy(sp - 1) == p->flag) goto end;
	sp = values;
	NEXT_STEP;
end:
	stack::move_cell(out, sp - 1);
	step = uint32_t(p - b.steps) + 1;
	return true;
// A statement's end with its value: the run goes on (see NumberStep::flag),
// or ends. Written out at each end, so that a step goes on with one jump.
#define STATEMENT_END(value)           \
	do {                               \
		result = (value);              \
		if (p->flag) {                 \
			p = &b.steps[p->next];     \
			sp = values;               \
			goto* code[p->kind];       \
		}                              \
		goto last;                     \
	} while (0)
store:
	stack::move_cell(bases[p->base] + p->index, sp - 1);
	STATEMENT_END(sp - 1);
store_own: {
	Node ctx = binding.bases[p->base];
	Cell* slot = bases[p->base] + p->index;
	if (!context::sets_quietly(ctx)) goto declined;
	Cell* word = context::word_cell(ctx, uint32_t(p->index));
	if (!(word->header & context::WORD_ASSIGNED)) word->header |= context::WORD_ASSIGNED;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
store_field: {
	Cell* slot = field_slot(b, *p, bases);
	if (!slot) goto declined;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
store_path: {
	bool item, is_code;
	Cell* slot = path_slot(b, *p, bases, item, is_code);
	if (!slot) goto declined;
	if (is_code) memory::code_epoch++;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
store_item: {
	Cell* slot = item_slot(b, *p, bases);
	if (!slot) goto declined;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
put:
	if (!put_step(sp, found)) goto declined;
	STATEMENT_END(sp - 1);
brk:
	if (!stack::break_top_loop(p->literal.data1)) goto declined;
	statement = p->statement;
	return true;
value:
	STATEMENT_END(sp - 1);
no_value:
	STATEMENT_END(&NONE_CELL);
last:
	stack::move_cell(out, result);
	statement = p->statement;
	return true;
declined:
	step = uint32_t(p - b.steps);
	return false;
#undef STATEMENT_END
#undef NEXT_STEP
}

// The statements of a compiled body from statement `first` on, as run_at
// answers.
[[gnu::noinline]] int32_t run_statements(const NumberBlock& b, uint32_t first) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases, b.checks[first])) return b.starts[first];
	Cell value;
	uint32_t step = first ? b.ends[first - 1] : 0;
	uint32_t i = first;
	EachLoop loop;
	if (!number_steps(b, step, i, &value, bases, loop)) {
		while (b.ends[i] <= step) i++;
		if (b.logging >> i & 1) undo_stores();
		if (loop.running) resumed = Resumed{binding.node, b.starts[i], b.stops[i] - 1, loop.series[0]};
		VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, i - first));
		return b.starts[i];
	}
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, i - first + 1));
	if (errors::pending) return -1;  // a break left the loop: the frames are as it left them
	if (b.follows[i] == NumberBlock::GENERAL) return b.stops[i];
	stack::push(&value);
	return -1;
}

// The expressions of a compiled scan, as scan answers.
[[gnu::noinline]] int32_t run_scan(const NumberBlock& b, bool all, Cell* out) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases)) return -1;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	Cell v;
	if (!number_steps(b, step, statement, &v, bases, loop)) return -1;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, b.steps[step - 1].index + 1));
	// Ended early by a value of the truth sought, or at the last expression.
	if (interpreter::truthy(&v) != all)
		*out = all ? NONE_CELL : v;
	else
		*out = all ? v : NONE_CELL;
	return 1;
}

// The conditions of a compiled case block, as case_branch answers.
[[gnu::noinline]] int32_t run_case(const NumberBlock& b) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases)) return -1;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	Cell v;
	if (!number_steps(b, step, statement, &v, bases, loop)) return -1;
	int32_t k = b.steps[step - 1].index;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, uint64_t(k) + 1));
	return interpreter::truthy(&v) ? b.stops[k] : NO_BRANCH;
}

// The expressions of a compiled function body, as value answers.
[[gnu::noinline]] bool run_value(const NumberBlock& b, Cell* out) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases)) return false;
	Cell last = NONE_CELL;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	while (step < b.steps_used)
		if (!number_steps(b, step, statement, &last, bases, loop)) return false;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, statement + 1));
	stack::move_cell(out, &last);
	return true;
}

}  // namespace

bool compiles(const Cell* block) { return number_block(block, Mode::BODY) != nullptr; }

int32_t run_first(const Cell* block) {
	NumberBlock* b = number_block(block, Mode::BODY);
	if (!b) return NOT_COMPILED;
	if (memory::collection_requested) return int32_t(block->data1);  // the general way collects first
	return run_statements(*b, 0);
}

int32_t run_at(const Cell* block, int32_t pos, int32_t end) {
	if (memory::collection_requested) return pos;  // the general way collects first
	NumberBlock* b = number_block(block, Mode::BODY);
	// The form matches the code as it now is: its tail is the block's.
	if (!b || b->spans[0].at + b->spans[0].count != uint32_t(end)) return pos;
	uint32_t from = uint32_t(pos) - block->data1;
	if (from >= 64) return pos;
	uint32_t i = b->statement_at[from];
	if (i == NO_STATEMENT) {
		// Statements after one the general way ran are sought once, in the
		// code the form was compiled from.
		if ((b->sought >> from & 1) || binding.copy) return pos;
		b->sought |= 1ull << from;
		i = b->statements;
		if (!segment(*b, block, uint32_t(pos))) return pos;
		// Copies sharing the form are compared again with the code it now reads.
		b->generation++;
		note_shape(block, uint32_t(b - number_blocks), Mode::BODY);
	}
	return run_statements(*b, i);
}

namespace {

// A function named by an operator or callee is told by its value's first
// half: a node there (not a native's slot) must outlive the collection, or
// a new function could take it.
bool function_survived(uint64_t function) {
	Type t = Type(uint32_t(function) & TYPE_MASK);
	return t == T_NATIVE || t == T_ACTION || collector::survived(Node(function >> 32));
}

// Whether everything a compiled form refers to by node outlived the
// collection. Unchanged code keeps what it refers to; the contexts of
// its words and the functions they name are checked too.
bool survived(const NumberBlock& b) {
	if (!collector::survived(b.node)) return false;
	for (uint32_t i = 0; i < b.spans_used; i++)
		if (!collector::survived(b.spans[i].node)) return false;
	for (uint32_t i = 0; i < b.bases_used; i++)
		if (!collector::survived(b.bases[i])) return false;
	for (uint32_t i = 0; i < b.plain_used; i++)
		if (!collector::survived(b.plain[i].ctx)) return false;
	for (uint32_t i = 0; i < b.operators_used; i++)
		if (!collector::survived(b.operators[i].ctx) || !function_survived(b.operators[i].function)) return false;
	return true;
}

}  // namespace

// A form whose nodes outlived the collection and whose code is still what
// it compiled, or a copy last found to match its code at this code epoch,
// stays: the code keeps alive all it refers to, so no other buffer can
// have taken those nodes.
void keep_survivors(uint32_t old_epoch) {
	for (NumberBlock& b : number_blocks)
		if (b.ok && b.epoch == old_epoch && survived(b) && (b.stamp == memory::code_epoch || b.same_code())) {
			b.epoch = memory::handle_epoch;
			b.stamp = memory::code_epoch;
		}
	if (!aliases_made) return;
	for (Alias& a : aliases) {
		if (a.epoch != old_epoch || a.stamp != memory::code_epoch || !collector::survived(a.node)) continue;
		const NumberBlock& b = number_blocks[a.storage];
		if (b.generation != a.generation || b.epoch != memory::handle_epoch) continue;
		bool kept = true;
		for (uint32_t i = 0; i < b.bases_used; i++)
			if (a.bases[i] && !collector::survived(a.bases[i])) kept = false;
		if (kept) a.epoch = memory::handle_epoch;
	}
}

int32_t scan(bool all, const Cell* block, Cell* out) {
	const NumberBlock* b = number_block(block, all ? Mode::ALL : Mode::ANY);
	return b ? run_scan(*b, all, out) : -1;
}

int32_t case_branch(const Cell* block) {
	const NumberBlock* b = number_block(block, Mode::CASE);
	return b ? run_case(*b) : -1;
}

int32_t value(const Cell* block, Cell* out) {
	if (memory::collection_requested) return 0;
	const NumberBlock* b = number_block(block, Mode::VALUE);
	if (!b) return -1;
	return run_value(*b, out) ? 1 : 0;
}

}  // namespace vyn::number_blocks
