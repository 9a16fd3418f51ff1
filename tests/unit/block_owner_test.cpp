// Owned series tell their owner object about each change: the action word
// before it, the past-tense word after it, with the index, the part and the
// new value.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/unit/block_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

using Refs = std::vector<int32_t>;


// Filled by record, which is installed as a plain function and so has no object to keep its
// results in.
std::vector<std::string> events;

// Writes one report as "action index part value @word", for example "append 4 1 x @field". A none
// value is left out, which gives "clear 1 3 @field".
void record(Cell*, Cell* word, Cell*, Cell* action, Cell* value, int32_t index, int32_t part) {
	std::string e = std::string(symbol::name(action->data2)) + " " + std::to_string(index) + " " +
		std::to_string(part);
	if (!cell::is(value, T_NONE)) e += " " + mold_of(*value);
	e += " @" + std::string(symbol::name(word->data2));
	events.push_back(e);
}

class BlockOwner : public BlockTest {
protected:
	Cell owner{};
	// The word bound together with the owner; each report hands it back, and it shows up as
	// "@field".
	Cell field{};

	void SetUp() override {
		BlockTest::SetUp();
		cell::set(&owner, T_OBJECT, 0, 0, 1);  // word 3: the object has change handlers
		field = value("field");
		// Set again before each test, so a test that swaps in its own handler does not affect the
		// next one.
		ownership::on_deep_change = record;
		events.clear();
	}

	Cell owned(const char* source) {
		Cell b = load(source);
		ownership::bind(&b, &owner, &field);
		return b;
	}
};

TEST_F(BlockOwner, EachChangeIsReportedBeforeAndAfter) {
	// The number list given to run_action describes refinements: a positive number is the frame
	// slot of the argument, 0 means on without an argument, and -1 means absent. So {2} in the
	// change case points at num(1), and {-1, -1, 0} turns on the third refinement of take.
	struct Case {
		const char* what;
		std::function<void(Cell&)> run;  // on the owned block "a b c d"
		// The two reports can differ. Change replaces 1 cell by 3, so its part goes from 1 to 3.
		// Clear goes from 3 cells to 0. Move sends "a" from index 0 to the tail, where it ends up
		// at 3 because its own removal shifts the rest down.
		std::vector<std::string> want;
	} cases[] = {
		{"append", [](Cell& b) { run_action(A_APPEND, {b, value("x")}); }, {"append 4 1 x @field", "appended 4 1 x @field"}},
		{"append of a block", [](Cell& b) { run_action(A_APPEND, {b, value("[x y]")}); },
			{"append 4 2 [x y] @field", "appended 4 2 [x y] @field"}},
		{"insert", [](Cell& b) { run_action(A_INSERT, {at(b, 1), value("x")}); },
			{"insert 1 1 x @field", "inserted 1 1 x @field"}},
		{"change", [](Cell& b) { run_action(A_CHANGE, {at(b, 1), value("[x y z]"), num(1)}, {2}); },
			{"change 1 1 [x y z] @field", "changed 1 3 [x y z] @field"}},
		{"clear", [](Cell& b) { run_action(A_CLEAR, {at(b, 1)}); }, {"clear 1 3 @field", "cleared 1 0 @field"}},
		{"remove", [](Cell& b) { run_action(A_REMOVE, {at(b, 2), num(2)}, {1}); }, {"remove 2 2 @field", "removed 2 2 @field"}},
		{"poke", [](Cell& b) { run_action(A_POKE, {b, num(2), value("x")}); }, {"poke 1 1 x @field", "poked 1 1 x @field"}},
		{"reverse", [](Cell& b) { run_action(A_REVERSE, {b}); }, {"reverse 0 4 @field", "reversed 0 4 @field"}},
		{"take/last", [](Cell& b) { run_action(A_TAKE, {b}, {-1, -1, 0}); }, {"take 3 1 @field", "taken 3 1 @field"}},
		{"move", [](Cell& b) { run_action(A_MOVE, {b, at(b, 4)}); }, {"move 0 1 @field", "moved 3 1 @field"}},
		{"put", [](Cell& b) { run_action(A_PUT, {b, value("c"), value("z")}); }, {"put 3 1 z @field", "put-ed 3 1 z @field"}},
		{"swap", [](Cell& b) { run_action(A_SWAP, {b, load("q")}); }, {"swap 0 1 @field", "swaped 0 1 @field"}},
		{"sort", [](Cell& b) { run_action(A_SORT, {b}); }, {"sort 0 4 @field", "sorted 0 4 @field"}},
		{"trim", [](Cell& b) { run_action(A_TRIM, {b}); }, {"trim 0 4 @field", "trimmed 0 4 @field"}},
		{"random", [](Cell& b) { run_action(A_RANDOM, {b}); }, {"random 0 4 @field", "randomized 0 4 @field"}},
		{"copy changes nothing", [](Cell& b) { run_action(A_COPY, {b}); }, {}},
		{"find changes nothing", [](Cell& b) { run_action(A_FIND, {b, value("c")}); }, {}},
	};
	for (const Case& c : cases) {
		// The actions alter the block, so each case gets a new one.
		Cell b = owned("a b c d");
		events.clear();
		c.run(b);
		EXPECT_EQ(events, c.want) << c.what;
	}
}

