/*
 * Checks float and percent values in text forms, arithmetic, comparison, rounding, conversion and
 * random draws. Most tests walk a table of cases and go through the same actions the runtime uses;
 * expected errors are caught and compared by code. Two pieces of shared state matter: the
 * float_::pretty switch, which the first test changes and sets back, and the random generator,
 * which is seeded again before a draw is repeated.
 */
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>
#include <random>

#include "tests/unit/scalar_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class Float : public ScalarTest {};

// Bit patterns tell -0.0 from 0.0, which == does not.
uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// n units in the last place away from d.
double ulps(double d, int64_t n) { return std::bit_cast<double>(uint64_t(int64_t(bits(d)) + n)); }

TEST_F(Float, FormTrimsNoiseWhenPretty) {
	struct Case {
		double d;
		const char* pretty;
		const char* plain;
	} cases[] = {
		{0.1, "0.1", "0.1"},
		{1.0, "1.0", "1.0"},
		{100.0, "100.0", "100.0"},
		{1e20, "1.0e20", "1.0e20"},
		{1e16, "1.0e16", "1.0e16"},
		{1.0 / 3, "0.3333333333333333", "0.3333333333333333"},
		{0.1 + 0.2, "0.3", "0.3"},
		{0.7 + 0.1, "0.8", "0.7999999999999999"},
		{-(0.7 + 0.1), "-0.8", "-0.7999999999999999"},
		{1e-17, "0.0", "1.0e-17"},
		{-0.0, "0.0", "-0.0"},
		{1.1e-7, "1.1e-7", "1.1e-7"},
		{123456.789, "123456.789", "123456.789"},
		{1.2345678901234567e20, "1.234567890123457e20", "1.234567890123457e20"},
		{INF, "1.#INF", "1.#INF"},
		{-INF, "-1.#INF", "-1.#INF"},
		{NaN, "1.#NaN", "1.#NaN"},
	};
	// Plain form keeps 16 significant digits, so 0.30000000000000004 already shows as 0.3 but
	// 0.7999999999999999 stays. Pretty form also turns that into 0.8, and makes 1e-17 and -0.0 a
	// bare 0.0.
	for (const Case& c : cases) {
		float_::pretty = true;
		EXPECT_EQ(form(F(c.d)), c.pretty) << c.plain;
		float_::pretty = false;
		EXPECT_EQ(form(F(c.d)), c.plain);
	}
	// The switch is global; left at false it would change what later tests see from form.
	float_::pretty = true;
}

TEST_F(Float, MoldIsShortestAndReloads) {
	struct Case {
		double d;
		const char* text;
	} cases[] = {
		{1e17, "1.0e17"},
		{1e16, "10000000000000000.0"},
		{1e-7, "0.0000001"},
		{1e-8, "1.0e-8"},
		{0.1 + 0.2, "0.30000000000000004"},
		{-0.0, "-0.0"},
		{5e-324, "5.0e-324"},
		{DBL_MAX, "1.7976931348623157e308"},
		{NaN, "1.#NaN"},
		{-INF, "-1.#INF"},
	};
	// Mold spends a 17th digit where reloading needs it, as in 0.30000000000000004, which form
	// shortens to 0.3. The switch to an exponent also differs: 1e16 is written out in full here
	// but has an exponent in form.
	for (const Case& c : cases) EXPECT_EQ(mold(F(c.d)), c.text);

	// Random bit patterns through mold and the float scanner.
	std::mt19937_64 gen(42);
	for (int i = 0; i < 100000; i++) {
		// Random bits spread over the whole exponent range, tiny and huge values alike, where
		// random numbers from an interval would bunch together. The fixed seed makes a failure
		// repeatable.
		double d = std::bit_cast<double>(gen());
		// About one pattern in 2048 has all exponent bits set and is an infinity or NaN; these
		// have special texts, covered in the table above.
		if (!std::isfinite(d)) continue;
		Cell text = call_action(A_MOLD, {F(d)});
		int32_t error;
		double back = lexer::scan_float(string::vs_head(&text), string::width_of(&text), string::vs_length(&text), &error);
		ASSERT_EQ(error, 0) << mold(F(d));
		// Compared by bits, so a result one unit off fails. For either zero the expected value is
		// 0.0, so the sign of a negative zero is not kept on reload.
		ASSERT_EQ(bits(back), bits(d == 0 ? 0.0 : d)) << mold(F(d));
	}
}

