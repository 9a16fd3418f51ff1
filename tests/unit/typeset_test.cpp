/*
 * Checks typeset cells two ways: through the runtime's actions, such as make, mold, find and
 * complement, and by direct calls to the typeset functions. typeset_of builds sets one type at a
 * time, and results are compared with them cell by cell through same_cell or as molded text.
 * Failing calls run in a lambda under raised, which hands back the error's code and arguments. The
 * last test turns to the texts of triple! values.
 */
#include "tests/unit/scalar_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class Typeset : public ScalarTest {};

Cell typeset_of(std::initializer_list<Type> types) {
	Cell ts;
	// The zeros start the set empty, so typeset_of({}) is a usable empty typeset and add only ever
	// puts members in.
	typeset::make_at(&ts, 0, 0, 0);
	for (Type t : types) typeset::add(&ts, t);
	return ts;
}

TEST_F(Typeset, MakeAndMold) {
	// Members mold in a fixed order, not in spec order: float then integer comes out as integer!
	// float!. A typeset inside the spec is merged member by member, and a repeated type counts
	// once.
	struct Case {
		Cell spec;
		const char* mold;
	} cases[] = {
		{BLOCK({D(T_FLOAT), D(T_INTEGER)}), "make typeset! [integer! float!]"},
		{BLOCK({}), "make typeset! []"},
		{BLOCK({D(T_TIME), typeset_of({T_NONE, T_CHAR})}), "make typeset! [none! char! time!]"},
		{BLOCK({D(T_LOGIC), D(T_LOGIC)}), "make typeset! [logic!]"},
	};
	for (const Case& c : cases) {
		Cell ts = make(T_TYPESET, c.spec);
		EXPECT_EQ(mold(ts), c.mold);
		EXPECT_EQ(form(ts), c.mold);
	}
	Cell ts = make(T_TYPESET, BLOCK({D(T_FLOAT), D(T_INTEGER)}));
	// The last list gives, for each option of the action, the index of its argument, with -1 for
	// an option not used. Here the first option points at L(true) and drops the text around the
	// member names.
	Cell only = call_action(A_MOLD, {ts, L(true)}, {1});
	EXPECT_EQ(narrow(units_text(&only)), "integer! float!");
	Cell empty_only = call_action(A_MOLD, {typeset_of({}), L(true)}, {1});
	EXPECT_EQ(narrow(units_text(&empty_only)), "");
	// The fourth option limits the length: "make typeset! [" takes 15 of the 20 characters, which
	// leaves 5 for "integ".
	Cell cut = call_action(A_MOLD, {ts, I(20)}, {-1, -1, -1, 1});
	EXPECT_EQ(narrow(units_text(&cut)), "make typeset! [integ");
	EXPECT_TRUE(same_cell(to(T_TYPESET, ts), ts));

	// A wrong item inside the block is itself the error's first argument; a spec that is no block
	// at all raises another error, whose first argument is the target type.
	Raised r = raised([] { make(T_TYPESET, BLOCK({I(1)})); });
	EXPECT_EQ(r.code, code(errors::id::script_invalid_arg));
	EXPECT_TRUE(same_cell(r.args[0], I(1)));
	r = raised([] { make(T_TYPESET, I(1)); });
	EXPECT_EQ(r.code, code(errors::id::script_bad_to_arg));
	EXPECT_TRUE(same_cell(r.args[0], D(T_TYPESET)));
}

TEST_F(Typeset, WordsStandForTheirValues) {
	// A word adds what its value holds: number! brings three members, one of which integer! has
	// already added. A word whose value is again a word is refused by make.
	Cell integer_type = D(T_INTEGER), number = typeset_of({T_INTEGER, T_FLOAT, T_PERCENT}), other = W("other");
	Cell spec = BLOCK({W("integer!", &integer_type), W("number!", &number), D(T_CHAR)});
	EXPECT_EQ(mold(make(T_TYPESET, spec)), "make typeset! [char! integer! float! percent!]");
	EXPECT_EQ(raised([&] { make(T_TYPESET, BLOCK({W("a-word", &other)})); }).code, code(errors::id::script_invalid_arg));

	// Compiled typeset literals: nested blocks skipped, a word naming a word
	// adds object!, other values refused as a type spec.
	Cell out = BLOCK({}), literal_spec = BLOCK({W("integer!", &integer_type), BLOCK({D(T_FLOAT)}), W("ref", &other)});
	Cell* literal = typeset::make_from_block_in(&out, &literal_spec);
	EXPECT_TRUE(same_cell(*literal, typeset_of({T_INTEGER, T_OBJECT})));
	// The block started empty, so one call adds one value to it.
	EXPECT_EQ(block::vs_length(&out), 1);
	Raised r = raised([&] {
		Cell bad = BLOCK({S("x")});
		typeset::make_from_block_in(&out, &bad);
	});
	EXPECT_EQ(r.code, code(errors::id::script_invalid_type_spec));
}

