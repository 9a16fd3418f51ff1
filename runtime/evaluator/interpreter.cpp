#include "runtime/evaluator/interpreter.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/errors.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/routine.h"
#include "runtime/datatypes/string.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/compiled/leaf_calls.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/places.h"
#include "runtime/evaluator/pure_functions.h"
#include "runtime/evaluator/stack.h"
#include "runtime/evaluator/type_tests.h"
#include "runtime/registry.h"
#include "runtime/roots.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::interpreter {

Cell current_code;
SavedCode* saved_code = nullptr;
bool tracing = false;
bool fast_paths = true;
Cell tracer;
uint32_t event_mask = 0x1FFFF;

// Functions marked `trace` set tracing to this while a tracer is installed.
bool trace_all = false;

const int32_t NO_REFINEMENTS[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
	-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {
// ---------------------------------------------------------------- calls

int32_t call_path(Code& code, int32_t pos, const Cell* at, const Cell* fn, bool push);

// remainder of two integers, done in place of `left` as the action does;
// false (nothing done) for any other function, and where the action raises.
inline bool integer_remainder(const Cell* fn, Cell* left, const Cell* right) {
	return cell::is(fn, T_ACTION) && fn->data1 + 1 == A_REMAINDER && interpreter::integer_remainder(left, right);
}

// The comparison an operator made from a comparison native makes; false
// for any other operator.
inline bool comparison_of(const Cell* op, CompareOp& c) {
	if (native::source_type(op) != T_NATIVE) return false;
	switch (op->data1 + 1) {
	case natives::N_EQUAL_Q: c = COMP_EQUAL; return true;
	case natives::N_NOT_EQUAL_Q: c = COMP_NOT_EQUAL; return true;
	case natives::N_STRICT_EQUAL_Q: c = COMP_STRICT_EQUAL; return true;
	case natives::N_LESSER_Q: c = COMP_LESSER; return true;
	case natives::N_GREATER_Q: c = COMP_GREATER; return true;
	case natives::N_LESSER_OR_EQUAL_Q: c = COMP_LESSER_EQUAL; return true;
	case natives::N_GREATER_OR_EQUAL_Q: c = COMP_GREATER_EQUAL; return true;
	default: return false;
	}
}

// The right operand of the operator at pos when it needs no evaluation: a
// literal, a word's value, a path's (see path_value) or a number paren's
// (see paren_number, worked out into `number`); null otherwise. `decode`
// answers the operator's NumberOp, as for number_op_by.
template <typename Decode>
inline const Cell* fast_operand(Decode decode, Code& code, int32_t pos, Cell* number) {
	const Cell* right = code.cell_at(pos + 1);
	if (!right) return nullptr;
	if (cell::is(right, T_WORD)) return value_cell(code.at(pos + 1));
	if (cell::is(right, T_PATH)) return path_value(right);
	if (cell::is(right, T_PAREN)) return decode() != NumberOp::NONE && paren_number(right, number) ? number : nullptr;
	return right;
}

// An operator on two numbers whose right operand is such a one: computed in
// place of the left operand, without a frame.
inline bool fast_op(const Cell* op, Code& code, int32_t pos, Cell* left) {
	Cell number;
	auto decode = [op] { return number_op_of(op); };
	const Cell* right = fast_operand(decode, code, pos, &number);
	if (!right || !number_op_by(decode, left, right)) return false;
	stack::top = left + 1;
	return true;
}

// Calls the operator `op` (the value of the word at `pos`) with the value at
// `start` as its left operand.
[[gnu::always_inline]] inline int32_t call_binary(const Cell* fn, const Cell* name, Code& code, int32_t pos, Cell* start,
	NumberOp known);

[[gnu::always_inline]] inline int32_t call_operator(Code& code, int32_t pos, Cell* start, bool push, const Cell* op) {
	Cell op_word = *code.at(pos);
	Cell fn = *op;
	NumberOp k = number_op_of(op);
	fire(EV_FETCH, &code, pos, &op_word, nullptr);
	native::op_function(&fn);
	if (!general_only() && (cell::is(&fn, T_ACTION) || cell::is(&fn, T_NATIVE))) {
		if (k != NumberOp::NONE) return call_binary(&fn, &op_word, code, pos + 1, start, k);
		const Cell* cache = more_cell(&fn, MORE_CACHE);
		if (cell::is(cache, T_BLOCK) && (cache->header & (CACHE_INCOMPLETE | CACHE_PLAIN)) == CACHE_PLAIN &&
			cache->data3 == 2)
			return call_binary(&fn, &op_word, code, pos + 1, start, NumberOp::NONE);
	}
	stack::top = start + 1;  // the left operand stays below anything the tracer pushes
	return eval_call(&fn, code, pos + 1, push, &op_word, nullptr, nullptr, 0, true);
}

// The operator named by the word at `pos`, or null.
[[gnu::always_inline]] inline Cell* operator_at(Code& code, int32_t pos) {
	Cell* next = code.cell_at(pos);
	if (!next || !cell::is(next, T_WORD)) return nullptr;
	Cell* v = value_cell(next);
	return v && cell::is(v, T_OP) ? v : nullptr;
}

// The block literal at `pos` when a plain argument fetch would take it as it
// is (no operator follows), else null.
inline Cell* literal_block(Code& code, int32_t pos) {
	Cell* c = code.cell_at(pos);
	return c && cell::is(c, T_BLOCK) && !operator_at(code, pos + 1) ? c : nullptr;
}

// Applies the operators from `op` (the first one, at `pos`; null: the
// operator at `pos` if any) on. `called`: the first one takes the full call
// (its fast form was tried).
[[gnu::noinline]] int32_t apply_operator_run(Code& code, int32_t pos, Cell* start, bool push, Cell* op,
	bool called = false) {
	if (!op && !(op = operator_at(code, pos))) return pos;
	do {
		if (!called && !general_only() && fast_op(op, code, pos, start)) {
			pos += 2;
			continue;
		}
		called = false;
		pos = call_operator(code, pos, start, push, op);  // answers with code synced
		if (errors::pending) return pos;
	} while ((op = operator_at(code, pos)));
	return pos;
}

// pick (`slot` A_PICK) or poke on a block by an integer within it, on the
// arguments from `a` (a frame's or a quick call's): the result goes to `a`.
// False (nothing done) for any other arguments.
inline bool pick_poke_item(uint32_t slot, Cell* a) {
	Cell* item = const_cast<Cell*>(block_item(a, a + 1));
	if (!item) return false;
	if (slot == A_PICK) {
		stack::move_cell(a, item);
		return true;
	}
	// A block an object's field owns tells the object of each change.
	if (memory::buffer_of(a)->flags & SERIES_OWNED) return false;
	memory::code_epoch++;
	*item = a[2];
	stack::move_cell(a, a + 2);
	return true;
}

// pick and poke done so in place of the action while no tracer runs, on the
// frame's arguments; false for any other call, which the action then makes.
inline bool block_pick_poke(const Cell* fn, Cell* a) {
	if (general_only() || !cell::is(fn, T_ACTION)) return false;
	uint32_t slot = fn->data1 + 1;
	return (slot == A_PICK || slot == A_POKE) && pick_poke_item(slot, a);
}

// A word that quick_value set on its way (see paren_assignment): its value
// cell and what that held before.
struct Undo {
	Cell* slot = nullptr;
	Cell old;
};

// Where quick_value records the assignment of a paren it makes (see
// paren_assignment); null while it makes none.
Undo* paren_undo = nullptr;

int32_t quick_value(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words);
// quick_value's answer for a word whose value is a function, left in `out`.
constexpr int32_t QUICK_CALL = -2;

// Calls nested deeper than this in a quick value take the general way.
constexpr uint32_t QUICK_DEPTH = 4;

// The actions some calls of which quick_call answers, a bit per slot, and
// those of them that take one argument.
constexpr uint64_t QUICK_UNARY = 1ull << A_LENGTH_Q | 1ull << A_EVEN_Q | 1ull << A_ODD_Q | 1ull << A_NEXT |
	1ull << A_BACK | 1ull << A_HEAD | 1ull << A_TAIL | 1ull << A_HEAD_Q | 1ull << A_TAIL_Q | 1ull << A_INDEX_Q |
	1ull << A_COPY | 1ull << A_REMOVE | 1ull << A_REVERSE;
constexpr uint64_t QUICK_ACTIONS = QUICK_UNARY | 1ull << A_PICK | 1ull << A_POKE | 1ull << A_SELECT |
	1ull << A_FIND | 1ull << A_PUT | 1ull << A_REMAINDER | 1ull << A_SKIP | 1ull << A_APPEND | 1ull << A_INSERT;
// Those of them that change their series: made only where the caller never
// evaluates the call again.
constexpr uint64_t QUICK_CHANGES =
	1ull << A_POKE | 1ull << A_PUT | 1ull << A_INSERT | 1ull << A_REMOVE | 1ull << A_REVERSE;
static_assert(ACTION_COUNT < 64);
// The arguments a quick call of each of them takes.
constexpr auto QUICK_ARGUMENTS = [] {
	std::array<uint8_t, 64> n{};
	for (uint32_t slot = 0; slot < 64; slot++)
		n[slot] = slot == A_POKE || slot == A_PUT ? 3 : (QUICK_UNARY >> slot & 1) ? 1 : 2;
	return n;
}();
// The natives a condition's call may name (see quick_condition): slots below 64.
constexpr uint64_t QUICK_NATIVES = 1ull << natives::N_NOT | 1ull << natives::N_ALL | 1ull << natives::N_ANY;
static_assert(natives::N_NOT < 64 && natives::N_ALL < 64 && natives::N_ANY < 64);

// Those actions, and the library functions given a leaf entry (see leaf_calls).
[[gnu::always_inline]] inline bool quick_callable(const Cell* fn) {
	if (cell::is(fn, T_ACTION)) return QUICK_ACTIONS >> ((fn->data1 + 1) & 63) & 1;
	return leaf_calls::callable(fn);
}

// select on a block or map, as the action answers it without refinements,
// for keys whose search runs nothing and raises nothing; null declines.
[[gnu::always_inline]] inline const Cell* quick_select(Cell* series, const Cell* key) {
	Type kt = cell::type_of(key);
	if (cell::is(series, T_MAP)) {
		if (!quick_key(kt)) return nullptr;
		const Cell* entry = map::find_entry(series, key, COMP_EQUAL);
		return entry ? entry + 1 : &NONE_CELL;
	}
	if (!cell::is(series, T_BLOCK) || !(quick_key(kt) || kt == T_INTEGER)) return nullptr;
	Cell target = *key;
	return block::select_plain(series, &target);  // a none answer goes into `series`
}

inline int32_t quick_call(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth, bool effects,
	int32_t end = -1);

// The operator `k` at `pos` on `out` and the right operand after it, a call
// of `fn` that quick_call answers when a word names it (its last argument
// takes the operators after it): the position after the call, or -1 with
// nothing done.
[[gnu::noinline]] int32_t quick_operand(Code& code, int32_t pos, Cell* out, NumberOp k, const Cell* fn,
	uint32_t depth) {
	if (depth >= QUICK_DEPTH || !cell::is(code.at(pos + 1), T_WORD)) return -1;
	Cell value;
	int32_t after = quick_call(fn, code, pos + 2, &value, depth + 1, false);
	return after >= 0 && number_op(k, out, &value) ? after : -1;
}

// The comparison `c` of two texts of type `t` whose comparison is the
// string action's, in place of `left` as the comparison natives answer it,
// when it is `=`, `==` or `<>` of two strings that string::quick_equal
// settles; false (nothing done) otherwise.
inline bool string_equality(Type t, CompareOp c, Cell* left, const Cell* right) {
	bool equal;
	if (t != T_STRING || (c != COMP_EQUAL && c != COMP_NOT_EQUAL && c != COMP_STRICT_EQUAL) ||
		!string::quick_equal(left, right, c == COMP_STRICT_EQUAL, equal))
		return false;
	cell::make_logic(left, equal != (c == COMP_NOT_EQUAL));
	return true;
}

// Whether texts of type `t` compare as the string action compares them.
inline bool compared_as_strings(Type t) {
	return series::any_string(t) && registry::entry(t, A_COMPARE) == reinterpret_cast<void*>(&string::compare);
}

int32_t string_operators(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words, uint32_t depth,
	const Cell* right);

// The operators fast_op computes from `pos` on, and those whose right
// operand is a quick call (see quick_operand), `out` their left operand and
// their result: the position after them, with `more` set when an operator
// stands there that must be called in full (see quick_value).
[[gnu::always_inline]] inline int32_t quick_operators(Code& code, int32_t pos, Cell* out, bool& more,
	WordValues& words, uint32_t depth) {
	more = true;
	WordValues operators = words;  // script code: its words and operators share the global context
	for (;; pos += 2) {
		Cell* next = code.cell_at(pos);
		if (!next || !cell::is(next, T_WORD)) break;
		const Cell* op = operators.find(next);
		if (!op) op = value_cell(next);
		if (!op || !cell::is(op, T_OP)) break;
		NumberOp k = number_op_of(op);
		leaf_calls::Leaf leaf;
		bool leaf_op = k == NumberOp::NONE && leaf_calls::find_operator(op, leaf);
		if (k == NumberOp::NONE && !leaf_op) return pos;
		Cell number;
		const Cell* right = code.cell_at(pos + 1);
		if (!right) return pos;
		if (cell::is(right, T_WORD)) {
			Cell* word = code.at(pos + 1);
			right = words.find(word);
			if (!right) right = value_cell(word);
		} else if (cell::is(right, T_PATH)) {
			right = path_value(right, words);
		} else if (cell::is(right, T_PAREN)) {
			right = paren_number(right, &number) ? &number : nullptr;
		}
		// A failed operator leaves its left operand as it was.
		if (!right) return pos;
		if (leaf_op) {
			if (!PLAIN_VALUE.at[cell::type_of(right)]) return pos;
			Cell operands[2] = {*out, *right};
			if (!leaf_calls::run(leaf, operands, out)) return pos;
		} else if (!number_op(k, out, right)) {
			if (!quick_callable(right)) return string_operators(code, pos, out, more, words, depth, right);
			int32_t after = quick_operand(code, pos, out, k, right, depth);
			if (after < 0) return pos;
			pos = after - 2;
		}
	}
	more = false;
	return pos;
}

// quick_operators from the operator at `pos` on, when it was found to take
// no numbers: a string equality there (see string_equality) and the
// operators after it; else `pos`, `more` set. The operator is looked up
// again: the caller keeps nothing it needs no more.
[[gnu::noinline]] int32_t string_operators(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words,
	uint32_t depth, const Cell* right) {
	CompareOp c;
	if (!cell::is(out, T_STRING) || !cell::is(right, T_STRING) || !compared_as_strings(T_STRING)) return pos;
	const Cell* op = value_cell(code.at(pos));
	if (!op || !comparison_of(op, c) || !string_equality(T_STRING, c, out, right)) return pos;
	return quick_operators(code, pos + 2, out, more, words, depth);
}

bool quick_paren(const Cell* paren, Cell* out, uint32_t depth);

// The moves and queries of a series' position (skip, next, back, head, tail,
// head?, tail?, index?, length?) on a block or string `a` (the step `a + 1`
// for skip, an integer), as the series actions answer them, into `out`;
// false for any other argument.
[[gnu::always_inline]] inline bool quick_position(uint32_t slot, Cell* a, Cell* out) {
	if (!cell::is(a, T_BLOCK) && !cell::is(a, T_STRING)) return false;
	switch (slot) {
	case A_SKIP:
		if (!cell::is(a + 1, T_INTEGER)) return false;
		a->data1 = series::index_arg(a, a + 1, false);
		break;
	case A_NEXT:
		if (series::clamp_head(a) < series::buffer_length(a)) a->data1++;
		break;
	case A_BACK:
		if (series::clamp_head(a) > 0) a->data1--;
		break;
	case A_HEAD: a->data1 = 0; break;
	case A_TAIL: a->data1 = series::buffer_length(a); break;
	case A_HEAD_Q: cell::make_logic(a, series::clamp_head(a) == 0); break;
	case A_TAIL_Q: cell::make_logic(a, series::vs_tail_q(a)); break;
	case A_INDEX_Q: cell::make_integer(a, int32_t(series::clamp_head(a)) + 1); break;
	default: cell::make_integer(a, int32_t(series::length(a))); break;  // length?
	}
	stack::move_cell(out, a);
	return true;
}

// An argument of a quick call from `pos` into `out`: a plain value, a
// lit-word's word, a call quick_call answers, a paren of number code or of
// one such argument, then the operators quick_operators computes. The
// position after it, or -1 (nothing run).
[[gnu::always_inline]] inline int32_t quick_argument(Code& code, int32_t pos, Cell* out, WordValues& words,
	uint32_t depth) {
	Cell* c = code.cell_at(pos);
	if (!c) return -1;
	const Cell* v = c;
	Type t = cell::type_of(c);
	if (t == T_WORD) {
		v = words.find(c);
		if (!v) return -1;
		if (!PLAIN_VALUE.at[cell::type_of(v)]) {
			// A call: its last argument takes the operators after it.
			if (depth >= QUICK_DEPTH || !quick_callable(v)) return -1;
			return quick_call(v, code, pos + 1, out, depth + 1, false);
		}
	} else if (t == T_LIT_WORD) {
		cell::copy_as(out, c, T_WORD);
		v = out;
	} else if (t == T_PAREN) {
		if (!paren_number(c, out) && (depth >= QUICK_DEPTH || !quick_paren(c, out, depth + 1))) return -1;
		v = out;
	} else if (!INERT.at[t]) {
		return -1;
	}
	if (v != out) stack::move_cell(out, v);
	Cell* next = code.cell_at(pos + 1);
	if (!next || !cell::is(next, T_WORD)) return pos + 1;
	const Cell* op = words.find(next);
	if (op && !cell::is(op, T_OP)) return pos + 1;
	bool more;
	pos = quick_operators(code, pos + 1, out, more, words, depth);
	return more ? -1 : pos;
}

// A paren of one quick argument (see quick_argument), its value into `out`.
[[gnu::noinline]] bool quick_paren(const Cell* paren, Cell* out, uint32_t depth) {
	Code code(paren);
	WordValues words;
	return quick_argument(code, code.pos, out, words, depth) == code.limit();
}

bool quick_scan(bool all, const Cell* block, Cell* out);

// A call of not, all or any (native `slot`) worked out into `out` with no
// frame, as the native answers it: `not` of a quick argument (see
// quick_argument), or a scan (see quick_scan) of a block literal. The
// position after it, or -1 with nothing run.
[[gnu::noinline]] int32_t quick_native(uint32_t slot, Code& code, int32_t pos, Cell* out) {
	if (slot == natives::N_NOT) {
		Cell a;
		WordValues words;
		pos = quick_argument(code, pos, &a, words, 0);
		if (pos < 0) return -1;
		cell::make_logic(out, !truthy(&a));
		return pos;
	}
	Cell* block = literal_block(code, pos);
	return block && quick_scan(slot == natives::N_ALL, block, out) ? pos + 1 : -1;
}

// Positions of code (the append word's, by node and index) whose appends
// quick_append found to take the general way, kept as not_number keeps
// parens: an append of a block's values, of a number to a string or of a
// value worked out by a call goes on doing so.
Places<256> not_appended;

// Text a quick append adds to stays far below the string size limit, past
// which the action raises.
constexpr uint64_t QUICK_TEXT_BYTES = 1ull << 30;

// append of one value at the tail of a block with room for it, or of a
// string or char to a string, done as the action does it with no frame
// (nothing is told; a block's buffer does not move); its arguments from `pos`
// as quick_call takes them. -1 with nothing run for any other append.
[[gnu::noinline]] int32_t quick_append(Code& code, int32_t pos, Cell* out, uint32_t depth, int32_t end) {
	Cell a[2];
	WordValues words;
	int32_t next = quick_argument(code, pos, a, words, depth);
	Type t = next >= 0 ? cell::type_of(a) : T_NONE;
	bool plain = (t == T_BLOCK || t == T_STRING) && !(memory::buffer_of(a)->flags & SERIES_OWNED);
	if (plain) next = quick_argument(code, next, a + 1, words, depth);
	Type vt = plain && next >= 0 ? cell::type_of(a + 1) : T_UNSET;
	if (t == T_BLOCK ? vt == T_UNSET || series::any_block(vt) : vt != T_STRING && vt != T_CHAR) {
		not_appended.add(code.node, uint32_t(pos - 1));
		return -1;
	}
	if (end >= 0 && next != end) return -1;
	Series* s = memory::buffer_of(a);
	if (t == T_BLOCK) {
		if (s->size - s->tail < sizeof(Cell)) return -1;  // grown the general way
		memory::code_epoch++;  // a block may be code; text never is
		*s->tail_cell() = a[1];
		s->tail += sizeof(Cell);
	} else if (vt == T_CHAR) {
		string::append_char(a, a[1].data2);
	} else {
		if (s->used() + uint64_t(memory::buffer_of(a + 1)->used()) * 4 >= QUICK_TEXT_BYTES) return -1;
		string::append_string(a, a + 1, -1);
	}
	a->data1 = 0;
	stack::move_cell(out, a);
	return next;
}

[[gnu::always_inline]] inline bool known_not_appended(const Code& code, int32_t pos) {
	return not_appended.has(code.node, uint32_t(pos - 1));
}

// remove, reverse (by `part`, an integer, or null) or insert (of `a` + 1)
// on a plain block `a`, done in place as the action does it, its result
// into `out`: none of them can raise there. An insert needs one value that
// is no block and room for it, so that the buffer does not move. The code
// is read again (it may be the block changed). False, nothing done, for
// anything else.
[[gnu::noinline]] bool change_block(uint32_t slot, Code& code, Cell* a, const Cell* part, Cell* out) {
	if (!cell::is(a, T_BLOCK)) return false;
	Series* s = memory::buffer_of(a);
	if (s->flags & SERIES_OWNED) return false;
	Type vt = slot == A_INSERT ? cell::type_of(a + 1) : T_NONE;
	if (vt == T_UNSET || series::any_block(vt) || (slot == A_INSERT && s->size - s->tail < sizeof(Cell))) return false;
	memory::code_epoch++;
	uint32_t at = series::clamp_head(a);
	uint32_t length = s->used() / sizeof(Cell);
	if (slot == A_INSERT) {
		s = series::open_gap(s, at, 1);
		s->head_cell()[at] = a[1];
		a->data1 = at + 1;
	} else if (slot == A_REMOVE) {
		int64_t count = part ? cell::get_integer(part) : 1;
		if (count > 0 && at < length) series::close_gap(s, at, uint32_t(std::min<int64_t>(count, length - at)));
	} else {
		int64_t count = part ? std::min<int64_t>(cell::get_integer(part), length - at) : length - at;
		if (count > 1) std::reverse(s->head_cell() + at, s->head_cell() + at + count);
	}
	code.sync();
	stack::move_cell(out, a);
	return true;
}

// remove/part or reverse/part (`fn`, the action that is the value of the
// first word of `path`) of a block by an integer, its arguments from `pos`
// as quick_call takes them, done so (see change_block): the position after
// the last argument, or -1 with nothing run.
[[gnu::noinline]] int32_t quick_part(const Cell* fn, Code& code, int32_t pos, const Cell* path, Cell* out) {
	uint32_t slot = fn->data1 + 1;
	if (slot != A_REMOVE && slot != A_REVERSE) return -1;
	Series* ps = memory::series(path->data2);
	if (ps->used() / sizeof(Cell) != path->data1 + 2) return -1;
	const Cell* refinement = ps->head_cell() + path->data1 + 1;
	if (!cell::is(refinement, T_WORD) || !symbol::same_name(refinement->data2, words::r_part->data2)) return -1;
	Cell a[2];
	WordValues words;
	pos = quick_argument(code, pos, a, words, 0);
	if (pos >= 0) pos = quick_argument(code, pos, a + 1, words, 0);
	if (pos < 0 || !cell::is(a + 1, T_INTEGER)) return -1;
	return change_block(slot, code, a, a + 1, out) ? pos : -1;
}

// A call of `fn` (see QUICK_ACTIONS), its arguments from `pos` (see
// quick_argument), worked out into `out` with no frame when the action
// answers them as below without raising. Answers the position after the
// last argument, or -1 with nothing run: the general way then evaluates the
// call. `effects`: a poke, put or append may be made (the caller never
// evaluates the call again). `Ending`: the arguments must end at `end`.
template <bool Ending>
[[gnu::noinline]] int32_t quick_action(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth,
	bool effects, int32_t end) {
	uint32_t slot = fn->data1 + 1;
	if ((QUICK_CHANGES >> slot & 1) && !effects) return -1;
	uint32_t count = QUICK_ARGUMENTS[slot & 63];
	Cell a[3];
	WordValues words;
	for (uint32_t i = 0; i < count; i++) {
		pos = quick_argument(code, pos, a + i, words, depth);
		if (pos < 0) return -1;
	}
	if (Ending && pos != end) return -1;
	switch (slot) {
	case A_PICK:
	case A_POKE:
		if (!pick_poke_item(slot, a)) return -1;
		stack::move_cell(out, a);
		return pos;
	case A_SELECT: {
		const Cell* v = quick_select(a, a + 1);
		if (!v) return -1;
		stack::move_cell(out, v);
		return pos;
	}
	case A_FIND: {
		if (!cell::is(a, T_BLOCK) || !(quick_key(cell::type_of(a + 1)) || cell::is(a + 1, T_INTEGER))) return -1;
		Cell key = a[1];
		stack::move_cell(out, block::find_plain(a, &key));  // the block at the key, or none
		return pos;
	}
	case A_PUT: {
		// A key the map holds takes the value as put stores it; a new one
		// grows the map, the general way.
		if (!cell::is(a, T_MAP) || !quick_key(cell::type_of(a + 1)) || (memory::buffer_of(a)->flags & SERIES_OWNED))
			return -1;
		Cell* entry = map::find_entry(a, a + 1, COMP_EQUAL);
		if (!entry) return -1;
		memory::code_epoch++;
		entry[1] = a[2];
		cell::clear_new_line(entry + 1);
		stack::move_cell(out, a + 2);
		return pos;
	}
	case A_EVEN_Q:
	case A_ODD_Q:
		if (!cell::is(a, T_INTEGER)) return -1;
		cell::make_logic(out, (a->data2 & 1) == (slot == A_ODD_Q));
		return pos;
	case A_REMAINDER:
		if (!cell::is(a, T_INTEGER) || !cell::is(a + 1, T_INTEGER) || !integer_remainder(fn, a, a + 1)) return -1;
		stack::move_cell(out, a);
		return pos;
	case A_COPY:
		// A new buffer and nothing else: allocation collects at no safe point,
		// and a copy a caller then declines is garbage with no effect.
		if (!cell::is(a, T_BLOCK)) return -1;
		series::copy(a, out, nullptr, false, nullptr);
		return pos;
	case A_REMOVE:
	case A_REVERSE:
	case A_INSERT:
		return change_block(slot, code, a, nullptr, out) ? pos : -1;
	default:
		return quick_position(slot, a, out) ? pos : -1;
	}
}

// A test of a datatype (integer? and the like) of a quick argument: the
// routine's answer, with no frame. -1 with nothing run for any other
// routine or argument.
[[gnu::noinline]] int32_t quick_type_test(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth) {
	Type type;
	if (!type_tests::exact_type(routine::entry_of(fn), type)) return -1;
	Cell a;
	WordValues words;
	pos = quick_argument(code, pos, &a, words, depth);
	if (pos < 0) return -1;
	cell::make_logic(out, cell::type_of(&a) == type);
	return pos;
}

// A call of a library function given a leaf entry, its arguments from `pos`
// (see quick_argument), made with no frame (see leaf_calls). -1 with
// nothing run when the entry declines the arguments.
[[gnu::noinline]] int32_t quick_leaf(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth, int32_t end) {
	leaf_calls::Leaf leaf;
	if (!leaf_calls::find(fn, leaf)) return -1;
	Cell a[leaf_calls::MOST_ARGUMENTS];
	WordValues words;
	for (uint32_t i = 0; i < leaf.count; i++) {
		pos = quick_argument(code, pos, a + i, words, depth);
		if (pos < 0) return -1;
	}
	if (end >= 0 && pos != end) return -1;
	return leaf_calls::run(leaf, a, out) ? pos : -1;
}

// An append (see quick_append) is told apart before anything else: most
// are of strings or of values worked out by calls, found so once. `end`
// not -1: the call must end there, else nothing is done.
[[gnu::always_inline]] inline int32_t quick_call(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth,
	bool effects, int32_t end) {
	if (cell::is(fn, T_FUNCTION)) return quick_leaf(fn, code, pos, out, depth, end);
	if (fn->data1 + 1 == A_APPEND)
		return effects && !known_not_appended(code, pos) ? quick_append(code, pos, out, depth, end) : -1;
	return end < 0 ? quick_action<false>(fn, code, pos, out, depth, effects, end)
				   : quick_action<true>(fn, code, pos, out, depth, effects, end);
}

// A condition that starts with a call of `fn` (the value of the word at
// `pos` - 1): its value into `out` when quick_call, quick_native or
// quick_type_test answers the call; the position after it (the last
// argument took the operators after it), or -1 with nothing run.
[[gnu::noinline]] int32_t quick_condition(const Cell* fn, Code& code, int32_t pos, Cell* out) {
	uint32_t slot = fn->data1 + 1;
	if (cell::is(fn, T_NATIVE) && slot < 64 && (QUICK_NATIVES >> slot & 1))
		return quick_native(slot, code, pos, out);
	if (cell::is(fn, T_ROUTINE)) return quick_type_test(fn, code, pos, out, 0);
	if (!quick_callable(fn)) return -1;
	Cell called = *fn;
	return quick_call(&called, code, pos, out, 0, false);
}

// The values of the context of a set-word that an assignment with no frame
// may set: a word of a function or the global context (an object's runs
// change handlers) at a known index. Null for any other.
inline Cell* frameless_target(const Cell* set_word) {
	Node ctx = set_word->data1;
	if (!ctx || int32_t(set_word->data3) < 0 || context::is_object_quick(ctx)) return nullptr;
	return context::values(ctx);
}

// A condition that assigns (`word: value`) a value that quick_value or
// quick_condition works out, to a word frameless_target takes, followed by
// `blocks` block literals: the word set and the value into `out`. The
// position after the value, or -1 with nothing done.
[[gnu::noinline]] int32_t quick_assignment(Code& code, int32_t pos, Cell* out, int32_t blocks) {
	Cell* at = code.cell_at(pos);
	if (!at || !cell::is(at, T_SET_WORD)) return -1;
	Cell* values = frameless_target(at);
	if (!values) return -1;
	int32_t index = int32_t(at->data3);
	WordValues words(at->data1, values);
	bool more;
	int32_t next = quick_value(code, pos + 1, out, more, words);
	if (next == QUICK_CALL) {
		next = quick_condition(out, code, pos + 2, out);
		more = false;
	}
	if (next < 0 || more || cell::is(out, T_UNSET)) return -1;
	for (int32_t k = 0; k < blocks; k++)
		if (!literal_block(code, next + k)) return -1;
	stack::move_cell(values + index, out);
	return next;
}

int32_t apply_operators(Code& code, int32_t pos, Cell* start, bool push, Cell* op);

// An operator on numbers whose right operand is a paren not known as no
// number code (see paren_number): computed here when it is number code, the
// operators after it as after any.
[[gnu::noinline]] int32_t paren_operator(Code& code, int32_t pos, Cell* start, bool push, Cell* op) {
	NumberOp k = number_op_of(op);
	Cell number;
	if (k == NumberOp::NONE || !paren_walked(code.at(pos + 1), &number) || !number_op(k, start, &number))
		return apply_operator_run(code, pos, start, push, op, true);  // its fast form tried
	stack::top = start + 1;
	pos += 2;
	Cell* next = operator_at(code, pos);
	return next ? apply_operators(code, pos, start, push, next) : pos;
}

// An operator whose operands, the right one a plain value, are of one type
// but not numbers: a comparison of two texts is answered in place of the left
// one as its native answers it, without a frame (comparing texts runs no code
// and raises nothing); anything else takes the full call. The operators
// after it as after any.
[[gnu::noinline]] int32_t text_operator(Code& code, int32_t pos, Cell* start, bool push, Cell* op,
	const Cell* right) {
	Type t = cell::type_of(start);
	CompareOp c;
	if (!compared_as_strings(t) || !comparison_of(op, c)) return apply_operator_run(code, pos, start, push, op, true);
	if (!string_equality(t, c, start, right)) cell::make_logic(start, actions::compare(start, right, c));
	stack::top = start + 1;
	return apply_operator_run(code, pos + 2, start, push, nullptr);
}

// An operator on numbers whose right operand is a call of `fn` that
// quick_call answers: computed in place of the left operand, the operators
// after it as after any. Else the operator is called in full (the quick
// call ran nothing that matters twice).
[[gnu::noinline]] int32_t quick_operator(Code& code, int32_t pos, Cell* start, bool push, Cell* op,
	const Cell* fn) {
	Cell value;
	int32_t next = quick_call(fn, code, pos + 2, &value, 0, false);
	if (next < 0 || !number_op(op, start, &value)) return apply_operator_run(code, pos, start, push, op, true);
	stack::top = start + 1;
	Cell* after = operator_at(code, next);
	return after ? apply_operators(code, next, start, push, after) : next;
}

// The same, with the commonest case first: one operator on two numbers
// whose right operand is a literal or a word's bound value. It makes tail
// calls only, so it runs without saving registers; the rest goes to the loop.
[[gnu::noinline]] int32_t apply_operators(Code& code, int32_t pos, Cell* start, bool push, Cell* op) {
	if (__builtin_expect(general_only(), false)) return apply_operator_run(code, pos, start, push, op);
	const Cell* right = code.cell_at(pos + 1);
	if (!right) return apply_operator_run(code, pos, start, push, op, true);
	if (cell::is(right, T_WORD)) {
		right = context::indexed_value(right);
		if (!right) return apply_operator_run(code, pos, start, push, op);
	} else if (cell::is(right, T_PAREN)) {
		if (known_not_number(right)) return apply_operator_run(code, pos, start, push, op, true);
		return paren_operator(code, pos, start, push, op);
	} else if (cell::is(right, T_PATH)) {
		return apply_operator_run(code, pos, start, push, op);  // see fast_operand
	}
	if (!number_op(op, start, right)) {
		if (cell::type_of(start) == cell::type_of(right)) return text_operator(code, pos, start, push, op, right);
		if (quick_callable(right)) return quick_operator(code, pos, start, push, op, right);
		return apply_operator_run(code, pos, start, push, op, true);
	}
	stack::top = start + 1;
	pos += 2;
	Cell* next = code.cell_at(pos);
	if (!next || !cell::is(next, T_WORD)) return pos;
	if (int32_t(next->data3) < 0) return apply_operator_run(code, pos, start, push, nullptr);  // looks it up
	Cell* v = context::indexed_value(next);
	return v && cell::is(v, T_OP) ? apply_operator_run(code, pos, start, push, v) : pos;
}

// Applies the operators that follow a value, strictly left to right; the
// left operand is the cell at `start`, where each result goes.
[[gnu::always_inline]] inline int32_t eval_operators(Code& code, int32_t pos, Cell* start, bool push) {
	Cell* op = operator_at(code, pos);
	return op ? apply_operators(code, pos, start, push, op) : pos;
}

// The value of a cell of code that needs no evaluation of its own (a
// literal, or a word whose value is neither a function nor unset), or null.
inline const Cell* plain_value(Cell* c) {
	uint32_t t = cell::type_of(c);
	if (t == T_WORD) {
		const Cell* v = value_cell(c);
		if (!v) return nullptr;
		Type vt = cell::type_of(v);
		return PLAIN_VALUE.at[vt] ? v : nullptr;
	}
	return INERT.at[t] ? c : nullptr;
}

// A call, mostly: quick_value declines it at once.
inline int32_t call_at_once(const Cell* v, Cell* out) {
	if (!is_function_type(cell::type_of(v))) return -1;
	stack::move_cell(out, v);
	return QUICK_CALL;
}

// A paren of one assignment to a word of a function or the global context
// (an object's runs change handlers) of a value quick_value works out, such
// as `(k: perm/1)`: the word is set as the assignment sets it, and its value
// goes into `out`. `paren_undo` keeps what the word held, so that a caller
// that goes the general way after all starts from where it started; the
// value makes no assignment of its own.
[[gnu::noinline]] bool paren_assignment(const Cell* paren, Cell* out) {
	Code code(paren);
	Cell* at = code.cell_at(code.pos);
	if (!at || !cell::is(at, T_SET_WORD)) return false;
	Cell* values = frameless_target(at);
	if (!values) return false;
	int32_t index = int32_t(at->data3);
	WordValues words(at->data1, values);
	bool more;
	Undo* undo = paren_undo;
	paren_undo = nullptr;
	int32_t next = quick_value(code, code.pos + 1, out, more, words);
	paren_undo = undo;
	if (next != code.limit() || more) return false;
	undo->slot = values + index;
	stack::move_cell(&undo->old, undo->slot);
	stack::move_cell(undo->slot, out);
	return true;
}

// The value of an expression that runs nothing and cannot raise, worked
// out into `out` with no frame: a plain value (see plain_value), a path's
// (see path_value) or a paren's (see paren_number and quick_paren; for
// quick_block also paren_assignment), then the operators
// fast_op computes. Assignments use it: `x: x * 0.5` and `b/vx: b/vx - (dx *
// m)` set their target without opening a frame. Answers -1 (nothing done)
// when the first value is of another kind (QUICK_CALL, the function in
// `out`, for a word whose value is a function); else the position after
// the operators computed, with `more` set when an operator stands there that
// must be called in full: `out` is then its left operand, and the general
// path goes on from there (each operand is worked out once).
// `words` may start with the context of the word being set, whose locals
// the expression mostly reads.
[[gnu::noinline]] int32_t quick_value(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words) {
	Cell* c = code.cell_at(pos);
	if (!c) return -1;
	const Cell* v;
	if (cell::is(c, T_WORD)) {
		v = words.find(c);
		if (!v)
			v = plain_value(c);
		else if (!PLAIN_VALUE.at[cell::type_of(v)])
			return call_at_once(v, out);
	} else if (cell::is(c, T_PATH)) {
		v = path_value(c, words);
	} else if (cell::is(c, T_PAREN)) {
		bool quick = paren_number(c, out) || (__builtin_expect(paren_undo != nullptr, false) && paren_assignment(c, out)) ||
			quick_paren(c, out, 1);
		v = quick ? out : nullptr;
	} else {
		v = INERT.at[cell::type_of(c)] ? c : nullptr;
	}
	if (!v || cell::is(v, T_UNSET)) return -1;
	if (v != out) stack::move_cell(out, v);
	return quick_operators(code, pos + 1, out, more, words, 0);
}

// `all` (else `any`) over the expressions of a block that run nothing (see
// quick_value, and quick_condition for those that start with a call): the
// native's result into `out`, with no frame. False (nothing done, nothing
// run) at an expression of any other kind the scan reaches: the native is
// then called in full and evaluates them all again.
bool quick_scan(bool all, const Cell* block, Cell* out) {
	if (!number_blocks::known_declined(block))
		if (int32_t done = number_blocks::scan(all, block, out); done >= 0) return done;
	Code code(block);
	WordValues words;
	Cell last = NONE_CELL;
	while (code.pos < code.limit()) {
		Cell v;
		bool more;
		int32_t next = quick_value(code, code.pos, &v, more, words);
		if (next < 0 || more) {
			if (next != QUICK_CALL) return false;
			next = quick_condition(&v, code, code.pos + 1, &v);
			if (next < 0) return false;
		}
		code.pos = next;
		if (truthy(&v) != all) {
			*out = all ? NONE_CELL : v;
			return true;
		}
		last = v;
	}
	*out = all ? last : NONE_CELL;
	return true;
}

// Whether a function value is the `all` or `any` native.
inline bool is_scan(const Cell* fn) {
	uint32_t slot = fn->data1 + 1;
	return cell::is(fn, T_NATIVE) && (slot == natives::N_ALL || slot == natives::N_ANY);
}

// A call of `all` or `any` (`fn`, named at `pos` - 1) on a block literal
// that quick_scan works out, its result pushed or made the frame's;
// answers the position after it, or -1 (nothing done).
int32_t scan_call(const Cell* fn, Code& code, int32_t pos, bool push) {
	Cell* block = literal_block(code, pos);
	Cell value;
	if (!block || !quick_scan(fn->data1 + 1 == natives::N_ALL, block, &value)) return -1;
	if (push)
		stack::push(&value);
	else
		stack::set_result(&value);
	return pos + 1;
}

// The natives frameless_call takes: slots below 64.
constexpr uint64_t FRAMELESS_NATIVES =
	uint64_t(1) << natives::N_ALL | uint64_t(1) << natives::N_ANY | uint64_t(1) << natives::N_REDUCE;
static_assert(natives::N_ALL < 64 && natives::N_ANY < 64 && natives::N_REDUCE < 64);
inline bool is_frameless(uint32_t slot) { return slot < 64 && (FRAMELESS_NATIVES >> slot & 1); }

void eval_block(const Cell* block, bool chain);

// A branch of one statement that the quick paths work out whole, as the
// native's frame would evaluate it: a value quick_value works out, or a
// call quick_call answers that ends the block, or an assignment of either.
// The value into `out`; false with nothing done. Quick paths run nothing
// and raise nothing, so no frame is needed to name the native.
[[gnu::noinline]] bool quick_branch(const Cell* branch, Cell* out) {
	Code code(branch);
	Cell* at = code.cell_at(code.pos);
	if (!at) return false;
	int32_t end = code.limit();
	if (cell::is(at, T_WORD)) {
		const Cell* v = value_cell(at);
		if (v && any_function_type(cell::type_of(v))) {
			if (!quick_callable(v)) return false;
			Cell fn = *v;
			return quick_call(&fn, code, code.pos + 1, out, 0, true, end) >= 0;
		}
	}
	Cell* values = nullptr;
	int32_t pos = code.pos;
	if (cell::is(at, T_SET_WORD)) {
		if (!(values = frameless_target(at))) return false;
		pos++;
	}
	WordValues words(at->data1, values);  // no context without values
	bool more;
	int32_t next = quick_value(code, pos, out, more, words);
	if (next == QUICK_CALL && values && quick_callable(out)) {
		Cell fn = *out;
		next = quick_call(&fn, code, pos + 1, out, 0, true, end);
		more = false;
	}
	if (next != end || more || cell::is(out, T_UNSET)) return false;
	if (values) stack::move_cell(values + int32_t(at->data3), out);
	return true;
}

// if, unless or either (`fn`, named by `name` at `pos` - 1) whose condition
// quick_value, quick_condition or quick_assignment works out (it runs
// nothing, so nothing can raise) and whose branches are block literals: the
// branch not taken, or taken and one plain value, needs no frame; a branch
// to evaluate gets the native's frame, so that what it raises names the
// native. The result is pushed or made the frame's. Answers the position
// after the call, or -1 (nothing done).
[[gnu::noinline]] int32_t branch_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	uint32_t slot = fn->data1 + 1;
	Cell cond;
	bool more;
	WordValues words;
	int32_t next = quick_value(code, pos, &cond, more, words);
	if (next < 0 || more || cell::is(&cond, T_UNSET)) {
		next = next == QUICK_CALL ? quick_condition(&cond, code, pos + 1, &cond)
								  : quick_assignment(code, pos, &cond, slot == natives::N_EITHER ? 2 : 1);
		if (next < 0 || cell::is(&cond, T_UNSET)) return -1;
	}
	Cell* branch = literal_block(code, next);
	if (!branch) return -1;
	if (slot == natives::N_EITHER) {
		Cell* other = literal_block(code, ++next);
		if (!other) return -1;
		if (!truthy(&cond)) branch = other;
	} else if (truthy(&cond) != (slot == natives::N_IF)) {
		branch = nullptr;
	}
	next++;
	const Cell* value = &NONE_CELL;
	if (branch) {
		Series* bs = memory::series(branch->data2);
		value = branch->data1 + 1 == bs->used() / sizeof(Cell) ? plain_value(bs->head_cell() + branch->data1) : nullptr;
	}
	Cell quick;
	if (!value && quick_branch(branch, &quick)) value = &quick;
	if (!value) {
		Cell block = *branch;
		Cell* result = stack::push(&block);  // keeps the block in sight; then the result's cell
		stack::mark_interp_native(name);
		stack::arguments = result;
		eval_block(&block, true);
		if (errors::pending) return next;
		stack::revert();
		stack::top = result;
		value = result;
	}
	if (push)
		stack::push(value);
	else
		stack::set_result(value);
	code.sync();
	return next;
}

// all, any or reduce (`fn`, named by `name` at `pos` - 1) of a block
// literal, with no frame of its own: its result pushed or made the frame's.
// Answers the position after it, or -1 (nothing done).
[[gnu::noinline]] int32_t frameless_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	if (fn->data1 + 1 != natives::N_REDUCE) return scan_call(fn, code, pos, push);
	Cell* block = literal_block(code, pos);
	if (!block) return -1;
	Cell literal = *block;
	return natives::reduce_literal(code, pos, &literal, name, push);
}

