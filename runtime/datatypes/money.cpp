/*
 * Implements exact decimal amounts of money, kept in one cell as a sign flag, a currency byte and
 * 22 packed decimal digits, the last five being the fraction. Arithmetic and rounding decode the
 * cell into an Amount, a whole number of 0.00001 units, compute on that and encode the result
 * through make_at, which refuses amounts that do not fit. Currencies are 1-based positions in one
 * shared list, with 0 for none, so init_currencies has to fill that list before a code can be
 * resolved. init_type puts the operations into the action table and the mixed-type arithmetic
 * hooks.
 */
#include "runtime/datatypes/money.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/compound.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/extended_math.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/spans.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/stack.h"
#include "runtime/io/random.h"
#include "runtime/symbol.h"
#include "runtime/words.h"
#include "runtime/number_text.h"

namespace vyn::money {

// Read only while digits_setting is null. Once a setting is installed, a value that is not an
// integer! gives 2, whatever is stored here.
int32_t digits_option = 2;
const Cell* (*digits_setting)() = nullptr;

namespace {

using datatype::fire_type;

constexpr Magnitude pow10(int n) {
	Magnitude p = 1;
	while (n-- > 0) p *= 10;
	return p;
}
constexpr Magnitude LIMIT = pow10(DIGITS);  // first amount that does not fit
constexpr Magnitude UNIT = pow10(FRAC_DIGITS);  // $1
// A product of more digits than this cannot fit once scaled back.
constexpr int PRODUCT_DIGITS = DIGITS + FRAC_DIGITS + 1;

// The digits follow the currency byte, two per byte, most significant first. $1.50 is 150000
// units, so byte 8 of the digits is 0x15 and the other ten are 0.
inline uint8_t* digit_bytes(Cell* m) { return reinterpret_cast<uint8_t*>(m) + 5; }
inline const uint8_t* digit_bytes(const Cell* m) { return reinterpret_cast<const uint8_t*>(m) + 5; }
inline uint8_t& currency_byte(Cell* m) { return reinterpret_cast<uint8_t*>(m)[4]; }
inline uint8_t currency_of(const Cell* m) { return reinterpret_cast<const uint8_t*>(m)[4]; }

// Packed BCD bytes (two digits each) to their values 0-99, and back.
constexpr auto BCD_VALUE = [] {
	// Sized for every byte value, so a byte with a nibble above 9 still indexes inside the table.
	// 0x47 gives 4 * 10 + 7 = 47.
	std::array<uint8_t, 256> t{};
	for (uint32_t i = 0; i < 256; i++) t[i] = uint8_t((i >> 4) * 10 + (i & 0xF));
	return t;
}();
constexpr auto BCD_BYTE = [] {
	std::array<uint8_t, 100> t{};
	for (uint32_t i = 0; i < 100; i++) t[i] = uint8_t((i / 10) << 4 | i % 10);
	return t;
}();
constexpr uint64_t E8 = 100000000ull, E16 = E8 * E8;

// The 22 digits read as 6 + 8 + 8: independent products, no long chain.
inline uint32_t eight_digits(const uint8_t* d) {
	return BCD_VALUE[d[0]] * 1000000u + BCD_VALUE[d[1]] * 10000u + BCD_VALUE[d[2]] * 100u + BCD_VALUE[d[3]];
}
// x must be below 10^8: the first byte is looked up without a remainder, so a larger x would index
// past the 100 entries of BCD_BYTE.
inline void put_eight_digits(uint8_t* d, uint32_t x) {
	d[3] = BCD_BYTE[x % 100];
	d[2] = BCD_BYTE[x / 100 % 100];
	d[1] = BCD_BYTE[x / 10000 % 100];
	d[0] = BCD_BYTE[x / 1000000];
}

Magnitude units_of(const Cell* m) {
	const uint8_t* d = digit_bytes(m);
	// The top six digits weigh 10^16 units each step; when they are zero, which holds below 10^11
	// dollars, the wide multiplication is skipped.
	uint32_t top = BCD_VALUE[d[0]] * 10000u + BCD_VALUE[d[1]] * 100u + BCD_VALUE[d[2]];
	uint64_t below = uint64_t(eight_digits(d + 3)) * E8 + eight_digits(d + 7);
	return top ? Magnitude(top) * E16 + below : Magnitude(below);
}

// units < LIMIT; amounts below 2^64 units (most) split without a 128-bit
// division.
void put_units(Cell* m, Magnitude units) {
	uint64_t top, below;
	if (units >> 64) {
		top = uint64_t(units / E16);
		below = uint64_t(units % E16);
	} else {
		top = uint64_t(units) / E16;
		below = uint64_t(units) % E16;
	}
	uint8_t* d = digit_bytes(m);
	put_eight_digits(d + 7, uint32_t(below % E8));
	put_eight_digits(d + 3, uint32_t(below / E8));
	d[2] = BCD_BYTE[top % 100];
	d[1] = BCD_BYTE[top / 100 % 100];
	// Stays inside BCD_BYTE only because units below LIMIT keep top at 999999 or less. make_at
	// checks the limit before it calls here.
	d[0] = BCD_BYTE[top / 10000];
}

// Decimal digits of an amount below LIMIT, from its first non-zero one.
int digit_count(Magnitude u) {
	// Zero has no significant digit and gives 0; 12345 units give 5. The DIGITS bound ends the
	// loop for larger amounts.
	int n = 0;
	for (Magnitude p = 1; n < DIGITS && u >= p; p *= 10) n++;
	return n;
}

// The currency list at start-up, in order.
constexpr const char* default_codes[] = {
	"AED", "AFN", "ALL", "AMD", "ANG", "AOA", "ARS", "AUD", "AWG", "AZN", "BAM", "BBD", "BDT", "BTC", "BGN", "BHD",
	"BIF", "BMD", "BND", "BOB", "BRL", "BSD", "BTN", "BWP", "BYN", "BZD", "CAD", "CDF", "CHF", "CKD", "CLP", "CNY",
	"COP", "CRC", "CUC", "CUP", "CVE", "CZK", "DJF", "DKK", "DOP", "DZD", "EGP", "ERN", "ETB", "ETH", "EUR", "FJD",
	"FKP", "FOK", "GBP", "GEL", "GGP", "GHS", "GIP", "GMD", "GNF", "GTQ", "GYD", "HKD", "HNL", "HRK", "HTG", "HUF",
	"IDR", "ILS", "IMP", "INR", "IQD", "IRR", "ISK", "JEP", "JMD", "JOD", "JPY", "KES", "KGS", "KHR", "KID", "KMF",
	"KPW", "KRW", "KWD", "KYD", "KZT", "LAK", "LBP", "LKR", "LRD", "LSL", "LYD", "MAD", "MDL", "MGA", "MKD", "MMK",
	"MNT", "MOP", "MRU", "MUR", "MVR", "MWK", "MXN", "MYR", "MZN", "NAD", "NGN", "NIO", "NOK", "NPR", "NZD", "OMR",
	"PAB", "PEN", "PGK", "PHP", "PKR", "PLN", "PND", "PRB", "PYG", "QAR", "VYN", "RON", "RSD", "RUB", "RWF", "SAR",
	"SBD", "SCR", "SDG", "SEK", "SGD", "SHP", "SLL", "SLS", "SOS", "SRD", "SSP", "STN", "SYP", "SZL", "THB", "TJS",
	"TMT", "TND", "TOP", "TRY", "TTD", "TVD", "TWD", "TZS", "UAH", "UGX", "USD", "UYU", "UZS", "VES", "VND", "VUV",
	"WST", "CFA", "XAF", "XCD", "XOF", "CFP", "XPF", "YER", "ZAR", "ZMW",
};

// Holds none until init_currencies replaces it with a block. Cells store positions in this list
// rather than codes, so reordering its entries would change the currency of existing amounts.
Cell currencies{T_NONE, 0, 0, 0};

// Gives an empty span while there is no block, so lookups by code answer -1 and lookups by
// position an empty code.
spans::Cells listed() {
	if (!cell::is(&currencies, T_BLOCK)) return {nullptr, 0};
	return spans::cells_of(&currencies);
}

inline char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// ASCII letter case ignored.
bool same_code(std::string_view a, std::string_view b) {
	if (a.size() != b.size()) return false;
	for (size_t i = 0; i < a.size(); i++)
		if (lower(a[i]) != lower(b[i])) return false;
	return true;
}

[[noreturn]] void type_limit(Type t) { fire_type(errors::id::script_type_limit, t); }

[[noreturn]] void bad_make(const Cell* value) { fire_type(errors::id::script_bad_make_arg, T_MONEY, value); }

[[noreturn]] void bad_make_float(double d) {
	Cell f;
	cell::make_float(&f, d);
	bad_make(&f);
}

// The amount of a float's shortest decimal text. `dropped` tells whether
// fraction digits past the fifth were dropped (then |d| exceeds the amount).
Amount float_amount(double d, bool strict, bool* dropped = nullptr) {
	// Infinity is caught by the overflow test. Past this line a non-zero |d| lies from 1e-5 up to,
	// but not including, 1e17, so its amount has at most 17 integer digits.
	if (std::isnan(d) || overflow_q(d) || underflow_q(d)) bad_make_float(d);
	Amount a{0, false, 0};
	if (dropped) *dropped = false;
	if (d == 0) return a;
	numconv::Digits digits = numconv::float_to_digits(d, 0, false);
	// 12.345 has the digits 12345 and decpt 2, so three of them are fraction digits, and the loop
	// below adds up 1234500 units. 0.123456 has six, so its last digit is refused or dropped.
	int fraction = digits.length - digits.decpt;
	if (fraction > FRAC_DIGITS) {
		if (strict) bad_make_float(d);
		if (dropped) *dropped = true;
	}
	// Digit i weighs 10^(decpt - 1 - i) dollars, 10^(decpt + 4 - i) units.
	for (int i = 0; i < digits.length && digits.decpt + 4 - i >= 0; i++)
		a.units += Magnitude(digits.text[i] - '0') * pow10(digits.decpt + 4 - i);
	// Taken after the sum, so a zero amount is not marked negative.
	a.negative = digits.negative && a.units;
	return a;
}

Amount integer_amount(int32_t n) {
	// Negating as unsigned gives -2147483648 its magnitude 2147483648, which an int32_t negation
	// could not represent.
	uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);
	return Amount{Magnitude(magnitude) * UNIT, n < 0, 0};
}

// Money, integer!, float! or percent! (the last two not strict).
Amount operand(const Cell* v) {
	switch (cell::type_of(v)) {
	case T_MONEY: return amount_of(v);
	case T_INTEGER: return integer_amount(cell::get_integer(v));
	case T_FLOAT:
	case T_PERCENT: return float_amount(cell::get_double(v), false);
	default: fire_type(errors::id::script_invalid_type, cell::type_of(v));
	}
}

Amount negated(Amount a) {
	a.negative = !a.negative && a.units;
	return a;
}

// Equal signs add the magnitudes; otherwise the smaller is subtracted from the larger, whose sign
// wins, since units cannot go below zero. A sum may reach LIMIT and a zero may carry a sign here:
// make_at raises on the first and drops the second.
Amount add(const Amount& a, const Amount& b) {
	if (a.negative == b.negative) return Amount{a.units + b.units, a.negative, 0};
	if (a.units >= b.units) return Amount{a.units - b.units, a.negative, 0};
	return Amount{b.units - a.units, b.negative, 0};
}

Amount multiply(const Amount& a, const Amount& b) {
	// Factors of m and n digits have a product of at least m + n - 1 digits. At 29 digits together
	// that is 10^27 or more, still 10^22 after the division by UNIT, which is LIMIT. Smaller sums
	// cannot overflow the multiplication, and make_at settles the remaining borderline cases.
	if (digit_count(a.units) + digit_count(b.units) > PRODUCT_DIGITS) type_limit(T_MONEY);
	// Both factors count units, so one UNIT must be divided out again; the rest is cut off toward
	// zero. $1.50 times 2 is 150000 * 200000 / 100000 = 300000 units.
	return Amount{a.units * b.units / UNIT, a.negative != b.negative, 0};
}

// The decimal digits of an amount of units (at least one).
char* units_text(Magnitude u, char* end) {
	// Fills the buffer backwards from `end` and returns the first character; no terminator is
	// written, so callers take the length from end minus the result. The do loop makes zero come
	// out as "0".
	char* p = end;
	do {
		*--p = char('0' + int(u % 10));
		u /= 10;
	} while (u);
	return p;
}

double units_to_double(Magnitude units, bool negative) {
	char text[40];
	char* end = text + sizeof text;
	char* start = units_text(units, end);
	std::size_t unconsumed;
	// The units go in as a whole number with decimal exponent -5, so the conversion works from the
	// exact digits instead of dividing a rounded double.
	double d = numconv::decimal_to_float(std::string_view(start, size_t(end - start)), -FRAC_DIGITS, unconsumed);
	return negative ? -d : d;
}

// -1, 0 or 1 in numeric order.
int32_t order(const Amount& a, const Amount& b) {
	// Zero gets sign 0 whatever its flag, so a negative zero equals zero.
	int sa = a.units == 0 ? 0 : a.negative ? -1 : 1;
	int sb = b.units == 0 ? 0 : b.negative ? -1 : 1;
	if (sa != sb) return sa < sb ? -1 : 1;
	if (a.units == b.units) return 0;
	// For two negative amounts the larger magnitude is the smaller number: -$2 against -$1 gives
	// -1.
	return (a.units < b.units) == (sa > 0) ? -1 : 1;
}

bool ordering(CompareOp op) { return op >= COMP_LESSER && op <= COMP_GREATER_EQUAL; }
bool exact_match(CompareOp op) { return op == COMP_STRICT_EQUAL || op == COMP_SAME; }
bool find_match(CompareOp op) { return op >= COMP_FIND_CASE; }

int32_t compare_currency(uint8_t a, uint8_t b) {
	if (a == b) return 0;
	// An amount without a currency sorts before those with one.
	if (!a || !b) return a ? 1 : -1;
	int r = currency_code(a).compare(currency_code(b));
	// Two entries with the same name fall back to their positions, so different currency bytes
	// never compare as 0 and the sort order stays consistent.
	return r < 0 ? -1 : r > 0 ? 1 : a < b ? -1 : 1;
}

int32_t compare_money(const Cell* v1, const Cell* v2, CompareOp op) {
	uint8_t c1 = currency_of(v1), c2 = currency_of(v2);
	// Differing currencies are settled by operation. An ordering raises if both are set, equality
	// merely answers unequal, strict and same comparison also tell a set currency from none, and
	// sorting goes by currency before amount. What falls through compares by amount alone, so
	// USD$5 equals $5.
	if (c1 != c2) {
		bool both = c1 && c2;
		if (ordering(op) && both) errors::fire(errors::id::script_wrong_denom, v1, v2);
		if ((op == COMP_EQUAL || op == COMP_NOT_EQUAL) && both) return 1;
		if (exact_match(op)) return 1;
		// In a find, a value2 without a currency matches the amount in any currency, while one
		// with a currency matches only its own.
		if (find_match(op) && c2) return 1;
		if (op == COMP_SORT || op == COMP_CASE_SORT) return compare_currency(c1, c2);
	}
	return order(amount_of(v1), amount_of(v2));
}

// Against a float: numeric order throughout. A float outside money's range
// is never equal to an amount; digits past the fifth fraction digit make
// the float larger in magnitude than its truncated amount.
int32_t compare_float(const Cell* money, double d, CompareOp op) {
	// The results are picked so that all four orderings come out false against NaN, and equality
	// too; sorting treats it as a tie.
	if (std::isnan(d)) {
		if (op == COMP_LESSER || op == COMP_LESSER_EQUAL) return 1;
		if (op == COMP_GREATER || op == COMP_GREATER_EQUAL) return -1;
		return op == COMP_SORT || op == COMP_CASE_SORT ? 0 : 1;
	}
	Amount m = amount_of(money);
	if (overflow_q(d)) return d > 0 ? -1 : 1;
	if (underflow_q(d)) {
		// A non-zero amount is at least 0.00001 and so outweighs this float, leaving its own sign
		// to decide. A zero amount is decided by the sign of the float.
		if (m.units) return m.negative ? -1 : 1;
		return d > 0 ? -1 : 1;
	}
	bool dropped;
	Amount f = float_amount(d, false, &dropped);
	int32_t r = order(m, f);
	// $0.12345 against 0.123456 ties on units, but the float has more behind it, so the amount is
	// smaller; with both negative it is larger.
	if (r == 0 && dropped) return d > 0 ? -1 : 1;
	return r;
}

// `out` may be the cell an operand was read from, as the Amount is already a separate value.
Cell* answer(Cell* out, Amount a, uint8_t currency) {
	a.currency = currency;
	return make_at(out, a);
}

int32_t fraction_digits() {
	if (!digits_setting) return digits_option;
	const Cell* v = digits_setting();
	return v && cell::is(v, T_INTEGER) ? int32_t(v->data2) : 2;
}

// Text of an amount: sign, currency, "$", integer digits, fraction.
void write_text(const Cell* value, char* out, size_t& length, bool separators, int fraction) {
	Amount a = amount_of(value);
	char* p = out;
	// No sign when the digits written are all zeros: "-$0.00" would load
	// as $0.00.
	Magnitude cut = 1;
	// With two fraction digits cut is 1000 units, one cent, so -499 units are written without a
	// sign. Digits beyond `fraction` are cut off, not rounded.
	for (int i = fraction < 0 ? 0 : fraction; i < FRAC_DIGITS; i++) cut *= 10;
	if (a.negative && a.units >= cut) *p++ = '-';
	std::string_view code = currency_code(a.currency);
	if (a.currency && !code.empty()) {
		std::memcpy(p, code.data(), code.size());
		p += code.size();
	}
	*p++ = '$';
	char digits[24];
	char* end = digits + sizeof digits;
	char* first = units_text(a.units / UNIT, end);
	int count = int(end - first);
	for (int i = 0; i < count; i++) {
		// Counts from the right: 1234567 has seven digits, so a mark goes in before positions 1
		// and 4, giving 1'234'567.
		if (separators && i && (count - i) % 3 == 0) *p++ = '\'';
		*p++ = first[i];
	}
	if (fraction >= 1) {
		uint32_t frac = uint32_t(a.units % UNIT);
		char f[FRAC_DIGITS];
		// All five digits are produced from the right, which keeps leading zeros: 5 units give
		// 00005.
		for (int i = FRAC_DIGITS - 1; i >= 0; i--, frac /= 10) f[i] = char('0' + frac % 10);
		*p++ = '.';
		for (int i = 0; i < fraction; i++) {
			if (separators && i == 3) *p++ = '\'';
			*p++ = f[i];
		}
	}
	length = size_t(p - out);
}

int32_t write(const Cell* value, Cell* buffer, int32_t part, bool separators, bool all) {
	// Capped because write_text holds only FRAC_DIGITS fraction characters. Zero or a negative
	// setting leaves out the point as well.
	int fraction = all ? FRAC_DIGITS : std::min(fraction_digits(), FRAC_DIGITS);
	char text[64];
	size_t length;
	write_text(value, text, length, separators, fraction);
	return compound::emit(buffer, std::string_view(text, length), part);
}

// Amounts of the three-value block spec: [currency amount fraction].
Cell* from_block(Cell* out, Cell* spec) {
	spans::Cells cells = spans::cells_of(spec);
	if (cells.count < 1 || cells.count > 3) bad_make(spec);
	const Cell* c = cells.head;
	const Cell* end = c + cells.count;
	uint8_t currency = 0;
	// The currency word is optional, but an amount must follow it.
	if (cell::is(c, T_WORD)) {
		int32_t index = get_currency_index(c);
		if (index < 0) bad_make(c);
		currency = uint8_t(index);
		c++;
	}
	if (c == end) bad_make(spec);
	Amount a;
	if (cell::is(c, T_INTEGER))
		a = integer_amount(cell::get_integer(c));
	else if (cell::is(c, T_FLOAT))
		a = float_amount(cell::get_double(c), true);
	else
		bad_make(c);
	if (++c < end) {
		// A fraction may only follow an integer! amount, since a float! already carries its own.
		// It counts units, not decimal places: [12 5] is $12.00005 and [12 50000] is $12.50.
		if (!cell::is(c - 1, T_INTEGER) || !cell::is(c, T_INTEGER)) bad_make(c);
		int32_t fraction = cell::get_integer(c);
		if (fraction < 0 || fraction > MAX_FRACTION) bad_make(c);
		// The fraction takes the sign of the integer so both parts grow the same way: [-1 50000]
		// is -$1.50.
		bool negative = cell::get_integer(c - 1) < 0;
		a = add(a, Amount{Magnitude(fraction), negative, 0});
		// Reached by three values without a leading currency word, which pass the count test
		// above.
		if (++c < end) bad_make(c);
	}
	return answer(out, a, currency);
}

}  // namespace

