#pragma once
// Operations on two numbers done in place of the left one, as the actions
// and comparison natives do them: the evaluator's fast forms of operators.
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "runtime/cell.h"
#include "runtime/datatypes/native.h"

namespace vyn::interpreter {

using native::NumberOp;
using native::number_op_of;

// A comparison of two numbers of one C++ type (false for an equality
// test too: the caller answers those). An ordering with NaN is false.
template <typename T>
inline bool ordering(NumberOp op, T a, T b, bool& answer) {
	switch (op) {
	case NumberOp::LESSER: answer = a < b; return true;
	case NumberOp::GREATER: answer = a > b; return true;
	case NumberOp::LESSER_OR_EQUAL: answer = a <= b; return true;
	case NumberOp::GREATER_OR_EQUAL: answer = a >= b; return true;
	default: return false;
	}
}

// The result of a float operation in place of `left`, whose flags stay.
// `was_float`: left is a float already, its first half stays as it is.
inline void store_float(Cell* left, double r, bool was_float = false) {
#if defined(__SSE2__)
	if (was_float) {
		// Still one 16-byte store (see cell::store).
		__m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(left));
		_mm_storeu_si128(reinterpret_cast<__m128i*>(left), _mm_unpacklo_epi64(low, _mm_castpd_si128(_mm_set_sd(r))));
		return;
	}
#endif
	uint64_t bits;
	std::memcpy(&bits, &r, sizeof bits);
	cell::store(left, ((left->header & ~TYPE_MASK) | T_FLOAT) | uint64_t(left->data1) << 32, bits);
}

// An integer result past the range as the float the action promotes it
// to, in place of `left`. Out of line: inlined, its store's set-up is
// hoisted into every integer sum.
[[gnu::cold, gnu::noinline]] inline bool promoted(Cell* left, double d) {
	store_float(left, d);
	return true;
}

// The operation on two integers, done in place of `left` as the full call
// would; false (nothing done) for a division the action raises on, and for
// a sum, difference or product that leaves the integer range unless
// `promote` (it is then the float of the exact result, as in the action).
template <bool promote = false>
inline bool integer_op(NumberOp op, Cell* left, const Cell* right) {
	int32_t a = cell::get_integer(left), b = cell::get_integer(right), r;
	bool answer = false;
	switch (op) {
	case NumberOp::NONE: return false;
	case NumberOp::ADD:
		if (__builtin_add_overflow(a, b, &r)) return promote && promoted(left, double(int64_t(a) + b));
		break;
	case NumberOp::SUBTRACT:
		if (__builtin_sub_overflow(a, b, &r)) return promote && promoted(left, double(int64_t(a) - b));
		break;
	case NumberOp::MULTIPLY:
		if (__builtin_mul_overflow(a, b, &r)) return promote && promoted(left, double(int64_t(a) * b));
		break;
	case NumberOp::DIVIDE:
		if (b == 0 || (a == INT32_MIN && b == -1)) return false;  // the action raises
		if (a % b != 0) {  // an inexact quotient is a float, as in the action
			store_float(left, double(a) / double(b));
			return true;
		}
		r = a / b;
		break;
	case NumberOp::EQUAL: cell::make_logic(left, a == b); return true;
	case NumberOp::NOT_EQUAL: cell::make_logic(left, a != b); return true;
	default:
		ordering(op, a, b, answer);
		cell::make_logic(left, answer);
		return true;
	}
	// The left operand's flags stay, as in the action.
	cell::store(left, left->header | uint64_t(left->data1) << 32, uint32_t(r) | uint64_t(left->data3) << 32);
	return true;
}

// Sums, differences, products, quotients and orderings of two floats, done
// in place of `left` as the float action and the comparison natives do;
// false (nothing done) for an equality test, which the natives decide.
// `was_float` as for store_float.
inline bool float_op(NumberOp op, Cell* left, double x, double y, bool was_float = false) {
	bool answer;
	switch (op) {
	case NumberOp::ADD: store_float(left, x + y, was_float); return true;
	case NumberOp::SUBTRACT: store_float(left, x - y, was_float); return true;
	case NumberOp::MULTIPLY: store_float(left, x * y, was_float); return true;
	case NumberOp::DIVIDE: store_float(left, x / y, was_float); return true;  // by zero too: the action answers the infinity as well
	default:
		if (!ordering(op, x, y, answer)) return false;
		cell::make_logic(left, answer);
		return true;
	}
}

inline double number_value(const Cell* c) {
	return cell::is(c, T_INTEGER) ? double(cell::get_integer(c)) : cell::get_double(c);
}

// The operation `decode()` answers on two numbers, computed in place of
// `left`; false (nothing done) for other operands and functions. Two floats,
// the commonest pair in number code, are tested first; the operation is
// decoded only for numbers.
// `promote` as for integer_op.
template <bool promote = false, typename Decode>
[[gnu::always_inline]] inline bool number_op_by(Decode decode, Cell* left, const Cell* right) {
	Type lt = cell::type_of(left), rt = cell::type_of(right);
	if (lt == T_FLOAT && rt == T_FLOAT)
		return float_op(decode(), left, cell::get_double(left), cell::get_double(right), true);
	if (lt == T_INTEGER && rt == T_INTEGER) return integer_op<promote>(decode(), left, right);
	if ((lt != T_INTEGER && lt != T_FLOAT) || (rt != T_INTEGER && rt != T_FLOAT)) return false;
	return float_op(decode(), left, number_value(left), number_value(right));
}

// An equality or ordering of two chars in place of `left`, as the char
// type compares them: by code point, `==` as `=`. False (nothing done) for
// other operands and operations.
inline bool char_op(NumberOp op, Cell* left, const Cell* right) {
	if (!cell::is(left, T_CHAR) || !cell::is(right, T_CHAR)) return false;
	int32_t a = int32_t(left->data2), b = int32_t(right->data2);
	bool answer;
	if (op == NumberOp::EQUAL)
		answer = a == b;
	else if (op == NumberOp::NOT_EQUAL)
		answer = a != b;
	else if (!ordering(op, a, b, answer))
		return false;
	cell::make_logic(left, answer);
	return true;
}

// remainder of two integers in place of `left`, as the action answers it;
// false (nothing done) where the action raises.
inline bool integer_remainder(Cell* left, const Cell* right) {
	int32_t a = cell::get_integer(left), b = cell::get_integer(right);
	if (b == 0 || (a == INT32_MIN && b == -1)) return false;
	left->data2 = uint32_t(a % b);
	return true;
}

// The library's modulo of two integers in place of `left` (the remainder
// made non-negative); false (nothing done) for other operands and for a
// divisor of 0 or -1, which its body raises on or works out in floats.
inline bool integer_modulo(Cell* left, const Cell* right) {
	if (!cell::is(left, T_INTEGER) || !cell::is(right, T_INTEGER)) return false;
	int32_t a = cell::get_integer(left), b = cell::get_integer(right);
	if (b == 0 || b == -1) return false;
	int32_t r = a % b;
	left->data2 = uint32_t(r < 0 ? (b < 0 ? r - b : r + b) : r);
	return true;
}

template <bool promote = false>
[[gnu::always_inline]] inline bool number_op(NumberOp op, Cell* left, const Cell* right) {
	return number_op_by<promote>([op] { return op; }, left, right);
}

// The same for an operator cell's function.
template <bool promote = false>
[[gnu::always_inline]] inline bool number_op(const Cell* op, Cell* left, const Cell* right) {
	return number_op_by<promote>([op] { return number_op_of(op); }, left, right);
}

}  // namespace vyn::interpreter