// Closes the frame of a call no tracer saw, opened above its function
// value: the result pushed where that value was, or made the caller
// frame's.
inline void close_call(bool push) {
	if (push) {
		Cell* result = stack::arguments;
		stack::unwind();
		stack::move_cell(result - 1, result);
		stack::top = result;
	} else {
		stack::unwind_last();
		stack::top = stack::arguments + 1;
	}
}

// foreach_literal's call of the native (`fn`, named by `name`) on `series`,
// its body at `body` in the code: the position after the body.
int32_t foreach_call(const Cell* fn, Code& code, const Cell* spec, const Cell* series_in, const Cell* body, bool push,
	const Cell* name) {
	Cell series = *series_in;
	int32_t next = int32_t(body - code.at(0)) + 1;
	if (cell::is(&series, T_BLOCK) && series.data1 >= memory::buffer_of(&series)->used() / sizeof(Cell)) {
		if (push)
			stack::push(&UNSET_CELL);
		else
			stack::set_result(&UNSET_CELL);
		return next;
	}
	Cell function = *fn, word = *name;
	stack::push(&function);
	stack::mark_interp_native(&word);
	stack::push(spec);
	stack::push(&series);
	stack::push(body);
	safe_point(code);
	natives::table[function.data1](false, NO_REFINEMENTS);
	if (errors::pending) return next;
	close_call(push);
	code.sync();
	return next;
}

