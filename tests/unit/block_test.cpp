// block!: make/to, comparison, the modifying actions, copies and the raw
// accessors other modules build blocks with.
#include "runtime/datatypes/block.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/block_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

using Refs = std::vector<int32_t>;


// Runs the block functions either through the actions' stack forms, by way of `run_action`, or by
// direct calls, and checks what they leave behind. Operands are loaded from source text, and
// results are mostly compared as molded text, by the head index in `data1` or by the buffer node
// in `data2`. A Cell is a small value that refers to a buffer, so copies of one cell share its
// contents: a change made through a cell positioned with `at` shows up when the originally loaded
// cell is molded. Equal `data2` therefore means a shared buffer, and different `data2` means a
// real copy was made.
class Block : public BlockTest {
protected:
	void SetUp() override {
		BlockTest::SetUp();
		actions::init();
	}
};

// A number gives an empty block with that capacity: 3.9 is cut to 3, while 0 and -5 still give
// room for one cell. A block as spec is copied from its head instead.
TEST_F(Block, MakeFromSizesAndBlocks) {
	struct Case {
		Cell spec;
		uint32_t capacity;  // in cells, 0 when the spec is copied
	} cases[] = {
		{num(10), 10}, {num(0), 1}, {num(-5), 1}, {value("3.9"), 3},
	};
	for (const Case& c : cases) {
		Cell r = run_action(A_MAKE, {type_value(T_BLOCK), c.spec});
		ASSERT_TRUE(cell::is(&r, T_BLOCK));
		EXPECT_EQ(block::length(&r), 0u);
		// `size` is in bytes, so a capacity of 3 has to read 3 * sizeof(Cell).
		EXPECT_EQ(block::buffer(&r)->size, c.capacity * sizeof(Cell)) << mold_of(c.spec);
	}
	Cell src = load("a [b] c");
	// The head is set to 1, so the copy starts at `[b]` and leaves out `a`; the result takes the
	// requested type, not that of the source.
	Cell r = run_action(A_MAKE, {type_value(T_PAREN), at(src, 1)});
	EXPECT_EQ(mold_of(r), "([b] c)");
	EXPECT_NE(r.data2, src.data2) << "a copy";
	EXPECT_EQ(raised_code([] { run_action(A_MAKE, {type_value(T_BLOCK), value("10000000000.0")}); }), errors::id::script_out_of_range.code());
	// 3000000000 would fit 32 unsigned bits but is above the signed limit 2147483647, so it checks
	// the signed bound, which the larger number above does not pin down.
	EXPECT_EQ(raised_code([] { run_action(A_MAKE, {type_value(T_BLOCK), value("3000000000.0")}); }),
		errors::id::script_out_of_range.code());
	// `x` stays a word, because loading here only replaces none, true, false and datatype names.
	EXPECT_EQ(raised_code([] { run_action(A_MAKE, {type_value(T_BLOCK), value("x")}); }), errors::id::script_bad_make_arg.code());
}

TEST_F(Block, ToWrapsScalarsAndCopiesBlocks) {
	EXPECT_EQ(mold_of(run_action(A_TO, {type_value(T_BLOCK), num(5)})), "[5]");
	EXPECT_EQ(mold_of(run_action(A_TO, {type_value(T_BLOCK), value("(a b)")})), "[a b]");
	EXPECT_EQ(mold_of(run_action(A_TO, {type_value(T_PAREN), value("[a b]")})), "(a b)");
	Cell ts;
	// A typeset keeps one bit per type id, starting at `data1`, with the highest bit of each byte
	// first. An id of 10, for example, would be byte 1 (10 >> 3) with mask 0x20 (0x80 >> 2).
	cell::set(&ts, T_TYPESET);
	auto* bytes = reinterpret_cast<uint8_t*>(&ts.data1);
	bytes[T_NONE >> 3] |= 0x80 >> (T_NONE & 7);
	bytes[T_WORD >> 3] |= 0x80 >> (T_WORD & 7);
	EXPECT_EQ(mold_of(run_action(A_TO, {type_value(T_BLOCK), ts})), "[none! word!]");
}