void init_currencies() {
	constexpr int32_t count = int32_t(sizeof default_codes / sizeof *default_codes);
	Cell* list = block::make_in(context::root, count);
	// Unbound: a code made a global word first would give the global
	// context its capitals ("ALL" for `all`).
	for (const char* code : default_codes)
		cell::set(memory::alloc_tail(list), T_WORD, 0, symbol::make(code), 0xFFFFFFFFu);
	currencies = *list;
}

const Cell* currency_list() { return &currencies; }

int32_t currency_index(std::string_view code) {
	// Answers the 1-based position, or -1 for an unknown code; 0 is not used here because it means
	// no currency.
	spans::Cells list = listed();
	for (uint32_t i = 0; i < list.count; i++)
		if (same_code(symbol::name(list.head[i].data2), code)) return int32_t(i) + 1;
	return -1;
}

int32_t get_currency_index(const Cell* word) {
	spans::Cells list = listed();
	for (uint32_t i = 0; i < list.count; i++)
		if (symbol::same_name(list.head[i].data2, word->data2)) return int32_t(i) + 1;
	return -1;
}

std::string_view currency_code(uint32_t index) {
	spans::Cells list = listed();
	// A position past the end of the list gives an empty code instead of reading beyond it;
	// write_text then leaves the code out.
	if (index == 0 || index > list.count) return {};
	return symbol::name(list.head[index - 1].data2);
}

