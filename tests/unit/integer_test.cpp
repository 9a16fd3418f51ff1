/*
 * Checks integer cells against tables of operands and wanted results: arithmetic, powers,
 * rounding, comparison, conversion, text output, random numbers and the stack helpers. A typical
 * test loops over its table, builds cells, runs the operation and compares the outcome, with the
 * inputs in the failure message. Operations that must fail run inside a lambda given to raised,
 * whose code and arguments are then compared with the expected error. The second fixture registers
 * pair, tuple and money on top of the scalar set-up, so that numbers can meet those types as right
 * operands.
 */
#include <cmath>
#include <limits>

#include "runtime/datatypes/money.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/tuple.h"
#include "tests/unit/scalar_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class Integer : public ScalarTest {};

// The result stays an integer as long as it fits in 32 bits, and becomes a float otherwise. The
// cases sit on both sides of the edge: -65536 * 32768 is exactly -2147483648 and stays an integer,
// while -46341 * 46341 is -2147488281 and does not fit. Division gives an integer only when
// nothing remains, so 6 / 3 is 2 but 7 / 2 is 3.5. A remainder takes the sign of the left operand.
TEST_F(Integer, ArithmeticPromotesInsteadOfWrapping) {
	struct Case {
		MathOp op;
		int32_t a, b;
		Cell want;
	} cases[] = {
		{OP_ADD, 2147483647, 1, F(2147483648.0)},
		{OP_ADD, -2147483648, -1, F(-2147483649.0)},
		{OP_SUB, -2147483648, 1, F(-2147483649.0)},
		{OP_SUB, 0, -2147483648, F(2147483648.0)},
		{OP_SUB, -1, -2147483648, I(2147483647)},
		{OP_MUL, 65536, 65536, F(4294967296.0)},
		{OP_MUL, -46341, 46341, F(-2147488281.0)},
		{OP_MUL, -65536, 32768, I(-2147483648)},
		{OP_MUL, 2147483647, 2147483647, F(double(int64_t(2147483647) * 2147483647))},
		{OP_ADD, 40, 2, I(42)},
		{OP_DIV, 7, 2, F(3.5)},
		{OP_DIV, -7, 2, F(-3.5)},
		{OP_DIV, 1, 3, F(1.0 / 3.0)},
		{OP_DIV, 6, 3, I(2)},
		{OP_DIV, -2147483648, 2, I(-1073741824)},
		{OP_REM, -7, 2, I(-1)},
		{OP_REM, 7, -2, I(1)},
		{OP_REM, -2147483648, 3, I(-2)},
		{OP_OR, 12, 10, I(14)},
		{OP_AND, 12, 10, I(8)},
		{OP_XOR, 12, 10, I(6)},
		{OP_AND, -1, -2147483648, I(-2147483648)},
	};
	for (const Case& c : cases) expect_cell(op(c.op, I(c.a), I(c.b)), c.want, std::to_string(c.a) + " op" + std::to_string(c.op) + " " + std::to_string(c.b));
}

// Dividing -2147483648 by -1 would give 2147483648, one past the largest integer. Here that raises
// an overflow, where addition and subtraction turn to a float. The remainder raises as well,
// although its mathematical value is 0.
TEST_F(Integer, ArithmeticErrors) {
	struct Case {
		MathOp op;
		int32_t a, b;
		errors::Id error;
	} cases[] = {
		{OP_DIV, 1, 0, errors::id::math_zero_divide},
		{OP_REM, 1, 0, errors::id::math_zero_divide},
		{OP_DIV, -2147483648, -1, errors::id::math_overflow},
		{OP_REM, -2147483648, -1, errors::id::math_overflow},
	};
	for (const Case& c : cases)
		EXPECT_EQ(raised([&] { op(c.op, I(c.a), I(c.b)); }).code, code(c.error)) << c.a << " op" << c.op << " " << c.b;
	// Negate and absolute raise for the one value that has no positive counterpart, while the
	// subtraction 0 - -2147483648 in the table above gives a float.
	EXPECT_EQ(raised([] { call_action(A_NEGATE, {I(-2147483648)}); }).code, code(errors::id::math_overflow));
	EXPECT_EQ(raised([] { call_action(A_ABSOLUTE, {I(-2147483648)}); }).code, code(errors::id::math_overflow));
}