TEST_F(Float, PercentTexts) {
	struct Case {
		double fraction;
		const char* text;
	} cases[] = {{0.5, "50%"}, {0.005, "0.5%"}, {1.0, "100%"}, {0.1234, "12.34%"}, {0.0, "0%"}, {-0.25, "-25%"},
		{1e-20, "0%"}, {0.123456789012345, "12.34567890123%"}};
	// Percents have 13 significant digits in both form and mold: 0.123456789012345 is
	// 12.3456789012345 percent and ends at 12.34567890123%. A whole percent has no decimal point,
	// and 1e-20 shows as 0%.
	for (const Case& c : cases) {
		EXPECT_EQ(form(P(c.fraction)), c.text);
		EXPECT_EQ(mold(P(c.fraction)), c.text);
	}
}

// Division by zero gives an infinity or NaN instead of raising an error. A remainder has the sign
// of the left value, so -5.5 by 2 leaves -1.5, and a finite value by infinity is itself. The
// result type is checked too: percent plus integer stays percent, float times time gives time, and
// float plus char gives float (1.5 + 97 = 98.5).
TEST_F(Float, Arithmetic) {
	struct Case {
		MathOp op;
		Cell a, b, want;
	} cases[] = {
		{OP_DIV, F(1.0), I(0), F(INF)},
		{OP_DIV, F(-1.0), I(0), F(-INF)},
		{OP_DIV, F(0.0), I(0), F(NaN)},
		{OP_MUL, F(-1.0), F(0.0), F(-0.0)},
		{OP_REM, F(5.5), I(2), F(1.5)},
		{OP_REM, F(-5.5), I(2), F(-1.5)},
		{OP_REM, F(5.0), I(0), F(NaN)},
		{OP_REM, F(5.0), F(INF), F(5.0)},
		{OP_REM, F(INF), F(INF), F(NaN)},
		{OP_REM, F(INF), I(2), F(NaN)},
		{OP_REM, F(5.0), F(NaN), F(NaN)},
		{OP_ADD, P(0.5), I(1), P(1.5)},
		{OP_MUL, P(0.5), P(0.5), P(0.25)},
		{OP_MUL, F(0.5), T(3600), T(1800)},
		{OP_ADD, F(1.5), C('a'), F(98.5)},
		{OP_SUB, F(0.1), F(0.3), F(0.1 - 0.3)},
	};
	for (const Case& c : cases) {
		Cell got = op(c.op, c.a, c.b);
		EXPECT_EQ(cell::type_of(&got), cell::type_of(&c.want)) << mold(c.a) << " op" << c.op << " " << mold(c.b);
		double g = cell::get_double(&got), w = cell::get_double(&c.want);
		// NaN needs its own test, since two NaNs can differ in their bits; for the rest, equal
		// bits also check the sign of zero.
		EXPECT_TRUE(bits(g) == bits(w) || (std::isnan(g) && std::isnan(w))) << mold(c.a) << " op" << c.op << " " << mold(c.b) << " gave " << mold(got);
	}

	struct Bad {
		MathOp op;
		Cell a, b;
		errors::Id error;
		Type arg;
	} bad[] = {
		{OP_ADD, P(0.5), C('a'), errors::id::script_invalid_type, T_CHAR},
		{OP_ADD, T(1), C('a'), errors::id::script_invalid_type, T_CHAR},
		{OP_ADD, F(1.0), S("x"), errors::id::script_invalid_type, T_STRING},
		{OP_AND, F(1.0), I(1), errors::id::script_expect_arg, T_FLOAT},  // float! has no and~
		{OP_XOR, I(1), F(1.0), errors::id::script_cannot_use, T_FLOAT},
	};
	for (const Bad& b : bad) {
		Raised r = raised([&] { op(b.op, b.a, b.b); });
		EXPECT_EQ(r.code, code(b.error)) << mold(b.a) << " op" << b.op;
		// The refused type may be in the first or second error argument, depending on the error,
		// so both places are accepted.
		EXPECT_TRUE(same_cell(r.args[0], D(b.arg)) || same_cell(r.args[1], D(b.arg)));
	}
}

