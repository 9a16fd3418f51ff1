// The comparison natives, not and type?.
#include <cstring>

#include "runtime/datatypes/block.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/stack.h"
#include "runtime/registry.h"

namespace vyn::natives {

namespace {

inline Cell* args() { return stack::arguments; }

// The result replaces the frame's base cell, which is also the first argument, so callers must
// finish reading their arguments first.
void box(bool b) {
	Cell r;
	cell::make_logic(&r, b);
	stack::set_result(&r);
}

// The operator is a template parameter so that each instantiation is a plain function with the
// table's entry signature.
template <CompareOp Op>
void compare_native(bool, const int32_t*) {
	box(actions::compare(args(), args() + 1, Op));
}

// Types whose identity is a buffer and a position in it. A type left out here falls to the
// comparison of all three data fields in `same`.
bool same_buffer_type(Type t) {
	switch (t) {
	case T_BLOCK: case T_PAREN: case T_PATH: case T_LIT_PATH: case T_SET_PATH: case T_GET_PATH: case T_HASH:
	case T_STRING: case T_FILE: case T_URL: case T_TAG: case T_EMAIL: case T_REF: case T_BINARY:
	case T_VECTOR: case T_IMAGE: return true;
	default: return false;
	}
}

}  // namespace

// Compares cells as stored, without conversion: the integer 1 and the float 1.0 already differ by
// type.
bool same(const Cell* a, const Cell* b) {
	Type t = cell::type_of(a);
	if (t != cell::type_of(b)) return false;
	switch (t) {
	case T_DATATYPE: case T_LOGIC: case T_OBJECT: return a->data1 == b->data1;
	case T_CHAR: case T_INTEGER: case T_BITSET: return a->data2 == b->data2;
	case T_FLOAT: case T_PERCENT: case T_PAIR: case T_TIME: return a->data2 == b->data2 && a->data3 == b->data3;
	case T_NONE: case T_UNSET: return true;
	case T_TUPLE: case T_MONEY: return actions::compare_raw(a, b, COMP_SAME) == 0;
	case T_ACTION: case T_NATIVE: case T_POINT2D: return a->data1 == b->data1 && a->data2 == b->data2;
	case T_OP: return a->data2 == b->data2 && a->data3 == b->data3;
	// A word's index is not part of it: it may not be looked up yet.
	case T_WORD: case T_SET_WORD: case T_LIT_WORD: case T_GET_WORD: case T_REFINEMENT: case T_ISSUE:
		// Symbols are compared unresolved, unlike the names `catch` matches.
		return a->data1 == b->data1 && a->data2 == b->data2;
	default:
		// Equal contents in two buffers are not the same, nor are two positions in one buffer.
		if (same_buffer_type(t)) return a->data2 == b->data2 && a->data1 == b->data1;
		return a->data1 == b->data1 && a->data2 == b->data2 && a->data3 == b->data3;
	}
}

namespace {

void n_same_q(bool, const int32_t*) { box(same(args(), args() + 1)); }

void n_not(bool, const int32_t*) {
	// Only none and false give true; 0, an empty block and unset all give false.
	Type t = cell::type_of(args());
	box(t == T_NONE || (t == T_LOGIC && args()->data1 == 0));
}

void n_type_q(bool, const int32_t* refs) {
	Type t = cell::type_of(args());
	// A position of -1 means the refinement is absent and the answer is a datatype; otherwise it
	// is the type's name as a word.
	if (refs[0] >= 0) {
		Cell word{T_WORD, 0, registry::names[t].word_symbol, 0xFFFFFFFFu};
		actions::make_word(registry::names[t].name, &word);
		return (void)stack::set_result(&word);
	}
	// The type id goes in data1, the field `same` compares for datatypes.
	Cell type{T_DATATYPE, t, 0, 0};
	stack::set_result(&type);
}

}  // namespace

// Runs from `init` after the table is filled with the not-done entry, which these calls replace.
// Each slot must be paired with its own operator, as nothing checks the match.
void register_comparison() {
	set(N_EQUAL_Q, compare_native<COMP_EQUAL>);
	set(N_NOT_EQUAL_Q, compare_native<COMP_NOT_EQUAL>);
	set(N_STRICT_EQUAL_Q, compare_native<COMP_STRICT_EQUAL>);
	set(N_LESSER_Q, compare_native<COMP_LESSER>);
	set(N_GREATER_Q, compare_native<COMP_GREATER>);
	set(N_LESSER_OR_EQUAL_Q, compare_native<COMP_LESSER_EQUAL>);
	set(N_GREATER_OR_EQUAL_Q, compare_native<COMP_GREATER_EQUAL>);
	set(N_SAME_Q, n_same_q);
	set(N_NOT, n_not);
	set(N_TYPE_Q, n_type_q);
}

}  // namespace vyn::natives
