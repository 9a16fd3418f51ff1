/*
 * Does arithmetic, comparison, rounding, conversion and text output for binary64 values, and
 * init_type registers these as the actions of float!. Operators go through do_math, which reads
 * the two argument slots, passes tuple, money, point and vector operands to the hooks in
 * extended_math, and otherwise computes in double and overwrites the left slot. Loose equality
 * tolerates small differences through almost_equal, while ordering and sorting compare exact
 * values. Text leaves by two paths: form goes through form_double and obeys the pretty switch,
 * while mold ignores that switch and keeps the digits needed to read the same value back.
 */
#include "runtime/datatypes/float.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/extended_math.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/unset.h"
#include "runtime/datatypes/block.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/stack.h"
#include "runtime/io/random.h"
#include "runtime/memory.h"
#include "runtime/utf8.h"

namespace vyn::float_ {

bool pretty = true;
bool full = false;

namespace {

// All eleven exponent bits set marks an infinity or a NaN; not_finite tests for exactly that.
constexpr uint64_t EXPONENT_BITS = 0x7FF0000000000000ull;
// The gap between 1.0 and the next double, 2^-52. It is an absolute tolerance in almost_equal and
// the cut-off below which form_double prints zero.
constexpr double EPSILON = 2.220446049250313e-16;

[[noreturn]] void invalid_type(Type t) { datatype::fire_type(errors::id::script_invalid_type, t); }

char* put(char* out, std::string_view text) {
	std::memcpy(out, text.data(), text.size());
	return out + text.size();
}

// The digits of one kind, or of its shorter retry once the first text
// showed a noisy tail.
char* print_kind(char* out, double d, int kind, bool retry) {
	if (retry) return numconv::form_general(out, d, kind == 0 || kind == 4 || kind == 5 ? 5 : 14);
	switch (kind) {
	case 0: case 2: case 5: return numconv::form_general(out, d, 7);
	case 3: return numconv::form_general(out, d, 13);
	case 4: return numconv::form_float(out, d, 6, false);
	default: return numconv::form_general(out, d, 16);
	}
}

// A text as long as the precision allows whose last two digits are "01"
// or "99": the binary value showing through, worth printing shorter.
bool noisy(const char* text, const char* end) {
	if (*text == '-') text++;
	const char* e = static_cast<const char*>(std::memchr(text, 'e', size_t(end - text)));
	const char* digits_end = e ? e : end;
	std::ptrdiff_t length = digits_end - text;
	// Sixteen digits and a point make 17 characters, and a leading "0." makes 18, so the limit is
	// one higher there. "1.100000000000001" (17) is retried and comes out as 1.1,
	// "0.7999999999999999" (18) as 0.8. The sign was skipped above so that it does not count.
	std::ptrdiff_t limit = !e && *text == '0' ? 17 : 16;
	if (length <= limit) return false;
	return (digits_end[-2] == '0' && digits_end[-1] == '1') || (digits_end[-2] == '9' && digits_end[-1] == '9');
}

// Ordered keys: adjacent doubles differ by 1, both zeros map to 2^63.
uint64_t ordered_key(double d) {
	uint64_t bits = std::bit_cast<uint64_t>(d);
	// For negative values the subtraction reverses the order: -0.0 has the bits 2^63 and maps to
	// 2^63, the next double below it to 2^63 - 1, and keys go on falling as the magnitude grows.
	return bits >> 63 ? 0 - bits : bits + (uint64_t(1) << 63);
}

int32_t three_way(double a, double b) { return (a > b) - (a < b); }

// A NaN operand: every equality and every ordering is false.
int32_t compare_nan(CompareOp op) { return op == COMP_GREATER || op == COMP_GREATER_EQUAL ? -1 : 1; }

// The equality cases answer only 0 or 1, the ordering cases -1, 0 or 1. Tolerant equality is not
// transitive and would upset a sort, so it is kept to the two loose operators; two values can
// therefore be loosely equal and still be ordered. COMP_SAME compares bits: 0.0 and -0.0 differ,
// and a NaN matches one with identical bits.
int32_t compare_doubles(double a, double b, CompareOp op) {
	switch (op) {
	case COMP_EQUAL: case COMP_NOT_EQUAL: return almost_equal(a, b) ? 0 : 1;
	case COMP_STRICT_EQUAL: return a == b ? 0 : 1;
	case COMP_SAME: return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) ? 0 : 1;
	case COMP_SORT: case COMP_CASE_SORT:
		// NaN sorts after every number, so the order stays total.
		if (std::isnan(a) || std::isnan(b)) return int32_t(std::isnan(a)) - int32_t(std::isnan(b));
		return three_way(a, b);
	default:
		if (std::isnan(a) || std::isnan(b)) return compare_nan(op);
		return three_way(a, b);
	}
}

// A float against a money! value: money's own comparison with the operands
// exchanged, so both orders agree, floats outside money's range included.
int32_t compare_money(double a, const Cell* money, CompareOp op) {
	if (!registry::entry(T_MONEY, A_COMPARE)) return COMPARE_UNRELATED;
	// A NaN is answered before the exchange, so the negation at the end never reaches it.
	if (std::isnan(a)) return compare_nan(op);
	Cell f;
	make_at(&f, a);
	int32_t r = actions::compare_raw(money, &f, op);
	// The operands were exchanged, so the sign is turned back. COMPARE_UNRELATED is a marker and
	// not an ordering, so it must pass through unnegated.
	return r == COMPARE_UNRELATED ? r : -r;
}

// The choices of the round action. round_quotient tests down, floor and ceiling first and then the
// tie rules even, half_down and half_ceiling, so the earlier one wins if several are set. With
// none set, a tie goes away from zero.
struct Rounding {
	bool even, down, half_down, floor, ceiling, half_ceiling;
};

// Works on the magnitude and puts the sign back with copysign, so -0.3 becomes -0.0. Only floor,
// ceiling and half_ceiling look at the signed value. For q = -2.5, even, half_down and
// half_ceiling give -2, and no flag gives -3.
double round_quotient(double q, const Rounding& m) {
	double a = std::fabs(q), low = std::floor(a);
	if (m.down) return std::copysign(low, q);
	if (m.floor) return std::floor(q);
	if (m.ceiling) return std::ceil(q);
	double middle = low + 0.5;
	if (a < middle) return std::copysign(low, q);
	if (a > middle) return std::copysign(std::ceil(a), q);
	// The remainder by 2 tells whether low is even: 2.5 leaves 0.5 and goes to 2, 3.5 leaves 1.5
	// and goes to 4.
	if (m.even) return std::copysign(std::fmod(a, 2.0) < 1.0 ? low : std::ceil(a), q);
	if (m.half_down) return std::copysign(low, q);
	if (m.half_ceiling) return std::ceil(q);
	return std::copysign(std::ceil(a), q);
}

// d rounded to a multiple of the scale s (not negative). A scale at or
// below d's own precision, zero included, leaves d as it is.
double round_to_scale(double d, double s, const Rounding& m) {
	if (s == 0.0 || s < std::fabs(d) * 0x1p-53) return d;
	// A scale below 1 is applied through its inverse, which gives cleaner decimals: 0.32 with
	// scale 0.1 becomes 3.2, then 3, then 3 / 10 = 0.3, where 3 * 0.1 would give
	// 0.30000000000000004.
	double inverse = s < 1.0 ? 1.0 / s : 0.0;
	if (s >= 1.0 || std::isinf(inverse)) {  // subnormal scales divide directly
		double result = round_quotient(d / s, m) * s;
		// Rounding up near the top of the range can carry the product past the largest double.
		// Landing exactly on DBL_MAX counts as overflow too.
		if (std::isinf(result) || std::fabs(result) == DBL_MAX) errors::fire(errors::id::math_overflow);
		return result;
	}
	return round_quotient(d * inverse, m) / inverse;
}

double scale_of(const Cell* scale) {
	switch (cell::type_of(scale)) {
	// The absolute value is taken after the conversion to double, so the smallest integer, which
	// has no positive counterpart of its own width, works as well.
	case T_INTEGER: return std::fabs(double(integer::get(scale)));
	case T_FLOAT: case T_PERCENT: case T_TIME: return std::fabs(get(scale));
	default: errors::fire(errors::id::script_invalid_arg, scale);
	}
}

// Fixes the operator at compile time, because the arithmetic entries of the action row take no
// argument that could name it.
template <MathOp Op>
Cell* arithmetic() {
	return do_math(Op);
}

Cell* absolute() {
	Cell* value = stack::arguments;
	// Word 3 is the high half of the double and its top bit is the sign. Clearing that bit handles
	// -0.0 and NaN like any other value and leaves the type in the header alone.
	value->data3 &= 0x7FFFFFFFu;
	return value;
}

Cell* negate(Cell* value) {
	cell::put_double(value, -get(value));
	return value;
}

// The seed is the xor of the double's halves; the type is kept.
Cell* random_action(Cell* value, bool seed, bool secure, bool) {
	if (seed) {
		random::seed(int32_t(value->data2 ^ value->data3));
		return unset::box();
	}
	cell::put_double(value, random_raw(get(value), secure));
	return value;
}

bool odd(const Cell* value) {
	// fmod keeps the sign of its first operand, so -3.7 truncates to -3 and leaves -1. An infinity
	// or a NaN leaves NaN, which matches neither value, so even answers true for both.
	double r = std::fmod(std::trunc(get(value)), 2.0);
	return r == 1.0 || r == -1.0;
}
bool even(const Cell* value) { return !odd(value); }

// [mantissa exponent]: the decimal number the mantissa prints as, scaled by
// 10^exponent, correctly rounded.
double from_pair_block(Cell* spec, Type type) {
	if (block::vs_length(spec) != 2) datatype::fire_type(errors::id::script_bad_to_arg, type, spec);
	double parts[2];
	for (int i = 0; i < 2; i++) {
		const Cell* item = block::vs_head(spec) + i;
		switch (cell::type_of(item)) {
		case T_INTEGER: parts[i] = integer::get(item); break;
		case T_FLOAT: case T_PERCENT: parts[i] = get(item); break;
		default: datatype::fire_type(errors::id::script_bad_to_arg, T_FLOAT, spec);
		}
	}
	double e = std::trunc(parts[1]);
	if (std::isnan(e)) return NAN;
	// The clamp comes before the cast because converting an out-of-range double to int is
	// undefined. An infinite exponent is caught here too.
	int exponent = e > 100000 ? 100000 : e < -100000 ? -100000 : int(e);
	char text[numconv::TEXT_CAPACITY];
	// Shifting the exponent of the decimal text rounds once, where multiplying by a power of ten
	// could round again. [1.5 3] prints as 1.5 and is read with exponent 3 as 1500.0.
	char* end = numconv::form_float(text, parts[0], 0, false);
	size_t unconsumed;
	return numconv::decimal_to_float(std::string_view(text, size_t(end - text)), exponent, unconsumed);
}

double from_binary(Cell* spec) {
	const uint8_t* bytes = string::vs_head(spec);
	uint32_t count = string::vs_length(spec);
	uint64_t bits = 0;
	// Bytes are taken in big-endian order and those after the eighth are ignored. Shorter input
	// fills the low end: 3F F0 followed by six zero bytes gives 1.0, but the single byte 01 gives
	// the smallest subnormal. No bytes give 0.0.
	for (uint32_t i = 0; i < count && i < 8; i++) bits = (bits << 8) | bytes[i];
	return std::bit_cast<double>(bits);
}

// float! scans the float syntax; percent! loads one value, which must be a
// number.
double from_text(Cell* spec, Type type) {
	if (type == T_FLOAT) {
		int32_t error;
		double d = lexer::scan_float(string::vs_head(spec), string::width_of(spec), string::vs_length(spec), &error);
		if (error) datatype::fire_type(errors::id::script_bad_to_arg, type, spec);
		return d;
	}
	Cell loaded;
	load_value(spec, &loaded);
	switch (cell::type_of(&loaded)) {
	case T_INTEGER: return integer::get(&loaded);
	case T_FLOAT: case T_PERCENT: return get(&loaded);
	default: datatype::fire_type(errors::id::script_bad_to_arg, type, spec);
	}
}

// make and to of float! and percent!: type is the one asked for.
Cell* make(Cell* proto, Cell* spec, Type type) {
	Type st = cell::type_of(spec);
	double d;
	switch (st) {
	case T_INTEGER: case T_CHAR: d = double(int32_t(spec->data2)); break;
	case T_FLOAT: case T_PERCENT: case T_TIME: d = get(spec); break;
	case T_BINARY: d = from_binary(spec); break;
	case T_BLOCK: case T_PAREN: case T_HASH: d = from_pair_block(spec, type); break;
	case T_MONEY:
		// The money conversion is a hook; while it is null, a money! value is refused like a type
		// that has no conversion.
		if (!extended_math::money_to_float) datatype::fire_type(errors::id::script_bad_to_arg, type, spec);
		d = extended_math::money_to_float(spec);
		break;
	default:
		if (!string::any_string(st)) datatype::fire_type(errors::id::script_bad_to_arg, type, spec);
		d = from_text(spec, type);
		break;
	}
	// proto is written only after the conversion has succeeded, so an error leaves it untouched,
	// and spec may be the same cell.
	cell::set(proto, type);
	cell::put_double(proto, d);
	return proto;
}

int32_t form(const Cell* value, Cell* buffer, const Cell*, int32_t part) {
	char text[FORM_CAPACITY];
	char* end = form_double(text, get(value), 1);
	string::append_literal(buffer, std::string_view(text, size_t(end - text)));
	// Answers what is left of part. The text is appended whole even when it is longer than that,
	// so the answer can be negative.
	return part - int32_t(end - text);
}

// Shortest text that reads back as the same double.
int32_t mold(const Cell* value, Cell* buffer, bool, bool, bool, const Cell*, int32_t part, int32_t) {
	char text[numconv::TEXT_CAPACITY];
	char* end = numconv::form_float(text, get(value), 0, true);
	string::append_literal(buffer, std::string_view(text, size_t(end - text)));
	return part - int32_t(end - text);
}

}  // namespace