TEST_F(Float, CompareWithinTenUlpsForEqual) {
	// Equality allows ten steps between neighbouring doubles and works across zero: five steps
	// above and five below are equal. Even 1e-300 and -1e-300 are equal, though far more steps
	// apart, while DBL_MAX and infinity are not, though adjacent in bits. Strict equality and
	// COMP_FIND_SELECT have no such tolerance; strict equality also wants the same type but
	// accepts both zeros, which COMP_SAME tells apart. With NaN on either side, COMP_NOT_EQUAL is
	// the one operator here that answers true.
	struct Case {
		Cell a, b;
		CompareOp op;
		bool want;
	} cases[] = {
		{F(0.1 + 0.2), F(0.3), COMP_EQUAL, true},
		{F(0.1 + 0.2), F(0.3), COMP_STRICT_EQUAL, false},
		{F(0.1 + 0.2), F(0.3), COMP_NOT_EQUAL, false},
		{F(1.0), F(ulps(1.0, 10)), COMP_EQUAL, true},
		{F(1.0), F(ulps(1.0, 11)), COMP_EQUAL, false},
		{F(1e300), F(ulps(1e300, -10)), COMP_EQUAL, true},
		{F(ulps(0.0, 5)), F(-ulps(0.0, 5)), COMP_EQUAL, true},
		{F(1e-300), F(-1e-300), COMP_EQUAL, true},
		{F(DBL_MAX), F(INF), COMP_EQUAL, false},
		{F(INF), F(INF), COMP_EQUAL, true},
		{F(NaN), F(NaN), COMP_EQUAL, false},
		{F(NaN), F(NaN), COMP_STRICT_EQUAL, false},
		{F(NaN), F(NaN), COMP_NOT_EQUAL, true},
		{F(NaN), F(1.0), COMP_LESSER, false},
		{F(NaN), F(1.0), COMP_GREATER_EQUAL, false},
		{F(1.0), F(NaN), COMP_LESSER_EQUAL, false},
		{F(NaN), F(NaN), COMP_FIND_SELECT, false},
		{F(-0.0), F(0.0), COMP_EQUAL, true},
		{F(-0.0), F(0.0), COMP_STRICT_EQUAL, true},
		{F(-0.0), F(0.0), COMP_SAME, false},
		{F(1.0), I(1), COMP_EQUAL, true},
		{F(1.0), I(1), COMP_STRICT_EQUAL, false},
		{F(0.5), P(0.5), COMP_EQUAL, true},
		{F(0.5), P(0.5), COMP_STRICT_EQUAL, false},
		{F(1.0), F(ulps(1.0, 1)), COMP_FIND_SELECT, false},
		{F(2.5), I(3), COMP_LESSER, true},
		{F(97.0), C('a'), COMP_EQUAL, false},
	};
	for (const Case& c : cases) EXPECT_EQ(actions::compare(&c.a, &c.b, c.op), c.want) << mold(c.a) << " op" << c.op << " " << mold(c.b);

	// Sorting sees a total order: NaN after every number.
	Cell nan = F(NaN), one = F(1.0), inf = F(INF);
	// A sort needs a consistent answer for each pair, which the ordinary NaN rule, false both
	// ways, can't give. Here NaN comes after infinity and ties with itself.
	EXPECT_EQ(actions::compare_raw(&nan, &one, COMP_SORT), 1);
	EXPECT_EQ(actions::compare_raw(&inf, &nan, COMP_SORT), -1);
	EXPECT_EQ(actions::compare_raw(&nan, &nan, COMP_SORT), 0);
	Cell text = S("a");
	EXPECT_EQ(raised([&] { actions::compare(&one, &text, COMP_LESSER); }).code, code(errors::id::script_invalid_compare));
}