// The right operand decides the result type, but not always by passing on its own: a percent gives
// a float, a time gives a time, and a char gives an integer, 1 + 97 = 98.
TEST_F(Integer, MixedOperandsFollowTheRightType) {
	expect_cell(op(OP_ADD, I(1), F(0.5)), F(1.5), "1 + 0.5");
	expect_cell(op(OP_ADD, I(1), P(0.5)), F(1.5), "1 + 50%");
	expect_cell(op(OP_MUL, I(2), T(3600)), T(7200), "2 * 1:00");
	expect_cell(op(OP_ADD, I(1), C('a')), I(98), "1 + #\"a\"");
	expect_cell(op(OP_DIV, I(1), F(0.0)), F(INFINITY), "1 / 0.0");

	// The error argument is the datatype of the right operand, the one that integer arithmetic
	// cannot take.
	Raised r = raised([] { op(OP_ADD, I(1), S("a")); });
	EXPECT_EQ(r.code, code(errors::id::script_invalid_type));
	EXPECT_TRUE(same_cell(r.args[0], D(T_STRING)));
	// A float is a fine operand for addition but not for a bitwise operation, which has an error
	// id of its own.
	EXPECT_EQ(raised([] { op(OP_AND, I(1), F(1.5)); }).code, code(errors::id::script_cannot_use));

	r = raised([] { call_action(A_POWER, {I(2), S("a")}); });
	EXPECT_TRUE(is_word_named(r.args[2], "exponent")) << "expect-arg names the argument";

	// The cell is filled directly instead of through pair::make_at. Once pair::init_type has run,
	// as in MixedWithCompounds, an integer and a pair do combine, so this expectation depends on
	// that call being absent here.
	Cell pair;
	cell::set(&pair, T_PAIR, 1, 2);
	r = raised([&] { op(OP_ADD, I(1), pair); });
	EXPECT_EQ(r.code, code(errors::id::script_invalid_type)) << "no pair arithmetic registered";
	EXPECT_TRUE(same_cell(r.args[0], D(T_PAIR)));
}

// Integer powers follow the same fit rule as multiplication: 2 ** 30 is an integer, 2 ** 31 is a
// float, yet (-2) ** 31 is exactly -2147483648 and stays an integer. A negative or float exponent
// gives a float even when the value is whole, as in 4 ** 0.5 = 2.0. The exponent 2147483647 is
// odd, so -1 keeps its sign.
TEST_F(Integer, Power) {
	struct Case {
		int32_t base;
		Cell exponent;
		Cell want;
	} cases[] = {
		{2, I(10), I(1024)},
		{2, I(30), I(1073741824)},
		{2, I(31), F(2147483648.0)},
		{-2, I(31), I(-2147483648)},
		{2, I(-1), F(0.5)},
		{0, I(0), I(1)},
		{7, I(0), I(1)},
		{-1, I(2147483647), I(-1)},
		{4, F(0.5), F(2.0)},
		{10, I(20), F(1e20)},
		{65536, I(2), F(4294967296.0)},
	};
	for (const Case& c : cases) expect_cell(call_action(A_POWER, {I(c.base), c.exponent}), c.want, std::to_string(c.base) + " ** " + form(c.exponent));

	Raised r = raised([] { call_action(A_POWER, {I(2), S("a")}); });
	EXPECT_EQ(r.code, code(errors::id::script_expect_arg));
	EXPECT_TRUE(same_cell(r.args[1], D(T_STRING)));
	// A percent is refused as an exponent, although addition accepts one as its right operand.
	EXPECT_EQ(raised([] { call_action(A_POWER, {I(2), P(0.5)}); }).code, code(errors::id::script_expect_arg));
}