// Binding goes into nested blocks. The index 2 counts within the inner block, which holds two
// cells, but the word is the one bound to the outer block.
TEST_F(BlockOwner, NestedBlocksReportToTheOuterField) {
	Cell b = owned("a [b c]");
	Cell inner = *block::vs_abs_at(&b, 1);
	run_action(A_APPEND, {inner, value("d")});
	EXPECT_EQ(events, (std::vector<std::string>{"append 2 1 d @field", "appended 2 1 d @field"}));
}

TEST_F(BlockOwner, CopiesAndTakenBlocksAreNotOwned) {
	Cell b = owned("a b c");
	Cell copy = run_action(A_COPY, {b});
	Cell taken = run_action(A_TAKE, {b, num(2)}, {1});
	// The take on the owned block has reported itself by now; only what the two unowned results
	// report should count.
	events.clear();
	run_action(A_APPEND, {copy, value("x")});
	run_action(A_APPEND, {taken, value("x")});
	EXPECT_TRUE(events.empty());
}

// The handler runs before the action touches any cell, so the action must not rely on an index or
// length it read earlier.
TEST_F(BlockOwner, AHandlerThatEmptiesTheSeriesLeavesItWhole) {
	ownership::on_deep_change = [](Cell*, Cell*, Cell* target, Cell* action, Cell*, int32_t, int32_t) {
		std::string_view a = symbol::name(action->data2);
		// Only the words sent before a change pass. The words sent afterwards, such as "removed",
		// return here.
		if (a != "remove" && a != "take" && a != "reverse" && a != "poke") return;
		// The target may stand past the head, as at(b, 2) does below, so it is moved back to empty
		// the whole series.
		Cell whole = at(*target, 0);
		block::clear_at_head(&whole);
	};
	Cell b = owned("a b c d");
	run_action(A_REMOVE, {at(b, 2), num(2)}, {1});
	EXPECT_EQ(block::length(&b), 0u);
	Cell c = owned("a b c d");
	Cell t = run_action(A_TAKE, {at(c, 1), num(2)}, {1});
	// Two cells were asked for, but none are left after the handler, so take answers an empty
	// block.
	EXPECT_EQ(mold_of(t), "[]");
	Cell d = owned("a b c d");
	run_action(A_REVERSE, {at(d, 1)});
	EXPECT_EQ(block::length(&d), 0u);
	Cell e = owned("a b c d");
	run_action(A_POKE, {e, num(3), num(1)});
	EXPECT_EQ(block::length(&e), 0u);
}

TEST_F(BlockOwner, ModifyAndReflectTheOwnedField) {
	Cell b = load("a [b]");
	Cell owned_word = value("owned");
	// The owner object is written over the "x" of this block, giving the pair of object and word
	// that modify expects for 'owned.
	Cell record = load("x field");
	*block::vs_head(&record) = owner;
	Cell r = run_action(A_MODIFY, {b, owned_word, record});
	EXPECT_EQ(r.data2, record.data2) << "the value is the result";
	Cell inner = *block::vs_abs_at(&b, 1);
	run_action(A_APPEND, {inner, value("c")});
	// Exactly two events, so the modify call above reported nothing itself.
	EXPECT_EQ(events, (std::vector<std::string>{"append 1 1 c @field", "appended 1 1 c @field"}));
	// Reflect gives back the same pair that modify took: the object, then the word.
	Cell reflected = run_action(A_REFLECT, {b, owned_word});
	ASSERT_TRUE(cell::is(&reflected, T_BLOCK));
	EXPECT_EQ(block::length(&reflected), 2u);
	EXPECT_TRUE(cell::is(block::vs_head(&reflected), T_OBJECT));
	EXPECT_EQ(mold_of(block::vs_head(&reflected)[1]), "field");

	events.clear();
	// The attribute word matches in any letter case, and a none value releases the block together
	// with the blocks inside it.
	run_action(A_MODIFY, {b, value("OWNED"), none_cell()});
	run_action(A_APPEND, {inner, value("d")});
	EXPECT_TRUE(events.empty()) << "released deeply";
	Cell none = run_action(A_REFLECT, {b, owned_word});
	EXPECT_TRUE(cell::is(&none, T_NONE));
	EXPECT_EQ(raised_code([&] { run_action(A_REFLECT, {b, value("body")}); }), errors::id::internal_not_done.code());
	// For a word other than 'owned, modify simply answers the value it was given.
	Cell other = run_action(A_MODIFY, {b, value("spec"), num(1)});
	EXPECT_EQ(cell::get_integer(&other), 1);
}

}  // namespace
