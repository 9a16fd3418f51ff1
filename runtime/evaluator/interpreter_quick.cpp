// The quick forms: values, calls, conditions, operators and branches that run
// nothing and raise nothing, worked out with no frame; each declines (nothing
// done) what it does not cover, which then takes the general way.
#include "runtime/evaluator/interpreter.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/datatypes/bitset.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/constants.h"
#include "runtime/datatypes/map.h"
#include "runtime/case_folding.h"
#include "runtime/datatypes/string.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/compiled/case_calls.h"
#include "runtime/evaluator/compiled/switch_tables.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/natives.h"
#include "runtime/registry.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::interpreter {

namespace {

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

// A word that quick_value set on its way (see paren_assignment): its value
// cell and what that held before.
struct Undo {
	Cell* slot = nullptr;
	Cell old;
};

// Where quick_value records the assignment of a paren it makes (see
// paren_assignment); null while it makes none.
Undo* paren_undo = nullptr;

// Calls nested deeper than this in a quick value take the general way.
constexpr uint32_t QUICK_DEPTH = 4;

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

// find of a char below 128 in a string of one-byte units, as the string
// action answers it without refinements: the string at the first unit
// equal to it, case ignored (a letter matches its two cases, and no other
// unit folds to an ASCII one), or none. False (nothing done) for any other.
inline bool quick_find_char(Cell* text, const Cell* ch, Cell* out) {
	uint32_t c = char_::get(ch);
	Series* s = memory::buffer_of(text);
	if (c >= 0x80 || s->unit() != 1 || registry::entry(T_STRING, A_FIND) != reinterpret_cast<void*>(&string::find))
		return false;
	const uint8_t* from = s->head_ptr() + series::clamp_head(text);
	const uint8_t* end = s->head_ptr() + series::units(s);
	uint32_t lower = c | 0x20;
	const uint8_t* hit = lower >= 'a' && lower <= 'z'
		? std::find_if(from, end, [lower](uint8_t u) { return uint32_t(u | 0x20) == lower; })
		: static_cast<const uint8_t*>(std::memchr(from, int(c), size_t(end - from)));
	if (!hit || hit == end) {
		cell::make_none(out);
		return true;
	}
	*out = *text;
	out->data1 = uint32_t(hit - s->head_ptr());
	return true;
}

// The operator `k` at `pos` on `out` and the right operand after it, a call
// of `fn` that quick_call answers when a word names it (its last argument
// takes the operators after it): the position after the call, or -1 with
// nothing done.
[[gnu::noinline]] int32_t quick_operand(Code& code, int32_t pos, Cell* out, NumberOp k, const Cell* fn,
	uint32_t depth) {
	if (depth >= QUICK_DEPTH || !cell::is(code.at(pos + 1), T_WORD)) return -1;
	Cell value;
	int32_t after = quick_call(fn, code, pos + 2, &value, depth + 1, false);
	return after >= 0 && number_op<true>(k, out, &value) ? after : -1;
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

// The same for `<`, `>`, `<=` and `>=` of two
// strings that string::quick_order settles.
inline bool string_ordering(CompareOp c, Cell* left, const Cell* right) {
	int32_t r;
	if (!string::quick_order(left, right, r)) return false;
	cell::make_logic(left, actions::compared(c, r));
	return true;
}

// Whether texts of type `t` compare as the string action compares them.
inline bool compared_as_strings(Type t) {
	return series::any_string(t) && registry::entry(t, A_COMPARE) == reinterpret_cast<void*>(&string::compare);
}

// Whether values of type `t` copy as any series does.
inline bool copied_as_series(Type t) {
	return registry::entry(t, A_COPY) == reinterpret_cast<void*>(&series::copy);
}

int32_t string_operators(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words, uint32_t depth,
	const Cell* right, NumberOp k);

// The right operand of the operator at `pos` when it needs no evaluation of
// its own: a literal, a word's value, a path's (see path_value) or a number
// paren's, worked out into `number`; null otherwise.
[[gnu::always_inline]] inline const Cell* quick_right(Code& code, int32_t pos, WordValues& words, Cell* number) {
	const Cell* right = code.cell_at(pos + 1);
	if (!right) return nullptr;
	if (cell::is(right, T_WORD)) {
		Cell* word = code.at(pos + 1);
		right = words.find(word);
		if (!right) right = value_cell(word);
	} else if (cell::is(right, T_PATH)) {
		right = path_value(right, words);
	} else if (cell::is(right, T_PAREN)) {
		right = paren_number(right, number) ? number : nullptr;
	}
	return right;
}

// The operator `op` at `pos`, made from a function given a leaf entry (see
// leaf_calls), on `out` and a right operand quick_right takes: worked out
// in place of `out`. False, nothing done, for any other.
[[gnu::noinline]] bool leaf_operator(Code& code, int32_t pos, Cell* out, WordValues& words, const Cell* op) {
	Cell number;
	const Cell* right = quick_right(code, pos, words, &number);
	return right && leaf_calls::operate(op, out, right);
}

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
		if (k == NumberOp::NONE) {
			if (native::source_type(op) != T_FUNCTION || !leaf_operator(code, pos, out, words, op)) return pos;
			continue;
		}
		Cell number;
		const Cell* right = quick_right(code, pos, words, &number);
		// A failed operator leaves its left operand as it was.
		if (!right) return pos;
		if (!number_op<true>(k, out, right)) {
			if (!quick_callable(right)) {
				// A call made in full: no text operation can take it.
				if (is_function_type(cell::type_of(right))) return pos;
				return string_operators(code, pos, out, more, words, depth, right, k);
			}
			int32_t after = quick_operand(code, pos, out, k, right, depth);
			if (after < 0) return pos;
			pos = after - 2;
		}
	}
	more = false;
	return pos;
}