TEST_F(Float, RoundWithEveryRefinement) {
	struct Case {
		Cell value;
		// Null when no scale is given; a float then rounds to a whole number and a percent to a
		// whole percent, so 0.1234 becomes 0.12.
		const Cell* scale;
		Mode mode;
		Cell want;
	};
	// The cases hold pointers to these cells, so they are named variables that live as long as the
	// table.
	Cell tenth = F(0.1), five = I(5), five_percent = P(0.05), one = I(1), third = F(1.0 / 3), zero = F(0.0),
		 tiny = F(5e-324), big = F(1e300), minute = T(60);
	// The result takes the type of the scale: 12.5 to integer 5 gives integer 15, and 89.0 to a
	// time of 60 gives a time of 60. Plain mode sends halves away from zero, so -2.5 gives -3.0,
	// while HALF_CEILING gives -2.0. 2.4999999999999996 is one step under the half and must still
	// go down. A zero scale returns the value unchanged.
	Case cases[] = {
		{F(2.5), nullptr, PLAIN, F(3.0)},
		{F(-2.5), nullptr, PLAIN, F(-3.0)},
		{F(2.4999999999999996), nullptr, PLAIN, F(2.0)},
		{F(2.5), nullptr, EVEN, F(2.0)},
		{F(3.5), nullptr, EVEN, F(4.0)},
		{F(-3.5), nullptr, EVEN, F(-4.0)},
		{F(2.5), nullptr, HALF_DOWN, F(2.0)},
		{F(-2.5), nullptr, HALF_CEILING, F(-2.0)},
		{F(2.5), nullptr, HALF_CEILING, F(3.0)},
		{F(-2.7), nullptr, DOWN, F(-2.0)},
		{F(-2.1), nullptr, FLOOR, F(-3.0)},
		{F(2.1), nullptr, CEILING, F(3.0)},
		{F(2.57), &tenth, PLAIN, F(2.6)},
		{F(12.5), &five, PLAIN, I(15)},
		{F(-12.5), &five, PLAIN, I(-15)},
		{F(1.26), &five_percent, PLAIN, P(1.25)},
		{P(0.1234), nullptr, PLAIN, P(0.12)},
		{P(0.1234), &one, PLAIN, I(0)},
		{F(1.0), &third, PLAIN, F(1.0)},
		{F(7.3), &zero, PLAIN, F(7.3)},
		{F(0.0), &zero, PLAIN, F(0.0)},
		{F(1e-310), &tiny, PLAIN, F(1e-310)},
		{F(3e-323), &tiny, PLAIN, F(3e-323)},
		{F(1e10), &tenth, PLAIN, F(1e10)},
		{F(7.0), &big, PLAIN, F(0.0)},
		{F(89.0), &minute, PLAIN, T(60.0)},
		{F(INF), nullptr, PLAIN, F(INF)},
		{F(1e300), nullptr, PLAIN, F(1e300)},
	};
	for (const Case& c : cases)
		expect_cell(round_to(c.value, c.scale, c.mode), c.want, "round " + mold(c.value) + (c.scale ? " /to " + mold(*c.scale) : std::string()) + " mode " + std::to_string(c.mode));

	Cell huge = F(1e308), money;
	cell::set(&money, T_MONEY);
	// 1.7e308 is nearest to two times 1e308, and 2e308 is beyond the largest double.
	EXPECT_EQ(raised([&] { round_to(F(1.7e308), &huge, PLAIN); }).code, code(errors::id::math_overflow));
	EXPECT_EQ(raised([&] { round_to(F(1.5), &money, PLAIN); }).code, code(errors::id::script_not_related));
	Cell two = I(2);
	// The same value rounds well to a float scale, but an integer scale wants an integer result,
	// and 10000000000 doesn't fit in 32 bits.
	EXPECT_EQ(raised([&] { round_to(F(1e10), &two, PLAIN); }).code, code(errors::id::script_type_limit));
	Cell text = S("x");
	EXPECT_EQ(raised([&] { round_to(F(1.5), &text, PLAIN); }).code, code(errors::id::script_invalid_arg));
}

TEST_F(Float, PowerAndUnaryActions) {
	expect_cell(call_action(A_POWER, {F(2.0), I(3)}), F(8.0), "2.0 ** 3");
	expect_cell(call_action(A_POWER, {F(4.0), F(0.5)}), F(2.0), "4.0 ** 0.5");
	// A percent is accepted as the base and sets the result type, but the next check shows it is
	// refused as the exponent.
	expect_cell(call_action(A_POWER, {P(0.5), I(2)}), P(0.25), "50% ** 2");
	EXPECT_EQ(raised([] { call_action(A_POWER, {F(2.0), P(0.5)}); }).code, code(errors::id::script_expect_arg));

	// Subtracting from zero would give 0.0 here, not the expected -0.0.
	expect_cell(call_action(A_NEGATE, {F(0.0)}), F(-0.0), "negate 0.0");
	expect_cell(call_action(A_NEGATE, {F(1.5)}), F(-1.5), "negate 1.5");
	expect_cell(call_action(A_NEGATE, {P(0.5)}), P(-0.5), "negate 50%");
	expect_cell(call_action(A_ABSOLUTE, {F(-0.0)}), F(0.0), "absolute -0.0");
	expect_cell(call_action(A_ABSOLUTE, {F(-INF)}), F(INF), "absolute -inf");

	struct Parity {
		double d;
		bool odd;
	} parity[] = {{2.5, false}, {3.7, true}, {-3.2, true}, {-4.9, false}, {1099511627777.0, true}, {1e300, false},
		{NaN, false}, {INF, false}};
	// The fraction is dropped before the test: 3.7 counts as 3 and is odd, -4.9 counts as -4 and
	// is even. 1099511627777 is 2 to the 40th plus 1, so the whole part can't be held in 32 bits.
	// Even is the exact opposite of odd, which makes NaN and infinity even.
	for (const Parity& p : parity) {
		Cell odd = call_action(A_ODD_Q, {F(p.d)}), even = call_action(A_EVEN_Q, {F(p.d)});
		EXPECT_EQ(logic::get(&odd), p.odd) << p.d;
		EXPECT_EQ(logic::get(&even), !p.odd) << p.d;
	}
}

