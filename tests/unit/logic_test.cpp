/*
 * Checks the simple values logic!, none!, unset! and datatype!: their truth, conversion,
 * comparison, random draws and text, and the helpers that build them. Most tests run a table of
 * cells through an action and compare the result; where an error is expected, raised captures its
 * code and arguments. The stack helpers read global state, so a test sets stack::arguments to the
 * current top before it pushes, which makes the pushed cell the result slot as well. A loop that
 * pushes has to reset the stack before its next case.
 */
#include <limits>

#include "runtime/datatypes/constants.h"
#include "tests/unit/scalar_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class Logic : public ScalarTest {};

// Of the values listed, none and false are false and the others true, including zero, an empty
// string, an empty block and the datatype none! itself.
TEST_F(Logic, TruthOfValues) {
	struct Case {
		Cell value;
		bool truth;
	} cases[] = {{I(0), true}, {F(0.0), true}, {S(""), true}, {BLOCK({}), true}, {UNSET(), true},
		{NONE(), false}, {L(false), false}, {L(true), true}, {D(T_NONE), true}, {C(0), true}};
	for (const Case& c : cases) {
		EXPECT_EQ(!logic::is_false(&c.value), c.truth) << int(cell::type_of(&c.value));
		// With the frame set just before the push, the value is at once the result slot and the
		// top of the stack, so result_false and top_true must agree on it.
		stack::arguments = stack::top;
		stack::push(&c.value);
		EXPECT_EQ(logic::result_false(), !c.truth);
		EXPECT_EQ(logic::top_true(), c.truth);
		// Unset is left out because condition_true raises an error for it, which is checked after
		// the loop.
		if (!cell::is(&c.value, T_UNSET)) {
			EXPECT_EQ(logic::condition_true(), c.truth);
		}
		EXPECT_EQ(logic::value_true(&c.value, false, nullptr), c.truth);
		stack::reset_all();
	}
	EXPECT_EQ(raised([] {
		stack::arguments = stack::top;
		unset::push();
		logic::condition_true();
	}).code, code(errors::id::script_no_return));
	Cell u = UNSET(), name = I(1);
	// With the flag set, unset raises an error that carries the given name as its first argument;
	// the loop above passes false and gets plain truth. The integer 1 is just a cell that is easy
	// to recognise.
	Raised r = raised([&] { logic::value_true(&u, true, &name); });
	EXPECT_EQ(r.code, code(errors::id::script_no_value));
	EXPECT_TRUE(same_cell(r.args[0], name));

	// top_true reads the result slot when nothing lies above the frame.
	stack::reset_all();
	stack::arguments = stack::top;
	none::push();
	// The frame now starts at the none. While true lies above it, top_true answers true; once top
	// is lowered, the none in the result slot is all that remains, and the answer is false.
	stack::arguments = stack::top - 1;
	logic::push(true);
	EXPECT_TRUE(logic::top_true());
	stack::top--;
	EXPECT_FALSE(logic::top_true());
}

// make turns a zero number into false, -0.0 and 0% included, while NaN gives true. to follows the
// truth of a value instead, so 0 is false for make and true for to.
TEST_F(Logic, MakeAndTo) {
	struct Case {
		bool make;
		Cell spec;
		bool want;
	} cases[] = {
		{true, I(0), false}, {true, I(2), true}, {true, F(0.0), false}, {true, F(-0.0), false},
		{true, F(std::numeric_limits<double>::quiet_NaN()), true}, {true, P(0.0), false}, {true, NONE(), false}, {true, S(""), true},
		{false, I(0), true}, {false, NONE(), false}, {false, L(false), false}, {false, F(0.0), true},
		{false, UNSET(), true},
	};
	for (const Case& c : cases) {
		Cell got = c.make ? make(T_LOGIC, c.spec) : to(T_LOGIC, c.spec);
		ASSERT_EQ(cell::type_of(&got), T_LOGIC);
		EXPECT_EQ(logic::get(&got), c.want) << (c.make ? "make " : "to ") << int(cell::type_of(&c.spec));
	}
}