Amount amount_of(const Cell* m) {
	Magnitude u = units_of(m);
	return Amount{u, u && get_sign(m), currency_of(m)};
}

Cell* make_at(Cell* out, const Amount& a) {
	// Has to come before put_units, whose table lookups rely on this bound.
	if (a.units >= LIMIT) type_limit(T_MONEY);
	cell::set(out, T_MONEY | (a.negative && a.units ? SIGN_FLAG : 0));
	currency_byte(out) = a.currency;
	put_units(out, a.units);
	return out;
}

Cell* make_at(Cell* out, bool negative, uint32_t currency, const uint8_t* digits) {
	// The digits are copied unchecked, so the caller must pass DIGIT_BYTES bytes of valid packed
	// decimal.
	cell::set(out, T_MONEY);
	currency_byte(out) = uint8_t(currency);
	std::memcpy(digit_bytes(out), digits, DIGIT_BYTES);
	// zero_q reads the digits from the cell, so this test must follow the copy.
	if (negative && !zero_q(out)) out->header |= SIGN_FLAG;
	return out;
}

Cell* make_from_text(Cell* out, bool negative, std::string_view currency, const uint8_t* start,
	const uint8_t* point, const uint8_t* end) {
	// Answers null, leaving `out` untouched, for an unknown currency, a stray character or too
	// many digits. A null `point` means there is no fraction.
	int32_t index = 0;
	if (!currency.empty() && (index = currency_index(currency)) < 0) return nullptr;
	const uint8_t* int_end = point ? point : end;
	Magnitude dollars = 0, fraction = 0;
	int int_digits = 0, frac_digits = 0;
	for (const uint8_t* p = start; p < int_end; p++) {
		if (*p == '\'') continue;
		if (*p < '0' || *p > '9') return nullptr;
		// Leading zeros do not use up the integer digits allowed; zeros in the fraction do count
		// toward its limit, so 1.000000 is refused.
		if (int_digits == 0 && *p == '0') continue;
		if (++int_digits > INT_DIGITS) return nullptr;
		dollars = dollars * 10 + (*p - '0');
	}
	for (const uint8_t* p = point ? point + 1 : end; p < end; p++) {
		if (*p == '\'') continue;
		if (*p < '0' || *p > '9' || ++frac_digits > FRAC_DIGITS) return nullptr;
		fraction = fraction * 10 + (*p - '0');
	}
	// Scales a short fraction up to units: 1.5 has fraction 5 with one digit, giving 100000 + 5 *
	// 10^4 = 150000.
	Magnitude units = dollars * UNIT + fraction * pow10(FRAC_DIGITS - frac_digits);
	return make_at(out, Amount{units, negative, uint8_t(index)});
}