// foreach (`fn`, named by `name` at `pos` - 1) of one word over a block or
// string that quick_argument works out, its body a block literal: at the
// series' tail it answers unset with no frame, as the native does when the
// body never runs; else the native runs on the frame call_value would open,
// its arguments pushed without the general fetch. The result pushed or made
// the frame's; the position after the call, or -1 with nothing run.
[[gnu::noinline]] int32_t foreach_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	Cell* spec = code.cell_at(pos);
	if (!spec || !cell::is(spec, T_WORD)) return -1;
	Cell series;
	WordValues words;
	int32_t next = quick_argument(code, pos + 1, &series, words, 0);
	if (next < 0 || (!cell::is(&series, T_BLOCK) && !cell::is(&series, T_STRING))) return -1;
	Cell* body = literal_block(code, next);
	return body ? foreach_call(fn, code, spec, &series, body, push, name) : -1;
}

}  // namespace

bool quick_block(const Cell* block, Cell* out) {
	if (general_only()) return false;
	Code code(block);
	Cell* at = code.cell_at(code.pos);
	if (!at) return false;
	if (cell::is(at, T_WORD)) {
		const Cell* fn = value_cell(at);
		if (fn && is_scan(fn)) {
			Cell* scanned = literal_block(code, code.pos + 1);
			return scanned && code.pos + 2 == code.limit() &&
				quick_scan(fn->data1 + 1 == natives::N_ALL, scanned, out);
		}
	}
	WordValues words;
	bool more;
	Undo undo;
	paren_undo = &undo;
	int32_t next = quick_value(code, code.pos, out, more, words);
	bool done = next == code.limit() && !more;
	if (!done && next == QUICK_CALL) done = quick_condition(out, code, code.pos + 1, out) == code.limit();
	paren_undo = nullptr;
	if (!done && undo.slot) stack::move_cell(undo.slot, &undo.old);  // evaluated again in full
	return done;
}