TEST_F(Integer, RoundToScales) {
	struct Case {
		int32_t value;
		Cell scale;
		Mode mode;
		Cell want;
	} cases[] = {
		{5, I(10), PLAIN, I(10)},
		{-5, I(10), PLAIN, I(-10)},
		{14, I(10), PLAIN, I(10)},
		{-16, I(10), PLAIN, I(-20)},
		{15, I(10), EVEN, I(20)},
		{25, I(10), EVEN, I(20)},
		{-25, I(10), EVEN, I(-20)},
		{15, I(10), HALF_DOWN, I(10)},
		{-15, I(10), HALF_DOWN, I(-10)},
		{15, I(10), HALF_CEILING, I(20)},
		{-15, I(10), HALF_CEILING, I(-10)},
		{-1, I(10), FLOOR, I(-10)},
		{19, I(10), FLOOR, I(10)},
		{1, I(10), CEILING, I(10)},
		{-19, I(10), CEILING, I(-10)},
		{19, I(10), DOWN, I(10)},
		{-19, I(10), DOWN, I(-10)},
		{-2147483648, I(10), PLAIN, I(-2147483648)},
		{7, I(0), PLAIN, I(7)},
		{7, I(-2), PLAIN, I(8)},
		{30, I(10), CEILING, I(30)},
		{12, F(2.5), PLAIN, F(12.5)},
		{12, P(0.05), PLAIN, P(12.0)},
	};
	for (const Case& c : cases)
		expect_cell(round_to(I(c.value), &c.scale, c.mode), c.want, "round " + std::to_string(c.value) + " /to " + form(c.scale) + " mode " + std::to_string(c.mode));
	// Without a scale an integer has nothing to round and comes back unchanged.
	expect_cell(round_to(I(7), nullptr, PLAIN), I(7), "round 7");

	// Rounding does not turn to a float when the multiple does not fit: 2147483647 with CEILING
	// would need 2147483650, and -2147483647 with FLOOR would need -2147483650.
	struct Bad {
		int32_t value;
		Mode mode;
	} overflows[] = {{2147483647, PLAIN}, {2147483647, FLOOR}, {2147483647, CEILING}, {-2147483647, FLOOR}};
	for (const Bad& b : overflows) {
		Cell ten = I(10);
		EXPECT_EQ(raised([&] { round_to(I(b.value), &ten, b.mode); }).code, code(errors::id::math_overflow)) << b.value << " mode " << b.mode;
	}
	Cell money;
	cell::set(&money, T_MONEY);
	EXPECT_EQ(raised([&] { round_to(I(5), &money, PLAIN); }).code, code(errors::id::script_not_related));
}

// Loose equality crosses types, so 1 equals 1.0 and 100%, and 65 equals #"A". Strict equality and
// COMP_FIND_SELECT also want the same type. The pair of extreme integers guards against comparing
// by 32-bit subtraction: their difference wraps to 1 and would make the smaller one look greater.
TEST_F(Integer, Compare) {
	struct Case {
		Cell a, b;
		CompareOp op;
		bool want;
	} cases[] = {
		{I(1), F(1.0), COMP_EQUAL, true},
		{I(65), C('A'), COMP_EQUAL, true},
		{I(1), F(1.0), COMP_STRICT_EQUAL, false},
		{I(65), C('A'), COMP_STRICT_EQUAL, false},
		{I(1), I(1), COMP_STRICT_EQUAL, true},
		{I(1), F(1.0), COMP_FIND_SELECT, false},
		{I(1), F(2.5), COMP_LESSER, true},
		{I(-2147483648), I(2147483647), COMP_LESSER, true},
		{I(3600), T(3600), COMP_EQUAL, true},
		{I(1), P(1.0), COMP_EQUAL, true},
		{I(1), S("1"), COMP_EQUAL, false},
		{I(1), S("1"), COMP_NOT_EQUAL, true},
	};
	for (const Case& c : cases) EXPECT_EQ(actions::compare(&c.a, &c.b, c.op), c.want) << form(c.a) << " op" << c.op << " " << form(c.b);
	// Equality with an unrelated type is simply false, but asking for an order between the two
	// raises.
	Cell one = I(1), text = S("a");
	EXPECT_EQ(raised([&] { actions::compare(&one, &text, COMP_LESSER); }).code, code(errors::id::script_invalid_compare));
}