// quick_operators from the operator at `pos` (whose NumberOp is `k`) on,
// when it was found to take no numbers: a comparison of chars or a string
// equality there (see string_equality) and the operators after it; else
// `pos`, `more` set. The operator is looked up again: the caller keeps
// nothing it needs no more.
[[gnu::noinline]] int32_t string_operators(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words,
	uint32_t depth, const Cell* right, NumberOp k) {
	if (char_op(k, out, right)) return quick_operators(code, pos + 2, out, more, words, depth);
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

// The one argument of a call from `pos` when it is a word whose value needs
// no evaluation and no operator follows it (the code ends there, or what
// comes next is no word, or a word with a known index whose value is no
// op): into `out`, the position after it. -1, nothing done, for any other:
// quick_argument then takes it.
[[gnu::always_inline]] inline int32_t word_argument(Code& code, int32_t pos, Cell* out) {
	Cell* c = code.cell_at(pos);
	if (!c || !cell::is(c, T_WORD)) return -1;
	Cell* next = code.cell_at(pos + 1);
	if (next && cell::is(next, T_WORD)) {
		if (!next->data1 || int32_t(next->data3) < 0) return -1;
		const Cell* after = context_cell(next->data1, int32_t(next->data3));
		if (!after || cell::is(after, T_OP)) return -1;
	}
	const Cell* v = value_cell(c);
	if (!v || !PLAIN_VALUE.at[cell::type_of(v)]) return -1;
	stack::move_cell(out, v);
	return pos + 1;
}

// The `count` arguments of a call from `pos` into `a`: one word's value as
// word_argument takes it, else each as quick_argument takes it. The
// position after them, or -1 with the call's place noted (see
// not_frameless for a native's, `Native`, else not_quick_call).
template <bool Native>
[[gnu::always_inline]] inline int32_t call_arguments(Code& code, int32_t pos, Cell* a, uint32_t count,
	uint32_t depth) {
	if (int32_t after = count == 1 ? word_argument(code, pos, a) : -1; after >= 0) return after;
	WordValues words;
	int32_t at = pos;
	for (uint32_t i = 0; i < count; i++) {
		pos = quick_argument(code, pos, a + i, words, depth);
		if (pos >= 0) continue;
		if (Native)
			not_frameless.add(code.node, uint32_t(at - 1));
		else
			note_not_quick_call(code.node, uint32_t(at - 1));
		return -1;
	}
	return pos;
}

// A paren of one quick argument (see quick_argument), its value into `out`.
[[gnu::noinline]] bool quick_paren(const Cell* paren, Cell* out, uint32_t depth) {
	Code code(paren);
	WordValues words;
	return quick_argument(code, code.pos, out, words, depth) == code.limit();
}

bool scan_expressions(bool all, const Cell* block, Cell* out);

// `all` (else `any`) over the expressions of a block literal, with no
// frame: the compiled scan where the block compiles, else see
// scan_expressions. False, nothing run, for a block known to need the
// native called in full.
[[gnu::always_inline]] inline bool quick_scan(bool all, const Cell* block, Cell* out) {
	if (not_scanned.has(block->data2, block->data1)) return false;
	if (!number_blocks::known_declined(block))
		if (int32_t done = number_blocks::scan(all, block, out); done >= 0) return done;
	return scan_expressions(all, block, out);
}

// `not` of a quick argument (see quick_argument) into `out`: the position
// after it, or -1 with nothing run.
[[gnu::noinline]] int32_t quick_not(Code& code, int32_t pos, Cell* out) {
	Cell a;
	WordValues words;
	pos = quick_argument(code, pos, &a, words, 0);
	if (pos < 0) return -1;
	cell::make_logic(out, !truthy(&a));
	return pos;
}

// A call of not, all or any (native `slot`) worked out into `out` with no
// frame, as the native answers it: `not` (see quick_not), or a scan (see
// quick_scan) of a block literal. The position after it, or -1 with
// nothing run.
[[gnu::always_inline]] inline int32_t quick_native(uint32_t slot, Code& code, int32_t pos, Cell* out) {
	if (slot == natives::N_NOT) return quick_not(code, pos, out);
	Cell* block = literal_block(code, pos);
	return block && quick_scan(slot == natives::N_ALL, block, out) ? pos + 1 : -1;
}

}  // namespace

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
	bool plain = (t == T_BLOCK || t == T_STRING) && !(memory::buffer_of(a)->flags & SERIES_WATCHED);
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
		memory::code_written(s);  // a block may be code; text never is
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