TEST_F(Block, ObjectsAndMapsGiveTheirBody) {
	// Stand-ins for the object! and map! rows: reflect answers a body block.
	static Cell body;
	body = load("x: 1 y: 2");
	ActionRow row{};
	// The handler is stored as a plain function pointer, so it cannot capture a local; that is why
	// `body` is static, and it also keeps the returned pointer valid after the call.
	row.reflect = [](Cell*, uint32_t field) -> Cell* {
		EXPECT_EQ(field, words::sym_body);
		return &body;
	};
	registry::register_type(T_OBJECT, Type(0), "object!", row);
	registry::register_type(T_MAP, Type(0), "map!", row);
	Cell object, map;
	cell::set(&object, T_OBJECT, 0, 0, 0);
	cell::set(&map, T_MAP, 0, 0, 0);
	EXPECT_EQ(mold_of(run_action(A_MAKE, {type_value(T_BLOCK), object})), "[x: 1 y: 2]");
	EXPECT_EQ(mold_of(run_action(A_TO, {type_value(T_PAREN), map})), "(x: 1 y: 2)");
	// Paths do not ask for the body: had they done so, the length would be 4, for the two
	// set-words and their two values.
	Cell path = run_action(A_TO, {type_value(T_PATH), object});
	EXPECT_EQ(block::length(&path), 1u) << "a path holds the object itself";
	EXPECT_TRUE(cell::is(block::vs_head(&path), T_OBJECT));
}

// Text is parsed as source rather than wrapped as a single string value, and the target type only
// applies to the outer block.
TEST_F(Block, ToBlockOfTextLoadsIt) {
	Cell s;
	string::load_at(&s, "1 [2.5 \"x\"]");
	Cell b = run_action(A_TO, {type_value(T_BLOCK), s});
	EXPECT_EQ(mold_of(b), "[1 [2.5 \"x\"]]");
	Cell p = run_action(A_TO, {type_value(T_PAREN), s});
	EXPECT_EQ(mold_of(p), "(1 [2.5 \"x\"])");
}

// The first differing cell decides before length does, so `[1 2 3]` sorts below `[1 3]` because 2
// < 3; only with an equal prefix, as in `[1 2]` and `[1 2 3]`, does the shorter one come first.
// Different block types are unrelated under COMP_EQUAL, yet the find operations still compare a
// path with a lit-path cell by cell.
TEST_F(Block, CompareByCellsThenLength) {
	struct Case {
		const char* a;
		const char* b;
		CompareOp op;
		int32_t want;
	} cases[] = {
		{"[1 2]", "[1 2.0]", COMP_EQUAL, 0},
		{"[a]", "[b c]", COMP_EQUAL, 1},
		{"[a]", "[A]", COMP_EQUAL, 0},
		{"[a]", "[A]", COMP_STRICT_EQUAL, 1},
		{"[[1 2] x]", "[[1 2] x]", COMP_EQUAL, 0},
		{"[1 2]", "[1 3]", COMP_LESSER, -1},
		{"[1 2 3]", "[1 3]", COMP_SORT, -1},
		{"[1 3]", "[1 2 3]", COMP_SORT, 1},
		{"[1 2]", "[1 2 3]", COMP_SORT, -1},
		{"[]", "[1]", COMP_LESSER, 0},
		{"[1]", "[]", COMP_GREATER, 1},
		{"[\"a\"]", "[1]", COMP_SORT, -1},  // string! orders before integer! by type id
		{"[a]", "[1]", COMP_SORT, 1},
		{"[a]", "[a]", COMP_SAME, -1},
		{"[a]", "(a)", COMP_EQUAL, COMPARE_UNRELATED},
		{"a/b", "'a/b", COMP_EQUAL, COMPARE_UNRELATED},
		{"a/b", "'a/b", COMP_FIND, 0},
		{"a/b", "'a/c", COMP_FIND_CASE, 1},
	};
	for (const Case& c : cases) {
		// Both sides are loaded separately and never share a buffer, so the COMP_SAME row fails
		// even with equal contents; the checks after the loop cover the shared case.
		Cell a = value(c.a);
		Cell b = value(c.b);
		EXPECT_EQ(actions::compare_raw(&a, &b, c.op), c.want) << c.a << " vs " << c.b << " op " << c.op;
	}
	Cell a = load("x y");
	EXPECT_EQ(actions::compare_raw(&a, &a, COMP_SAME), 0) << "the same block at the same head";
	Cell a1 = at(a, 1);
	EXPECT_NE(actions::compare_raw(&a, &a1, COMP_SAME), 0);
	EXPECT_FALSE(actions::compare(&a, &a1, COMP_EQUAL));
}