// Floats are cut towards zero, while times are rounded to the nearest second, halves away from
// zero. The time 0.49999999999999994 catches rounding by adding 0.5, since that sum becomes 1.0 in
// a double. Binaries are read with the highest byte first, 1 * 256 + 2 = 258, and bytes after the
// fourth are ignored.
TEST_F(Integer, Conversions) {
	struct Case {
		Cell spec;
		int32_t want;
	} cases[] = {
		{F(2.9), 2},
		{F(-2.9), -2},
		{F(-2147483648.0), -2147483648},
		{F(2147483647.0), 2147483647},
		{P(0.5), 0},
		{P(150.0), 150},
		{T(1.5), 2},
		{T(-2.7), -3},
		{T(0.49999999999999994), 0},
		{C(0x10FFFF), 0x10FFFF},
		{S("1'000"), 1000},
		{S("-2147483648"), -2147483648},
		{S("+5"), 5},
		{S("0042", T_URL), 42},
		{BIN({0x01, 0x02}), 258},
		{BIN({0x01, 0x02, 0x03, 0x04, 0x05}), 16909060},
		{BIN({0xFF, 0xFF, 0xFF, 0xFF}), -1},
		{BIN({}), 0},
		{I(-7), -7},
	};
	for (const Case& c : cases) expect_cell(to(T_INTEGER, c.spec), I(c.want), "to integer! " + form(c.spec));

	// The range is checked before the fraction is cut: 2147483647.5 is refused although cutting it
	// would give a valid integer. Digits that overflow in a string count as a bad argument and not
	// as a type limit.
	struct Bad {
		Cell spec;
		errors::Id error;
	} bad[] = {
		{F(2147483647.5), errors::id::script_type_limit},
		{F(-2147483648.5), errors::id::script_type_limit},
		{F(1e10), errors::id::script_type_limit},
		{F(NaN), errors::id::script_type_limit},
		{F(INFINITY), errors::id::script_type_limit},
		{T(1e12), errors::id::script_type_limit},
		{S("12x"), errors::id::script_bad_to_arg},
		{S(""), errors::id::script_bad_to_arg},
		{S("-"), errors::id::script_bad_to_arg},
		{S("2147483648"), errors::id::script_bad_to_arg},
		{S("99999999999999999999"), errors::id::script_bad_to_arg},
		{L(true), errors::id::script_bad_to_arg},
		{NONE(), errors::id::script_bad_to_arg},
	};
	for (const Bad& b : bad) {
		Raised r = raised([&] { to(T_INTEGER, b.spec); });
		EXPECT_EQ(r.code, code(b.error)) << "to integer! " << form(b.spec);
		EXPECT_TRUE(same_cell(r.args[0], D(T_INTEGER)));
	}

	// Logic values are accepted by make, whereas the conversion above refuses them.
	expect_cell(make(T_INTEGER, L(true)), I(1), "make integer! true");
	expect_cell(make(T_INTEGER, L(false)), I(0), "make integer! false");
	expect_cell(make(T_INTEGER, F(-3.5)), I(-3), "make integer! -3.5");
}

// Up to eight hexadecimal digits in either case are taken as a 32-bit pattern, so FFFFFFFF is -1.
// A ninth digit is an error even when the value starts with 1.
TEST_F(Integer, FromIssueHexadecimalNames) {
	struct Case {
		const char* name;
		int32_t want;
	} cases[] = {{"FF", 255}, {"ff", 255}, {"0", 0}, {"7FFFFFFF", 2147483647}, {"FFFFFFFF", -1}, {"00000010", 16},
		{"aBc", 0xABC}};
	for (const Case& c : cases) expect_cell(to(T_INTEGER, ISSUE(c.name)), I(c.want), std::string("to integer! #") + c.name);
	// U+00C1 is "A" modulo 128: still not a digit.
	for (const char* bad : {"100000000", "G1", "1-2", "\xC3\x81", "12 "}) {
		Raised r = raised([&] { to(T_INTEGER, ISSUE(bad)); });
		EXPECT_EQ(r.code, code(errors::id::script_invalid_data)) << bad;
		EXPECT_TRUE(cell::is(&r.args[0], T_ISSUE));
	}
}

TEST_F(Integer, FormAndMold) {
	struct Case {
		int32_t v;
		const char* text;
	} cases[] = {{0, "0"}, {-5, "-5"}, {2147483647, "2147483647"}, {-2147483648, "-2147483648"}};
	for (const Case& c : cases) {
		EXPECT_EQ(form(I(c.v)), c.text);
		EXPECT_EQ(mold(I(c.v), true), c.text);
	}
	// The limit counts the minus sign: three characters of "-12345" are "-12".
	Cell part = call_action(A_FORM, {I(-12345), I(3)}, {1});
	EXPECT_EQ(narrow(units_text(&part)), "-12");
}

TEST_F(Integer, FormAppendsToTextsOfAnyRoomAndWidth) {
	// A 16-unit text after a prefix: room for the longest form (11 units) or
	// one unit short of it, narrow and wide.
	struct Case {
		const char* prefix;
		uint32_t width;
		int32_t v;
	} cases[] = {
		{"abcde", 1, -2147483648}, {"abcdef", 1, -2147483648}, {"abcdef", 1, 7}, {"", 1, 42},
		{"abcdefghijklmnop", 1, -1}, {"ab", 2, -2147483648}, {"abcdef", 4, 2147483647},
	};
	for (const Case& c : cases) {
		Cell out;
		string::make_at_unit(&out, 16, c.width);
		string::append_literal(&out, c.prefix);
		Cell v = I(c.v);
		// The return value is what remains of the limit of 100 after the digits alone, without the
		// prefix: 89 for -2147483648.
		int32_t left = actions::form(&v, &out, nullptr, 100);
		std::string digits = std::to_string(c.v);
		EXPECT_EQ(narrow(units_text(&out)), c.prefix + digits) << c.prefix << "/" << c.width;
		EXPECT_EQ(left, 100 - int32_t(digits.size()));
		EXPECT_EQ(string::width_of(&out), c.width);
	}
}