TEST_F(Float, MakeAndTo) {
	// Binary is read as a big-endian bit pattern: bytes after the eighth are ignored, and a short
	// one fills the low end, so a single 01 is the smallest positive double. A block is a number
	// and a power of ten, whose fraction is dropped: 5 and 2.9 give 5 times 100. An integer made a
	// percent is a factor, so 2 means 200%.
	struct Case {
		Type type;
		Cell spec;
		Cell want;
	} cases[] = {
		{T_FLOAT, S("1.5e3"), F(1500.0)},
		{T_FLOAT, S("1,5"), F(1.5)},
		{T_FLOAT, S("-.5"), F(-0.5)},
		{T_FLOAT, S("1'000.25"), F(1000.25)},
		{T_FLOAT, S("0.001e310"), F(1e307)},
		{T_FLOAT, S("1e400"), F(INF)},
		{T_FLOAT, S("7", T_FILE), F(7.0)},
		{T_PERCENT, F(0.5), P(0.5)},
		{T_FLOAT, P(0.5), F(0.5)},
		{T_FLOAT, BIN({0x3F, 0xF0, 0, 0, 0, 0, 0, 0}), F(1.0)},
		{T_FLOAT, BIN({0x3F, 0xF0, 0, 0, 0, 0, 0, 0, 0xFF}), F(1.0)},
		{T_FLOAT, BIN({0x01}), F(std::bit_cast<double>(uint64_t(1)))},
		{T_FLOAT, BLOCK({F(1.5), I(3)}), F(1500.0)},
		{T_FLOAT, BLOCK({F(1.1), I(-1)}), F(0.11)},
		{T_FLOAT, BLOCK({I(5), F(2.9)}), F(500.0)},
		{T_FLOAT, I(-7), F(-7.0)},
		{T_FLOAT, C('a'), F(97.0)},
		{T_FLOAT, T(90), F(90.0)},
		{T_PERCENT, I(2), P(2.0)},
		{T_PERCENT, S("50%"), P(0.5)},
		{T_PERCENT, S("0.5"), P(0.5)},
		{T_PERCENT, S(" 2"), P(2.0)},
		{T_PERCENT, S("12.5%", T_EMAIL), P(0.125)},
	};
	for (const Case& c : cases) {
		// The check runs inside raised, so an unexpected error shows up as a code with the failing
		// case named; zero means nothing was raised.
		Raised r = raised([&] { expect_cell(to(c.type, c.spec), c.want, "to " + std::to_string(c.type) + " " + form(c.spec)); });
		EXPECT_EQ(r.code, 0u) << "to " << int(c.type) << " " << form(c.spec);
	}

	// Text that overflows is not treated alike: "1e400" above gives infinity, but 313 digits in a
	// row are refused. The text "1.#INF", which form itself writes, is refused too.
	struct Bad {
		Type type;
		Cell spec;
	} bad[] = {
		{T_FLOAT, S("")}, {T_FLOAT, S("abc")}, {T_FLOAT, S("1.#INF")}, {T_FLOAT, S("1e")}, {T_FLOAT, S("1..2")},
		{T_FLOAT, S(std::string(313, '1'))}, {T_FLOAT, BLOCK({F(1.5)})}, {T_FLOAT, BLOCK({F(1.5), S("a")})},
		{T_FLOAT, L(true)}, {T_FLOAT, NONE()}, {T_PERCENT, S("")}, {T_PERCENT, S("50% 1")},
		{T_PERCENT, S("1:30")},
	};
	for (const Bad& b : bad) {
		Raised r = raised([&] { to(b.type, b.spec); });
		EXPECT_EQ(r.code, code(errors::id::script_bad_to_arg)) << form(b.spec);
		EXPECT_TRUE(same_cell(r.args[0], D(b.type)));
	}
}