TEST_F(Logic, BitwiseComplementAndCompare) {
	struct Case {
		MathOp op;
		bool a, b, want;
	} cases[] = {
		{OP_AND, true, true, true}, {OP_AND, true, false, false}, {OP_OR, false, false, false},
		{OP_OR, false, true, true}, {OP_XOR, false, true, true}, {OP_XOR, true, true, false},
	};
	for (const Case& c : cases) {
		Cell got = op(c.op, L(c.a), L(c.b));
		EXPECT_EQ(logic::get(&got), c.want) << c.a << " op" << c.op << " " << c.b;
	}
	// The other operand must be logic! too; the error names the type it got, integer!, as its
	// second argument.
	Raised r = raised([] { op(OP_AND, L(true), I(1)); });
	EXPECT_EQ(r.code, code(errors::id::script_expect_arg));
	EXPECT_TRUE(same_cell(r.args[1], D(T_INTEGER)));
	Cell c = call_action(A_COMPLEMENT, {L(true)});
	EXPECT_FALSE(logic::get(&c));

	Cell t = L(true), f = L(false), one = I(1);
	// False sorts before true, hence -1. Equality with another type is simply false, but asking
	// for less-than raises an error.
	EXPECT_EQ(actions::compare_raw(&f, &t, COMP_SORT), -1);
	EXPECT_TRUE(actions::compare(&t, &t, COMP_EQUAL));
	EXPECT_FALSE(actions::compare(&t, &one, COMP_EQUAL));
	EXPECT_EQ(raised([&] { actions::compare(&t, &f, COMP_LESSER); }).code, code(errors::id::script_invalid_compare));
}

TEST_F(Logic, RandomIsAFairCoin) {
	for (bool secure : {false, true}) {
		int heads = 0;
		for (int i = 0; i < 20000; i++) {
			Cell r = random_of(L(true), false, secure);
			ASSERT_TRUE(cell::is(&r, T_LOGIC));
			heads += logic::get(&r);
		}
		// For a fair coin, 20000 draws average 10000 heads with a standard deviation of about 71,
		// so a margin of 600 is more than eight deviations and a chance failure is very unlikely.
		EXPECT_GT(heads, 9400) << secure;
		EXPECT_LT(heads, 10600) << secure;
	}
	// With the second argument true the value becomes the seed and the answer is unset. Seeding
	// again with the same value must repeat the first 32 draws.
	Cell seeded = random_of(L(true), true);
	EXPECT_TRUE(cell::is(&seeded, T_UNSET));
	std::vector<bool> first;
	// The cast to a const reference lets the address of the returned temporary be taken; it lives
	// until the end of the full expression, long enough for get.
	for (int i = 0; i < 32; i++) first.push_back(logic::get(&(const Cell&)random_of(L(true))));
	random_of(L(true), true);
	for (int i = 0; i < 32; i++) EXPECT_EQ(logic::get(&(const Cell&)random_of(L(true))), first[size_t(i)]);
}

