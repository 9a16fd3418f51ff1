// Which calls of natives and actions step memory::code_epoch. Most natives
// that write change only the buffer of their first argument (append, trim,
// lowercase, put...): a call of one steps the epoch only when that argument
// is a series whose buffer compiled code was made from (SERIES_CODE), or a
// value of a kind whose insides the native may write (an object, a port, a
// function...). Every other native or action that may write (bind, make,
// do, parse...) steps it at each call.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/cell.h"
#include "runtime/evaluator/natives.h"
#include "runtime/memory.h"
#include "runtime/registry.h"

namespace vyn::code_writes {

// Natives and actions whose only writes in place are to the buffers their
// first arguments name (swap: its first two), and that run no code but
// through the evaluator (whose writes step the epoch themselves): how many
// of their first arguments they may write. By table index, actions after
// the natives.
constexpr auto WRITTEN = [] {
	std::array<uint8_t, natives::TABLE_SIZE + ACTION_COUNT> t{};
	using namespace natives;
	for (uint32_t n : {N_UPPERCASE, N_LOWERCASE})
		t[n - 1] = 1;
	for (uint32_t a : {A_APPEND, A_INSERT, A_CHANGE, A_CLEAR, A_POKE, A_PUT, A_REMOVE, A_REVERSE, A_TAKE, A_TRIM})
		t[natives::TABLE_SIZE + a - 1] = 1;
	t[natives::TABLE_SIZE + A_SWAP - 1] = 2;
	return t;
}();

// How an argument such a native writes bears on code: a value with no
// buffer it writes, a series or map whose buffer tells by its mark, or a
// value whose insides may be written anywhere.
enum Kind : uint8_t { SCALAR, MARKED, ANY };
constexpr auto KIND_OF = [] {
	std::array<Kind, 256> k{};
	k.fill(ANY);
	for (Type t : {T_DATATYPE, T_UNSET, T_NONE, T_LOGIC, T_CHAR, T_INTEGER, T_FLOAT, T_WORD, T_SET_WORD, T_LIT_WORD,
			 T_GET_WORD, T_REFINEMENT, T_ISSUE, T_TYPESET, T_PAIR, T_PERCENT, T_TUPLE, T_TIME, T_DATE, T_MONEY,
			 T_POINT2D, T_POINT3D})
		k[t] = SCALAR;
	for (Type t : {T_BLOCK, T_PAREN, T_HASH, T_PATH, T_LIT_PATH, T_SET_PATH, T_GET_PATH, T_STRING, T_FILE, T_URL, T_TAG,
			 T_EMAIL, T_REF, T_BINARY, T_MAP})
		k[t] = MARKED;
	return k;
}();

// Whether a write into the argument `a` may write code.
[[gnu::always_inline]] inline bool may_write_code(const Cell* a) {
	Kind k = KIND_OF[cell::type_of(a)];
	return k == ANY || (k == MARKED && a->data2 && (memory::series(a->data2)->flags & SERIES_CODE));
}

// Steps the code epoch for a call of the native or action `fn` (one not
// known to keep code) on the arguments from `args`.
[[gnu::always_inline]] inline void calling(const Cell* fn, const Cell* args) {
	uint32_t written = WRITTEN[(cell::is(fn, T_NATIVE) ? 0 : natives::TABLE_SIZE) + fn->data1];
	if (!written || may_write_code(args) || (written == 2 && may_write_code(args + 1))) memory::code_epoch++;
}

}  // namespace vyn::code_writes