TEST_F(Typeset, FindAnswersALogic) {
	Cell ts = typeset_of({T_INTEGER});
	Cell yes = call_action(A_FIND, {ts, D(T_INTEGER)}), no = call_action(A_FIND, {ts, D(T_FLOAT)});
	ASSERT_TRUE(cell::is(&no, T_LOGIC)) << "false, not none";
	EXPECT_TRUE(logic::get(&yes));
	EXPECT_FALSE(logic::get(&no));
	// Looking for a value that is not a datatype raises an error instead of answering false.
	EXPECT_EQ(raised([&] { call_action(A_FIND, {ts, I(11)}); }).code, code(errors::id::script_invalid_arg));
}

TEST_F(Typeset, SetOperations) {
	Cell a = typeset_of({T_INTEGER, T_FLOAT}), b = typeset_of({T_FLOAT, T_CHAR});
	// With a = {integer, float} and b = {float, char}, codes 5 and 9 give the union, 6 and 10 the
	// shared float, 7 and 12 the two unshared types, 11 what a has without b, and 8 returns a
	// unchanged. A plain datatype on the right acts as a set of one.
	struct Case {
		int32_t code;
		Cell right;
		Cell want;
	} cases[] = {
		{5, b, typeset_of({T_INTEGER, T_FLOAT, T_CHAR})},
		{9, b, typeset_of({T_INTEGER, T_FLOAT, T_CHAR})},
		{6, b, typeset_of({T_FLOAT})},
		{10, b, typeset_of({T_FLOAT})},
		{7, b, typeset_of({T_INTEGER, T_CHAR})},
		{12, b, typeset_of({T_INTEGER, T_CHAR})},
		{11, b, typeset_of({T_INTEGER})},
		{8, b, a},
		{5, D(T_TIME), typeset_of({T_INTEGER, T_FLOAT, T_TIME})},
	};
	for (const Case& c : cases) {
		// do_bitwise receives only the code and finds its operands on the stack, left one first.
		// The order matters for code 11, which would give char instead of integer if the two were
		// swapped.
		stack::arguments = stack::top;
		stack::push(&a);
		stack::push(&c.right);
		EXPECT_TRUE(same_cell(*typeset::do_bitwise(c.code), c.want)) << "code " << c.code;
		stack::reset_all();
	}
	Cell got = op(OP_AND, a, b);
	EXPECT_TRUE(same_cell(got, typeset_of({T_FLOAT})));
	EXPECT_EQ(raised([&] { op(OP_OR, a, I(1)); }).code, code(errors::id::script_invalid_arg));

	// The complement of the empty set holds each id from 0 to 95. The any-type set differs in
	// leaving out unset, yet still includes the last id.
	Cell all = call_action(A_COMPLEMENT, {typeset_of({})});
	for (int id = 0; id < 96; id++) EXPECT_TRUE(typeset::has(&all, uint32_t(id)));
	Cell block = BLOCK({});
	Cell* any = typeset::make_any_type_in(&block);
	EXPECT_FALSE(typeset::has(any, T_UNSET));
	EXPECT_TRUE(typeset::has(any, T_NONE));
	EXPECT_TRUE(typeset::has(any, 95));
}

TEST_F(Typeset, CompareByMembersOrByCount) {
	Cell a = typeset_of({T_INTEGER, T_FLOAT}), same = typeset_of({T_FLOAT, T_INTEGER}), b = typeset_of({T_CHAR});
	EXPECT_TRUE(actions::compare(&a, &same, COMP_EQUAL));
	EXPECT_TRUE(actions::compare(&a, &same, COMP_SAME));
	EXPECT_FALSE(actions::compare(&a, &b, COMP_EQUAL));
	// Order goes by the number of members: b has one and a has two, so b is lesser and sorting a
	// against b gives 1.
	EXPECT_TRUE(actions::compare(&b, &a, COMP_LESSER));
	EXPECT_EQ(actions::compare_raw(&a, &b, COMP_SORT), 1);
	Cell one = I(1);
	EXPECT_EQ(actions::compare_raw(&a, &one, COMP_EQUAL), COMPARE_UNRELATED);
}

TEST_F(Typeset, TripleTexts) {
	Cell t;
	triple::make_at(&t, 1, -2, 3);
	EXPECT_EQ(form(t), "make triple! [1 -2 3]");
	EXPECT_EQ(mold(t, true), "make triple! [1 -2 3]");
	// These are the limits of a signed 32-bit integer; the lowest has no positive counterpart, so
	// formatting cannot simply negate it in 32 bits.
	triple::make_at(&t, -2147483648, 0, 2147483647);
	EXPECT_EQ(mold(t), "make triple! [-2147483648 0 2147483647]");
	EXPECT_EQ(raised([&] { call_action(A_ADD, {t, I(1)}); }).code, code(errors::id::script_expect_arg));
}

}  // namespace