bool scan(const spans::Units& text, Cell* out) {
	// Longer texts cannot hold 22 digits with separators between them.
	constexpr uint32_t LONGEST = 2 * DIGITS + 8;
	if (text.count == 0 || text.count > LONGEST) return false;
	char t[LONGEST];
	for (uint32_t i = 0; i < text.count; i++) {
		uint32_t c = text.at(i);
		if (c > 0x7F) return false;
		t[i] = char(c);
	}
	const char* p = t;
	const char* end = t + text.count;
	bool negative = *p == '-';
	if (*p == '-' || *p == '+') p++;
	std::string_view code;
	auto letter = [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; };
	// The sign comes before the code, as in -USD$5. Both the code and the $ may be absent, so
	// plain 12.5 is read as an amount too.
	if (end - p >= 4 && letter(p[0]) && letter(p[1]) && letter(p[2]) && p[3] == '$') {
		if (text.count < 5) return false;
		code = std::string_view(p, 3);
		p += 4;
	} else if (p < end && *p == '$') {
		p++;
	}
	const char* digits = p;
	const char* point = nullptr;
	bool any_digit = false;
	for (const char* q = p; q < end; q++) {
		if (*q >= '0' && *q <= '9') {
			any_digit = true;
		} else if (*q == '.') {
			// The point may appear once and needs something on both sides, so $.5 and $5. are
			// refused.
			if (point || q == digits || q + 1 == end) return false;
			point = q;
		} else if (*q == '\'') {
			// Separators are accepted only before the point, and not at either end or doubled.
			if (q == digits || q + 1 == end || point || q[1] == '\'') return false;
		} else {
			return false;
		}
	}
	if (!any_digit) return false;
	// Parsed into a local cell so that `out` keeps its contents when the text is refused.
	Cell result;
	auto b = reinterpret_cast<const uint8_t*>(digits);
	if (!make_from_text(&result, negative, code, b, point ? b + (point - digits) : nullptr, b + (end - digits)))
		return false;
	*out = result;
	return true;
}