namespace {

// A lit-word's word or a get-word's value (whatever it is), pushed with the
// operators after it unless `sub`; -1 (nothing done) for a get-word whose
// word has no value cell, which raises the general way.
[[gnu::noinline]] int32_t quoted_word(Code& code, int32_t pos, Cell* c, bool sub) {
	Cell* slot;
	if (cell::is(c, T_LIT_WORD)) {
		Cell word;
		cell::copy_as(&word, c, T_WORD);
		slot = stack::push(&word);
	} else {
		const Cell* v = value_cell(c);
		if (!v) return -1;
		slot = stack::push(v);
	}
	pos++;
	return sub ? pos : eval_operators(code, pos, slot, true);
}

int32_t call_operand(Code& code, const Cell* fn);

// A call of `fn`, an action quick_call may answer, named by the word at
// `pos`: its value pushed with the operators after it unless `sub`, as
// eval_expression evaluates it (quick_call is not tried twice).
[[gnu::noinline]] int32_t call_pushed(const Cell* fn, Code& code, int32_t pos, bool sub) {
	Cell* start = stack::top;
	Cell value;
	int32_t next = quick_call(fn, code, pos + 1, &value, 0, true);
	if (next >= 0) {
		stack::push(&value);
	} else {
		code.pos = pos;
		next = call_operand(code, fn);
		if (errors::pending) return next;
	}
	return sub ? next : eval_operators(code, next, start, true);
}

// Pushes a value that needs no evaluation of its own (a literal, a word
// whose value is neither a function nor unset, a lit-word's word, a
// get-word's value, or a path's, see path_value), or a call that
// call_pushed makes, and applies the operators after it unless `sub`; `c`
// is the cell at `pos`. Answers the position after them, or -1 (nothing
// done) for any other value and while tracing, which take the full path.
[[gnu::always_inline]] inline int32_t eval_simple(Code& code, int32_t pos, Cell* c, bool sub) {
	if (__builtin_expect(general_only(), false)) return -1;
	uint32_t t = cell::type_of(c);
	const Cell* v = c;
	if (t == T_WORD) {
		v = value_cell(c);
		if (!v) return -1;
		Type vt = cell::type_of(v);
		if (!PLAIN_VALUE.at[vt]) return quick_callable(v) ? call_pushed(v, code, pos, sub) : -1;
	} else if (!INERT.at[t]) {
		if (t == T_PATH) {
			if (!(v = path_value(c))) return -1;
		} else if (t == T_LIT_WORD || t == T_GET_WORD) {
			return quoted_word(code, pos, c, sub);
		} else {
			return -1;
		}
	}
	Cell* slot = stack::push(v);
	pos++;
	return sub ? pos : eval_operators(code, pos, slot, true);
}

// The word of argument n of a function's spec, for errors.
void argument_word(const Cell* fn, int32_t n, Cell* out) {
	Series* spec = memory::series(fn->data2);
	for (Cell* c = spec->head_cell(); c < spec->tail_cell(); c++) {
		Type t = cell::type_of(c);
		if (t == T_WORD || t == T_LIT_WORD || t == T_GET_WORD || t == T_REFINEMENT) {
			if (n-- == 0) {
				*out = *c;
				return;
			}
		}
	}
	cell::make_none(out);
}

// Which argument of the spec a cache entry stands for (for errors).
int32_t argument_number(const Cell* cache_head, const Cell* entry) {
	int32_t n = 0;
	for (const Cell* c = cache_head; c < entry; c++)
		if (cell::is(c, T_TYPESET) || cell::is(c, T_REFINEMENT)) n++;
	return n;
}

[[noreturn]] void expect_arg(const Cell* fn, const Cell* name, const Cell* value, int32_t arg) {
	Cell type, word;
	datatype_cell(cell::type_of(value), &type);
	argument_word(fn, arg, &word);
	errors::fire(errors::id::script_expect_arg, name, &type, &word);
}

[[noreturn]] void no_arg(const Cell* fn, const Cell* name, int32_t arg) {
	Cell word;
	argument_word(fn, arg, &word);
	errors::fire(errors::id::script_no_arg, name, &word);
}

// Fetches one argument by its mode into a pushed cell; answers the position after it.
int32_t fetch_argument(Code& code, int32_t pos, uint32_t mode, bool infix) {
	if (mode == ARG_EVALUATED) {
		code.pos = pos;
		return eval_expression(code, infix, true, false);
	}
	Cell value = *code.at(pos);
	pos++;
	if (mode == ARG_ESCAPABLE) {
		switch (cell::type_of(&value)) {
		case T_PAREN: {
			stack::mark_symbol(stack::body_symbol, stack::OPEN_INTERP_NATIVE);
			eval(&value, true);
			code.sync();
			if (errors::pending) return pos;
			stack::unwind();
			return pos;
		}
		case T_GET_WORD: stack::push(word_value(code.at(pos - 1))); return pos;
		case T_GET_PATH:
			eval_path(&value, nullptr, false, true, true, false);
			code.sync();
			return pos;
		default: break;
		}
	}
	stack::push(&value);
	return pos;
}

struct Fetch {
	const Cell* fn;
	const Cell* name;
	bool native;  // native or action: refinements as positions
	bool infix;   // an operator call: its right argument takes no operator
	int32_t refinements[32];  // read only when `refined`
	int32_t refinement_count;
	bool refined;  // a refinement was used: `refinements` holds each one's cell or -1
};

// Pushes the evaluated arguments of one run of typesets of the cache (the
// required arguments, or one refinement's), from entry `i`; answers the
// position after them and leaves `i` past the run. Entries are re-read by
// index: evaluating an argument may move the cache's buffer.
int32_t fetch_run(Fetch& f, Code& code, int32_t pos, Node cache, uint32_t& i, uint32_t len, bool& infix,
	uint32_t apply_mode, bool active) {
	for (; i < len; i++) {
		Cell* entry = memory::series(cache)->head_cell() + i;
		if (!cell::is(entry, T_TYPESET)) break;
		uint32_t mode = entry->header & ARG_MODE_MASK;
		if (mode == ARG_NOT_ARGUMENT) continue;
		if (infix) {  // the left operand is already on the stack
			infix = false;
			Cell* left = stack::top - 1;
			if (!accepts(entry, cell::type_of(left)))
				expect_arg(f.fn, f.name, left, argument_number(memory::series(cache)->head_cell(), entry));
			continue;
		}
		if (!active) {
			stack::push(&NONE_CELL);
			continue;
		}
		Cell* at = code.cell_at(pos);
		if (!at) {
			if (apply_mode & MODE_ALL) {
				stack::push(&NONE_CELL);
				continue;
			}
			if (mode == ARG_ESCAPABLE && accepts(entry, T_UNSET)) {
				stack::push(&UNSET_CELL);
				continue;
			}
			no_arg(f.fn, f.name, argument_number(memory::series(cache)->head_cell(), entry));
		}
		Cell* slot = stack::top;
		int32_t simple = mode == ARG_EVALUATED ? eval_simple(code, pos, at, f.infix) : -1;
		pos = simple >= 0 ? simple : fetch_argument(code, pos, mode, f.infix);
		if (errors::pending) return pos;
		entry = memory::series(cache)->head_cell() + i;
		if (!accepts(entry, cell::type_of(slot)))
			expect_arg(f.fn, f.name, slot, argument_number(memory::series(cache)->head_cell(), entry));
	}
	return pos;
}

// Pushes false then none for the locals of a function.
inline void push_locals(int32_t locals) {
	stack::push(&FALSE_CELL);
	for (int32_t l = 1; l < locals; l++) stack::push(&NONE_CELL);
}

// Path element p of a call's path as a refinement! into `element`; answers
// whether it is on (a get-word element: when its word's value is true).
bool refinement_element(const Cell* path, int32_t p, Cell* element) {
	*element = *(memory::series(path->data2)->head_cell() + p);
	bool on = true;
	if (cell::is(element, T_GET_WORD)) {
		on = truthy(word_value(element));
		cell::set_type(element, T_REFINEMENT);
	}
	// The lexer gives path elements as words: a word names a refinement too.
	if (cell::is(element, T_WORD)) cell::set_type(element, T_REFINEMENT);
	if (!cell::is(element, T_REFINEMENT)) errors::fire(errors::id::script_bad_refine, element);
	return on;
}

// Refinements, their arguments and locals: the slots after the required
// arguments, filled in spec order, then the refinements named by the path.
int32_t eval_refinements(Fetch& f, Code& code, int32_t pos, const Cell* path, Node cache, uint32_t i, uint32_t len,
	uint32_t apply_mode) {
	auto entry_at = [&](uint32_t k) { return memory::series(cache)->head_cell() + k; };
	Cell* base_frame = stack::arguments;
	struct RefSlot {
		uint32_t cache_index;  // of the refinement! entry
		int32_t cell;          // frame cell of the refinement (functions) or of its first argument
		int32_t args;
	};
	RefSlot slots[32];
	int nslots = 0;
	int32_t locals = -1;
	const Cell* entries = entry_at(0);  // nothing is evaluated until the slots are laid out
	for (uint32_t k = i; k < len; k++) {
		const Cell* e = entries + k;
		if (cell::is(e, T_REFINEMENT)) {
			int32_t args = 0;
			while (k + 1 + args < len && cell::is(entries + k + 1 + args, T_TYPESET) &&
				   (entries[k + 1 + args].header & ARG_MODE_MASK) != ARG_NOT_ARGUMENT)
				args++;
			if (nslots < 32) slots[nslots++] = {k, int32_t(stack::top - base_frame), args};
			if (!f.native) stack::push(&FALSE_CELL);
			for (int32_t a = 0; a < args; a++) stack::push(&NONE_CELL);
			k += uint32_t(args);
		} else if (cell::is(e, T_INTEGER) && locals < 0 && !f.native) {
			locals = cell::get_integer(e);
		}
	}
	f.refinement_count = nslots;
	for (int r = 0; r < nslots; r++) f.refinements[r] = -1;
	// Fetches the arguments of refinement `found` into their slots. An unused
	// one keeps none there: its values are evaluated for their effects, or
	// with /safer passed over, and not type-checked.
	auto take = [&](int found, bool on) {
		RefSlot& rs = slots[found];
		int32_t first = f.native ? rs.cell : rs.cell + 1;
		if (!f.native) cell::make_logic(base_frame + rs.cell, on);
		if (!on) {
			Cell* top_before = stack::top;
			for (int32_t a = 0; a < rs.args && pos < code.limit(); a++) {
				if (apply_mode & MODE_SAFER) {
					pos++;
					continue;
				}
				uint32_t mode = entry_at(rs.cache_index + 1 + uint32_t(a))->header & ARG_MODE_MASK;
				pos = fetch_argument(code, pos, mode, f.infix);
				if (errors::pending) return;
				stack::top = top_before;
			}
			return;
		}
		// The arguments are evaluated on top, then moved into their slots.
		Cell* top_before = stack::top;
		uint32_t e = rs.cache_index + 1;
		bool no_infix = false;
		pos = fetch_run(f, code, pos, cache, e, len, no_infix, apply_mode, true);
		if (errors::pending) return;
		if (on) {
			for (int32_t a = 0; a < rs.args; a++) base_frame[first + a] = top_before[a];
			f.refinements[found] = f.native ? (rs.args ? first : 0) : first;
			f.refined = true;
		}
		stack::top = top_before;
	};
	if (apply_mode & MODE_ALL) {
		// Every refinement in spec order, as a logic! value of the block.
		for (int k = 0; k < nslots && pos < code.limit(); k++) {
			Cell* flag = stack::top;
			pos = fetch_argument(code, pos, ARG_EVALUATED, f.infix);
			if (errors::pending) return pos;
			if (!cell::is(flag, T_LOGIC))
				expect_arg(f.fn, f.name, flag, argument_number(entry_at(0), entry_at(slots[k].cache_index)));
			bool on = flag->data1 != 0;
			stack::top = flag;
			take(k, on);
			if (errors::pending) return pos;
		}
	} else if (path) {
		Series* ps = memory::series(path->data2);
		int32_t plen = int32_t(ps->used() / sizeof(Cell));
		uint32_t used = 0;  // a bit per refinement slot
		for (int32_t p = int32_t(path->data1) + 1; p < plen; p++) {
			Cell element;
			bool on = refinement_element(path, p, &element);
			// Spelled as in the function's spec block, a refinement is found without resolving names.
			int found = -1;
			for (int k = 0; k < nslots && found < 0; k++)
				if (entry_at(slots[k].cache_index)->data2 == element.data2) found = k;
			uint32_t name = found < 0 ? symbol::resolve(element.data2) : 0;
			for (int k = 0; k < nslots && found < 0; k++)
				if (symbol::resolve(entry_at(slots[k].cache_index)->data2) == name) found = k;
			if (found < 0) errors::fire(errors::id::script_no_refine, f.name, &element);
			if (used & (1u << found)) errors::fire(errors::id::script_dup_refine, path);
			used |= 1u << found;
			take(found, on);
			if (errors::pending) return pos;
		}
	}
	if (locals > 0) push_locals(locals);
	return pos;
}

// A function called without refinements: from the cache entry `e` on, each
// refinement's slot is false and its arguments' none, then come the locals
// (as eval_refinements fills them, without a path).
void fill_unused_refinements(const Cell* e, const Cell* end) {
	int32_t locals = -1;
	for (; e < end; e++) {
		if (cell::is(e, T_REFINEMENT)) {
			stack::push(&FALSE_CELL);
			while (e + 1 < end && cell::is(e + 1, T_TYPESET) && (e[1].header & ARG_MODE_MASK) != ARG_NOT_ARGUMENT) {
				stack::push(&NONE_CELL);
				e++;
			}
		} else if (cell::is(e, T_INTEGER) && locals < 0) {
			locals = cell::get_integer(e);
		}
	}
	if (locals > 0) push_locals(locals);
}

// Pushes the arguments and refinements of a call by the argument cache.
int32_t eval_arguments(Fetch& f, Code& code, int32_t pos, const Cell* path, bool infix, uint32_t apply_mode) {
	Node cache = argument_cache(f.fn)->data2;
	uint32_t len = memory::series(cache)->used() / sizeof(Cell);
	uint32_t i = 0;
	pos = fetch_run(f, code, pos, cache, i, len, infix, apply_mode, true);
	// A path's refinements are checked even when the spec has none.
	if (errors::pending || (i == len && !path)) return pos;
	// Common case: only locals follow.
	Cell* e = memory::series(cache)->head_cell() + i;
	if (!path && i + 1 == len && cell::is(e, T_INTEGER)) {
		if (!f.native) push_locals(cell::get_integer(e));
		return pos;
	}
	if (!path && !apply_mode && !f.native) {
		fill_unused_refinements(e, memory::series(cache)->head_cell() + len);
		return pos;
	}
	return eval_refinements(f, code, pos, path, cache, i, len, apply_mode);
}

// Pushes the arguments of a call whose cache is plain (see CACHE_PLAIN),
// type-checking each; answers the position after them.
// Pushes required arguments i .. count - 1 of a plain cache (node), checking
// their types; answers the position after them.
[[gnu::always_inline]] inline int32_t fetch_range(Fetch& f, Code& code, int32_t pos, Node node, uint32_t i,
	uint32_t count) {
	for (; i < count; i++) {
		Cell* slot = stack::top;
		// The entry is copied: evaluating the argument may move the cache.
		Cell entry;
		stack::move_cell(&entry, memory::series(node)->head_cell() + i);
		uint32_t mode = entry.header & ARG_MODE_MASK;
		Cell* at = code.cell_at(pos);
		if (!at) {
			if (mode == ARG_ESCAPABLE && accepts(&entry, T_UNSET)) {
				stack::push(&UNSET_CELL);
				continue;
			}
			no_arg(f.fn, f.name, int32_t(i));
		}
		int32_t simple = mode == ARG_EVALUATED ? eval_simple(code, pos, at, f.infix) : -1;
		pos = simple >= 0 ? simple : fetch_argument(code, pos, mode, f.infix);
		if (errors::pending) return pos;
		if (!accepts(&entry, cell::type_of(slot))) expect_arg(f.fn, f.name, slot, int32_t(i));
	}
	return pos;
}

// Pushes what follows the required arguments of a plain cache: a native's
// unused refinement arguments (none) or a function's locals.
inline void finish_plain(Fetch& f, uint32_t info) {
	uint32_t tail = (info >> 8) & 0xFFFF;
	if (f.native) {
		if (tail) stack::push_copies(&NONE_CELL, tail);
		f.refinement_count = int32_t(info >> 24);
	} else if (tail) {
		push_locals(int32_t(tail));
	}
}

// Pushes the arguments of a call whose cache is plain (see CACHE_PLAIN),
// type-checking each; answers the position after them.
[[gnu::always_inline]] inline int32_t fetch_plain(Fetch& f, Code& code, int32_t pos, const Cell* cache, bool infix) {
	Node node = cache->data2;
	uint32_t info = cache->data3;  // the cache may move while arguments are evaluated
	uint32_t count = info & 0xFF;
	uint32_t i = 0;
	if (infix && count) {  // the left operand is already on the stack
		Cell* entry = memory::series(node)->head_cell();
		Cell* left = stack::top - 1;
		if (!accepts(entry, cell::type_of(left))) expect_arg(f.fn, f.name, left, 0);
		i = 1;
	}
	pos = fetch_range(f, code, pos, node, i, count);
	if (errors::pending) return pos;
	finish_plain(f, info);
	return pos;
}

// The refinement entry of a laid-out cache (node) that a refinement names,
// or null; its entries from `from` on are searched. Spelled as in the spec
// block, it is found without resolving names.
const Cell* find_refinement(Node node, uint32_t from, const Cell* refinement) {
	Series* s = memory::series(node);
	for (const Cell* e = s->head_cell() + from; e < s->tail_cell(); e++)
		if (cell::is(e, T_REFINEMENT) && e->data2 == refinement->data2) return e;
	uint32_t name = symbol::resolve(refinement->data2);
	for (const Cell* e = s->head_cell() + from; e < s->tail_cell(); e++)
		if (cell::is(e, T_REFINEMENT) && symbol::resolve(e->data2) == name) return e;
	return nullptr;
}

// Fetches the `count` arguments of a refinement, cache entries `i` on, into
// the frame cells from `first`, checking their types.
int32_t fetch_into(Fetch& f, Code& code, int32_t pos, Node node, uint32_t i, uint32_t first, uint32_t count) {
	for (uint32_t a = 0; a < count; a++, i++) {
		Cell* slot = stack::top;
		uint32_t mode = memory::series(node)->head_cell()[i].header & ARG_MODE_MASK;
		Cell* at = code.cell_at(pos);
		if (!at) {
			const Cell* entry = memory::series(node)->head_cell() + i;
			if (mode == ARG_ESCAPABLE && accepts(entry, T_UNSET)) {
				stack::push(&UNSET_CELL);
			} else {
				no_arg(f.fn, f.name, argument_number(memory::series(node)->head_cell(), entry));
			}
		} else {
			int32_t simple = mode == ARG_EVALUATED ? eval_simple(code, pos, at, f.infix) : -1;
			pos = simple >= 0 ? simple : fetch_argument(code, pos, mode, f.infix);
			if (errors::pending) return pos;
			const Cell* entry = memory::series(node)->head_cell() + i;
			if (!accepts(entry, cell::type_of(slot)))
				expect_arg(f.fn, f.name, slot, argument_number(memory::series(node)->head_cell(), entry));
		}
		stack::move_cell(stack::arguments + first + a, slot);
		stack::top = slot;
	}
	return pos;
}

// Evaluates the arguments of a refinement that is off for their effects
// alone, as far as the code goes: they are not type-checked.
int32_t skip_arguments(Fetch& f, Code& code, int32_t pos, Node node, uint32_t i, uint32_t count) {
	for (uint32_t a = 0; a < count && pos < code.limit(); a++, i++) {
		Cell* slot = stack::top;
		pos = fetch_argument(code, pos, memory::series(node)->head_cell()[i].header & ARG_MODE_MASK, f.infix);
		if (errors::pending) return pos;
		stack::top = slot;
	}
	return pos;
}

// Pushes the arguments of a native or action called through a path, its
// cache laid out: the required ones, none in every refinement argument's
// cell, then the arguments of each refinement the path names, in its order,
// straight into their cells.
[[gnu::noinline]] int32_t fetch_refined(Fetch& f, Code& code, int32_t pos, const Cell* cache, const Cell* path) {
	Node node = cache->data2;
	uint32_t info = cache->data3;
	uint32_t count = info & 0xFF;
	pos = fetch_range(f, code, pos, node, 0, count);
	if (errors::pending) return pos;
	finish_plain(f, info);
	uint32_t used = 0, given = 0;  // a bit per refinement named, and per one on
	// The path is read again at each element: an argument's code may change it.
	for (int32_t p = int32_t(path->data1) + 1; p < int32_t(memory::series(path->data2)->used() / sizeof(Cell)); p++) {
		Cell element;
		bool on = refinement_element(path, p, &element);
		const Cell* entry = find_refinement(node, count, &element);
		if (!entry) errors::fire(errors::id::script_no_refine, f.name, &element);
		uint32_t i = uint32_t(entry - memory::series(node)->head_cell()) + 1;
		uint32_t layout = entry->data3;
		uint32_t first = layout & 0xFFFF, args = (layout >> 16) & 0xFF, number = layout >> 24;
		if (used & (1u << number)) errors::fire(errors::id::script_dup_refine, path);
		used |= 1u << number;
		if (!on) {
			pos = skip_arguments(f, code, pos, node, i, args);
			if (errors::pending) return pos;
			continue;
		}
		pos = fetch_into(f, code, pos, node, i, first, args);
		if (errors::pending) return pos;
		f.refinements[number] = args ? int32_t(first) : 0;
		given |= 1u << number;
	}
	for (int32_t r = 0; r < f.refinement_count; r++)
		if (!(given >> r & 1)) f.refinements[r] = -1;
	f.refined = true;
	return pos;
}

[[gnu::always_inline]] inline int32_t fetch_arguments(Fetch& f, Code& code, int32_t pos, const Cell* path, bool infix,
	uint32_t mode) {
	const Cell* cache = more_cell(f.fn, MORE_CACHE);
	if (!cell::is(cache, T_BLOCK) || (cache->header & CACHE_INCOMPLETE)) cache = build_cache(f.fn);
	if (!mode && (cache->header & CACHE_PLAIN)) {
		if (!path) return fetch_plain(f, code, pos, cache, infix);
		if (!infix && (cache->header & CACHE_LAID_OUT)) return fetch_refined(f, code, pos, cache, path);
	}
	return eval_arguments(f, code, pos, path, infix, mode);
}

// Pushes the arguments and locals of a function whose header holds its call
// shape: evaluated arguments of any type, so none is checked.
[[gnu::always_inline]] inline int32_t fetch_simple(Fetch& f, Code& code, int32_t pos, uint32_t header) {
	uint32_t count = function::simple_arguments(header);
	for (uint32_t i = 0; i < count; i++) {
		Cell* at = code.cell_at(pos);
		if (!at) no_arg(f.fn, f.name, int32_t(i));
		int32_t simple = eval_simple(code, pos, at, false);
		pos = simple >= 0 ? simple : fetch_argument(code, pos, ARG_EVALUATED, false);
		if (errors::pending) return pos;
	}
	if (uint32_t locals = function::simple_locals(header)) push_locals(int32_t(locals));
	return pos;
}

void eval_block(const Cell* block, bool chain);

// if, unless and either, called without a path while no tracer runs: once
// the condition is fetched, branches written as block literals are taken
// straight from the code; the chosen one is evaluated into the frame's
// result as the native would. Anything else goes on as a plain call.
// Answers the position after the call, or -1 when the native must be called.
int32_t call_branch(uint32_t slot, Fetch& f, Code& code, int32_t pos) {
	// The condition: evaluated, of any type (the natives' specs).
	uint32_t count = slot == natives::N_EITHER ? 3 : 2;
	Cell* at = code.cell_at(pos);
	if (!at) no_arg(f.fn, f.name, 0);
	int32_t simple = eval_simple(code, pos, at, false);
	pos = simple >= 0 ? simple : fetch_argument(code, pos, ARG_EVALUATED, false);
	if (errors::pending) return pos;
	Cell* first = literal_block(code, pos);
	Cell* second = first && count == 3 ? literal_block(code, pos + 1) : nullptr;
	if (!first || (count == 3 && !second)) {
		const Cell* cache = more_cell(f.fn, MORE_CACHE);
		if (!cell::is(cache, T_BLOCK) || (cache->header & CACHE_INCOMPLETE)) cache = build_cache(f.fn);
		uint32_t info = cache->data3;
		pos = fetch_range(f, code, pos, cache->data2, 1, count);
		if (errors::pending) return pos;
		finish_plain(f, info);
		return -1 - pos;
	}
	pos += int32_t(count) - 1;
	Cell* cond = stack::arguments;
	bool take;
	if (slot == natives::N_EITHER) {
		take = true;
		if (!condition(cond)) first = second;
	} else {
		take = truthy(cond) == (slot == natives::N_IF);
	}
	if (!take) {
		stack::set_result(&NONE_CELL);
		return pos;
	}
	// A branch of one plain value (a literal, or a word with a value that is
	// not a function) cannot raise: it is its own result.
	Series* bs = memory::series(first->data2);
	if (first->data1 + 1 == bs->used() / sizeof(Cell)) {
		if (const Cell* v = plain_value(bs->head_cell() + first->data1)) {
			stack::set_result(v);
			return pos;
		}
	}
	Cell block = *first;
	eval_block(&block, true);
	return pos;
}

// Natives and actions that write no series in place (the code they
// evaluate steps the code epoch itself): control, comparison, math and
// reading. By table index, actions after the natives.
constexpr auto KEEPS_CODE = [] {
	std::array<bool, natives::TABLE_SIZE + ACTION_COUNT> t{};
	using namespace natives;
	for (uint32_t n : {N_IF, N_UNLESS, N_EITHER, N_ANY, N_ALL, N_WHILE, N_UNTIL, N_LOOP, N_REPEAT, N_FOREVER,
			 N_FOREACH, N_EQUAL_Q, N_NOT_EQUAL_Q, N_STRICT_EQUAL_Q, N_LESSER_Q, N_GREATER_Q, N_LESSER_OR_EQUAL_Q,
			 N_GREATER_OR_EQUAL_Q, N_SAME_Q, N_NOT, N_TYPE_Q, N_NEGATIVE_Q, N_POSITIVE_Q, N_MAX, N_MIN, N_SINE,
			 N_COSINE, N_TANGENT, N_ARCSINE, N_ARCCOSINE, N_ARCTANGENT, N_ARCTANGENT2, N_NAN_Q, N_LOG_2, N_LOG_10,
			 N_LOG_E, N_EXP, N_SQUARE_ROOT, N_ZERO_Q, N_SIGN_Q})
		t[n - 1] = true;
	for (uint32_t a : {A_ABSOLUTE, A_ADD, A_DIVIDE, A_MULTIPLY, A_NEGATE, A_POWER, A_REMAINDER, A_SUBTRACT, A_EVEN_Q,
			 A_ODD_Q, A_AT, A_BACK, A_FIND, A_HEAD, A_HEAD_Q, A_INDEX_Q, A_LENGTH_Q, A_NEXT, A_PICK, A_SELECT, A_SKIP,
			 A_TAIL, A_TAIL_Q})
		t[natives::TABLE_SIZE + a - 1] = true;
	return t;
}();

// Whether a call of `fn` whose first argument is `first` writes that
// argument alone, and it is text, which is no code: append and insert.
inline bool writes_text(const Cell* fn, const Cell* first) {
	if (!cell::is(fn, T_ACTION) || (fn->data1 + 1 != A_APPEND && fn->data1 + 1 != A_INSERT)) return false;
	Type t = cell::type_of(first);
	return series::any_string(t) || t == T_BINARY;
}

// Steps the code epoch for a call of a native or action that may write;
// `first`, its first argument when known.
[[gnu::always_inline]] inline void calling(const Cell* fn, const Cell* first = nullptr) {
	if (!KEEPS_CODE[(cell::is(fn, T_NATIVE) ? 0 : natives::TABLE_SIZE) + fn->data1] && !(first && writes_text(fn, first)))
		memory::code_epoch++;
}

// Calls the entry of a native or action of two arguments without refinements.
inline void call_binary_entry(const Cell* fn) {
	calling(fn);
	int32_t refs[1] = {-1};
	if (cell::is(fn, T_NATIVE))
		natives::table[fn->data1](false, refs);
	else
		actions::stack_forms[fn->data1](refs);
}

// Evaluates the right operand at code.pos of an operator on numbers whose
// fast form failed (see fast_operand): a paren there is then no number paren,
// so it is evaluated as a block at once rather than worked out again.
[[gnu::noinline]] int32_t eval_paren_operand(Code& code) {
	if (general_only()) return eval_expression(code, true, true, false);
	Cell paren;
	stack::move_cell(&paren, code.at(code.pos));
	eval_block(&paren, false);
	code.sync();
	return code.pos + 1;
}

// The value of a word of code naming a function, or null.
inline const Cell* function_named(Cell* c) {
	if (!cell::is(c, T_WORD)) return nullptr;
	const Cell* v = value_cell(c);
	return v && is_function_type(cell::type_of(v)) ? v : nullptr;
}

// An operator made from a native or action of exactly two arguments (its
// cache plain, data3 == 2), called while no tracer runs: the general call in
// infix mode without its bookkeeping. The result replaces the left operand
// at `start`. `known`: the function's number operation, if any.
[[gnu::always_inline]] inline int32_t call_binary(const Cell* fn, const Cell* name, Code& code, int32_t pos, Cell* start,
	NumberOp known) {
	safe_point(code);
	stack::guard_native_stack();
	stack::top = start;
	stack::mark_interp_native(name);
	stack::top = start + 1;
	if (known != NumberOp::NONE && (cell::is(start, T_INTEGER) || cell::is(start, T_FLOAT))) {
		// A number on the left is accepted: the cache is read only when the
		// right operand is not a number too. That operand is seldom a plain
		// value (the caller computes those), so it is evaluated at once.
		Cell* right = stack::top;
		if (pos >= code.limit()) no_arg(fn, name, 1);
		code.pos = pos;
		Cell* operand = code.at(pos);
		if (cell::is(operand, T_PAREN))
			pos = eval_paren_operand(code);
		else if (const Cell* called = function_named(operand))
			pos = call_operand(code, called);
		else
			pos = eval_expression(code, true, true, false);
		if (errors::pending) return pos;
		if (number_op(known, start, right)) {
			stack::unwind();
			return pos;  // no code ran since the operand: `code` is still synced
		}
		const Cell* cache = argument_cache(fn);
		if (!accepts(memory::series(cache->data2)->head_cell() + 1, cell::type_of(right)))
			expect_arg(fn, name, right, 1);
		call_binary_entry(fn);
		if (errors::pending) return pos;
	} else {
		Node node = argument_cache(fn)->data2;
		if (!accepts(memory::series(node)->head_cell(), cell::type_of(start))) expect_arg(fn, name, start, 0);
		Fetch f;
		f.fn = fn;
		f.name = name;
		f.native = true;
		f.infix = true;
		f.refinement_count = 0;
		f.refined = false;
		pos = fetch_range(f, code, pos, node, 1, 2);
		if (errors::pending) return pos;
		if (!(known != NumberOp::NONE && number_op(known, start, start + 1))) {
			call_binary_entry(fn);
			if (errors::pending) return pos;
		}
	}
	stack::unwind();
	code.sync();
	return pos;
}

void call_native(const Cell* fn, const Fetch& f) {
	Cell* a = stack::arguments;
	calling(fn, a);
	if (f.refinement_count == 0) {
		if (stack::top == a + 2 && cell::is(a, T_INTEGER) && cell::is(a + 1, T_INTEGER) &&
			(integer_op(number_op_of(cell::type_of(fn), fn->data1), a, a + 1) || integer_remainder(fn, a, a + 1)))
			return;
		if (block_pick_poke(fn, a)) return;
	}
	const int32_t* given = f.refined ? f.refinements : NO_REFINEMENTS;
	uint32_t index = fn->data1;
	if (cell::is(fn, T_NATIVE))
		natives::table[index](false, given);
	else
		actions::stack_forms[index](given);
}

// Runs the C++ entry a library function was given for its hot path; its
// body stays the definition that reflection shows, and runs instead when
// the entry's guard declines the arguments. The frame is a return target,
// as for the body.
[[gnu::noinline]] void run_entry(const Cell* fn, const Cell* ref) {
	stack::Frame* frame = stack::frames_top - 1;
	frame->header |= stack::FRAME_RETURN_TARGET;
	fire(EV_PROLOG, nullptr, -1, fn, ref);
	routine::call(fn);
	if (errors::pending == THROW_RETURN || errors::pending == THROW_EXIT) errors::pending = THROW_NONE;
	if (errors::pending) return;
	frame->header &= ~stack::FRAME_RETURN_TARGET;
	fire(EV_EPILOG, nullptr, -1, stack::arguments, ref);
}

// A function body of number code run compiled (see number_blocks), its
// value the frame's result; false, nothing done, for any other body, which
// the cell of the function's argument cache then notes.
[[gnu::noinline]] bool number_body(const Cell* body, Cell* cache) {
	Cell v;
	int32_t done = number_blocks::value(body, &v);
	if (done <= 0) {
		if (done < 0) cache->header |= CACHE_NOT_NUMBER;
		return false;
	}
	stack::move_cell(stack::arguments, stack::push(&v));  // where eval_block leaves it too
	return true;
}

// A function body run compiled when the function is a pure function (see
// pure_functions), its value the frame's result; false, nothing done, for
// any other, which the cell of the function's argument cache then notes
// when it need not be tried again.
[[gnu::noinline]] bool pure_body(const Cell* fn) {
	int32_t done = pure_functions::run(fn);
	if (done < 0) more_cell(fn, MORE_CACHE)->header |= CACHE_NOT_PURE;  // read again: a collection may move it
	return done > 0;
}

void eval_compiled(const Cell* block, bool chain, int32_t pos, Cell* mark);

// A function body whose statements run compiled where they can (see
// number_blocks), its value the frame's result; false, nothing done, for
// any other body, which the cell of the function's argument cache then
// notes.
[[gnu::noinline]] bool compiled_body(const Cell* body, Cell* cache) {
	Cell* mark = stack::top;
	int32_t pos = number_blocks::run_first(body);
	if (pos == number_blocks::NOT_COMPILED) {
		cache->header |= CACHE_NOT_COMPILED;
		return false;
	}
	eval_compiled(body, true, pos, mark);
	return true;
}

// Evaluates a function's body in its frame, the result the frame's first
// cell; a return or exit out of the body ends there.
[[gnu::always_inline]] inline void eval_body(const Cell* fn) {
	Cell body = *more_cell(fn, MORE_BODY);
	if (cell::is(&body, T_BLOCK)) {
		Cell* cache = more_cell(fn, MORE_CACHE);
		if (!(cache->header & CACHE_NOT_NUMBER) && !general_only() && number_body(&body, cache)) return;
		if (!(cache->header & CACHE_NOT_PURE) && !general_only()) {
			if (pure_body(fn)) return;
			cache = more_cell(fn, MORE_CACHE);  // read again: a collection may move it
		}
		if ((cache->header & CACHE_NOT_COMPILED) || general_only() || !compiled_body(&body, cache)) eval_block(&body, true);
	} else {
		stack::set_last(&UNSET_CELL);
	}
	if (errors::pending == THROW_RETURN || errors::pending == THROW_EXIT) errors::pending = THROW_NONE;
}

// Runs the body of a function whose arguments and locals are the current
// frame's cells; `ref`, the word or path that called it, goes to the tracer.
[[gnu::always_inline]] inline void run_function(const Cell* fn, const Cell* ref) {
	if (cell::is(more_cell(fn, MORE_ENTRY), T_INTEGER) && routine::takes(fn)) return run_entry(fn, ref);
	TracingGuard tracing_guard;
	Node ctx = fn->data1;
	ValuesGuard values(ctx, stack::index_of(stack::arguments) + 1);
	stack::Frame* frame = stack::frames_top - 1;  // the call's frame: its callers opened it
	frame->header |= stack::FRAME_RETURN_TARGET;
	if (fn->header & (FN_TRACE | FN_NO_TRACE)) tracing = (fn->header & FN_NO_TRACE) ? false : trace_all;
	fire(EV_PROLOG, nullptr, -1, fn, ref);
	eval_body(fn);
	if (errors::pending) return;
	frame->header &= ~stack::FRAME_RETURN_TARGET;
	fire(EV_EPILOG, nullptr, -1, stack::arguments, ref);
}

// `untraced`: called while no tracer ran, so none can run when the call
// opens, calls and returns (a tracer started inside has ended by then).
[[gnu::always_inline]] inline int32_t call_value(const Cell* fn_in, Code& code, int32_t pos, bool push,
	const Cell* name, const Cell* path, uint32_t mode, bool infix, bool untraced = false) {
	Cell fn = *fn_in;
	// Callers pass names that outlive the call (their own copies).
	Cell anon;
	const Cell* frame_name = name;
	if (!name || !cell::is(name, T_WORD)) {
		cell::set(&anon, T_WORD, 0, stack::anon_symbol, 0xFFFFFFFFu);
		frame_name = &anon;
	}
	// What the tracer is told names the function: the path or word it was
	// called by, or for a call of a function value itself, that value.
	const Cell* ref = path ? path : frame_name == &anon ? &fn : frame_name;
	if (!untraced) fire(EV_OPEN, &code, pos, &fn, ref);
	// An operator's left operand stands just above the top: keep it in sight.
	stack::top += infix;
	safe_point(code);
	stack::top -= infix;
	stack::guard_native_stack();
	if (!infix) stack::push(&fn);
	Fetch f;
	f.fn = &fn;
	f.name = frame_name;
	f.native = false;
	f.infix = infix || (mode & MODE_SAFER);  // apply/safer: each argument is one value
	f.refinement_count = 0;
	f.refined = false;
	Type t = cell::type_of(&fn);
	switch (t) {
	case T_NATIVE:
	case T_ACTION:
	case T_ROUTINE: {
		f.native = t != T_ROUTINE;
		if (t == T_NATIVE && untraced && !infix && !path && !mode && is_frameless(fn.data1 + 1)) {
			// No frame for all or any of expressions that run nothing, nor
			// for a reduce of a block literal until an item needs it.
			stack::top--;  // the function value, whose cell takes the result
			int32_t next = frameless_call(&fn, code, pos, push, frame_name);
			if (next >= 0) return next;
			stack::top++;
		}
		if (infix) stack::top--;  // the left operand becomes the frame's first cell
		stack::mark_interp_native(frame_name);
		if (infix) stack::top = stack::arguments + 1;
		uint32_t slot = fn.data1 + 1;
		if (t == T_NATIVE && (slot == natives::N_IF || slot == natives::N_UNLESS || slot == natives::N_EITHER) &&
			!infix && !path && !mode && !general_only()) {
			pos = call_branch(slot, f, code, pos);
			if (errors::pending) return pos;
			if (pos >= 0) break;
			pos = -1 - pos;  // arguments fetched: call the native
		} else {
			pos = fetch_arguments(f, code, pos, path, infix, mode);
			if (errors::pending) return pos;
		}
		if (!untraced) fire(EV_CALL, &code, pos, &fn, ref);
		if (t == T_ROUTINE)
			routine::call(&fn);
		else
			call_native(&fn, f);
		break;
	}
	case T_FUNCTION: {
		if (infix) stack::top--;
		stack::mark_interp_call(frame_name);
		if (infix) stack::top = stack::arguments + 1;
		if ((fn.header & function::FLAG_SIMPLE) && !infix && !path && !mode)
			pos = fetch_simple(f, code, pos, fn.header);
		else
			pos = fetch_arguments(f, code, pos, path, infix, mode);
		if (errors::pending) return pos;
		if (!untraced) fire(EV_CALL, &code, pos, &fn, ref);
		run_function(&fn, ref);
		break;
	}
	default: errors::fire(errors::id::internal_not_done);
	}
	if (errors::pending) return pos;
	if (untraced && push && !infix) {
		close_call(true);
		code.sync();
		return pos;
	}
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	if (!untraced) fire(EV_RETURN, &code, pos, stack::top - 1, ref);
	if (!infix) {
		if (push)
			stack::pop_into_previous();
		else
			stack::top = stack::arguments + 1;
	}
	code.sync();
	return pos;
}

}  // namespace