Cell* push(double d) { return make_at(stack::alloc_slot(), d); }
Cell* push_halves(uint32_t low, uint32_t high) { return push(std::bit_cast<double>(uint64_t(high) << 32 | low)); }
Cell* box(double d) { return make_at(stack::arguments, d); }
Cell* make_in(const Cell* block, double d) { return make_at(memory::alloc_tail(block), d); }

bool is_nan(double d) { return std::isnan(d); }
bool is_nan32(float f) { return f != f; }
bool not_finite(double d) { return (std::bit_cast<uint64_t>(d) & EXPONENT_BITS) == EXPONENT_BITS; }

int32_t round_to_int(double d) {
	// The constant is the largest double below 0.5. Adding 0.5 itself would round
	// 0.49999999999999994 up to 1.0; with this constant it stays below 1 and truncates to 0, while
	// 0.5 still reaches 1.0.
	double r = std::trunc(std::fabs(d) + 0.49999999999999994);
	return integer::from_double(std::copysign(r, d));
}

double random_raw(double d, bool secure) {
	if (secure) {
		double d1 = random::secure_next(), d2 = random::secure_next();
		// d2 picks the coarse step and d1 a fraction of one step. With d = 0 the divisor is
		// infinite and the result 0.
		return (d2 + d1 / 2147483647.0) / (2147483648.0 / d);
	}
	// The highest draw, 0x7FFFFFFF, gives exactly d, so the upper end is included.
	return double(random::next() & 0x7FFFFFFF) / 2147483647.0 * d;
}