Cell* from_integer(int32_t n) { return make_at(stack::alloc_slot(), integer_amount(n)); }

Cell* from_float(double d, bool strict) { return make_at(stack::alloc_slot(), float_amount(d, strict)); }

int32_t to_integer(const Cell* m) {
	Amount a = amount_of(m);
	Magnitude whole = a.units / UNIT;
	// The fraction is cut off toward zero, so -$1.99999 gives -1. The negative bound is one larger
	// because int32_t reaches -2147483648.
	if (whole > (a.negative ? Magnitude(2147483648u) : Magnitude(2147483647))) type_limit(T_INTEGER);
	uint32_t w = uint32_t(whole);
	return a.negative ? int32_t(0u - w) : int32_t(w);
}

double to_float(const Cell* m) {
	Amount a = amount_of(m);
	return units_to_double(a.units, a.negative);
}

void set_currency(Cell* m, uint32_t index) { currency_byte(m) = uint8_t(index); }

Cell* set_sign(Cell* m, int32_t sign) {
	// Sets the flag without looking at the digits; amount_of reads a flagged zero as not negative.
	m->header = sign ? m->header | SIGN_FLAG : m->header & ~SIGN_FLAG;
	return m;
}

bool zero_q(const Cell* m) {
	const uint8_t* d = digit_bytes(m);
	for (int i = 0; i < DIGIT_BYTES; i++)
		if (d[i]) return false;
	return true;
}