// remove, reverse (by `part`, an integer, or null) or insert (of `a` + 1)
// on a plain block `a`, done in place as the action does it, its result
// into `out`: none of them can raise there. An insert needs one value that
// is no block and room for it, so that the buffer does not move. False,
// nothing done, for anything else.
bool change_series(uint32_t slot, Cell* a, const Cell* part, Cell* out) {
	if (!cell::is(a, T_BLOCK)) return false;
	Series* s = memory::buffer_of(a);
	if (s->flags & SERIES_OWNED) return false;
	Type vt = slot == A_INSERT ? cell::type_of(a + 1) : T_NONE;
	if (vt == T_UNSET || series::any_block(vt) || (slot == A_INSERT && s->size - s->tail < sizeof(Cell))) return false;
	memory::code_written(s);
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
	stack::move_cell(out, a);
	return true;
}

namespace {

// change_series in the code being run: the code is read again (it may be
// the block changed).
[[gnu::noinline]] bool change_block(uint32_t slot, Code& code, Cell* a, const Cell* part, Cell* out) {
	if (!change_series(slot, a, part, out)) return false;
	code.sync();
	return true;
}

}  // namespace

namespace {

// Whether `path` is its function's word and the one refinement `refinement`
// after it, spelled as a word.
bool one_refinement(const Cell* path, const Cell* refinement) {
	Series* ps = memory::series(path->data2);
	if (ps->used() / sizeof(Cell) != path->data1 + 2) return false;
	const Cell* r = ps->head_cell() + path->data1 + 1;
	return cell::is(r, T_WORD) && symbol::same_name(r->data2, refinement->data2);
}

// A string! whose changes no owner or map is told of: trim and the case
// changes write it and tell nobody, as the actions do for such a string.
inline bool plain_text(const Cell* v) {
	return cell::is(v, T_STRING) && !(memory::buffer_of(v)->flags & SERIES_WATCHED);
}

// The two arguments of a path call from `pos` into `a`, as quick_call takes
// them: the position after them, or -1 with nothing run.
inline int32_t two_arguments(Code& code, int32_t pos, Cell* a) {
	WordValues words;
	pos = quick_argument(code, pos, a, words, 0);
	return pos >= 0 ? quick_argument(code, pos, a + 1, words, 0) : -1;
}

// trim/with of a plain string by a string or char, and uppercase/part or
// lowercase/part of one by an integer: the string changed in place as the
// action or native changes it, nothing raised (the types are the spec's).
bool change_text(const Cell* fn, Cell* a) {
	if (!plain_text(a)) return false;
	if (cell::is(fn, T_ACTION)) {
		if (!cell::is(a + 1, T_STRING) && !cell::is(a + 1, T_CHAR)) return false;
		if (registry::entry(T_STRING, A_TRIM) != reinterpret_cast<void*>(&string::trim)) return false;
		string::trim_with(a, a + 1);
		return true;
	}
	if (!cell::is(a + 1, T_INTEGER)) return false;
	unicode::change_case_part(a, a + 1, fn->data1 + 1 == natives::N_UPPERCASE);
	return true;
}

}  // namespace