bool almost_equal(double a, double b) {
	if (std::isnan(a) || std::isnan(b)) return false;
	if (a == b) return true;
	// Needed before the key test: an infinity's key lies just 1 beyond that of the largest finite
	// double, so the two would pass as equal.
	if (std::isinf(a) || std::isinf(b)) return false;
	// Covers values around zero: 1e-20 and -1e-20 are very close, yet a huge number of doubles
	// lies between their keys.
	if (std::fabs(a - b) < EPSILON) return true;
	uint64_t ka = ordered_key(a), kb = ordered_key(b);
	return (ka > kb ? ka - kb : kb - ka) <= 10;
}

bool almost_equal32(float a, float b) {
	if (a != a || b != b) return false;
	if (a == b) return true;
	uint32_t pa = std::bit_cast<uint32_t>(a), pb = std::bit_cast<uint32_t>(b);
	uint32_t ma = pa & 0x7FFFFFFFu, mb = pb & 0x7FFFFFFFu;
	// From the largest finite float upward, two values of one sign are equal when their bit
	// patterns are less than 2^20 apart. Unlike in almost_equal, an infinity therefore equals the
	// largest finite float of its sign: 0x7F800000 and 0x7F7FFFFF are 1 apart.
	if (ma >= 0x7F7FFFFFu || mb >= 0x7F7FFFFFu) {
		if ((pa ^ pb) >> 31) return false;
		return (ma > mb ? ma - mb : mb - ma) < 0x100000u;
	}
	int64_t ka = int32_t(pa), kb = int32_t(pb);
	// Mirrors negative patterns so that the keys follow numeric order: -0.0 becomes 0 and the next
	// float below it -1. The 64-bit type keeps the later subtraction from overflowing.
	if (ka < 0) ka = INT32_MIN - ka;
	if (kb < 0) kb = INT32_MIN - kb;
	return (ka > kb ? ka - kb : kb - ka) <= 10;
}