// 1e17 dollars are 10^22 units, the first amount that does not fit; 1e-5 below is a single unit.
bool overflow_q(double d) { return std::fabs(d) >= 1e17; }
bool underflow_q(double d) {
	double a = std::fabs(d);
	return a > 0 && a < 1e-5;
}

// Takes both operands from the argument slots and leaves the result in the left one. The operands
// are decoded before that slot is overwritten, while the errors raised up to the currency check
// still see the original cells.
Cell* do_math(MathOp op) {
	Cell* left = stack::arguments;
	Cell* right = left + 1;
	bool left_money = cell::is(left, T_MONEY), right_money = cell::is(right, T_MONEY);
	if (op > OP_REM) datatype::fire_call_type(errors::id::script_cannot_use, T_MONEY);
	if (op == OP_MUL && left_money && right_money) fire_type(errors::id::script_invalid_type, T_MONEY);
	if ((op == OP_DIV || op == OP_REM) && !left_money)
		fire_type(errors::id::script_invalid_type, cell::type_of(left));
	Amount a = operand(left), b = operand(right);
	if (a.currency && b.currency && a.currency != b.currency)
		errors::fire(errors::id::script_wrong_denom, left, right);
	// Numbers carry no currency, so the result takes the one that is set on either side.
	uint8_t currency = b.currency ? b.currency : a.currency;
	switch (op) {
	case OP_ADD: return answer(left, add(a, b), currency);
	case OP_SUB: return answer(left, add(a, negated(b)), currency);
	case OP_MUL: return answer(left, multiply(a, b), currency);
	default: break;
	}
	if (b.units == 0) errors::fire(errors::id::math_zero_divide);
	// The remainder keeps the sign of the dividend: -$7 by $3 gives -$1.
	if (op == OP_REM) return answer(left, Amount{a.units % b.units, a.negative, 0}, currency);
	// Scaling by UNIT first keeps five fraction digits: $10 by 4 is 1000000 * 100000 / 400000 =
	// 250000 units, $2.50. The scaled dividend stays below 10^27, so it cannot overflow.
	Amount q{a.units * UNIT / b.units, a.negative != b.negative, 0};
	if (!right_money) return answer(left, q, currency);
	// Money by money gives a float! and bypasses make_at, so the limit is tested here. The ratio
	// has already been cut to five fraction digits: $1 by $3 gives 0.33333.
	if (q.units >= LIMIT) type_limit(T_MONEY);
	cell::make_float(left, units_to_double(q.units, q.negative && q.units));
	return left;
}