// A path call of `fn` (see quick_refinement), the action or native that is
// the value of the first word of `path`, with its one refinement: remove/part
// or reverse/part of a block by an integer (see change_block), or a text
// change (see change_text), its arguments from `pos` as quick_call takes
// them: the position after the last argument, or -1 with nothing run.
[[gnu::noinline]] int32_t quick_part(const Cell* fn, Code& code, int32_t pos, const Cell* path, Cell* out) {
	uint32_t slot = fn->data1 + 1;
	bool trim = cell::is(fn, T_ACTION) && slot == A_TRIM;
	bool text = trim || !cell::is(fn, T_ACTION);
	if (!one_refinement(path, trim ? words::r_with : words::r_part)) return -1;
	Cell a[2];
	pos = two_arguments(code, pos, a);
	if (pos < 0) return -1;
	if (text) {
		if (!change_text(fn, a)) return -1;
		stack::move_cell(out, a);
		return pos;
	}
	if (!cell::is(a + 1, T_INTEGER)) return -1;
	return change_block(slot, code, a, a + 1, out) ? pos : -1;
}

// A call of `fn` (see QUICK_ACTIONS), its arguments from `pos` (see
// quick_argument), worked out into `out` with no frame when the action
// answers them as below without raising. Answers the position after the
// last argument, or -1 with nothing run: the general way then evaluates the
// call (the place is noted when an argument is no quick one: see
// not_quick_call). `effects`: a poke, put or append may be made (the caller never
// evaluates the call again). `Ending`: the arguments must end at `end`.
template <bool Ending>
[[gnu::noinline]] int32_t quick_action(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth,
	bool effects, int32_t end) {
	uint32_t slot = fn->data1 + 1;
	if ((QUICK_CHANGES >> slot & 1) && !effects) return -1;
	uint32_t count = QUICK_ARGUMENTS[slot & 63];
	Cell a[3];
	pos = call_arguments<false>(code, pos, a, count, depth);
	if (pos < 0 || (Ending && pos != end)) return -1;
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
		if (cell::is(a, T_BITSET) && cell::is(a + 1, T_CHAR)) {  // membership, as the bitset answers it
			stack::move_cell(out, bitset::has(a, char_::get(a + 1)) ? &constants::true_cell : &NONE_CELL);
			return pos;
		}
		if (cell::is(a, T_STRING) && cell::is(a + 1, T_CHAR)) return quick_find_char(a, a + 1, out) ? pos : -1;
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
		memory::code_written(memory::buffer_of(a));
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
		// and a copy a caller then declines is garbage with no effect. A
		// string's copy is the same one whole-series copy as a block's.
		if (!cell::is(a, T_BLOCK) && !(cell::is(a, T_STRING) && copied_as_series(T_STRING))) return -1;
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

// Both forms, for quick_call in the other files.
template int32_t quick_action<false>(const Cell*, Code&, int32_t, Cell*, uint32_t, bool, int32_t);
template int32_t quick_action<true>(const Cell*, Code&, int32_t, Cell*, uint32_t, bool, int32_t);

// A call of a library function given a leaf entry, its arguments from `pos`
// (see quick_argument), made with no frame (see leaf_calls). -1 with
// nothing run when the entry declines the arguments (the place is noted
// when an argument is no quick one: see not_quick_call).
[[gnu::noinline]] int32_t quick_leaf(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth, int32_t end) {
	leaf_calls::Leaf leaf;
	if (!leaf_calls::find(fn, leaf)) return -1;
	Cell a[leaf_calls::MOST_ARGUMENTS];
	pos = call_arguments<false>(code, pos, a, leaf.count, depth);
	if (pos < 0 || (end >= 0 && pos != end)) return -1;
	return leaf_calls::run(leaf, a, out) ? pos : -1;
}

// not, all or any as quick_native answers them, or a call of a native that
// takes a frameless call (see leaf_calls::run_native),
// named by the word at `pos` - 1, its arguments from `pos` (see
// quick_argument). -1 with nothing run when an argument is no quick one
// (the place is noted: see not_frameless) or not of a type the native takes.
[[gnu::noinline]] int32_t quick_frameless(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth,
	int32_t end) {
	uint32_t slot = fn->data1 + 1;
	if (is_quick_native(slot)) {
		int32_t next = quick_native(slot, code, pos, out);
		if (next < 0) not_frameless.add(code.node, uint32_t(pos - 1));
		return end >= 0 && next != end ? -1 : next;
	}
	const Cell* name = code.cell_at(pos - 1);
	if (!name || !cell::is(name, T_WORD)) return -1;
	Cell word = *name;
	uint32_t count = call_plans::cache_cell(fn)->data3 & 0xFF;
	Cell a[leaf_calls::MOST_ARGUMENTS];
	pos = call_arguments<true>(code, pos, a, count, depth);
	if (pos < 0 || (end >= 0 && pos != end)) return -1;
	return leaf_calls::run_native(fn, &word, a, out) ? pos : -1;
}

bool quick_paren_value(const Cell* paren, Cell* out) {
	if (general_only() || not_quick_paren.has(paren->data2, paren->data1)) return false;
	if (quick_paren(paren, out, 0)) return true;
	not_quick_paren.add(paren->data2, paren->data1);
	return false;
}

// A condition that starts with a call of `fn` (the value of the word at
// `pos` - 1): its value into `out` when quick_call or quick_native answers
// the call; the position after it (the last
// argument took the operators after it), or -1 with nothing run.
// Inlined where a condition is the commonest test: if, either, while.
[[gnu::always_inline]] inline int32_t condition_call(const Cell* fn, Code& code, int32_t pos, Cell* out) {
	uint32_t slot = fn->data1 + 1;
	if (cell::is(fn, T_NATIVE) && is_quick_native(slot))
		return quick_native(slot, code, pos, out);
	if (cell::is(fn, T_ACTION) && (POSITION_QUERIES >> (slot & 63) & 1)) {
		// `tail? t`, the commonest test of a recursion's end: no dispatch
		// on the action. Any other argument takes quick_call's way.
		Cell a[2];  // quick_position reads skip's second
		if (int32_t after = word_argument(code, pos, a); after >= 0 && quick_position(slot, a, out)) return after;
	}
	// A function's leaf entry is looked up once, by quick_leaf.
	if (cell::is(fn, T_FUNCTION)) return quick_leaf(fn, code, pos, out, 0, -1);
	if (!quick_callable(fn)) return -1;
	Cell called = *fn;
	return quick_call(&called, code, pos, out, 0, false);
}

[[gnu::noinline]] int32_t quick_condition(const Cell* fn, Code& code, int32_t pos, Cell* out) {
	return condition_call(fn, code, pos, out);
}

namespace {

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

// An operator on numbers whose right operand is a paren not known as no
// number code (see paren_number): computed here when it is number code, the
// operators after it as after any.
[[gnu::noinline]] int32_t paren_operator(Code& code, int32_t pos, Cell* start, bool push, Cell* op) {
	NumberOp k = number_op_of(op);
	Cell number;
	if (k == NumberOp::NONE || !paren_walked(code.at(pos + 1), &number) || !number_op<true>(k, start, &number))
		return apply_operator_run(code, pos, start, push, op, true);  // its fast form tried
	stack::top = start + 1;
	pos += 2;
	Cell* next = operator_at(code, pos);
	return next ? apply_operators(code, pos, start, push, next) : pos;
}

// An operator whose operands, the right one a plain value, are of one type
// but not numbers: a comparison of two texts or two chars is answered in place
// of the left one as its native answers it, without a frame (comparing them
// runs no code and raises nothing); anything else takes the full call. The operators
// after it as after any.
[[gnu::noinline]] int32_t text_operator(Code& code, int32_t pos, Cell* start, bool push, Cell* op,
	const Cell* right) {
	Type t = cell::type_of(start);
	CompareOp c;
	if (char_op(number_op_of(op), start, right)) {
		stack::top = start + 1;
		return apply_operator_run(code, pos + 2, start, push, nullptr);
	}
	if (!compared_as_strings(t) || !comparison_of(op, c)) return apply_operator_run(code, pos, start, push, op, true);
	bool ordering = c != COMP_EQUAL && c != COMP_NOT_EQUAL && c != COMP_STRICT_EQUAL;
	if (!string_equality(t, c, start, right) && !(ordering && t == T_STRING && string_ordering(c, start, right)))
		cell::make_logic(start, actions::compare(start, right, c));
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
	if (next < 0 || !number_op<true>(op, start, &value)) return apply_operator_run(code, pos, start, push, op, true);
	stack::top = start + 1;
	Cell* after = operator_at(code, next);
	return after ? apply_operators(code, next, start, push, after) : next;
}

}  // namespace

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
	if (!number_op(op, start, right) &&
		!(native::source_type(op) == T_FUNCTION && leaf_calls::operate(op, start, right))) {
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

namespace {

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
	Undo* undo = paren_undo;
	// One value after the set-word (`(k: perm/1)`) is read at once.
	const Cell* only = code.pos + 2 == code.limit() ? code.at(code.pos + 1) : nullptr;
	if (only && cell::is(only, T_PATH)) {
		const Cell* v = path_value(only, words);
		if (!v || cell::is(v, T_UNSET)) return false;
		stack::move_cell(out, v);
	} else {
		bool more;
		paren_undo = nullptr;
		int32_t next = quick_value(code, code.pos + 1, out, more, words);
		paren_undo = undo;
		if (next != code.limit() || more) return false;
	}
	undo->slot = values + index;
	stack::move_cell(&undo->old, undo->slot);
	stack::move_cell(undo->slot, out);
	return true;
}

}  // namespace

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

namespace {

// `all` (else `any`) over the expressions of a block that run nothing (see
// quick_value, and quick_condition for those that start with a call): the
// native's result into `out`, with no frame. False (nothing done, nothing
// run) at an expression of any other kind the scan reaches: the native is
// then called in full and evaluates them all again.
[[gnu::noinline]] bool scan_expressions(bool all, const Cell* block, Cell* out) {
	Code code(block);
	WordValues words;
	Cell last = NONE_CELL;
	while (code.pos < code.limit()) {
		Cell v;
		bool more;
		int32_t next = quick_value(code, code.pos, &v, more, words);
		if (next < 0 || more) {
			bool call = next == QUICK_CALL;
			Cell fn = v;
			next = call ? quick_condition(&fn, code, code.pos + 1, &v) : -1;
			if (next < 0) {
				// A function not called yet has no argument cache, which a
				// leaf call needs: the next scan may take it.
				if (!call || !cell::is(&fn, T_FUNCTION) || cell::is(call_plans::cache_cell(&fn), T_BLOCK))
					not_scanned.add(block->data2, block->data1);
				return false;
			}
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

// A branch of one set-path statement whose value quick_value works out
// whole, stored as set_field stores it; false, nothing stored, for any other.
[[gnu::noinline]] bool path_branch(Code& code, const Cell* at, Cell* out) {
	WordValues words;
	bool more;
	int32_t next = quick_value(code, code.pos + 1, out, more, words);
	return next == code.limit() && !more && !cell::is(out, T_UNSET) && set_field(at, out);
}

// A branch of one statement that the quick paths work out whole, as the
// native's frame would evaluate it: a value quick_value works out, or a
// call quick_call answers that ends the block, or an assignment of either.
// The value into `out`; false with nothing done, `by_values` set when the
// call declined the values it met (another run may meet others). Quick
// paths run nothing and raise nothing, so no frame is needed to name the
// native.
[[gnu::noinline]] bool quick_branch(const Cell* branch, Cell* out, bool& by_values) {
	Code code(branch);
	Cell* at = code.cell_at(code.pos);
	if (!at) return false;
	int32_t end = code.limit();
	if (cell::is(at, T_WORD)) {
		const Cell* v = value_cell(at);
		if (v && any_function_type(cell::type_of(v))) {
			if (!quick_callable(v)) return false;
			Cell fn = *v;
			by_values = quick_call(&fn, code, code.pos + 1, out, 0, true, end) < 0;
			return !by_values;
		}
	}
	if (cell::is(at, T_SET_PATH)) return path_branch(code, at, out);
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
		by_values = next < 0;
		more = false;
	}
	if (next != end || more || cell::is(out, T_UNSET)) return false;
	if (values) stack::move_cell(values + int32_t(at->data3), out);
	return true;
}

// Branch blocks quick_branch declined, by node and index, until the next
// collection: those declined twice (a block of a statement that calls, or
// of more than one statement, declines at every run) are not tried again,
// and are evaluated in full at once, with the same result. Once is not
// enough: a word met for the first time has no index yet. A quick call that
// declined its values (an append that must grow the block) is not noted.
Places<256> once_not_quick_branch, not_quick_branch;

[[gnu::always_inline]] inline bool known_not_quick_branch(const Cell* branch) {
	return not_quick_branch.has(branch->data2, branch->data1);
}

[[gnu::noinline]] void note_not_quick_branch(const Cell* branch) {
	note_decline(once_not_quick_branch, not_quick_branch, branch->data2, branch->data1);
}

// Branch blocks that both quick_branch and the compiled statements declined
// (see number_blocks::declined), until the next collection: entered at
// eval_block with no lookup in either table. One whose code changed into
// quick or number code since is evaluated in full, with the same result.
Places<256> general_branch;

// take_branch, inlined where if, unless and either take theirs.
[[gnu::always_inline]] inline int32_t branch_taken(const Cell* branch, Code& code, int32_t next, bool push,
	const Cell* name) {
	const Cell* value = branch ? nullptr : &NONE_CELL;
	bool general = branch && general_branch.has(branch->data2, branch->data1);
	if (branch && !general) {
		Series* bs = memory::series(branch->data2);
		if (branch->data1 + 1 == bs->used() / sizeof(Cell)) {  // one value: a word's, a path's or a literal
			Cell* only = bs->head_cell() + branch->data1;
			value = cell::is(only, T_PATH) ? path_value(only) : plain_value(only);
		}
	}
	Cell quick;
	bool not_quick = general;
	if (!value && !general && !(not_quick = known_not_quick_branch(branch))) {
		bool by_values = false;
		if (quick_branch(branch, &quick, by_values))
			value = &quick;
		else if (!by_values)
			note_not_quick_branch(branch);
	}
	if (!value) {
		Cell block = *branch;
		Cell* result = stack::push(&block);  // keeps the block in sight; then the result's cell
		int32_t entered = general ? case_calls::run_call_block(result, name) : case_calls::run_block(result, name);
		if (entered != case_calls::ENTERED) {
			if (entered == case_calls::BEGINS_OTHERWISE) {
				stack::mark_interp_native(name);
				stack::arguments = result;
			}
			if (general) {
				eval_block(&block, true);
			} else {
				eval_statements(&block, true);  // compiled where its statements compile
				if (not_quick && number_blocks::known_declined(&block)) general_branch.add(block.data2, block.data1);
			}
			if (errors::pending) return next;
			stack::revert();
		} else if (errors::pending) {
			return next;
		}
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

}  // namespace

// if, unless or either (`fn`, named by `name` at `pos` - 1) whose condition
// quick_value, quick_condition or quick_assignment works out (it runs
// nothing, so nothing can raise) and whose branches are block literals,
// the one taken run by take_branch. Answers the position after the call,
// or -1 (nothing done).
[[gnu::noinline]] int32_t branch_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	uint32_t slot = fn->data1 + 1;
	Cell cond;
	bool more;
	// A test that starts with a call of a global function (empty?, not,
	// find...) goes straight to its call; any other, quick_value's way.
	Cell* first = code.cell_at(pos);
	const Cell* called = first && cell::is(first, T_WORD) && first->data1 == context::global &&
			int32_t(first->data3) >= 0
		? context::global_values + int32_t(first->data3)
		: nullptr;
	WordValues words;
	int32_t next;
	if (called && is_function_type(cell::type_of(called))) {
		next = condition_call(called, code, pos + 1, &cond);
		if (next < 0 || cell::is(&cond, T_UNSET)) return -1;
	} else if ((next = quick_value(code, pos, &cond, more, words)) < 0 || more || cell::is(&cond, T_UNSET)) {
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
	return branch_taken(branch, code, next + 1, push, name);
}

int32_t take_branch(const Cell* branch, Code& code, int32_t next, bool push, const Cell* name) {
	return branch_taken(branch, code, next, push, name);
}

// switch (named by `name` at `pos` - 1) of a value of a word type that
// quick_argument works out (it runs nothing) on cases written as a block
// literal: the block the cases' table selects (see switch_tables) is taken
// as if's branch is, none when no case selects one. The position after the
// call, or -1 (nothing done).
[[gnu::noinline]] int32_t switch_literal(Code& code, int32_t pos, bool push, const Cell* name) {
	if (general_only()) return -1;
	Cell value;
	WordValues words;
	int32_t next = quick_argument(code, pos, &value, words, 0);
	if (next < 0 || !switch_tables::is_word_type(cell::type_of(&value))) return -1;
	Cell* cases = literal_block(code, next);
	const switch_tables::Table* table = cases ? switch_tables::table_of(cases) : nullptr;
	if (!table) return -1;
	uint32_t body = switch_tables::body_of(table, &value);
	const Cell* branch = body == switch_tables::NO_BODY ? nullptr : memory::series(cases->data2)->head_cell() + body;
	return take_branch(branch, code, next + 1, push, name);
}

namespace {

// The native `fn` (named by `name`) run on the frame call_value would open,
// the `count` values at `arguments` pushed as its arguments without the
// general fetch; its result pushed or made the frame's.
void call_on(const Cell* fn, Code& code, const Cell* const* arguments, uint32_t count, bool push, const Cell* name) {
	Cell function = *fn, word = *name;
	stack::push(&function);
	stack::mark_interp_native(&word);
	for (uint32_t i = 0; i < count; i++) stack::push(arguments[i]);
	safe_point(code);
	natives::table[function.data1](false, NO_REFINEMENTS);
	if (errors::pending) return;
	close_call(push);
	code.sync();
}

// A call of `all` or `any` (`fn`, named by `name` at `pos` - 1) on a block
// literal: worked out with no frame when quick_scan takes it; else (it
// runs something) the native runs on the frame call_value would open, as
// while_literal's does, without the general fetch of its block. Its result
// pushed or made the frame's; answers the position after it, or -1
// (nothing done). Kept out of frameless_call, whose other calls it would
// slow.
[[gnu::noinline]] int32_t scan_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	Cell* block = literal_block(code, pos);
	if (!block) return -1;
	Cell value;
	if (!quick_scan(fn->data1 + 1 == natives::N_ALL, block, &value)) {
		const Cell* arguments[] = {block};
		call_on(fn, code, arguments, 1, push, name);
	} else if (push) {
		stack::push(&value);
	} else {
		stack::set_result(&value);
	}
	return pos + 1;
}

}  // namespace

// all, any, reduce, case or switch (`fn`, named by `name` at `pos` - 1) of a
// block literal, with no frame of its own (but all or any that runs
// something, see scan_call): its result pushed or made the frame's.
// Answers the position after it, or -1 (nothing done).
[[gnu::noinline]] int32_t frameless_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	if (fn->data1 + 1 == natives::N_CASE) return case_calls::run(code, pos, push, name);
	if (fn->data1 + 1 == natives::N_SWITCH) return switch_literal(code, pos, push, name);
	if (fn->data1 + 1 != natives::N_REDUCE) return scan_call(fn, code, pos, push, name);
	Cell* block = literal_block(code, pos);
	if (!block) return -1;
	Cell literal = *block;
	return natives::reduce_literal(code, pos, &literal, name, push);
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
	const Cell* arguments[] = {spec, &series, body};
	call_on(fn, code, arguments, 3, push, name);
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

// while (`fn`, named by `name` at `pos` - 1) of two block literals: the
// native runs on the frame call_value would open, its arguments pushed
// without the general fetch. The result pushed or made the frame's; the
// position after the call, or -1 with nothing run.
[[gnu::noinline]] int32_t while_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name) {
	Cell* cond = literal_block(code, pos);
	Cell* body = cond ? literal_block(code, pos + 1) : nullptr;
	if (!body) return -1;
	const Cell* arguments[] = {cond, body};
	call_on(fn, code, arguments, 2, push, name);
	return pos + 2;
}

namespace {

// quick_block of a block that is not one word's plain value, its first
// word's value `fn` (null for any other first value).
[[gnu::noinline]] bool quick_expressions(Code& code, const Cell* fn, Cell* out) {
	if (fn && is_scan(fn)) {
		Cell* scanned = literal_block(code, code.pos + 1);
		return scanned && code.pos + 2 == code.limit() && quick_scan(fn->data1 + 1 == natives::N_ALL, scanned, out);
	}
	Undo undo;
	paren_undo = &undo;
	bool done;
	if (fn && is_function_type(cell::type_of(fn))) {  // a call: straight to it, as quick_value would send it
		*out = *fn;
		done = quick_condition(out, code, code.pos + 1, out) == code.limit();
	} else {
		WordValues words;
		bool more;
		int32_t next = quick_value(code, code.pos, out, more, words);
		done = next == code.limit() && !more;
		if (!done && next == QUICK_CALL) done = quick_condition(out, code, code.pos + 1, out) == code.limit();
	}
	paren_undo = nullptr;
	if (!done && undo.slot) stack::move_cell(undo.slot, &undo.old);  // evaluated again in full
	return done;
}

}  // namespace

bool quick_block(const Cell* block, Cell* out) {
	if (general_only()) return false;
	Code code(block);
	Cell* at = code.cell_at(code.pos);
	if (!at) return false;
	const Cell* fn = cell::is(at, T_WORD) ? value_cell(at) : nullptr;
	if (fn && PLAIN_VALUE.at[cell::type_of(fn)] && code.pos + 1 == code.limit()) {  // `[again]`
		stack::move_cell(out, fn);
		return true;
	}
	return quick_expressions(code, fn, out);
}

bool text_operation(const Cell* op, Cell* left, const Cell* right) {
	CompareOp c;
	if (char_op(number_op_of(op), left, right)) return true;
	if (!comparison_of(op, c)) return false;
	return c == COMP_EQUAL || c == COMP_NOT_EQUAL || c == COMP_STRICT_EQUAL ? text_equality(c, left, right)
																			 : text_ordering(c, left, right);
}

bool text_equality(CompareOp c, Cell* left, const Cell* right) {
	return cell::is(left, T_STRING) && cell::is(right, T_STRING) && compared_as_strings(T_STRING) &&
		string_equality(T_STRING, c, left, right);
}

bool text_ordering(CompareOp c, Cell* left, const Cell* right) {
	if (!cell::is(left, T_STRING) || !cell::is(right, T_STRING) || !compared_as_strings(T_STRING)) return false;
	if (!string_ordering(c, left, right)) cell::make_logic(left, actions::compare(left, right, c));
	return true;
}

}  // namespace vyn::interpreter