TEST_F(Block, CompareSelfContainingBlocksEnds) {
	Cell a = load("1 2");
	Cell b = load("1 2");
	// This stores in the buffer a cell that refers to that same buffer, so a plain recursive
	// comparison would never reach the end. The zero count below shows that the comparison also
	// removes whatever it recorded on the way.
	block::append_value(&a, &a);
	block::append_value(&b, &b);
	EXPECT_EQ(actions::compare_raw(&a, &b, COMP_EQUAL), 0);
	EXPECT_EQ(cycles::count, 0u);
}

struct InsertCase {
	const char* series;
	int32_t head;
	const char* value;
	int32_t part;  // -1: no /part
	bool only;
	int32_t dup;
	bool append;
	const char* want;  // the whole series afterwards
	// Append answers index 0, even when called from a later head. Insert answers the position just
	// after the new cells: head 1 with one cell inserted twice gives 1 + 2 = 3.
	int32_t answer_head;
};

TEST_F(Block, AppendAndInsert) {
	// Here `part` limits the cells taken from the value, and a count of 9 on three cells takes
	// just three. It applies before `dup`, so `[a b]` with part 1 and dup 2 gives `a a`. With
	// `only`, the block goes in as one cell.
	InsertCase cases[] = {
		{"a", 0, "[b c]", -1, false, 1, true, "a b c", 0},
		{"a", 0, "[b c]", -1, true, 1, true, "a [b c]", 0},
		{"a", 0, "[b c d]", 2, false, 1, true, "a b c", 0},
		{"a", 0, "[b c d]", 9, false, 1, true, "a b c d", 0},
		{"a", 0, "[]", -1, false, 1, true, "a", 0},
		{"a b", 1, "x", -1, false, 1, true, "a b x", 0},
		{"x", 0, "a", -1, false, 3, false, "a a a x", 3},
		{"x", 0, "[a b]", -1, false, 3, false, "a b a b a b x", 6},
		{"x y", 1, "[a b]", 1, false, 2, false, "x a a y", 3},
		{"a b", 2, "[c]", -1, false, 1, false, "a b c", 3},
		{"a b", 1, "c", -1, false, 5, true, "a b c c c c c", 0},
	};
	for (const InsertCase& c : cases) {
		Cell whole = load(c.series);
		Cell s = at(whole, c.head);
		Cell v = value(c.value);
		Cell r = *block::insert(&s, &v, c.part, c.only, c.dup, c.append);
		EXPECT_EQ(cells_of(whole), c.want) << c.series << " + " << c.value;
		EXPECT_EQ(int32_t(r.data1), c.answer_head) << c.series << " + " << c.value;
	}
}

// Making room moves the very cells being read, so the source must be taken as it was before the
// move. With head 1 and value head 0, the result is 1, then the old 1 2 3, then the displaced 2 3.
TEST_F(Block, InsertOfABlockIntoItselfReadsASnapshot) {
	struct Case {
		int32_t head;
		int32_t value_head;
		bool append;
		const char* want;
	} cases[] = {
		{0, 0, false, "1 2 3 1 2 3"},
		{1, 0, false, "1 1 2 3 2 3"},
		{2, 1, false, "1 2 2 3 3"},
		{0, 0, true, "1 2 3 1 2 3"},
		{0, 2, true, "1 2 3 3"},
	};
	for (const Case& c : cases) {
		Cell b = load("1 2 3");
		Cell s = at(b, c.head);
		Cell v = at(b, c.value_head);
		block::insert(&s, &v, -1, false, 1, c.append);
		EXPECT_EQ(cells_of(at(b, 0)), c.want) << c.head << " " << c.value_head;
	}
	Cell b = load("1 2");
	Cell s = b;
	block::change(&s, &b, -1, false, 1);
	EXPECT_EQ(cells_of(at(b, 0)), "1 2") << "change with itself";
	Cell d = load("1 2");
	Cell d1 = at(d, 1);
	Cell whole = d;
	// Two copies of `1 2` make four cells written from index 1, over the 2 that the second copy
	// still needs. The result 1, 1 2, 1 2 shows that the source is not reread after being
	// overwritten.
	block::change(&d1, &whole, -1, false, 2);
	EXPECT_EQ(cells_of(at(d, 0)), "1 1 2 1 2");
}