// form drops the "!" of a datatype and gives nothing for unset, mold gives the plain name, and
// mold with the flag gives the #(...) form.
TEST_F(Logic, TextsOfTheSimpleValues) {
	struct Case {
		Cell value;
		const char* form;
		const char* mold;
		const char* mold_all;
	} cases[] = {
		{L(true), "true", "true", "#(true)"},
		{L(false), "false", "false", "#(false)"},
		{NONE(), "none", "none", "#(none)"},
		{UNSET(), "", "unset", "#(unset)"},
		{D(T_INTEGER), "integer", "integer!", "#(integer!)"},
		{D(T_PERCENT), "percent", "percent!", "#(percent!)"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(form(c.value), c.form);
		EXPECT_EQ(mold(c.value), c.mold);
		EXPECT_EQ(mold(c.value, true), c.mold_all);
	}
	// A limit of 4 cuts "integer!" to its first four characters.
	Cell cut = call_action(A_MOLD, {D(T_INTEGER), I(4)}, {-1, -1, -1, 1});
	EXPECT_EQ(narrow(units_text(&cut)), "inte");
}

// 0 means equal and 1 different, while COMPARE_UNRELATED marks a pair or an operation without a
// meaning. The integer 11 is the number of T_INTEGER, yet it does not equal that datatype. None is
// equal to none for sorting, but less-than on it is unrelated.
TEST_F(Logic, DatatypeNoneAndUnsetCompare) {
	struct Case {
		Cell a, b;
		CompareOp op;
		int32_t want;
	} cases[] = {
		{D(T_INTEGER), D(T_INTEGER), COMP_EQUAL, 0},
		{D(T_INTEGER), D(T_FLOAT), COMP_EQUAL, 1},
		{D(T_INTEGER), I(11), COMP_STRICT_EQUAL, 1},
		{D(T_INTEGER), D(T_FLOAT), COMP_LESSER, COMPARE_UNRELATED},
		{NONE(), NONE(), COMP_SORT, 0},
		{NONE(), NONE(), COMP_SAME, 0},
		{NONE(), I(0), COMP_EQUAL, COMPARE_UNRELATED},
		{NONE(), NONE(), COMP_LESSER, COMPARE_UNRELATED},
		{UNSET(), UNSET(), COMP_EQUAL, 0},
		{UNSET(), NONE(), COMP_EQUAL, COMPARE_UNRELATED},
	};
	for (const Case& c : cases) EXPECT_EQ(actions::compare_raw(&c.a, &c.b, c.op), c.want) << int(cell::type_of(&c.a)) << " op" << c.op;
}

// The series actions on none answer none instead of raising an error; even the length is none, not
// 0. make ignores its spec for none! and unset!, so the 5 leaves no trace.
TEST_F(Logic, NoneIsAnEmptySeries) {
	Cell length = call_action(A_LENGTH_Q, {NONE()});
	EXPECT_TRUE(cell::is(&length, T_NONE));
	for (Slot s : {A_CLEAR, A_REMOVE, A_TAKE}) {
		Cell r = call_action(s, {NONE()});
		EXPECT_TRUE(cell::is(&r, T_NONE)) << int(s);
	}
	Cell found = call_action(A_FIND, {NONE(), I(1)});
	EXPECT_TRUE(cell::is(&found, T_NONE));
	Cell selected = call_action(A_SELECT, {NONE(), I(1)});
	EXPECT_TRUE(cell::is(&selected, T_NONE));
	for (Type t : {T_NONE, T_UNSET}) {
		Cell made = make(t, I(5));
		EXPECT_TRUE(cell::is(&made, t));
	}
}

TEST_F(Logic, SharedCellsAndHelpers) {
	EXPECT_TRUE(cell::is(&constants::unset_cell, T_UNSET));
	EXPECT_TRUE(logic::get(&constants::true_cell));
	EXPECT_FALSE(logic::get(&constants::false_cell));
	Cell block = BLOCK({});
	// Each make_in appends one cell, so the block ends with four in the order of the calls.
	unset::make_in(&block);
	none::make_in(&block);
	logic::make_in(&block, true);
	datatype::make_in(&block, T_TIME);
	ASSERT_EQ(block::vs_length(&block), 4);
	Cell* items = block::vs_head(&block);
	EXPECT_TRUE(cell::is(items, T_UNSET));
	EXPECT_TRUE(cell::is(items + 1, T_NONE));
	EXPECT_TRUE(logic::get(items + 2));
	EXPECT_EQ(datatype::get(items + 3), T_TIME);
	stack::arguments = stack::top;
	Cell* d = datatype::push(T_CHAR);
	EXPECT_EQ(datatype::get(d), T_CHAR);
	// box overwrites the slot at stack::arguments, where the datatype was just pushed, so the
	// checks below look at that same cell after each call.
	logic::box(false);
	EXPECT_TRUE(logic::result_false());
	none::box();
	EXPECT_TRUE(cell::is(stack::arguments, T_NONE));
	unset::box();
	EXPECT_TRUE(cell::is(stack::arguments, T_UNSET));
}

}  // namespace
