#include "runtime/evaluator/number_blocks_internal.h"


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
// such conditions and whose branches are block literals of statements (one
// of them may be of others, see branch), or
// a foreach over a block whose body is a block literal of statements (one
// foreach may be nested in another's body). A block's statements from its
// start are compiled first; those after a statement the general way runs
// are compiled when the general way first gets there. Copies of a block

#include "runtime/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/series.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/library_entries.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/memory.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::number_blocks {

using native::number_op_of;

namespace {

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

// Storage a callee's body is compiled into to learn whether it is number
// code: the table's own forms are made as the general way calls it.
NumberBlock callee_form;

// A call of the function `fn` (the value of the word at `c`) by a body's
// statement: its arguments, each an operand and the operators after it,
// then the call. Its body must be expressions of number code (see
// value_in_frame), which change nothing: a statement whose steps decline
// after the call runs again the general way with no other effect than
// this call's, made again.
bool function_call(NumberBlock& b, const Cell* c, const Cell* fn, const Cell* end, const Cell*& next, uint32_t depth) {
	uint32_t arity;
	if (b.mode != Mode::BODY || depth >= 4 || !frameless_function(fn, arity) ||
		(interpreter::more_cell(fn, function::MORE_CACHE)->header & interpreter::CACHE_NOT_NUMBER))
		return false;
	Cell body = *interpreter::more_cell(fn, function::MORE_BODY);
	callee_form.mode = Mode::VALUE;
	if (!compile_number_block(callee_form, &body, Mode::VALUE) || !b.uses(c, fn)) return false;
	// A callee that sets a word changes more than its call.
	for (uint32_t i = 0; i < callee_form.steps_used; i++)
		if (callee_form.steps[i].kind == NumberStep::KEEP) return false;
	next = c + 1;
	for (uint32_t i = 0; i < arity; i++)
		if (!number_expression(b, next, end, next, depth + 1)) return false;
	return b.add(NumberStep{NumberStep::FUNCTION, NumberOp::NONE, 0, false, c->data1, int32_t(c->data3), 0,
		{0, arity, 0, 0}});
}

// The expressions, from `e` to `tail`, of the block literal after the word
// at `c` that names the scan `fn` (all or any); the block is kept with the
// form. False when it holds none or nests too deep.
bool scanned_block(NumberBlock& b, const Cell* c, const Cell* fn, const Cell* end, uint32_t depth, const Cell*& e,
	const Cell*& tail) {
	const Cell* block = c + 1;
	if (depth >= 4 || block >= end || !cell::is(block, T_BLOCK) || !b.uses(c, fn)) return false;
	Series* s = memory::series(block->data2);
	e = s->head_cell() + block->data1;
	tail = s->tail_cell();
	return e < tail && b.keep(block);
}

// `any` or `all` (the value `fn` of the word at `c`) of a block literal of
// expressions, as an operand: any's first true value, or none; all's last
// value when every one is true, else none. A value that decides the answer
// jumps to it: any's true one past the none pushed after the last, all's
// false one to that none; all's last value that is true past it. An
// operator after the block would take the block as its left operand: that
// is left to the general way.
bool scan_operand(NumberBlock& b, const Cell* c, const Cell* fn, bool all, const Cell* end, const Cell*& next,
	uint32_t depth) {
	const Cell* block = c + 1;
	if (const Cell* after = block + 1 < end ? named(block + 1) : nullptr; after && cell::is(after, T_OP)) return false;
	const Cell *e, *tail;
	if (!scanned_block(b, c, fn, end, depth, e, tail)) return false;
	constexpr uint32_t MOST_EXITS = 16;
	uint32_t exits[MOST_EXITS];
	uint32_t count = 0;
	while (e < tail) {
		if (count == MOST_EXITS || !number_expression(b, e, tail, e, depth + 1)) return false;
		exits[count++] = b.steps_used;
		NumberStep::Kind kind = all && e < tail ? NumberStep::JUMP_FALSE : NumberStep::JUMP_TRUE_KEEP;
		if (!b.add(NumberStep{kind, NumberOp::NONE, 0, false, 0, 0, 0, {}})) return false;
	}
	uint32_t none = b.steps_used;
	if (!b.add(NumberStep{NumberStep::LITERAL, NumberOp::NONE, 0, false, 0, 0, 0, {T_NONE, 0, 0, 0}})) return false;
	for (uint32_t i = 0; i < count; i++)
		b.steps[exits[i]].index = int32_t(b.steps[exits[i]].kind == NumberStep::JUMP_FALSE ? none : b.steps_used);
	next = block + 1;
	return true;
}

bool frameless_word(const Cell* c);

// Whether a paren may set the word `c`: one frameless_word takes whose value
// is a plain scalar. Steps compiled against a function or series held by it
// would go on using that value after the paren replaced it.
bool scalar_target(const Cell* c) {
	if (!frameless_word(c)) return false;
	// A function's word whose frame is not open: its value changes with
	// every call, so no step takes it as a fixed callee.
	const Cell* value = interpreter::context_cell(c->data1, context::resolve(c));
	if (!value) return true;
	switch (cell::type_of(value)) {
	case T_UNSET: case T_NONE: case T_LOGIC: case T_CHAR: case T_INTEGER: case T_FLOAT:
		return true;
	default:
		return false;
	}
}

// A paren of an expression, or of one assignment of one to a word
// scalar_target takes (`(k: perm/1)`): the word is set and keeps the
// value, as a set-word leaves it.
bool paren_operand(NumberBlock& b, const Cell* paren, uint32_t depth) {
	Series* ps = memory::series(paren->data2);
	const Cell* first = ps->head_cell() + paren->data1;
	const Cell* end = ps->tail_cell();
	const Cell* target = first < end && scalar_target(first) ? first : nullptr;
	const Cell* after;
	if (!b.keep(paren) || !number_expression(b, target ? first + 1 : first, end, after, depth + 1) || after != end)
		return false;
	return !target || b.add(NumberStep{NumberStep::KEEP, NumberOp::NONE, 0, false, target->data1,
						  int32_t(target->data3), 0, {}});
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
		if (library_entries::to_integer_function(fn)) {
			if (depth >= 4 || !b.uses(c, fn) || !number_expression(b, c + 1, end, next, depth + 1)) return false;
			return b.add(
				NumberStep{NumberStep::LEAF, NumberOp::NONE, 0, false, c->data1, int32_t(c->data3), 0, {0, 1, 0, 0}});
		}
		if (fn && cell::is(fn, T_FUNCTION)) return function_call(b, c, fn, end, next, depth);
		if (bool all = is_native(fn, natives::N_ALL); all || is_native(fn, natives::N_ANY))
			return scan_operand(b, c, fn, all, end, next, depth);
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
		if (!paren_operand(b, c, depth)) return false;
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
	const Cell *e, *tail;
	if (!scanned_block(b, c, fn, end, depth, e, tail)) return false;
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

// A branch at `c`, `offset` cells after its statement's start: its
// statements, or when they are none the steps take, a DECLINE step. Taken,
// that one sends a statement of the body's own (`top`) to the general way at
// the branch, its condition known (see hand_over), and any other statement
// the general way from its start. False when it is no block literal;
// `declines` counts the DECLINE steps.
bool branch(NumberBlock& b, const Cell* c, const Cell* end, uint32_t offset, bool top, uint32_t& declines) {
	if (c >= end || !cell::is(c, T_BLOCK)) return false;
	NumberBlock::Counts counts = b.counts();
	if (statements_of(b, c, end)) return true;
	b.back_to(counts);
	declines++;
	return b.add(NumberStep{NumberStep::DECLINE, NumberOp::NONE, 0, top, 0, 0, 0, {T_NONE, offset, 0, 0}});
}

// if, unless or either (the value of the word at `c`): the condition, which may set
// a word, then its branches. A statement that meets a value the steps
// decline runs again from its start the general way, so a word set in the
// condition must be one the condition does not read: it is then set again
// to the same value.
bool conditional(NumberBlock& b, const Cell* c, const Cell* end, const Cell*& next, bool top) {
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
	uint32_t declines = 0;
	if (!b.add(NumberStep{NumberStep::JUMP_FALSE, NumberOp::NONE, 0, unless, 0, 0, 0, {}}) ||
		!branch(b, next, end, uint32_t(next - c), top, declines))
		return false;
	b.steps[jump].index = int32_t(b.steps_used);
	if (either ? !branch(b, next + 1, end, uint32_t(next + 1 - c), top, declines)
			   : !b.add(NumberStep{NumberStep::NO_VALUE, NumberOp::NONE, 0, false, 0, 0, 0, {}}))
		return false;
	next += either ? 2 : 1;
	// Both branches the general way's: the steps would only decline.
	return declines < 2;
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
		? conditional(b, c, end, next, top)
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
	case NumberStep::JUMP: case NumberStep::JUMP_TRUE_KEEP: case NumberStep::NO_VALUE: case NumberStep::VALUE: case NumberStep::STORE:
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
		if (p.kind == NumberStep::JUMP || p.kind == NumberStep::JUMP_FALSE || p.kind == NumberStep::JUMP_TRUE_KEEP)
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

// Whether a body's one statement is worth its compiling: one of number code
// runs as fast the general way in a loop, and one with a branch the general
// way runs (GENERAL) would work out its condition twice when taken.
bool worth_alone(const NumberBlock& b) {
	for (uint32_t i = 0; i < b.ends[0]; i++)
		if (b.steps[i].kind == NumberStep::DECLINE) return false;
	for (uint32_t i = 0; i < b.ends[0]; i++)
		if (b.steps[i].kind == NumberStep::SELECT || b.steps[i].kind == NumberStep::JUMP_FALSE || b.steps[i].kind == NumberStep::JUMP_TRUE_KEEP ||
			b.steps[i].kind == NumberStep::PUT || b.steps[i].kind == NumberStep::EACH ||
			b.steps[i].kind == NumberStep::SERIES || b.steps[i].kind == NumberStep::FUNCTION)
			return true;
	return false;
}

// Whether each word a paren sets in the steps of a block of expressions
// (see paren_operand) is set again, to the same value, when a later step
// declines: the general way then evaluates the whole block again.
bool kept_again(const NumberBlock& b) {
	for (uint32_t k = 0; k < b.steps_used; k++) {
		if (b.steps[k].kind != NumberStep::KEEP) continue;
		bool declines = false;
		for (uint32_t j = k + 1; j < b.steps_used && !declines; j++) declines = may_decline(b.steps[j]);
		if (declines && !set_again(b, 0, b.steps_used, k)) return false;
	}
	return true;
}

}  // namespace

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
	if (!kept_again(b)) return false;
	if (mode == Mode::CASE) return true;
	// A function body is worth it when it computes anything; a scan of one
	// expression runs as fast the general way.
	uint32_t expressions = 0, computed = 0;
	for (uint32_t i = 0; i < b.steps_used; i++) {
		expressions += b.steps[i].kind == NumberStep::END || b.steps[i].kind == NumberStep::TEST;
		computed += (b.steps[i].kind >= NumberStep::OPERATOR && b.steps[i].kind <= NumberStep::INTEGER_CALL) ||
			b.steps[i].kind == NumberStep::NEGATE || b.steps[i].kind == NumberStep::LEAF;
	}
	return mode == Mode::VALUE ? computed > 0 : expressions >= 2;
}

}  // namespace vyn::number_blocks