// Without a part, as many cells are replaced as are written, and the series grows if they run past
// the tail. With a part, exactly that many are removed whatever the value's length: part 1 with
// `[x y]` turns `a b c` into `x y b c`, and part 0 is a pure insertion. The answer is the head
// plus the number of cells written.
TEST_F(Block, ChangeReplacesByPartOrByTheInsertedCount) {
	struct Case {
		const char* series;
		int32_t head;
		const char* value;
		int32_t part;
		bool only;
		int32_t dup;
		const char* want;
		int32_t answer_head;
	} cases[] = {
		{"a b c", 0, "[x y]", -1, false, 1, "x y c", 2},
		{"a b c", 0, "x", 2, false, 1, "x c", 1},
		{"a b c", 0, "[x y]", 1, false, 1, "x y b c", 2},
		{"a b c", 2, "[x y z]", -1, false, 1, "a b x y z", 5},
		{"a b c", 0, "[x y]", -1, true, 1, "[x y] b c", 1},
		{"a b c", 1, "x", 0, false, 1, "a x b c", 2},
		{"a b c", 0, "x", -1, false, 2, "x x c", 2},
		{"a b c", 0, "[]", 2, false, 1, "c", 0},
		{"a b", 2, "x", -1, false, 1, "a b x", 3},
	};
	for (const Case& c : cases) {
		Cell s = load(c.series);
		Cell pos = at(s, c.head);
		Cell v = value(c.value);
		Cell* r = block::change(&pos, &v, c.part, c.only, c.dup);
		EXPECT_EQ(cells_of(at(s, 0)), c.want) << c.series << " <- " << c.value << " part " << c.part;
		EXPECT_EQ(int32_t(r->data1), c.answer_head) << c.series << " <- " << c.value;
	}
}

TEST_F(Block, ChangePartCountsTheSeries) {
	Cell s = load("a b c");
	// The 2 in the refinement list is the cell index of the /part argument on the frame, not the
	// count; the count is `num(2)`, which sits at that index.
	Cell r = run_action(A_CHANGE, {s, value("x"), num(2)}, {2});
	EXPECT_EQ(cells_of(at(s, 0)), "x c");
	EXPECT_EQ(mold_of(r), "[c]");
	Cell t = load("a b c d");
	// A part may also be a position in the same series: index 3 minus head 0 removes three cells,
	// `a b c`. A position in another buffer, as below, is refused.
	run_action(A_CHANGE, {t, value("[x]"), at(t, 3)}, {2});
	EXPECT_EQ(cells_of(t), "x d");
	EXPECT_EQ(raised_code([&] { run_action(A_CHANGE, {t, value("x"), load("q")}, {2}); }),
		errors::id::script_invalid_refine_arg.code());
}

TEST_F(Block, CopyDeepAndTypes) {
	Cell src = load("[a] \"s\" ([b])");
	// /deep is the second refinement and takes no argument, so any index other than -1 turns it
	// on; 0 does not refer to the source cell here.
	Cell deep = run_action(A_COPY, {src}, {-1, 0});
	Cell* inner = block::vs_head(&deep);
	EXPECT_NE(inner->data2, block::vs_head(&src)->data2) << "the nested block is a distinct copy";
	EXPECT_NE(inner[1].data2, block::vs_head(&src)[1].data2) << "the string too";
	EXPECT_NE(block::vs_head(&inner[2])->data2, block::vs_head(&block::vs_head(&src)[2])->data2) << "at every level";
	EXPECT_EQ(mold_of(deep), mold_of(src));

	Cell shallow = run_action(A_COPY, {src});
	EXPECT_EQ(block::vs_head(&shallow)->data2, block::vs_head(&src)->data2);

	// The third refinement points at cell 1, the datatype that selects which values get copied.
	Cell only_strings = run_action(A_COPY, {src, type_value(T_STRING)}, {-1, -1, 1});
	Cell* c = block::vs_head(&only_strings);
	EXPECT_EQ(c[0].data2, block::vs_head(&src)[0].data2) << "blocks are not copied";
	EXPECT_NE(c[1].data2, block::vs_head(&src)[1].data2) << "strings are";
}

