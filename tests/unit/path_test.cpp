// The path family and paren!: their rows, make/to, form and mold.
#include "runtime/datatypes/path.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/block_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {


// Adds actions::init() to the block set-up before each test, since the tests below run actions
// through run_action and read the registry's rows directly.
class Path : public BlockTest {
protected:
	void SetUp() override {
		BlockTest::SetUp();
		actions::init();
	}
};

// Each type is built from the same block [a b c], so the molded texts differ only by the type's
// own mark: a leading quote or colon, a trailing colon, or the enclosing brackets.
TEST_F(Path, EachTypeMoldsWithItsMark) {
	struct Case {
		Type type;
		const char* want;
	} cases[] = {
		{T_PATH, "a/b/c"}, {T_LIT_PATH, "'a/b/c"}, {T_SET_PATH, "a/b/c:"}, {T_GET_PATH, ":a/b/c"},
		{T_PAREN, "(a b c)"}, {T_BLOCK, "[a b c]"},
	};
	for (const Case& c : cases) {
		Cell r = run_action(A_TO, {type_value(c.type), value("[a b c]")});
		EXPECT_EQ(cell::type_of(&r), c.type);
		EXPECT_EQ(mold_of(r), c.want) << int(c.type);
	}
}

// Form drops what mold keeps: the path's mark, string quotes, inner parentheses and the colon of a
// get-word. So a 1 (b c) :d molds as a/1/(b c)/:d but forms as a/1/b c/d.
TEST_F(Path, FormAndMoldOfItems) {
	struct Case {
		const char* items;
		Type type;
		const char* mold;
		const char* form;
	} cases[] = {
		{"a", T_PATH, "a", "a"},
		{"a 1 (b c) :d", T_PATH, "a/1/(b c)/:d", "a/1/b c/d"},
		{"x \"s\"", T_LIT_PATH, "'x/\"s\"", "x/s"},
		{"x y", T_SET_PATH, "x/y:", "x/y"},
		{"[\na]", T_PATH, "[\n    a\n]", "a"},
	};
	for (const Case& c : cases) {
		// load hands over the items as a block, even a single one, whereas value gives the one
		// value itself.
		Cell p = run_action(A_TO, {type_value(c.type), load(c.items)});
		EXPECT_EQ(mold_of(p), c.mold) << c.items;
		EXPECT_EQ(form_of(p), c.form) << c.items;
	}
	// A limit cuts the finished text, not whole items: four characters of aa/bb/cc leave aa/b.
	EXPECT_EQ(mold_of(value("aa/bb/cc"), {.limit = 4}), "aa/b");
	EXPECT_EQ(form_of(value("aa/bb/cc"), 2), "aa");
}

TEST_F(Path, SelfContainingPathWritesAnEllipsis) {
	Cell p = value("a/b");
	// The path is both target and appended value, so its third item leads back to its own items.
	// Writing must stop there with "..." instead of recursing for ever.
	block::append_value(&p, &p);
	EXPECT_EQ(mold_of(p), "a/b/...");
	EXPECT_EQ(form_of(p), "a/b/...");
	Cell s = value("a/b:");
	block::append_value(&s, &s);
	EXPECT_EQ(mold_of(s), "a/b/...:");
}

// A number given to make is a capacity and leaves the path empty, while a block supplies the
// items. A word is neither and raises an error.
TEST_F(Path, MakeFromSizesOrBlocks) {
	Cell empty = run_action(A_MAKE, {type_value(T_PATH), num(0)});
	EXPECT_TRUE(cell::is(&empty, T_PATH));
	EXPECT_EQ(block::length(&empty), 0u);
	// Size 0 still gets a buffer of one cell.
	EXPECT_EQ(block::buffer(&empty)->size, sizeof(Cell));
	Cell sized = run_action(A_MAKE, {type_value(T_SET_PATH), value("2.7")});
	EXPECT_TRUE(cell::is(&sized, T_SET_PATH));
	// 2.7 is truncated to 2 cells, not rounded to 3.
	EXPECT_EQ(block::buffer(&sized)->size, 2 * sizeof(Cell));
	Cell src = load("a b");
	Cell copied = run_action(A_MAKE, {type_value(T_GET_PATH), src});
	EXPECT_EQ(mold_of(copied), ":a/b");
	// A different data2 means a buffer of its own, so changing the new path leaves the source
	// block alone.
	EXPECT_NE(copied.data2, src.data2);
	EXPECT_EQ(raised_code([] { run_action(A_MAKE, {type_value(T_PATH), value("x")}); }), errors::id::script_bad_make_arg.code());
}