TEST_F(Integer, UnaryActions) {
	// The cast makes the returned cell something whose address can be taken; the pointer is not
	// kept beyond the statement. In C++ -3 % 2 is -1, so an odd test that looks for 1 would fail
	// here.
	EXPECT_TRUE(logic::get(&(const Cell&)call_action(A_ODD_Q, {I(-3)})));
	EXPECT_TRUE(logic::get(&(const Cell&)call_action(A_EVEN_Q, {I(-2147483648)})));
	EXPECT_FALSE(logic::get(&(const Cell&)call_action(A_EVEN_Q, {I(7)})));
	expect_cell(call_action(A_COMPLEMENT, {I(0)}), I(-1), "complement 0");
	expect_cell(call_action(A_NEGATE, {I(5)}), I(-5), "negate 5");
	expect_cell(call_action(A_ABSOLUTE, {I(-2147483647)}), I(2147483647), "absolute");
}

// The sign of the argument picks the range: 6 draws from 1 to 6, -5 draws from -5 to -1, and 0
// gives 0. Both extremes are included because computing their span can overflow.
TEST_F(Integer, RandomDrawsInRangeAndRepeatsAfterSeed) {
	struct Case {
		int32_t n, low, high;
	} cases[] = {{0, 0, 0}, {1, 1, 1}, {6, 1, 6}, {-5, -5, -1}, {2147483647, 1, 2147483647}, {-2147483648, -2147483648, -1}};
	for (const Case& c : cases)
		for (bool secure : {false, true})
			for (int i = 0; i < 200; i++) {
				Cell r = random_of(I(c.n), false, secure);
				ASSERT_TRUE(cell::is(&r, T_INTEGER));
				ASSERT_GE(integer::get(&r), c.low) << c.n;
				ASSERT_LE(integer::get(&r), c.high) << c.n;
			}

	Cell seeded = random_of(I(42), true);
	EXPECT_TRUE(cell::is(&seeded, T_UNSET));
	std::vector<int32_t> first;
	for (int i = 0; i < 10; i++) first.push_back(integer::get(&(const Cell&)random_of(I(1000))));
	// Seeding again with the same number must restart the sequence, so the next ten draws equal
	// the first ten.
	random_of(I(42), true);
	for (int i = 0; i < 10; i++) EXPECT_EQ(integer::get(&(const Cell&)random_of(I(1000))), first[size_t(i)]);

	Cell c = random_of(C('a'));
	ASSERT_TRUE(cell::is(&c, T_CHAR)) << "char! keeps its type";
	EXPECT_GE(char_::get(&c), 1u);
	EXPECT_LE(char_::get(&c), uint32_t('a'));
}

TEST_F(Integer, HelpersOnTheResultSlot) {
	// The helpers read the slot at stack::arguments, so it has to be the slot that the next push
	// fills. This must come before the push.
	stack::arguments = stack::top;
	integer::push(9);
	EXPECT_EQ(integer::get_first(), 9);
	integer::box(-4);
	EXPECT_EQ(integer::get_first_or_zero(), -4);
	// A float in the slot must read as 0 and not as the bits of its value.
	float_::box(1.0);
	EXPECT_EQ(integer::get_first_or_zero(), 0);
	Cell block = BLOCK({});
	integer::make_in(&block, 77);
	ASSERT_EQ(block::vs_length(&block), 1);
	EXPECT_EQ(integer::get(block::vs_head(&block)), 77);
}

}  // namespace

