/*
 * Does the arithmetic, rounding, comparison, conversion and printing of 32-bit integer cells, and
 * registers these functions as the type's actions. The arithmetic actions take their operands from
 * the first two argument slots: do_math looks at the type of the second slot and either computes
 * through do_math_op or passes the frame to the float, money, vector or compound code. The first
 * slot is operand and result at once, so operands have to be read before anything is written
 * there, and it may come back as a float!. Conversions go through convert, which raises on
 * failure, or convert_plain, which reports failure by its answer.
 */
#include "runtime/datatypes/integer.h"

#include <charconv>
#include <climits>
#include <cmath>

#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/extended_math.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/unset.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/stack.h"
#include "runtime/io/random.h"
#include "runtime/memory.h"
#include "runtime/symbol.h"

namespace vyn::integer {

namespace {

using extended_math::action_name;

[[noreturn]] void overflow() { errors::fire(errors::id::math_overflow); }

// Turns the cell into a float! holding d; the integer answer is then 0.
int32_t promote(Cell* cell, double d) {
	// A caller that passes no cell wants a bare int32_t and has no place for a float!, so it gets
	// math overflow instead.
	if (!cell) overflow();
	cell::set_type(cell, T_FLOAT);
	// The double covers word 2, where the left operand was; d has been computed from the operands
	// before the call.
	cell::put_double(cell, d);
	return 0;
}

// Hands the operation to the arithmetic of a compound right operand, which
// then comes first.
Cell* hand_over(MathOp op, Cell* left, Cell* right) {
	// Read before the swap, after which the right slot holds the integer.
	Type rt = cell::type_of(right);
	extended_math::DoMath worker = extended_math::worker(rt);
	if (!worker) datatype::fire_type(errors::id::script_invalid_type, rt);
	switch (rt) {
	case T_PAIR: case T_POINT2D: case T_POINT3D:
		// The swap would turn integer / pair into pair / integer, a different result, so the
		// division is refused first.
		if (op == OP_DIV) datatype::fire_word_type(errors::id::script_not_related, "divide", T_INTEGER);
		break;
	case T_TUPLE:
		// What remains for a tuple is add, multiply, and, or, xor, where the order of the operands
		// does not matter.
		if (op == OP_SUB || op == OP_DIV || op == OP_REM) datatype::fire_word_type(errors::id::script_not_related, action_name(op), T_INTEGER);
		break;
	case T_DATE:
		if (op != OP_ADD) datatype::fire_word_type(errors::id::script_not_related, action_name(op), T_INTEGER);
		break;
	default: break;
	}
	extended_math::swap_operands(left, right);
	if (op == OP_SUB && rt != T_TUPLE) {  // n - p is -p + n
		// After the swap the left slot holds the compound value: for 10 - 3x4 it becomes -3x-4,
		// and the worker then adds 10.
		actions::get<action::UnaryFn>(left, A_NEGATE)(left);
		op = OP_ADD;
	}
	return worker(op);
}

// Row entries for arithmetic take no arguments, so each operator gets its own instance with Op
// fixed at compile time.
template <MathOp Op>
Cell* arithmetic() {
	return do_math(Op);
}

// Binary exponentiation; false when an intermediate product overflows.
bool int_power(int32_t base, int32_t exponent, int32_t& result) {
	// The exponent must not be negative, since its bits are read as unsigned. For 3 to the power 5
	// (binary 101): r becomes 3, base goes 9, then 81, and the last bit gives r = 3 * 81 = 243.
	// Exponent 0 skips the loop and gives 1.
	int32_t r = 1;
	uint32_t e = uint32_t(exponent);
	while (e) {
		if ((e & 1) && __builtin_mul_overflow(r, base, &r)) return false;
		e >>= 1;
		// No squaring once the bits are used up: 46341 to the power 1 fits, but a needless 46341 *
		// 46341 = 2147488281 would report an overflow.
		if (e && __builtin_mul_overflow(base, base, &base)) return false;
	}
	result = r;
	return true;
}

// Stays in integers while the exponent is a non-negative integer and the products fit. In the
// other cases the base slot is turned into a float! and float_::power starts again from the same
// two slots.
Cell* power() {
	Cell* base = stack::arguments;
	const Cell* exponent = base + 1;
	Type et = cell::type_of(exponent);
	if (et != T_INTEGER && et != T_FLOAT) datatype::fire_call_type(errors::id::script_expect_arg, et, "exponent");
	int32_t r = 0;
	if (et == T_INTEGER && get(exponent) >= 0 && int_power(get(base), get(exponent), r)) return make_at(base, r);
	cell::set_type(base, T_FLOAT);
	// Relies on set_type leaving word 2 alone: the integer is read back from there, and then the
	// double is written over it.
	cell::put_double(base, double(int32_t(base->data2)));
	return float_::power();
}

// Negative values are replaced in the argument slot itself; -2147483648 raises math overflow here
// and does not become a float!.
Cell* absolute() {
	Cell* value = stack::arguments;
	value->data2 = uint32_t(integer::abs(get(value)));
	return value;
}

Cell* negate(Cell* value) {
	// The one value without a positive counterpart in 32 bits; negating it would be signed
	// overflow, which C++ leaves undefined.
	if (get(value) == INT32_MIN) overflow();
	value->data2 = uint32_t(-get(value));
	return value;
}

// In two's complement ~n is -n - 1, so 5 gives -6 and -1 gives 0; no input can overflow.
Cell* complement(Cell* value) {
	value->data2 = ~value->data2;
	return value;
}

// Works on word 2 only, so char! keeps its type.
Cell* random_action(Cell* value, bool seed, bool secure, bool) {
	// With seed the number feeds the generator and the answer is unset; otherwise the draw made
	// from the old value replaces it.
	if (seed) {
		random::seed(get(value));
		return unset::box();
	}
	value->data2 = uint32_t(random::rand_range(secure, get(value)));
	return value;
}

// The low bit gives the parity of negative numbers too, where a test for % 2 == 1 would fail: -3 %
// 2 is -1.
bool even(const Cell* value) { return (value->data2 & 1) == 0; }
bool odd(const Cell* value) { return (value->data2 & 1) != 0; }

// Works on the magnitude a, finds the multiples of s on both sides of it, lets the flags choose
// one and puts the sign back. For -7 with scale 5: a is 7, r 2, d 3, so toward is -5 and away
// gives -10; r < d picks -5. The flags even, half_down and half_ceiling matter only in a tie.
Cell* round(Cell* value, const Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
	bool half_ceiling) {
	if (scale && cell::is(scale, T_MONEY)) datatype::fire_call_type(errors::id::script_not_related, T_MONEY);
	int32_t v = get(value);
	if (v == INT32_MIN) return value;
	int64_t s = 1;
	if (scale) {
		if (!cell::is(scale, T_INTEGER)) {
			// A scale of another type moves the whole rounding to floats, so the answer is no
			// longer an integer!.
			float_::make_at(value, double(v));
			return float_::round(value, scale, even, down, half_down, floor, ceiling, half_ceiling);
		}
		// The sign of the scale is dropped, so -5 rounds like 5. The 64-bit type leaves room for
		// sums beyond the 32-bit range.
		s = integer::abs(get(scale));
	}
	// The zero test comes first because v % 0 is undefined. Past this line r lies between 1 and s
	// - 1, so toward and away differ. Without a scale s is 1 and the value leaves here unchanged.
	if (s == 0 || v % s == 0) return value;
	int64_t sign = v < 0 ? -1 : 1;
	int64_t a = v < 0 ? -int64_t(v) : v;
	int64_t r = a % s, d = s - r, up = a + d;
	int64_t toward = sign * (a - r);
	auto away = [&] {
		// The magnitude is checked before the sign is applied. For 2147483647 with scale 10, up is
		// 2147483650 and math overflow is raised.
		if (up > INT32_MAX) overflow();
		return sign * up;
	};
	int64_t result;
	if (down) {
		result = toward;
	} else if (floor || ceiling) {
		int64_t far = away();  // checked for both signs
		// Floor leaves zero behind for negatives and ceiling for positives: -7 with scale 5 gives
		// -10 for floor and -5 for ceiling.
		result = (floor ? sign < 0 : sign > 0) ? far : toward;
	} else if (r < d) {
		result = toward;
	} else if (r > d) {
		result = away();
	} else if (even) {
		// In a tie the multiple with the even quotient wins: with scale 10, 15 has quotient 1 and
		// goes to 20, while 25 has quotient 2 and also goes to 20.
		result = (a / s) % 2 == 0 ? toward : away();
	} else if (half_down) {
		result = toward;
	} else if (half_ceiling) {
		// Ties go toward positive infinity: with scale 10, 5 gives 10 and -5 gives 0.
		result = sign > 0 ? away() : toward;
	} else {
		result = away();
	}
	value->data2 = uint32_t(int32_t(result));
	return value;
}

int32_t compare(const Cell* value1, const Cell* value2, CompareOp op) {
	Type t = cell::type_of(value2);
	// These two operations want the same type, so an integer! and a char! with the same code
	// differ here though plain equality accepts them.
	if ((op == COMP_STRICT_EQUAL || op == COMP_FIND_SELECT) && t != T_INTEGER) return 1;
	switch (t) {
	case T_INTEGER:
	case T_CHAR: {
		int32_t a = get(value1), b = int32_t(value2->data2);
		// Subtracting instead could overflow for operands of opposite sign, such as 2147483647 and
		// -1.
		return (a > b) - (a < b);
	}
	case T_FLOAT: case T_PERCENT: case T_TIME: {
		// The integer is widened in a local cell, so value1 stays as it is.
		Cell f;
		float_::make_at(&f, double(get(value1)));
		return float_::compare(&f, value2, op);
	}
	case T_MONEY: {
		if (!extended_math::money_from_integer) return COMPARE_UNRELATED;
		Cell* top = stack::top;
		Cell money = *extended_math::money_from_integer(get(value1));
		// Put back once the money value has been copied out, so a comparison leaves the stack at
		// the height it found.
		stack::top = top;
		return actions::compare_raw(&money, value2, op);
	}
	default: return COMPARE_UNRELATED;
	}
}

int32_t from_text(Cell* text) {
	int32_t error;
	int32_t v = lexer::scan_integer(string::vs_head(text), string::width_of(text), string::vs_length(text), &error);
	if (error) datatype::fire_type(errors::id::script_bad_to_arg, T_INTEGER, text);
	return v;
}

int32_t convert(Cell* spec) {
	Type t = cell::type_of(spec);
	switch (t) {
	case T_INTEGER:
	case T_CHAR: return int32_t(spec->data2);
	case T_FLOAT:
	case T_PERCENT:
		// Must come before the cast, which is undefined for NaN and for values that do not fit.
		// The cast itself truncates: 2.9 gives 2 and -2.9 gives -2.
		if (float_out_of_range(spec)) datatype::fire_type(errors::id::script_type_limit, T_INTEGER);
		return int32_t(cell::get_double(spec));
	case T_TIME: return float_::round_to_int(cell::get_double(spec));
	case T_BINARY: return from_binary(spec);
	case T_ISSUE: return from_issue(spec);
	case T_MONEY:
		if (extended_math::money_to_integer) return extended_math::money_to_integer(spec);
		break;
	case T_DATE:
		if (extended_math::date_to_seconds) return from_double(extended_math::date_to_seconds(spec));
		break;
	default:
		if (string::any_string(t)) return from_text(spec);
		break;
	}
	// Reached by types without a conversion, and by money! and date! while their hooks are not
	// set.
	datatype::fire_type(errors::id::script_bad_to_arg, T_INTEGER, spec);
}

Cell* to(Cell* proto, Cell* spec, Type) {
	// Converted before proto is written, so a raise leaves proto untouched and both pointers may
	// name one cell.
	int32_t v = convert(spec);
	cell::make_integer(proto, v);
	return proto;
}

Cell* make(Cell* proto, Cell* spec, Type type) {
	if (cell::is(spec, T_LOGIC)) {
		cell::make_integer(proto, logic::get(spec) ? 1 : 0);
		return proto;
	}
	return to(proto, spec, type);
}

int32_t form(const Cell* value, Cell* buffer, const Cell*, int32_t part) {
	Series* s = memory::buffer_of(buffer);
	// The longest text, -2147483648, has 11 characters. The sum is done in 64 bits so that a tail
	// near the 32-bit limit cannot wrap and pass the test.
	if (s->unit() == 1 && uint64_t(s->tail) + 11 <= s->size) {
		// Digits and sign are ASCII: a one-byte text with room takes them in place.
		char* at = reinterpret_cast<char*>(s->tail_ptr());
		char* end = form_signed(get(value), at);
		s->tail += uint32_t(end - at);
		return part - int32_t(end - at);
	}
	// Wider units or too little room: the digits are built locally and appended through string.
	char text[12];
	char* end = form_signed(get(value), text);
	string::append_literal(buffer, std::string_view(text, size_t(end - text)));
	return part - int32_t(end - text);
}

int32_t mold(const Cell* value, Cell* buffer, bool, bool, bool, const Cell* arg, int32_t part, int32_t) {
	return form(value, buffer, arg, part);
}

}  // namespace

// Each case has to give the same number as convert does for that type. A failure is answered with
// false where convert would raise.
bool convert_plain(const Cell* spec, int32_t& v) {
	switch (cell::type_of(spec)) {
	case T_INTEGER:
	case T_CHAR: v = int32_t(spec->data2); return true;
	case T_FLOAT:
	case T_PERCENT:
		if (float_out_of_range(spec)) return false;
		v = int32_t(cell::get_double(spec));
		return true;
	case T_STRING: {
		Cell text = *spec;  // reading clamps the index
		int32_t error;
		int32_t n = lexer::scan_integer(string::vs_head(&text), string::width_of(&text), string::vs_length(&text), &error);
		if (error) return false;
		v = n;
		return true;
	}
	default: return false;
	}
}

Cell* push(int32_t v) {
	Cell* c = stack::alloc_slot();
	cell::make_integer(c, v);
	return c;
}

// Overwrites the first argument, so read the arguments before calling it.
Cell* box(int32_t v) {
	cell::make_integer(stack::arguments, v);
	return stack::arguments;
}

Cell* make_in(const Cell* block, int32_t v) {
	Cell* c = memory::alloc_tail(block);
	cell::make_integer(c, v);
	return c;
}

// Reads word 2 whatever the type, so the caller must know that the slot holds an integer!.
int32_t get_first() { return get(stack::arguments); }
int32_t get_first_or_zero() { return cell::is(stack::arguments, T_INTEGER) ? get(stack::arguments) : 0; }

int32_t abs(int32_t v) {
	if (v == INT32_MIN) overflow();
	return v < 0 ? -v : v;
}

// Eleven characters hold any int32_t, so to_chars cannot run out of room; it writes no closing
// zero byte.
char* form_signed(int32_t v, char* out) { return std::to_chars(out, out + 11, v).ptr; }

bool float_out_of_range(const Cell* value) {
	double d = cell::get_double(value);
	// Written as a negated range test because comparisons with NaN are false: NaN then counts as
	// out of range.
	return !(d <= 2147483647.0 && d >= -2147483648.0);
}

int32_t from_double(double d) {
	// The bounds are tested before truncation, so 2147483647.5 is refused although its whole part
	// would fit.
	if (!(d <= 2147483647.0 && d >= -2147483648.0)) datatype::fire_type(errors::id::script_type_limit, T_INTEGER);
	return int32_t(d);
}

// With a cell, look at its type afterwards: an answer of 0 may be a true zero or the sign that the
// cell became a float!.
int32_t do_math_op(int32_t left, int32_t right, MathOp op, Cell* cell) {
	int32_t r = 0;
	switch (op) {
	case OP_ADD:
		if (__builtin_add_overflow(left, right, &r)) return promote(cell, double(int64_t(left) + right));
		break;
	case OP_SUB:
		if (__builtin_sub_overflow(left, right, &r)) return promote(cell, double(int64_t(left) - right));
		break;
	case OP_MUL:
		// The product of two 32-bit values fits in 64 bits, so only the step to double can round:
		// 100000 * 100000 gives 10000000000.0.
		if (__builtin_mul_overflow(left, right, &r)) return promote(cell, double(int64_t(left) * right));
		break;
	case OP_DIV:
		if (right == 0) errors::fire(errors::id::math_zero_divide);
		// The quotient 2147483648 does not fit. This has to precede the % below, which is
		// undefined for the same pair.
		if (left == INT32_MIN && right == -1) overflow();
		// 7 / 2 gives 3.5 with a cell and 3 without one; 6 / 2 stays the integer 3 in both cases.
		if (cell && left % right != 0) return promote(cell, double(left) / double(right));
		r = left / right;
		break;
	case OP_REM:
		if (right == 0) errors::fire(errors::id::math_zero_divide);
		if (left == INT32_MIN && right == -1) overflow();
		// The sign follows the left operand: -7 rem 3 is -1.
		r = left % right;
		break;
	case OP_OR: r = left | right; break;
	case OP_AND: r = left & right; break;
	case OP_XOR: r = left ^ right; break;
	}
	// The type is left alone, so a char! passed as the cell stays a char!.
	if (cell) cell->data2 = uint32_t(r);
	return r;
}

Cell* do_math(MathOp op) {
	Cell* left = stack::arguments;
	Cell* right = left + 1;
	switch (cell::type_of(right)) {
	case T_INTEGER:
	case T_CHAR: do_math_op(get(left), int32_t(right->data2), op, left); return left;
	case T_FLOAT: case T_PERCENT: case T_TIME: return float_::do_math(op);
	case T_MONEY: {
		extended_math::DoMath worker = extended_math::worker(T_MONEY);
		if (!worker) break;
		return worker(op);
	}
	case T_PAIR: case T_POINT2D: case T_POINT3D: case T_TUPLE: case T_DATE: return hand_over(op, left, right);
	case T_VECTOR:
		if (!extended_math::vector_scalar) break;
		// The answer belongs in the first slot, wherever the vector code left it.
		return cell::copy(extended_math::vector_scalar(op, left, right), left);
	default: break;
	}
	datatype::fire_type(errors::id::script_invalid_type, cell::type_of(right));
}

int32_t from_binary(Cell* binary) {
	const uint8_t* bytes = string::vs_head(binary);
	uint32_t count = string::vs_length(binary);
	uint32_t v = 0;
	// Bytes 01 02 give 1, then 1 * 256 + 2 = 258. Short input is not sign-extended, so a lone FF
	// is 255, while four FF bytes give -1.
	for (uint32_t i = 0; i < count && i < 4; i++) v = (v << 8) | bytes[i];
	return int32_t(v);
}

int32_t from_issue(const Cell* issue) {
	std::string_view name = symbol::name(issue->data2);
	// Eight digits of 4 bits fill the 32 bits exactly, so the shifts below lose nothing; #FFFFFFFF
	// comes out as -1.
	if (name.empty() || name.size() > 8) errors::fire(errors::id::script_invalid_data, issue);
	uint32_t v = 0;
	for (char ch : name) {
		// The uint8_t step keeps bytes above 127 from turning into huge numbers through a signed
		// char. Below, c | 0x20 folds A-F onto a-f.
		uint32_t c = uint8_t(ch), digit;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
			digit = (c | 0x20) - 'a' + 10;
		else
			errors::fire(errors::id::script_invalid_data, issue);
		v = v << 4 | digit;
	}
	return int32_t(v);
}

// A new operator needs both its entry here and its case in do_math_op.
void init_type() {
	ActionRow row{};
	row.make = make;
	row.random = random_action;
	row.to = to;
	row.form = form;
	row.mold = mold;
	row.compare = compare;
	row.absolute = absolute;
	row.add = arithmetic<OP_ADD>;
	row.divide = arithmetic<OP_DIV>;
	row.multiply = arithmetic<OP_MUL>;
	row.negate = negate;
	row.power = power;
	row.remainder = arithmetic<OP_REM>;
	row.round = round;
	row.subtract = arithmetic<OP_SUB>;
	row.even_q = even;
	row.odd_q = odd;
	row.and_t = arithmetic<OP_AND>;
	row.complement = complement;
	row.or_t = arithmetic<OP_OR>;
	row.xor_t = arithmetic<OP_XOR>;
	registry::register_type(T_INTEGER, Type(0), "integer!", row);
}

}  // namespace vyn::integer