char* form_double(char* out, double d, int kind) {
	// Infinities and NaN leave first, so their text gets neither a percent sign nor an added ".0".
	if (not_finite(d)) return numconv::form_general(out, d, 1);
	if (pretty && std::fabs(d) < EPSILON) return put(out, kind == 2 || kind == 3 ? "0%" : kind == 5 ? "0" : "0.0");
	char* end = print_kind(out, d, kind, false);
	if (pretty && noisy(out, end)) end = print_kind(out, d, kind, true);
	if (kind == 2 || kind == 3) {
		*end++ = '%';
		return end;
	}
	if (kind == 4 || kind == 5 || std::memchr(out, '.', size_t(end - out))) return end;
	char* e = static_cast<char*>(std::memchr(out, 'e', size_t(end - out)));
	char* at = e ? e : end;
	// Opens a gap of two characters for ".0" before the exponent, or at the end if there is none:
	// "3" becomes "3.0" and "1e20" becomes "1.0e20". FORM_CAPACITY leaves room for this.
	std::memmove(at + 2, at, size_t(end - at));
	at[0] = '.';
	at[1] = '0';
	return end + 2;
}

double do_math_op(double x, double y, MathOp op) {
	switch (op) {
	case OP_ADD: return x + y;
	case OP_SUB: return x - y;
	case OP_MUL: return x * y;
	case OP_DIV: return x / y;
	case OP_REM:
		// A zero divisor goes to fmod too and gives NaN. An infinite divisor returns a finite x
		// unchanged and turns an infinite or NaN x into NaN.
		if (std::isfinite(y)) return std::fmod(x, y);
		if (std::isnan(y)) return y;
		return std::isfinite(x) ? x : NAN;
	default: datatype::fire_call_type(errors::id::script_cannot_use, T_FLOAT);
	}
}