namespace {

// The hand-over of mixed arithmetic and comparison to the compound types.
class MixedWithCompounds : public ScalarTest {
protected:
	// The types are registered in this fixture and not in the shared base, because an Integer test
	// expects pair arithmetic to be unavailable.
	void SetUp() override {
		ScalarTest::SetUp();
		pair::init_type();
		tuple::init_type();
		money::init_type();
	}
	static Cell pair_of(int32_t x, int32_t y) {
		Cell p;
		return *pair::make_at(&p, x, y);
	}
	static Cell tuple_of(std::initializer_list<uint8_t> bytes) {
		Cell t;
		return *tuple::make_at(&t, uint32_t(bytes.size()), bytes.begin());
	}
	// The cell is copied before the stack top is put back, so building a money value leaves the
	// stack as deep as it was.
	static Cell money_of(int32_t n) {
		Cell* top = stack::top;
		Cell m = *money::from_integer(n);
		stack::top = top;
		return m;
	}
};

// The operand order survives the hand-over: 10 - 3x4 is 7x6, not -7x-6.
TEST_F(MixedWithCompounds, NumbersHandOverToTheCompoundOperand) {
	struct Case {
		MathOp op;
		Cell a, b, want;
	} cases[] = {
		{OP_SUB, I(10), pair_of(3, 4), pair_of(7, 6)},
		{OP_MUL, I(2), pair_of(3, -4), pair_of(6, -8)},
		{OP_ADD, I(1), tuple_of({1, 2, 3}), tuple_of({2, 3, 4})},
		{OP_ADD, I(1), money_of(2), money_of(3)},
		{OP_MUL, F(2.0), money_of(2), money_of(4)},
	};
	for (const Case& c : cases) {
		Cell got = op(c.op, c.a, c.b);
		// The type is checked first because loose equality crosses types and could accept a result
		// of the wrong one.
		ASSERT_EQ(cell::type_of(&got), cell::type_of(&c.want)) << mold(c.a) << " op" << c.op << " " << mold(c.b);
		EXPECT_TRUE(actions::compare(&got, &c.want, COMP_EQUAL)) << mold(got) << " want " << mold(c.want);
	}

	// The type field is the datatype that the error blames. It is the integer on the left in the
	// first two cases, but the pair on the right when the left operand is a float.
	struct Bad {
		MathOp op;
		Cell a, b;
		const char* action;
		Type type;
	} bad[] = {
		{OP_DIV, I(2), pair_of(1, 1), "divide", T_INTEGER},
		{OP_SUB, I(1), tuple_of({1, 2, 3}), "subtract", T_INTEGER},
		{OP_SUB, F(1.5), pair_of(2, 2), "subtract", T_PAIR},
		{OP_DIV, F(1.5), pair_of(2, 2), "divide", T_PAIR},
	};
	for (const Bad& b : bad) {
		Raised r = raised([&] { op(b.op, b.a, b.b); });
		EXPECT_EQ(r.code, code(errors::id::script_not_related)) << mold(b.a) << " op" << b.op;
		EXPECT_TRUE(is_word_named(r.args[0], b.action));
		EXPECT_TRUE(same_cell(r.args[1], D(b.type)));
	}
	EXPECT_EQ(raised([&] { op(OP_ADD, T(1), pair_of(1, 1)); }).code, code(errors::id::script_invalid_type));
}

// Floats far beyond the integer range must still order correctly, and 1e-6 must not be taken for
// zero on either side of it. NaN is neither equal to money nor less than it.
TEST_F(MixedWithCompounds, NumbersCompareWithMoney) {
	struct Case {
		Cell a;
		int32_t money;
		CompareOp op;
		bool want;
	} cases[] = {
		{I(1), 1, COMP_EQUAL, true},
		{I(1), 2, COMP_LESSER, true},
		{I(1), 1, COMP_STRICT_EQUAL, false},
		{F(1.0), 1, COMP_EQUAL, true},
		{F(2.5), 2, COMP_GREATER, true},
		{F(1e20), 2000000000, COMP_GREATER, true},
		{F(-1e20), -2000000000, COMP_LESSER, true},
		{F(1e-6), 0, COMP_GREATER, true},
		{F(1e-6), 0, COMP_EQUAL, false},
		{F(-1e-6), 0, COMP_LESSER, true},
		{F(1e-6), 1, COMP_LESSER, true},
		{F(-1e-6), -1, COMP_GREATER, true},
		{F(std::nan("")), 1, COMP_EQUAL, false},
		{F(std::nan("")), 1, COMP_LESSER, false},
	};
	for (const Case& c : cases) {
		Cell m = money_of(c.money);
		EXPECT_EQ(actions::compare(&c.a, &m, c.op), c.want) << mold(c.a) << " op" << c.op << " " << mold(m);
	}
}

}  // namespace