int32_t eval_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name, const Cell* path,
	const Cell*, uint32_t mode, bool infix) {
	return call_value(fn, code, pos, push, name, path, mode, infix);
}

int32_t call_untraced(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	return call_value(fn, code, pos, push, name, nullptr, 0, false, true);
}

namespace {

// A path of the code at `at` (`pos` after it) whose first word's value is
// the function `fn`, evaluated while no tracer runs: the call eval_path
// makes, the path's other elements its refinements, without walking the
// path first (remove/part and reverse/part of a block with no frame, see
// quick_part). Answers the position after the call.
[[gnu::noinline]] int32_t call_path(Code& code, int32_t pos, const Cell* at, const Cell* fn, bool push) {
	if (cell::is(fn, T_ACTION)) {
		Cell value;
		if (int32_t next = quick_part(fn, code, pos, at, &value); next >= 0) {
			if (push)
				stack::push(&value);
			else
				stack::set_result(&value);
			return next;
		}
	}
	Cell path = *at;  // `at` is in the code's buffer, which may move
	Cell word = *(memory::series(path.data2)->head_cell() + path.data1);
	return call_value(fn, code, pos, push, &word, &path, 0, false, true);
}

// Evaluates a set-word: the value of the next expression goes into the
// word. `set_word` is read before anything runs (it may be the code's own
// cell), and kept as the frame's first cell. Never split into by-value
// words: the push reads it whole.
[[gnu::noipa]] int32_t eval_set_word(Code& code, int32_t pos, const Cell* set_word, bool push) {
	stack::mark_interp_native(set_word);
	Cell* word = stack::push(set_word);
	fire(EV_PUSH, &code, pos, word, nullptr);
	Cell* at = code.cell_at(pos);
	if (!at) errors::fire(errors::id::script_need_value, word);
	int32_t simple = eval_simple(code, pos, at, false);
	if (simple >= 0) {
		pos = simple;
	} else {
		code.pos = pos;
		pos = eval_expression(code, false, true, false);
	}
	if (errors::pending) return pos;
	Cell* value = stack::arguments + 1;
	word = stack::arguments;
	fire(EV_SET, &code, pos, value, word);
	if (cell::is(value, T_UNSET)) errors::fire(errors::id::script_need_value, word);
	context::assign(word, value);
	stack::set_last(value);
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	return pos;
}

// Sets the set-word at `word` to the value just above it, which then takes
// its place, as eval_set_word does: for the assignments below, which push
// the set-word where the collector sees it and open its frame only when the
// value goes the general way (an unset value, a word whose context has no
// values now), whose errors it names. The word's context is no object's.
[[gnu::always_inline]] inline int32_t assign_pushed(Cell* word, int32_t pos) {
	Cell* value = word + 1;
	Cell* values = context::values(word->data1);
	if (values && !cell::is(value, T_UNSET)) {
		values[int32_t(word->data3)] = *value;
		stack::move_cell(word, value);
		stack::top = word + 1;
		return pos;
	}
	stack::top = word;
	stack::mark_interp_native(word);
	stack::top = value + 1;
	if (cell::is(value, T_UNSET)) errors::fire(errors::id::script_need_value, word);
	context::assign(word, value);
	stack::set_last(value);
	stack::unwind();
	return pos;
}

// `word: function args...` while no tracer runs, `fn` (a copy) the value of
// the word at `pos`: as eval_set_word does it, with the call made at once.
[[gnu::noinline]] int32_t set_word_call(Code& code, int32_t pos, const Cell* set_word, const Cell* fn) {
	Cell* word = stack::push(set_word);
	Cell name = *code.at(pos);
	Cell* value = stack::top;
	// if, unless and either as eval_expression takes them
	bool branch = cell::is(fn, T_NATIVE) && fn->data1 < natives::N_EITHER;
	int32_t next = branch ? branch_literal(fn, code, pos + 1, true, &name) : -1;
	pos = next >= 0 ? next : call_value(fn, code, pos + 1, true, &name, nullptr, 0, false, true);
	if (!errors::pending) pos = eval_operators(code, pos, value, true);
	if (errors::pending) return pos;
	return assign_pushed(word, pos);
}

// The same for a value quick_value worked out up to `pos` (`partial`), its
// operator there called in full when `more`: each operator's call opens its
// own frame before anything can raise.
[[gnu::noinline]] int32_t set_word_operators(Code& code, int32_t pos, const Cell* set_word, const Cell* partial,
	bool more) {
	Cell* word = stack::push(set_word);
	Cell* value = stack::push(partial);
	if (more) pos = apply_operator_run(code, pos, value, true, nullptr, true);
	if (errors::pending) return pos;
	return assign_pushed(word, pos);
}

// Calls the function `fn` named by the word at code.pos, its result pushed:
// what eval_expression does for it, without its frame (an operator's right
// operand; an argument quick_call declined, see call_pushed).
[[gnu::noinline]] int32_t call_operand(Code& code, const Cell* fn) {
	Cell name = *code.at(code.pos);
	return call_value(fn, code, code.pos + 1, true, &name, nullptr, 0, false, true);
}

// With `partial`, the value's expression was worked out up to `pos` (see
// quick_value): that value goes on from there, its operator at `pos` called
// in full when `more`.
int32_t eval_set_path(Code& code, int32_t pos, const Cell* set_path, bool push, const Cell* partial = nullptr,
	bool more = false) {
	Cell path = *set_path;
	fire(EV_PUSH, &code, pos, &path, nullptr);
	if (!partial && pos >= code.limit()) errors::fire(errors::id::script_need_value, &path);
	Cell frame_name;
	cell::set(&frame_name, T_WORD, 0, words::sym_set_path, 0xFFFFFFFFu);
	stack::mark_interp_native(&frame_name);
	if (partial) {
		Cell* slot = stack::push(partial);
		if (more) pos = apply_operator_run(code, pos, slot, true, nullptr, true);
	} else {
		code.pos = pos;
		pos = eval_expression(code, false, true, false);
	}
	if (errors::pending) return pos;
	fire(EV_SET, &code, pos, stack::arguments, &path);
	// The value is the frame's first cell: the path evaluation sets from it.
	if (general_only() || !set_field(&path, stack::arguments)) {
		eval_path(&path, nullptr, true, false, false, false);
		if (errors::pending) return pos;
	}
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	return pos;
}

bool is_system_issue(const Cell* issue) {
	uint32_t s = symbol::resolve(issue->data2);
	return s == symbol::resolve(words::sym_system) || s == symbol::resolve(words::sym_system_global);
}

}  // namespace