// Only a block met again inside itself counts as a cycle. The same block held twice side by side
// is copied twice without error, so the walk must forget a block once it has left it.
TEST_F(Block, CopyDeepOfASelfContainingBlockRaisesNoCycle) {
	Cell b = load("1 2");
	block::append_value(&b, &b);
	EXPECT_EQ(raised_code([&] { run_action(A_COPY, {b}, {-1, 0}); }), errors::id::internal_no_cycle.code());
	EXPECT_EQ(cycles::count, 0u) << "the walk leaves the cycle stack as it found it";
	Cell twice = load("x");
	Cell inner = load("1");
	block::append_value(&twice, &inner);
	block::append_value(&twice, &inner);
	EXPECT_EQ(mold_of(run_action(A_COPY, {twice}, {-1, 0})), "[x [1] [1]]") << "a shared block is no cycle";
	Cell c;
	EXPECT_EQ(raised_code([&] { block::clone(&b, &c, true, false); }), errors::id::internal_no_cycle.code());
}

// Unlike the copy action with /deep, `clone` leaves strings shared even at its fullest setting, so
// a caller that changes a string in the clone changes the source too.
TEST_F(Block, CloneCopiesNestedBlocksAndOptionallyParensAndPaths) {
	Cell src = load("[a] (b) c/d \"s\"");
	for (bool all : {false, true}) {
		Cell c;
		block::clone(&src, &c, true, all);
		Cell* x = block::vs_head(&c);
		Cell* y = block::vs_head(&src);
		EXPECT_NE(x[0].data2, y[0].data2);
		EXPECT_EQ(x[1].data2 != y[1].data2, all) << "paren";
		EXPECT_EQ(x[2].data2 != y[2].data2, all) << "path";
		EXPECT_EQ(x[3].data2, y[3].data2) << "strings are shared";
	}
}

TEST_F(Block, TakeAnswersTheValueOrABlockAndDeepCopies) {
	Cell b = load("[x] y z");
	// The node is noted first, because taking removes the cell it is read from.
	Node inner = block::vs_head(&b)->data2;
	Cell taken = run_action(A_TAKE, {b});
	EXPECT_TRUE(cell::is(&taken, T_BLOCK));
	EXPECT_EQ(taken.data2, inner) << "the taken cell itself";
	Cell c = load("[x] y");
	inner = block::vs_head(&c)->data2;
	Cell deep = run_action(A_TAKE, {c}, {-1, 0});
	EXPECT_NE(deep.data2, inner) << "/deep copies the taken block";
	EXPECT_EQ(mold_of(deep), "[x]");
	Cell d = load("[x] \"s\" z");
	// With a part the answer is a new block around the taken cells, even though a plain take
	// answers the bare value.
	Cell part = run_action(A_TAKE, {d, num(2)}, {1, 0});
	EXPECT_EQ(mold_of(part), "[[x] \"s\"]");
	EXPECT_EQ(cells_of(d), "z");
}

// A found key has the cell after it replaced, or added when the key is last, as with `b` in `a 1
// b`. A missing key is appended together with its value. Matching ignores case unless /case is
// given, and a block key matches by content.
TEST_F(Block, PutSelectsOrAppends) {
	struct Case {
		const char* block;
		const char* key;
		const char* value;
		const char* want;
	} cases[] = {
		{"a 1 b 2", "b", "3", "a 1 b 3"},
		{"a 1 b 2", "c", "3", "a 1 b 2 c 3"},
		{"a 1 b", "b", "3", "a 1 b 3"},
		{"a 1", "A", "2", "a 2"},
		{"[k] 1", "[k]", "2", "[k] 2"},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		Cell r = run_action(A_PUT, {b, value(c.key), value(c.value)});
		EXPECT_EQ(cells_of(b), c.want) << c.block << " " << c.key;
		EXPECT_EQ(mold_of(r), c.value);
	}
	Cell b = load("a 1");
	run_action(A_PUT, {b, value("A"), num(2)}, {0});
	EXPECT_EQ(cells_of(b), "a 1 A 2") << "/case";
}