Cell* make(Cell* proto, Cell* spec, Type type) {
	switch (cell::type_of(spec)) {
	case T_WORD: {
		int32_t index = get_currency_index(spec);
		if (index < 0) bad_make(spec);
		// A currency word alone makes a zero amount in that currency.
		return answer(proto, Amount{0, false, 0}, uint8_t(index));
	}
	case T_BLOCK: return from_block(proto, spec);
	default: return to(proto, spec, type);
	}
}

Cell* to(Cell* proto, Cell* spec, Type) {
	switch (cell::type_of(spec)) {
	case T_MONEY: *proto = *spec; return proto;
	case T_INTEGER: return make_at(proto, integer_amount(cell::get_integer(spec)));
	// Strict: a float with more than five fraction digits is refused rather than cut, unlike in
	// arithmetic.
	case T_FLOAT: return make_at(proto, float_amount(cell::get_double(spec), true));
	default:
		if (!spans::is_any_string(cell::type_of(spec)) || !scan(spans::units_of(spec), proto))
			fire_type(errors::id::script_bad_to_arg, T_MONEY, spec);
		return proto;
	}
}

int32_t form(const Cell* value, Cell* buffer, const Cell*, int32_t part) { return write(value, buffer, part, true, false); }

int32_t mold(const Cell* value, Cell* buffer, bool, bool all, bool, const Cell*, int32_t part, int32_t) {
	return write(value, buffer, part, false, all);
}

int32_t compare(const Cell* value1, const Cell* value2, CompareOp op) {
	switch (cell::type_of(value2)) {
	case T_MONEY: return compare_money(value1, value2, op);
	case T_INTEGER:
		// Strict, same and find comparisons never match another type, while plain equality and
		// ordering go by value.
		if (exact_match(op) || find_match(op)) return 1;
		return order(amount_of(value1), integer_amount(cell::get_integer(value2)));
	case T_FLOAT:
	case T_PERCENT:
		if (exact_match(op) || find_match(op)) return 1;
		return compare_float(value1, cell::get_double(value2), op);
	default: return exact_match(op) || find_match(op) ? 1 : COMPARE_UNRELATED;
	}
}

Cell* round(Cell* value, const Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
	bool half_ceiling) {
	Amount n = amount_of(value);
	if (n.units == 0) return value;
	// The scale defaults to one dollar. Only its magnitude counts; its sign and currency are
	// ignored.
	Magnitude s = UNIT;
	if (scale) {
		switch (cell::type_of(scale)) {
		case T_MONEY: s = amount_of(scale).units; break;
		case T_INTEGER: s = integer_amount(cell::get_integer(scale)).units; break;
		case T_FLOAT: s = float_amount(cell::get_double(scale), true).units; break;
		default: {
			Cell type, word;
			datatype::make_at(&type, cell::type_of(scale));
			series::word_named("round", T_WORD, &word);
			errors::fire(errors::id::script_not_related, &type, &word);
		}
		}
		if (s == 0) return value;
	}
	// Works on magnitudes, so lower is toward zero and upper away from it; that is why floor and
	// ceiling swap them for negative amounts. For $2.50, r is 50000, lower $2 and upper $3.
	Magnitude m = n.units, r = m % s;
	Magnitude lower = m - r, upper = r ? m + (s - r) : m;
	// A tie is decided on the whole remainder: exactly half the scale.
	bool tie = r * 2 == s;
	// A tie goes to upper, away from zero, unless a branch below overrides it: $2.50 gives $3, but
	// $2 with `even`, because lower / s is 2.
	Magnitude nearest = r * 2 < s ? lower : upper;
	Magnitude result;
	if (down)
		result = lower;
	else if (floor)
		result = n.negative ? upper : lower;
	else if (ceiling)
		result = n.negative ? lower : upper;
	else if (even)
		result = tie && (lower / s) % 2 == 0 ? lower : nearest;
	else if (half_down)
		result = tie ? lower : nearest;
	else if (half_ceiling)
		result = tie ? (n.negative ? lower : upper) : nearest;
	else
		result = nearest;
	return make_at(value, Amount{result, n.negative, n.currency});
}