// A value that is not a block becomes the single item of the new path. The typeset stays one item
// and is not spread into the types it holds.
TEST_F(Path, ToWrapsTypesetsAndScalars) {
	Cell ts;
	cell::set(&ts, T_TYPESET);
	Cell p = run_action(A_TO, {type_value(T_PATH), ts});
	EXPECT_EQ(block::length(&p), 1u);
	EXPECT_TRUE(cell::is(block::vs_head(&p), T_TYPESET));
	EXPECT_EQ(mold_of(run_action(A_TO, {type_value(T_LIT_PATH), num(5)})), "'5");
}

TEST_F(Path, RowsRefuseRandomSortAndTrim) {
	for (Type t : {T_PATH, T_LIT_PATH, T_SET_PATH, T_GET_PATH}) {
		EXPECT_EQ(registry::entry(t, A_SORT), nullptr) << int(t);
		EXPECT_EQ(registry::entry(t, A_TRIM), nullptr) << int(t);
		EXPECT_EQ(registry::entry(t, A_RANDOM), nullptr) << int(t);
		EXPECT_EQ(registry::entry(t, A_APPEND), registry::entry(T_BLOCK, A_APPEND)) << int(t);
		EXPECT_EQ(registry::entry(t, A_PICK), registry::entry(T_SERIES, A_PICK)) << int(t);
		EXPECT_EQ(registry::entry(t, A_COPY), registry::entry(T_BLOCK, A_COPY)) << int(t);
	}
	EXPECT_EQ(registry::entry(T_PAREN, A_TRIM), registry::entry(T_BLOCK, A_TRIM));
	EXPECT_EQ(registry::entry(T_PAREN, A_FORM), registry::entry(T_BLOCK, A_FORM));
	EXPECT_EQ(registry::parents[T_LIT_PATH], T_PATH);
	// The missing row shows up as a script error when the action is run.
	EXPECT_EQ(raised_code([] { run_action(A_TRIM, {value("a/b")}); }), errors::id::script_expect_arg.code());
}

// The only option removes just the outermost pair, so (a (b)) molds as a (b). Form drops the inner
// pair too.
TEST_F(Path, ParenMoldOnlyDropsTheParentheses) {
	EXPECT_EQ(mold_of(value("(a (b))"), {.only = true}), "a (b)");
	EXPECT_EQ(form_of(value("(a (b))")), "a b");
	Cell p = value("(a b)");
	Cell r = run_action(A_APPEND, {p, value("c")});
	EXPECT_EQ(mold_of(r), "(a b c)");
}

// The find comparisons let a path match a lit-path with the same items, but COMP_EQUAL calls the
// two types unrelated. A set-path is unrelated to a path even for find.
TEST_F(Path, PathsCompareWithLitPathsOnlyWhenMatching) {
	Cell p = value("a/b");
	Cell lp = value("'a/b");
	EXPECT_EQ(actions::compare_raw(&p, &lp, COMP_FIND), 0);
	EXPECT_EQ(actions::compare_raw(&lp, &p, COMP_FIND_CASE), 0);
	EXPECT_EQ(actions::compare_raw(&p, &lp, COMP_EQUAL), COMPARE_UNRELATED);
	Cell sp = value("a/b:");
	EXPECT_EQ(actions::compare_raw(&p, &sp, COMP_FIND), COMPARE_UNRELATED);
	Cell made = *path::make_at(stack::alloc_slot(), 0);
	EXPECT_TRUE(cell::is(&made, T_PATH));
	// push_as changes the type and keeps the items, so a/b comes back as :a/b.
	Cell* pushed = path::push_as(&p, T_GET_PATH);
	EXPECT_EQ(mold_of(*pushed), ":a/b");
}

}  // namespace