// The frame cells a function needs beyond its first `args` arguments:
// refinement slots with their arguments, and locals.
uint32_t extra_slots(const Cell* fn, uint32_t args) {
	Cell cache = *argument_cache(fn);
	Series* cs = memory::series(cache.data2);
	uint32_t total = 0;
	for (Cell* e = cs->head_cell(); e < cs->tail_cell(); e++) {
		if (cell::is(e, T_TYPESET) && (e->header & ARG_MODE_MASK) != ARG_NOT_ARGUMENT) total++;
		if (cell::is(e, T_REFINEMENT)) total++;
		if (cell::is(e, T_INTEGER)) total += uint32_t(cell::get_integer(e));
	}
	return total > args ? total - args : 0;
}

namespace {

bool inspect_lexer_callback(const Cell* callback, Cell* body, uint32_t* optional_slots) {
	if (!cell::is(callback, T_FUNCTION)) return false;
	*body = *more_cell(callback, MORE_BODY);
	*optional_slots = extra_slots(callback, 5);
	return true;
}

bool call_lexer_callback(const Cell* callback, const Cell* args, uint32_t optional_slots) {
	Cell fn = *callback;
	Cell name{T_WORD, 0, words::sym_frame_lexer_callback, 0xFFFFFFFFu};
	// The callback may move its input: the scan goes on from where it left it.
	Cell* moved = const_cast<Cell*>(args) + 1;
	return call_with(&fn, args, 5, optional_slots, &name, 1, moved);
}

// sort/compare with a function: its answer goes to `out`.
void call_comparator(const Cell* function, const Cell* first, const Cell* second, Cell* out) {
	Cell fn = *function;
	Cell args[2] = {*first, *second};
	Cell name{T_WORD, 0, words::sym_frame_compare_callback, 0xFFFFFFFFu};
	stack::mark_call(&name, fn.data1);
	stack::push(args);
	stack::push(args + 1);
	uint32_t padding = extra_slots(&fn, 2);
	if (padding) {
		stack::push(&FALSE_CELL);
		for (uint32_t i = 1; i < padding; i++) stack::push(&NONE_CELL);
	}
	call_function(&fn, fn.data1, &name, 0);
	if (errors::pending) return;
	*out = *stack::arguments;
	stack::unwind_call();
	stack::pop(1);
}

}  // namespace