TEST_F(Block, SwapExchangesHeadCells) {
	Cell a = load("1 2");
	Cell b = load("x y");
	// Only the two cells at the heads change places, 2 and `x`, and the answer is the first
	// argument at its own head.
	Cell r = run_action(A_SWAP, {at(a, 1), b});
	EXPECT_EQ(cells_of(a), "1 x");
	EXPECT_EQ(cells_of(b), "2 y");
	EXPECT_EQ(r.data1, 1u);
	run_action(A_SWAP, {at(a, 2), b});
	EXPECT_EQ(cells_of(b), "2 y") << "a side at its tail swaps nothing";
	EXPECT_EQ(raised_code([&] { run_action(A_SWAP, {a, num(1)}); }), errors::id::script_invalid_arg.code());
}

// Loading turns the word none into real none cells, which is what gets removed. Cells before the
// head are left alone, so from head 1 `none a none b` keeps its first none.
TEST_F(Block, TrimDropsNoneCellsFromTheHead) {
	struct Case {
		const char* block;
		int32_t head;
		const char* want;
	} cases[] = {
		{"a none b none", 0, "a b"},
		{"none none", 0, ""},
		{"none a none b", 1, "none a b"},
		{"a b", 0, "a b"},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		run_action(A_TRIM, {at(b, c.head)});
		EXPECT_EQ(cells_of(b), c.want) << c.block;
	}
}

// Runs one path step on a block. A non-null `set` stores that value at the place found, and
// `strict` makes the match case-sensitive. `parent` is taken by reference so that the step works
// on the caller's cell.
Cell step(Cell& parent, Cell element, Cell* set = nullptr, bool strict = false) {
	return *block::eval_path(&parent, &element, set, nullptr, nullptr, nullptr, 1, strict, false, true, false);
}

// An integer picks by position, while any other element tried here is searched for and answers the
// cell after it. Reading past the end or an unknown key gives none, but setting raises an error,
// and a different one for an unknown key than for a key with nothing after it.
TEST_F(Block, PathStepsPickSelectAndSet) {
	Cell b = load("a 1 b 2 \"k\" 5 c");
	struct Get {
		const char* element;
		bool strict;
		const char* want;
	} gets[] = {
		{"3", false, "b"}, {"9", false, "none"}, {"b", false, "2"}, {"B", false, "2"}, {"B", true, "none"},
		{"c", false, "none"}, {"z", false, "none"}, {"\"K\"", false, "5"}, {"\"K\"", true, "none"},
	};
	for (const Get& g : gets) EXPECT_EQ(mold_of(step(b, value(g.element), nullptr, g.strict)), g.want) << g.element;

	Cell nine = num(9);
	EXPECT_EQ(mold_of(step(b, value("b"), &nine)), "9");
	EXPECT_EQ(cells_of(b), "a 1 b 9 \"k\" 5 c");
	step(b, num(1), &nine);
	EXPECT_EQ(cells_of(b), "9 1 b 9 \"k\" 5 c");
	EXPECT_EQ(raised_code([&] { step(b, value("zz"), &nine); }), errors::id::script_bad_path_set.code());
	EXPECT_EQ(raised_code([&] { step(b, value("c"), &nine); }), errors::id::script_out_of_range.code())
		<< "nothing follows the key";
	EXPECT_EQ(raised_code([&] { step(b, num(0), &nine); }), errors::id::script_out_of_range.code());
}