TEST_F(Float, RandomStaysWithinTheValue) {
	for (Cell v : {F(1.0), F(-3.5), P(0.5), T(60.0), F(1e300)})
		for (bool secure : {false, true})
			for (int i = 0; i < 2000; i++) {
				Cell r = random_of(v, false, secure);
				ASSERT_EQ(cell::type_of(&r), cell::type_of(&v));
				double d = cell::get_double(&r), limit = cell::get_double(&v);
				// An absolute value is never below zero, so this can fail only for NaN.
				ASSERT_GE(std::fabs(d), 0.0);
				ASSERT_LE(std::fabs(d), std::fabs(limit)) << mold(v);
				// A nonzero draw has the sign of the limit, so -3.5 gives values from -3.5 up to
				// zero.
				ASSERT_TRUE(d == 0 || std::signbit(d) == std::signbit(limit)) << mold(v);
			}
	Cell seeded = random_of(F(2.5), true);
	EXPECT_TRUE(cell::is(&seeded, T_UNSET));
	// The cast to a const reference gives the returned temporary an address, valid until the
	// statement ends.
	double first = cell::get_double(&(const Cell&)random_of(F(1.0)));
	// Seeding with the same value must restart the sequence. Another draw between the seed and the
	// comparison would shift it and break the match.
	random_of(F(2.5), true);
	EXPECT_EQ(cell::get_double(&(const Cell&)random_of(F(1.0))), first);
}

TEST_F(Float, Helpers) {
	struct Round {
		double d;
		int32_t want;
	} rounds[] = {{2.5, 3}, {-2.5, -3}, {-2.7, -3}, {2.4, 2}, {-2.4, -2}, {0.49999999999999994, 0},
		{2147483647.4, 2147483647}, {-2147483648.4, -2147483648}};
	// For 0.49999999999999994, adding 0.5 and rounding down would give 1, because the sum itself
	// rounds to 1.0. 2147483647.4 still fits, while the .5 in the next loop rounds out of the
	// 32-bit range and raises.
	for (const Round& r : rounds) EXPECT_EQ(float_::round_to_int(r.d), r.want) << r.d;
	for (double d : {2147483647.5, -2147483648.5, NaN, INF})
		EXPECT_EQ(raised([&] { float_::round_to_int(d); }).code, code(errors::id::script_type_limit)) << d;

	struct Equal32 {
		float a, b;
		bool want;
	} equal32[] = {
		{1.0f, std::nextafter(1.0f, 2.0f), true},
		{0.0f, -0.0f, true},
		{1.0f, std::bit_cast<float>(std::bit_cast<uint32_t>(1.0f) + 11), false},
		{FLT_MAX, std::numeric_limits<float>::infinity(), true},
		{FLT_MAX, -FLT_MAX, false},
		{std::numeric_limits<float>::quiet_NaN(), 1.0f, false},
		{1e-45f, -1e-45f, true},
	};
	// Unlike the 64-bit comparison above, this one counts FLT_MAX and infinity, neighbours in
	// bits, as equal.
	for (const Equal32& e : equal32) EXPECT_EQ(float_::almost_equal32(e.a, e.b), e.want) << e.a << " " << e.b;

	EXPECT_TRUE(float_::is_nan32(std::numeric_limits<float>::quiet_NaN()));
	EXPECT_TRUE(float_::not_finite(-INF));
	EXPECT_FALSE(float_::not_finite(DBL_MAX));
	stack::arguments = stack::top;
	// The low half comes first and the high half second: 3FF00000 followed by 00000000 is 1.0, and
	// 3FE00000 below is 0.5, shown as 50%.
	Cell* c = float_::push_halves(0, 0x3FF00000u);
	EXPECT_EQ(float_::get(c), 1.0);
	c = percent::push_halves(0, 0x3FE00000u);
	EXPECT_EQ(form(*c), "50%");
}

}  // namespace