bool call_with(const Cell* fn_in, const Cell* args, uint32_t count, uint32_t padding, const Cell* name,
	uint32_t copy_back, Cell* copy_to) {
	Cell fn = *fn_in;
	stack::mark_call(name, fn.data1);
	for (uint32_t i = 0; i < count; i++) stack::push(args + i);
	if (padding) {
		stack::push(&FALSE_CELL);
		for (uint32_t i = 1; i < padding; i++) stack::push(&NONE_CELL);
	}
	Cell* frame = stack::arguments;
	call_function(&fn, fn.data1, name, 0);
	if (errors::pending) return false;
	// The argument cells hold what the function left in them.
	if (copy_to) *copy_to = frame[copy_back];
	bool answer = truthy(stack::arguments);
	stack::unwind_call();
	stack::pop(1);
	return answer;
}

namespace {

void trace_error(const Cell* error) { fire_event(EV_ERROR, nullptr, -1, error, nullptr); }

}  // namespace

void call_for_value(const Cell* fn_in, const Cell* args, uint32_t count, const Cell* name, Cell* out) {
	Cell fn = *fn_in;
	uint32_t padding = extra_slots(&fn, count);
	stack::mark_call(name, fn.data1);
	for (uint32_t i = 0; i < count; i++) stack::push(args + i);
	if (padding) {
		stack::push(&FALSE_CELL);
		for (uint32_t i = 1; i < padding; i++) stack::push(&NONE_CELL);
	}
	call_function(&fn, fn.data1, name, 0);
	if (errors::pending) return;
	*out = *stack::arguments;
	stack::unwind_call();
	stack::pop(1);
}

void call_fitted(const Cell* fn_in, const Cell* args, uint32_t count, const Cell* name, Cell* out) {
	Cell fn = *fn_in;
	Node cache = argument_cache(&fn)->data2;
	// Kept on the stack: the function may replace itself where it was found.
	Cell* held = stack::push(&fn);
	stack::mark_call(name, fn.data1);
	uint32_t slot = 0;
	Series* cs = memory::series(cache);
	for (const Cell* e = cs->head_cell(); e < cs->tail_cell(); e++) {
		if (cell::is(e, T_TYPESET)) {
			if ((e->header & ARG_MODE_MASK) == ARG_NOT_ARGUMENT) continue;
			stack::push(slot < count ? args + slot : &NONE_CELL);
			slot++;
		} else if (cell::is(e, T_REFINEMENT)) {
			stack::push(slot < count ? args + slot : &FALSE_CELL);
			slot++;
		} else if (cell::is(e, T_INTEGER)) {
			function::push_inactive_refinement(cell::get_integer(e));
		}
	}
	call_function(&fn, fn.data1, name, 0);
	if (errors::pending) return;
	*out = *stack::arguments;
	stack::unwind_call();
	stack::top = held;
}

void init() {
	lexer::callback_hooks.inspect = inspect_lexer_callback;
	lexer::callback_hooks.call = call_lexer_callback;
	block::call_comparator = call_comparator;
	stack::hooks.trace_error = trace_error;
	cell::make_unset(&current_code);
	cell::make_none(&tracer);
	tracing = false;
	const char* compiled = std::getenv("VYN_COMPILED");
	fast_paths = !(compiled && std::strcmp(compiled, "0") == 0);
	callbacks = 0;
	event_mask = 0x1FFFF;
}

void no_return() { errors::fire(errors::id::script_no_return); }

namespace {

int32_t set_word_statement(Code& code, Cell* at);
int32_t set_path_statement(Code& code, Cell* at);

// The rest of a foreach statement at code.pos whose body's compiled steps
// declined a value (see number_blocks::resumed): the native runs from that
// value on. The position after the statement.
[[gnu::noinline]] int32_t resume_foreach(Code& code, bool push) {
	number_blocks::Resumed r = number_blocks::resumed;
	number_blocks::resumed.pos = -1;
	Cell* name = code.at(code.pos);
	return foreach_call(value_cell(name), code, code.at(code.pos + 1), &r.series, code.at(r.body), push, name);
}

// Evaluates the expressions of a block one after the other, each from the
// stack position `mark`: its value pushed there (Push) or made the frame's
// result; the last value stays.
// `Loop`: a loop's body, whose assignments go to set_word_statement and
// set_path_statement. `Compiled`: after each one, the statements from there
// on run compiled where they can (see number_blocks::run_at).
template <bool Push, bool Loop = false, bool Compiled = false>
[[gnu::always_inline]] inline void run_expressions(Code& code, const Cell* block, Cell* mark) {
	// Rewritten whole at each expression: nested evaluations copy it whole.
	uint64_t header = block->header;
	uint64_t high = block->data2 | uint64_t(block->data3) << 32;
	for (;;) {
		cell::store(&current_code, header | uint64_t(uint32_t(code.pos)) << 32, high);
		if (Compiled && __builtin_expect(number_blocks::resumes(code.node, code.pos), false)) {
			code.pos = resume_foreach(code, Push);  // before the safe point: the block it walks is in no cell
		} else {
			safe_point(code);
			Cell* at = code.at(code.pos);
			if (Loop && cell::is(at, T_SET_WORD))
				code.pos = set_word_statement(code, at);
			else if (Loop && cell::is(at, T_SET_PATH))
				code.pos = set_path_statement(code, at);
			else
				code.pos = eval_expression(code, false, Push, false);
		}
		if (errors::pending || code.pos >= code.limit()) return;
		stack::top = mark;
		if (Compiled && (code.pos = number_blocks::run_at(block, code.pos)) < 0) return;
	}
}

}  // namespace

void run_pushed(Code& code, const Cell* block, Cell* mark) { run_expressions<true>(code, block, mark); }

namespace {

// Block evaluation as the tracer sees it: in a frame of its own.
void eval_traced(Code& code, const Cell* block, bool chain) {
	stack::mark_symbol(stack::body_symbol, stack::OPEN_EVAL);
	fire(EV_ENTER, &code, code.pos, nullptr, nullptr);
	if (code.pos >= code.limit()) {
		interpreter::safe_point();  // a loop step, even with an empty body
		stack::set_result(&UNSET_CELL);
	} else {
		run_expressions<false>(code, block, stack::arguments);
		if (errors::pending) return;
	}
	fire(EV_EXIT, &code, code.pos, stack::arguments, nullptr);
	if (chain)
		stack::unwind_last();
	else
		stack::unwind();
}

// Without a tracer a block needs no frame of its own: each expression's
// value is pushed at the caller's top, which is where the block's frame
// would have begun, and every frame a nested exit searches for lies below.
[[gnu::always_inline]] inline void eval_block(const Cell* block, bool chain) {
	// Opening no frame, nested blocks and parens would never meet the frame
	// limit: the C++ stack is what bounds them.
	stack::guard_native_stack();
	Code code(block);
	CodeSaver saver;
	if (__builtin_expect(general_only(), false)) return eval_traced(code, block, chain);
	Cell* mark = stack::top;
	if (code.pos >= code.limit()) {
		interpreter::safe_point();  // a loop step, even with an empty body
		stack::push(&UNSET_CELL);
	} else {
		run_expressions<true>(code, block, mark);
		if (errors::pending) return;
	}
	if (chain) stack::move_cell(stack::arguments, mark);
}

// A block whose statement at code.pos the compiled steps left to the general
// way (see number_blocks::run_at): that one and those after it, from `mark`.
[[gnu::noinline]] void run_mixed(Code& code, const Cell* block, Cell* mark) {
	run_expressions<true, true, true>(code, block, mark);
}

// eval_block for a block whose statements compile (see number_blocks): they
// run compiled where they can, each other one the general way. The
// statements from its index on have run up to `pos` (see
// number_blocks::run_at), from the stack's top `mark`.
[[gnu::noinline]] void eval_compiled(const Cell* block, bool chain, int32_t pos, Cell* mark) {
	if (pos >= 0) {
		stack::guard_native_stack();
		Code code(block);
		CodeSaver saver;
		code.pos = pos;
		run_mixed(code, block, mark);
		if (errors::pending) return;
	}
	if (chain) stack::move_cell(stack::arguments, mark);
}

// Whether a block's statements run compiled (see number_blocks).
inline bool compiled(const Cell* block) {
	return !general_only() && !number_blocks::known_declined(block) && number_blocks::compiles(block);
}

}  // namespace

void eval(const Cell* block, bool chain) { eval_block(block, chain); }

void eval_statements(const Cell* block, bool chain) {
	if (general_only() || number_blocks::known_declined(block)) return eval_block(block, chain);
	Cell* mark = stack::top;
	int32_t pos = number_blocks::run_first(block);
	if (pos == number_blocks::NOT_COMPILED) return eval_block(block, chain);
	eval_compiled(block, chain, pos, mark);
}

int32_t eval_next_at(const Cell* block, bool push) {
	Series* s = memory::series(block->data2);
	int32_t tail = int32_t(s->used() / sizeof(Cell));
	int32_t head = int32_t(block->data1);
	if (head >= tail) {
		Cell unset{T_UNSET, 0, 0, 0};
		store(&unset, push);
		return head;
	}
	Code code{block->data2, head, tail};
	CodeSaver saver;
	current_code = *block;
	stack::mark_symbol(stack::body_symbol, stack::OPEN_INTERP_NATIVE);
	int32_t pos = eval_expression(code, false, true, false);
	if (errors::pending) return pos;
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	if (!push) stack::top = stack::arguments + 1;
	return pos;
}

void eval_value(const Cell* value, bool push) {
	Node n = memory::alloc_cells(1);
	*memory::alloc_at_tail(memory::series(n)) = *value;
	roots::Guard guard(&n);
	Code code{n, 0, 1};
	eval_expression(code, false, push, false);
}

namespace {

// A set-word's expression while no tracer runs (see eval_expression).
[[gnu::always_inline]] inline int32_t set_word_expression(Code& code, bool sub, bool push, Cell* at) {
	// A word of a function or the global context (an object's runs
	// change handlers) set to a value quick_value works out takes no
	// frame; else the general way goes on from where it got to.
	// The word is read first: a quick call may change the code's cells.
	Node ctx = at->data1;
	int32_t index = int32_t(at->data3);
	Cell value;
	bool more = true;
	int32_t next = -1;
	if (push && ctx && index >= 0 && !context::is_object_quick(ctx)) {
		// Nothing runs in quick_value: the values stay where they are.
		Cell* values = context::values(ctx);
		WordValues words(ctx, values);
		next = quick_value(code, code.pos + 1, &value, more, words);
		if (next >= 0 && !more && values) {
			stack::move_cell(values + index, &value);
			stack::push(&value);
			return next;  // no operator follows the value
		}
		if (next == QUICK_CALL && values) {
			Cell result;
			Cell set_word = *at;
			int32_t pos = cell::is(&value, T_ROUTINE) ? quick_type_test(&value, code, code.pos + 2, &result, 0)
						  : quick_callable(&value)   ? quick_call(&value, code, code.pos + 2, &result, 0, true)
													 : -1;
			if (pos >= 0) {  // no operator follows the call
				if (__builtin_expect(cell::is(&result, T_UNSET), false)) {  // raises need-value in its frame
					Cell* word = stack::push(&set_word);
					stack::push(&result);
					return assign_pushed(word, pos);
				}
				stack::move_cell(values + index, &result);
				stack::push(&result);
				return pos;
			}
		}
		if (next == QUICK_CALL) {  // the word's value is a function: called at once
			Cell* start = stack::top;
			int32_t pos = set_word_call(code, code.pos + 1, at, &value);
			code.sync();  // the call may have changed the code
			return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
		}
	}
	Cell* start = push ? stack::top : stack::arguments;
	int32_t pos =
		next >= 0 ? set_word_operators(code, next, at, &value, more) : eval_set_word(code, code.pos + 1, at, push);
	code.sync();  // a change handler may have run
	return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
}

// The same for a set-path to an object's field (see set_field), its value
// pushed; -1 (nothing done) when quick_value does not start the value.
[[gnu::always_inline]] inline int32_t set_path_expression(Code& code, bool sub, Cell* at) {
	Cell value;
	bool more = true;
	WordValues words;
	int32_t next = quick_value(code, code.pos + 1, &value, more, words);
	if (next == QUICK_CALL && quick_callable(&value)) {
		Cell fn = value;
		next = quick_call(&fn, code, code.pos + 2, &value, 0, false);
		more = false;  // no operator follows the call
	}
	if (next < 0) return -1;
	if (!more && set_field(at, &value)) {
		stack::push(&value);
		return next;
	}
	Cell* start = stack::top;
	int32_t pos = eval_set_path(code, next, at, true, &value, more);
	code.sync();
	return errors::pending || sub ? pos : eval_operators(code, pos, start, true);
}

// The statements of a loop's body that assign, outside eval_expression: the
// assignments of number code take no frame of eval_expression's size.
[[gnu::noinline]] int32_t set_word_statement(Code& code, Cell* at) {
	if (__builtin_expect(general_only(), false)) return eval_expression(code, false, true, false);
	return set_word_expression(code, false, true, at);
}

[[gnu::noinline]] int32_t set_path_statement(Code& code, Cell* at) {
	if (__builtin_expect(general_only(), false)) return eval_expression(code, false, true, false);
	int32_t pos = set_path_expression(code, false, at);
	if (pos >= 0) return pos;
	// As eval_expression's general way, quick_value not tried again.
	Cell* start = stack::top;
	Cell path = *at;
	pos = eval_set_path(code, code.pos + 1, &path, true);
	code.sync();
	return errors::pending ? pos : eval_operators(code, pos, start, true);
}

}  // namespace