TEST_F(Block, AccessorsBuildAndWalk) {
	Cell b = load("a b");
	block::append_value(&b, block::vs_head(&b));  // from its own buffer, which grows
	EXPECT_EQ(cells_of(b), "a b a");
	// Source and target are the same buffer, so the number of cells to add must be fixed at the
	// start or the append would chase its own tail; three cells become six.
	block::append_cells(&b, &b);
	EXPECT_EQ(cells_of(b), "a b a a b a");
	block::remove_last(&b);
	Cell past = at(b, 5);
	block::remove_last(&past);
	EXPECT_EQ(past.data1, 4u) << "a head past the new tail is pulled back";
	EXPECT_EQ(cells_of(b), "a b a a");

	Cell s = at(b, 2);
	// The cell goes in at the head, index 2, and the last argument moves the head past it to 3.
	block::insert_value(&s, block::vs_head(&b), false, true);  // a cell of its own buffer
	EXPECT_EQ(cells_of(b), "a b a a a");
	EXPECT_EQ(s.data1, 3u);
	Cell z = value("z");
	// This time the value goes to the start of the buffer and the head stays at 3. The two cells
	// inserted next therefore land after `z a b` and move the head to 3 + 2 = 5.
	block::insert_value(&s, &z, true, false);
	EXPECT_EQ(cells_of(b), "z a b a a a");
	Cell pair = load("p q");
	block::insert_cells(&s, &pair);
	EXPECT_EQ(cells_of(b), "z a b p q a a a");
	EXPECT_EQ(s.data1, 5u);

	Cell kv = load("a 1 b 2");
	Cell key = value("b");
	EXPECT_EQ(mold_of(*block::select_value(&kv, &key)), "2");
	Cell last = value("2");
	EXPECT_EQ(block::select_value(&kv, &last), nullptr) << "nothing after the match";
	Cell word_b = value("B");
	EXPECT_EQ(mold_of(*block::select_word(&kv, &word_b, false)), "2");
	EXPECT_EQ(block::select_word(&kv, &word_b, true), nullptr);

	Cell r = load("a b c b");
	Cell r2 = at(r, 2);
	Cell wb = value("b");
	// The answer is a code, neither an index nor an offset: 0 for no match, 1 for a removal before
	// the head and 2 for one after it. Here the match is at index 3, with the head at 2. The last
	// argument makes the search start at the buffer's beginning, and only one match is removed per
	// call.
	EXPECT_EQ(block::remove_value(&r2, &wb, false), 2) << "found after the head";
	EXPECT_EQ(cells_of(at(r, 0)), "a b c");
	EXPECT_EQ(block::remove_value(&r2, &wb, true), 1) << "from the buffer start, before the head";
	EXPECT_EQ(cells_of(at(r, 0)), "a c");
	Cell wq = value("q");
	EXPECT_EQ(block::remove_value(&r2, &wq, true), 0);
	Cell r3 = load("a c d");
	Cell wd = value("d");
	EXPECT_EQ(block::remove_value(&r3, &wd, false), 2);
}

TEST_F(Block, BuildersMakeEmptyBlocks) {
	Cell parent;
	block::make_at(&parent, 0);
	// The new block is appended to the parent and the answer points at the cell inside it; with a
	// null parent, as further down, the cell used is `block::root`.
	Cell* child = block::make_in(&parent, 3);
	EXPECT_TRUE(cell::is(child, T_BLOCK));
	EXPECT_EQ(block::length(&parent), 1u);
	Cell* fixed = block::make_fixed_in(&parent, 2);
	EXPECT_TRUE(memory::buffer_of(fixed)->flags & SERIES_FIXED);
	Cell* root = block::make_in(nullptr, 4);
	EXPECT_EQ(root, &block::root);
	Cell unset;
	block::make_at_ex(&unset, 2, false);
	// With the last argument false, the cells are already filled with unset values, so the first
	// one can be read although only capacity was requested.
	EXPECT_TRUE(cell::is(memory::buffer_of(&unset)->head_cell(), T_UNSET));
	// The block is left on top of the stack, and a requested size of 0 still reserves one cell, as
	// make does.
	Cell* pushed = block::push_only(0);
	EXPECT_EQ(pushed, stack::top - 1);
	EXPECT_EQ(block::buffer(pushed)->size, sizeof(Cell));
}

}  // namespace