Cell* do_math(MathOp op) {
	Cell* left = stack::arguments;
	Cell* right = left + 1;
	Type lt = cell::type_of(left), rt = cell::type_of(right);
	switch (rt) {
	case T_INTEGER: case T_FLOAT: case T_PERCENT: case T_TIME: break;
	case T_CHAR:
		if (lt == T_TIME || lt == T_PERCENT) invalid_type(rt);
		break;
	case T_TUPLE:
	case T_MONEY:
		if (!extended_math::worker(rt)) invalid_type(rt);
		return extended_math::worker(rt)(op);
	case T_PAIR: case T_POINT2D: case T_POINT3D:
		if (lt == T_TIME || !extended_math::worker(rt)) invalid_type(rt);
		// These two depend on the order of their operands, so they are refused before the exchange
		// below could change their meaning.
		if (op == OP_SUB || op == OP_DIV) datatype::fire_word_type(errors::id::script_not_related, extended_math::action_name(op), rt);
		extended_math::swap_operands(left, right);
		return extended_math::worker(rt)(op);
	case T_VECTOR:
		if (!extended_math::vector_scalar) invalid_type(rt);
		return cell::copy(extended_math::vector_scalar(op, left, right), left);
	default: invalid_type(rt);
	}
	double x = lt == T_INTEGER ? double(integer::get(left)) : get(left);
	// A char! keeps its codepoint in the word where an integer! keeps its value, so one cast reads
	// both.
	double y = rt == T_INTEGER || rt == T_CHAR ? double(int32_t(right->data2)) : get(right);
	double r = do_math_op(x, y, op);
	// Both operands have been read by now, so the left slot can become the result. A time! on
	// either side wins, then a percent! on the left: 50% * 2 stays a percent!, while 2.0 * 50% is
	// the float! 1.0.
	cell::set_type(left, lt == T_TIME || rt == T_TIME ? T_TIME : lt == T_PERCENT ? T_PERCENT : T_FLOAT);
	cell::put_double(left, r);
	return left;
}