int32_t eval_expression(Code& code, bool sub, bool push, bool prefix) {
	if (__builtin_expect(!general_only(), true)) {
		// The common expressions first: a literal, a word's value, a call
		// through a word. Anything else, and a word that would raise, takes
		// the general path below.
		Cell* at = code.at(code.pos);
		Type t = cell::type_of(at);
		if (t == T_WORD) {
			if (Cell* v = value_cell(at)) {
				Type vt = cell::type_of(v);
				if (is_function_type(vt)) {
					if (quick_callable(v)) {
						Cell value;
						int32_t pos = quick_call(v, code, code.pos + 1, &value, 0, true);
						if (pos >= 0) {
							Cell* slot = push ? stack::push(&value) : stack::set_result(&value);
							return sub ? pos : eval_operators(code, pos, slot, push);
						}
					} else if (vt == T_NATIVE && v->data1 < natives::N_EITHER) {  // if, unless, either
						int32_t pos = branch_literal(v, code, code.pos + 1, push, at);
						if (pos >= 0) return pos;
					} else if (vt == T_NATIVE && v->data1 + 1 == natives::N_FOREACH) {
						int32_t pos = foreach_literal(v, code, code.pos + 1, push, at);
						if (pos >= 0) return pos;
					}
					Cell word = *at;
					Cell* start = push ? stack::top : stack::arguments;
					int32_t pos = call_value(v, code, code.pos + 1, push, &word, nullptr, 0, false, true);
					return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
				}
				if (vt != T_UNSET && vt != T_OP) {
					Cell* slot = push ? stack::push(v) : stack::set_result(v);
					return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
				}
			}
		} else if (INERT.at[t]) {
			Cell* slot = push ? stack::push(at) : stack::set_result(at);
			return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
		} else if (t == T_PATH) {
			const Cell* first;
			if (const Cell* v = path_value(at, first)) {
				Cell* slot = push ? stack::push(v) : stack::set_result(v);
				return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
			}
			if (first && is_function_type(cell::type_of(first))) {
				Cell* start = push ? stack::top : stack::arguments;
				int32_t pos = call_path(code, code.pos + 1, at, first, push);
				return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
			}
			if (first && has_fields(first)) {
				Cell* start = push ? stack::top : stack::arguments;
				int32_t pos = call_field(code, at, first, push);
				if (pos >= 0) return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
			}
		} else if (t == T_SET_WORD) {
			return set_word_expression(code, sub, push, at);
		} else if (t == T_SET_PATH && push) {
			int32_t pos = set_path_expression(code, sub, at);
			if (pos >= 0) return pos;
		} else if (t == T_PAREN) {
			Cell number;
			if (paren_number(at, &number)) {
				Cell* slot = push ? stack::push(&number) : stack::set_result(&number);
				return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
			}
			// The paren's value is pushed, or becomes the frame's result.
			Cell paren;
			stack::move_cell(&paren, at);
			int32_t pos = code.pos + 1;
			Cell* start = push ? stack::top : stack::arguments;
			if (!push) stack::top = stack::arguments;
			eval_block(&paren, !push);
			code.sync();
			if (errors::pending) return pos;
			if (!push) stack::top = stack::arguments + 1;
			return sub ? pos : eval_operators(code, pos, start, push);
		}
	}
	Cell* start = push ? stack::top : stack::arguments;
	int32_t pos = code.pos;
	Cell value = *code.at(pos);
	pos++;
	fire(EV_FETCH, &code, pos - 1, &value, nullptr);
	switch (cell::type_of(&value)) {
	case T_PAREN:
		// The paren's value is pushed, or becomes the frame's result.
		if (!push) stack::top = stack::arguments;
		eval(&value, !push);
		code.sync();
		if (errors::pending) return pos;
		if (!push) stack::top = stack::arguments + 1;
		break;
	case T_SET_WORD:
		pos = eval_set_word(code, pos, &value, push);
		code.sync();  // a change handler may have run
		if (errors::pending) return pos;
		break;
	case T_SET_PATH:
		pos = eval_set_path(code, pos, &value, push);
		code.sync();
		if (errors::pending) return pos;
		break;
	case T_GET_WORD: store(word_value(code.at(pos - 1)), push); break;
	case T_LIT_WORD:
		cell::set_type(&value, T_WORD);
		store(&value, push);
		break;
	case T_WORD: {
		Cell* v = word_value(code.at(pos - 1));
		Type t = cell::type_of(v);
		if (t == T_UNSET) errors::fire(errors::id::script_no_value, &value);
		if (is_function_type(t)) {
			pos = eval_call(v, code, pos, push, &value, nullptr, nullptr, 0, false);
			if (errors::pending) return pos;
			break;
		}
		if (t == T_OP) errors::fire(errors::id::script_no_op_arg, &value);
		store(v, push);
		break;
	}
	case T_PATH:
		code.pos = pos;
		pos = eval_path(&value, &code, false, false, push, false);
		code.sync();
		if (errors::pending) return pos;
		break;
	case T_GET_PATH:
		code.pos = pos;
		pos = eval_path(&value, &code, false, true, push, false);
		code.sync();
		if (errors::pending) return pos;
		break;
	case T_LIT_PATH:
		cell::set_type(&value, T_PATH);
		store(&value, push);
		break;
	case T_OP: errors::fire(errors::id::internal_not_done);
	case T_NATIVE:
	case T_ACTION:
	case T_FUNCTION:
	case T_ROUTINE:
		if (prefix) {
			store(&value, push);
			break;
		}
		pos = eval_call(&value, code, pos, push, nullptr, nullptr, nullptr, 0, false);
		if (errors::pending) return pos;
		break;
	case T_ISSUE:
		if (pos < code.limit() && cell::is(code.at(pos), T_BLOCK) && is_system_issue(&value))
			errors::fire(errors::id::internal_vyn_system);
		store(&value, push);
		break;
	default: store(&value, push); break;
	}
	fire(EV_PUSH, &code, pos, push ? stack::top - 1 : stack::arguments, nullptr);

	if (!sub) {
		pos = eval_operators(code, pos, start, push);
		if (errors::pending) return pos;
	}
	if (!push) fire(EV_EXPR, &code, pos, stack::arguments, nullptr);
	return pos;
}

namespace {

// The bits field of system/state/callbacks (0 when there is none).
uint32_t callback_bits() {
	if (!callbacks) return 0;
	int32_t i = context::find_word(callbacks, symbol::make("bits"), true);
	const Cell* v = i < 0 ? nullptr : context::values(callbacks) + i;
	return v && cell::is(v, T_INTEGER) ? uint32_t(cell::get_integer(v)) : 0;
}

}  // namespace

void call_function(const Cell* fn, Node, const Cell* name, uint32_t event_class) {
	if (event_class && tracing && !(callback_bits() & event_class)) {
		TracingGuard restore;
		tracing = false;
		run_function(fn, name);
		return;
	}
	run_function(fn, name);
}

Cell* argument_cache(const Cell* fn) {
	Cell* slot = more_cell(fn, MORE_CACHE);
	if (cell::is(slot, T_BLOCK) && !(slot->header & CACHE_INCOMPLETE)) return slot;
	return build_cache(fn);
}

void fix_boot_types() {
	for (uint32_t i = 0; i < context::word_count(context::global); i++) {
		Cell fn = context::global_values[i];  // read again each time: building allocates
		if (is_function_type(cell::type_of(&fn))) argument_cache(&fn);
	}
}

namespace {

// Writes into word 3 of each refinement entry of a native's plain cache the
// frame cell of its first argument (bits 0-15), its argument count (bits
// 16-23) and its number from 0 (bits 24-28); the frame holds the required
// arguments, then every refinement's arguments in spec order. False when a
// refinement's run holds a return: entry (the general fetch deals with it).
bool lay_out_refinements(Node n, uint32_t arguments) {
	Series* s = memory::series(n);
	Cell* refinement = nullptr;
	uint32_t cell = arguments, number = 0;
	for (Cell* e = s->head_cell() + arguments; e < s->tail_cell(); e++) {
		if (cell::is(e, T_REFINEMENT)) {
			refinement = e;
			e->data3 = cell | (number++ << 24);
		} else if (refinement && cell::is(e, T_TYPESET)) {
			if ((e->header & ARG_MODE_MASK) == ARG_NOT_ARGUMENT) return false;
			if (((refinement->data3 >> 16) & 0xFF) == 0xFF || cell >= 0xFFFF) return false;
			refinement->data3 += 1u << 16;
			cell++;
		}
	}
	return true;
}

}  // namespace

Cell* build_cache(const Cell* fn) {
	Cell* slot;
	bool native = cell::is(fn, T_NATIVE) || cell::is(fn, T_ACTION);
	Node n = memory::alloc_cells(8);
	Cell cache{T_BLOCK, 0, n, 0};
	Series* spec = memory::series(fn->data2);
	uint32_t spec_len = spec->used() / sizeof(Cell);
	int32_t refinements = 0;
	bool complete = true;
	bool plain = true;
	bool after_return = false;    // a return: entry came before the first refinement
	bool after_refinement = false;
	uint32_t arguments = 0;        // required ones
	uint32_t refinement_args = 0;
	bool in_locals = false;
	int32_t locals = 0;
	for (uint32_t i = 0; i < spec_len; i++) {
		Cell c = *(memory::series(fn->data2)->head_cell() + i);
		Type t = cell::type_of(&c);
		if (in_locals) {
			if (t == T_SET_WORD) {
				in_locals = false;
			} else {
				locals++;
				continue;
			}
		}
		uint32_t mode = 0;
		switch (t) {
		case T_WORD: mode = ARG_EVALUATED; break;
		case T_GET_WORD: mode = ARG_LITERAL; break;
		case T_LIT_WORD: mode = ARG_ESCAPABLE; break;
		case T_SET_WORD: mode = ARG_NOT_ARGUMENT; break;
		case T_REFINEMENT:
			if (symbol::resolve(c.data2) == symbol::resolve(words::sym_local)) {
				in_locals = true;
				locals = 1;
				continue;
			}
			if (!native) plain = false;
			after_refinement = true;
			refinements++;
			c.data3 = uint32_t(refinements);
			*memory::alloc_at_tail(memory::series(n)) = c;
			continue;
		default: continue;
		}
		Cell ts{T_TYPESET | mode, 0, 0, 0};
		uint64_t types = 0;
		Cell* spec_types = i + 1 < spec_len ? memory::series(fn->data2)->head_cell() + i + 1 : nullptr;
		if (spec_types && cell::is(spec_types, T_BLOCK)) {
			Series* tb = memory::series(spec_types->data2);
			for (Cell* e = tb->head_cell() + spec_types->data1; e < tb->tail_cell(); e++) {
				const Cell* tv = e;
				if (cell::is(e, T_WORD)) tv = value_cell(e);
				if (!tv || cell::is(tv, T_UNSET)) {
					// A type word not defined yet (start-up): accept anything
					// for now and build the cache again on the next call.
					complete = false;
					types = ALL_TYPES;
					continue;
				}
				if (cell::is(tv, T_DATATYPE) && tv->data1 < TYPE_COUNT)
					types |= 1ull << tv->data1;
				else if (cell::is(tv, T_TYPESET))
					for (uint32_t ty = 1; ty < TYPE_COUNT; ty++)
						if (block::typeset_has(tv, Type(ty))) types |= 1ull << ty;
			}
		} else {
			types = ALL_TYPES;
		}
		set_entry_types(&ts, types);
		*memory::alloc_at_tail(memory::series(n)) = ts;
		if (mode == ARG_NOT_ARGUMENT) {
			if (!after_refinement) after_return = true;
		} else if (after_refinement) {
			refinement_args++;
		} else {
			if (after_return) plain = false;
			arguments++;
		}
	}
	if (locals > 0) {
		Cell count;
		cell::make_integer(&count, locals);
		*memory::alloc_at_tail(memory::series(n)) = count;
	}
	if (native && refinements > 0) {
		Cell count;
		cell::make_integer(&count, refinements);
		*memory::alloc_at_tail(memory::series(n)) = count;
	}
	if (!complete) cache.header |= CACHE_INCOMPLETE;
	uint32_t tail = native ? refinement_args : uint32_t(locals);
	if (plain && arguments < 256 && tail < 0x10000 && refinements < 32) {
		cache.header |= CACHE_PLAIN;
		cache.data3 = arguments | (tail << 8) | (uint32_t(refinements) << 24);
		if (native && lay_out_refinements(n, arguments)) cache.header |= CACHE_LAID_OUT;
	}
	slot = more_cell(fn, MORE_CACHE);
	*slot = cache;
	return slot;
}

void apply(const Cell* fn, const Cell* args, const Cell* path, const Cell* name, uint32_t mode) {
	Series* s = memory::series(args->data2);
	int32_t tail = int32_t(s->used() / sizeof(Cell));
	int32_t head = int32_t(args->data1);
	Code code{args->data2, head < tail ? head : tail, tail};
	eval_call(fn, code, code.pos, false, name, path, nullptr, mode, false);
}

bool text_equality(CompareOp c, Cell* left, const Cell* right) {
	return cell::is(left, T_STRING) && cell::is(right, T_STRING) && compared_as_strings(T_STRING) &&
		string_equality(T_STRING, c, left, right);
}

void LoopCode::prepare(const Cell* body) { numbers = cell::is(body, T_BLOCK) && compiled(body); }

// An empty block, or any under a tracer, takes the general way; a body
// whose statements compile runs so (see number_blocks).
void LoopCode::step(const Cell* block) {
	Code code(block);
	if (__builtin_expect(general_only() || code.pos >= code.limit(), false)) return eval(block, true);
	stack::guard_native_stack();
	Cell* mark = stack::top;
	if (__builtin_expect(numbers, false)) {
		if ((code.pos = number_blocks::run_at(block, code.pos)) >= 0) run_mixed(code, block, mark);
	} else {
		run_expressions<true, true>(code, block, mark);
	}
	stack::move_cell(&current_code, &saved);
	if (!errors::pending) stack::move_cell(stack::arguments, mark);
}

}  // namespace vyn::interpreter