Cell* pick(Cell* m, int32_t index, const Cell* boxed) {
	Cell* out = stack::alloc_slot();
	// Part 1 is the currency as a word!, or none; part 2 is a copy of the amount without its
	// currency.
	if (index == 1) {
		spans::Cells list = listed();
		uint8_t currency = currency_of(m);
		if (currency && currency <= list.count)
			word::make_at(list.head[currency - 1].data2, out);
		else
			cell::make_none(out);
		return out;
	}
	if (index == 2) {
		*out = *m;
		set_currency(out, 0);
		return out;
	}
	errors::fire(errors::id::script_out_of_range, boxed);
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell*, Cell*, int32_t, bool, bool, bool, bool) {
	int32_t index = 0;
	if (cell::is(element, T_INTEGER)) {
		index = cell::get_integer(element);
	} else if (compound::is_word(element, words::sym_code)) {
		index = 1;
	} else if (compound::is_word(element, words::sym_amount)) {
		index = 2;
	}
	// Tested before the element itself, so setting through a path raises bad-path-set whichever
	// part is named.
	if (value) errors::fire(errors::id::script_bad_path_set, path ? path : element, element);
	if (index != 1 && index != 2) errors::fire(errors::id::script_invalid_path, path ? path : element, element);
	return pick(parent, index, element);
}

namespace {

template <MathOp Op>
Cell* arithmetic() {
	return do_math(Op);
}

Cell* absolute() {
	Cell* m = stack::arguments;
	m->header &= ~SIGN_FLAG;
	return m;
}

Cell* negate(Cell* m) {
	// A zero is left alone, so it gains no sign.
	if (!zero_q(m)) m->header ^= SIGN_FLAG;
	return m;
}

// Shifts the range from 1 through n + 1 to 0 through n, both ends included.
inline int32_t draw(bool secure, int32_t n) { return random::rand_range(secure, n + 1) - 1; }
inline uint32_t raw_draw(bool secure) { return uint32_t(secure ? random::secure_next() : random::next()); }

// A random amount between zero and the amount: from the first significant
// digit down, a draw below the digit frees every digit after it; a draw
// equal to it is kept only one time in a thousand, else drawn again.
Cell* random(Cell* m, bool seed, bool secure, bool) {
	if (seed) {
		// Folds the currency, digits and sign into the seed, so equal amounts in different
		// currencies can seed differently.
		random::seed(int32_t(m->data1 ^ m->data2 ^ m->data3 ^ uint32_t(get_sign(m))));
		cell::make_unset(m);
		return m;
	}
	uint8_t digits[DIGITS];
	const uint8_t* d = digit_bytes(m);
	for (int i = 0; i < DIGITS; i++) digits[i] = i % 2 ? d[i / 2] & 0xF : d[i / 2] >> 4;
	int i = 0;
	while (i < DIGITS && digits[i] == 0) i++;
	// While false, the digits so far equal those of the amount, and the next may not exceed its
	// own. For $52, drawing 3 first lets the second be 0 to 9; keeping the 5 limits it to 2. The
	// result therefore never exceeds the amount.
	bool free = false;
	for (; i < DIGITS; i++) {
		if (free) {
			digits[i] = uint8_t(draw(secure, 9));
			continue;
		}
		for (;;) {
			int32_t r = draw(secure, digits[i]);
			if (r < digits[i]) {
				digits[i] = uint8_t(r);
				free = true;
				break;
			}
			if (raw_draw(secure) % 1000 == raw_draw(secure) % 1000) break;
		}
	}
	uint8_t* out = digit_bytes(m);
	for (int k = 0; k < DIGIT_BYTES; k++) out[k] = uint8_t(digits[2 * k] << 4 | digits[2 * k + 1]);
	// The draw can come out as zero, which must not keep the sign.
	if (zero_q(m)) m->header &= ~SIGN_FLAG;
	return m;
}

// Bytes 0 to 7 hold the first 16 digits, so the high half of byte 8 is the last dollar digit and
// 0x10 its lowest bit. The fraction is ignored: $3.50 is odd.
bool units_digit_odd(const Cell* m) { return digit_bytes(m)[8] & 0x10; }
bool even_q(const Cell* m) { return !units_digit_odd(m); }
bool odd_q(const Cell* m) { return units_digit_odd(m); }

}  // namespace

void init_type() {
	ActionRow row{};
	row.make = make;
	row.random = random;
	row.to = to;
	row.form = form;
	row.mold = mold;
	row.eval_path = eval_path;
	row.compare = compare;
	row.absolute = absolute;
	row.add = arithmetic<OP_ADD>;
	row.divide = arithmetic<OP_DIV>;
	row.multiply = arithmetic<OP_MUL>;
	row.negate = negate;
	row.remainder = arithmetic<OP_REM>;
	row.round = round;
	row.subtract = arithmetic<OP_SUB>;
	row.even_q = even_q;
	row.odd_q = odd_q;
	row.pick = pick;
	registry::register_type(T_MONEY, Type(0), "money!", row);
	// These hooks let the shared arithmetic handle money mixed with numbers. The currency list is
	// not filled here; that is left to init_currencies.
	extended_math::do_math[T_MONEY] = do_math;
	extended_math::money_from_integer = from_integer;
	extended_math::money_from_float = from_float;
	extended_math::money_to_float = to_float;
	extended_math::money_to_integer = to_integer;
}

}  // namespace vyn::money