int32_t compare(const Cell* value1, const Cell* value2, CompareOp op) {
	Type t2 = cell::type_of(value2);
	// Under these operators a different type means unequal at once. The others go on to the
	// numeric value, so 1.0 and the integer 1 are loosely but not strictly equal.
	if ((op == COMP_STRICT_EQUAL || op == COMP_SAME || op == COMP_FIND_SELECT) && t2 != cell::type_of(value1)) return 1;
	double a = get(value1);
	switch (t2) {
	case T_INTEGER: return compare_doubles(a, double(integer::get(value2)), op);
	case T_FLOAT: case T_PERCENT: case T_TIME: return compare_doubles(a, get(value2), op);
	case T_MONEY: return compare_money(a, value2, op);
	default: return COMPARE_UNRELATED;
	}
}

Cell* power() {
	Cell* base = stack::arguments;
	const Cell* exponent = base + 1;
	Type et = cell::type_of(exponent);
	double e;
	if (et == T_INTEGER)
		e = integer::get(exponent);
	else if (et == T_FLOAT)
		e = get(exponent);
	else
		datatype::fire_call_type(errors::id::script_expect_arg, et, "exponent");
	// Only the number is replaced, so the result keeps the type of the base.
	cell::put_double(base, std::pow(get(base), e));
	return base;
}

Cell* round(Cell* value, const Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
	bool half_ceiling) {
	if (scale && cell::is(scale, T_MONEY)) datatype::fire_call_type(errors::id::script_not_related, T_MONEY);
	bool percent = cell::is(value, T_PERCENT);
	// A percent! is held as a fraction, so the default step is one point: 12.6% is 0.126, scaled
	// to 12.6, rounded to 13 and stored as 0.13. A given scale of 5 becomes 0.05 in the same way.
	double s = percent ? 0.01 : 1.0;
	// A number scales a percent in points; a percent scale is a fraction already.
	if (scale) s = percent && !cell::is(scale, T_PERCENT) ? scale_of(scale) / 100.0 : scale_of(scale);
	double r = round_to_scale(get(value), s, Rounding{even, down, half_down, floor, ceiling, half_ceiling});
	if (!scale) {
		cell::put_double(value, r);
	} else if (cell::is(scale, T_INTEGER)) {
		// The result takes the type of the scale: 7.8 with the integer scale 5 gives 1.56, then 2,
		// then the integer 10. A result outside the 32-bit range raises an error.
		cell::make_integer(value, integer::from_double(std::trunc(r)));
	} else {
		cell::set_type(value, cell::type_of(scale));
		cell::put_double(value, r);
	}
	return value;
}

void load_value(Cell* text, Cell* out) {
	int32_t count = -1;
	// count goes in as -1 and comes back as the byte length that the lexer is given.
	const uint8_t* utf8 = unicode::to_utf8(text, &count);
	lexer::load_value(utf8, uint32_t(count), out);
}

void init_type() {
	ActionRow row{};
	row.make = make;
	row.random = random_action;
	// One function serves make and to, as it receives the wanted type as an argument.
	row.to = make;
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
	registry::register_type(T_FLOAT, Type(0), "float!", row);
}

}  // namespace vyn::float_
