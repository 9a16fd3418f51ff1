// The series! actions, through the action dispatch's stack forms: positions
// clamp, pick/poke edges, remove, reverse, take, move, copy and clear.
#include "runtime/datatypes/series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/unit/block_support.h"
#include "tests/unit/raised.h"

using namespace vyn;
using namespace vyn::test;

// The fixture has the name of the runtime's Series: a namespace of its own
// keeps it from the test files that share this file's build unit.
namespace series_actions {
namespace {

using Refs = std::vector<int32_t>;

// Checks what the series actions do to buffers and heads, mostly by building cells, sending them
// through run_action and then reading back both the answer and the block or string that was
// changed. A series value is a head in data1 plus a buffer node in data2, so several cells made
// with at() share one buffer and a change through one shows in the others. The list after the
// arguments has one entry per refinement: -1 when it is absent, otherwise the index of its
// argument. Tables hold the edge cases, and tests of changing actions load new blocks for their
// rows.
class Series : public BlockTest {
protected:
	// gtest builds a new fixture for each TEST_F, so the base set-up and then actions::init run
	// again before every test body.
	void SetUp() override {
		BlockTest::SetUp();
		actions::init();
	}
};

// For at, 1 and 0 both mean the head itself: a positive n moves n - 1 forward, a negative n moves
// n back. The extreme arguments matter because 2 + 2147483647 - 1 does not fit an int32_t, yet the
// answer must still be the tail, 4.
TEST_F(Series, PositionsClampToTheBuffer) {
	struct Case {
		const char* what;
		int32_t head;
		Slot slot;
		int32_t arg;  // for at and skip
		int32_t want;
	} cases[] = {
		{"at 1 stays", 1, A_AT, 1, 1},
		{"at 0 stays", 1, A_AT, 0, 1},
		{"at -1 is one back", 2, A_AT, -1, 1},
		{"at 2 is one forward", 1, A_AT, 2, 2},
		{"at from the tail stays at the tail", 4, A_AT, 5, 4},
		{"at far below clamps to the head", 2, A_AT, -2147483647 - 1, 0},
		{"at far above clamps to the tail", 2, A_AT, 2147483647, 4},
		{"skip 1 is one forward", 1, A_SKIP, 1, 2},
		{"skip -100 goes to the head", 3, A_SKIP, -100, 0},
		{"skip past the end stops at the tail", 3, A_SKIP, 7, 4},
		{"back at the head stays", 0, A_BACK, 0, 0},
		{"back", 3, A_BACK, 0, 2},
		{"next at the tail stays", 4, A_NEXT, 0, 4},
		{"next", 0, A_NEXT, 0, 1},
		{"head", 3, A_HEAD, 0, 0},
		{"tail", 1, A_TAIL, 0, 4},
		{"a head past the tail is pulled back before moving back", 9, A_BACK, 0, 3},
		{"a head past the tail is pulled back before skipping", 9, A_SKIP, -1, 3},
	};
	// One block serves all rows, since these actions only compute a new head and leave the cells
	// alone.
	Cell b = load("a b c d");
	for (const Case& c : cases) {
		// A head of 9 is beyond the tail at 4, so it becomes 4 first; back, or skip -1, then gives
		// 3 and not 8.
		Cell r = run_action(c.slot, {at(b, c.head), num(c.arg)});
		EXPECT_EQ(r.data1, uint32_t(c.want)) << c.what;
		EXPECT_TRUE(cell::is(&r, T_BLOCK)) << c.what;
	}
}

// A value can keep a head that lies beyond the tail after its buffer has been shortened. Queries
// treat it as standing at the tail: head 7 over three cells answers index 4, which is one-based,
// and length 0.
TEST_F(Series, QueriesPullAShortenedHeadBack) {
	struct Case {
		int32_t head;
		bool head_q, tail_q;
		int32_t index, length;
	} cases[] = {
		{0, true, false, 1, 3},
		{1, false, false, 2, 2},
		{3, false, true, 4, 0},
		{7, false, true, 4, 0},  // the buffer was cut behind the value's back
	};
	Cell b = load("a b c");
	for (const Case& c : cases) {
		Cell v = at(b, c.head);
		EXPECT_EQ(run_action(A_HEAD_Q, {v}).data1, c.head_q ? 1u : 0u) << c.head;
		EXPECT_EQ(run_action(A_TAIL_Q, {v}).data1, c.tail_q ? 1u : 0u) << c.head;
		EXPECT_EQ(int32_t(run_action(A_INDEX_Q, {v}).data2), c.index) << c.head;
		EXPECT_EQ(int32_t(run_action(A_LENGTH_Q, {v}).data2), c.length) << c.head;
	}
	// Here series::length gets the address of the cell itself, so the corrected head it writes
	// back can be seen in past.
	Cell past = at(b, 7);
	EXPECT_EQ(series::length(&past), 0u);
	EXPECT_EQ(past.data1, 3u) << "length moves the head back to the tail";
}

// A word and a none are both refused with the same error code, by at as well as by skip.
TEST_F(Series, AtRefusesANonInteger) {
	Cell b = load("a b");
	EXPECT_EQ(raised_code([&] { run_action(A_AT, {b, value("x")}); }), code(errors::id::script_invalid_arg));
	EXPECT_EQ(raised_code([&] { run_action(A_SKIP, {b, none_cell()}); }), code(errors::id::script_invalid_arg));
}

// Index 1 is the cell at the head and -1 the one before it, with nothing at 0. From head 1 in a b
// c, 2 reaches cell 1 + 2 - 1 = 2, which is c, while -2 reaches cell -1 and so answers none.
TEST_F(Series, PickCountsFromTheHeadAndSkipsZero) {
	struct Case {
		int32_t head;
		Cell index;
		const char* want;  // the molded answer
	} cases[] = {
		{1, num(0), "none"},
		{1, num(1), "b"},
		{1, num(2), "c"},
		{1, num(3), "none"},
		{1, num(-1), "a"},
		{1, num(-2), "none"},
		{3, num(-1), "c"},
		{3, num(1), "none"},
	};
	Cell b = load("a b c");
	for (const Case& c : cases) EXPECT_EQ(mold_of(run_action(A_PICK, {at(b, c.head), c.index})), c.want) << c.head;
	// A logic index stands for 1 or 2, so true and false choose between the first two cells.
	Cell t, f;
	cell::make_logic(&t, true);
	cell::make_logic(&f, false);
	EXPECT_EQ(mold_of(run_action(A_PICK, {b, t})), "a") << "true picks the first";
	EXPECT_EQ(mold_of(run_action(A_PICK, {b, f})), "b") << "false picks the second";
}

// Poke finds its cell as pick does, but raises where pick would answer none. With the head at 1,
// index -1 writes cell 0 and index 2 writes cell 2. The answer is the value that was stored.
TEST_F(Series, PokeReplacesACellOrRaisesOutOfRange) {
	Cell b = load("a b c");
	Cell v = at(b, 1);
	EXPECT_EQ(mold_of(run_action(A_POKE, {v, num(-1), value("x")})), "x");
	EXPECT_EQ(run_action(A_POKE, {v, num(2), num(9)}).data2, 9u);
	EXPECT_EQ(cells_of(b), "x b 9");
	// From head 1 these miss in three ways: 0 names no cell, 3 lands on the tail, and -2 lands
	// before the start of the buffer.
	for (int32_t bad : {0, 3, -2})
		EXPECT_EQ(raised_code([&] { run_action(A_POKE, {v, num(bad), num(1)}); }), code(errors::id::script_out_of_range))
			<< bad;
	EXPECT_EQ(cells_of(b), "x b 9") << "a refused poke changes nothing";
}

// 0x3A9 does not fit in one byte, so the whole string has to go to two bytes per unit before the
// char is stored. Reading the c after it shows that the old units were carried over. Text takes
// chars only: the integer 65 is refused even though it is a valid code point.
TEST_F(Series, PokeIntoTextStoresCharsAndWidens) {
	Cell s;
	string::load_at(&s, "abc");
	Cell wide;
	cell::set(&wide, T_CHAR, 0, 0x3A9);
	run_action(A_POKE, {s, num(2), wide});
	EXPECT_EQ(string::width_of(&s), 2u);
	Cell picked = run_action(A_PICK, {s, num(2)});
	EXPECT_TRUE(cell::is(&picked, T_CHAR));
	EXPECT_EQ(picked.data2, 0x3A9u);
	EXPECT_EQ(run_action(A_PICK, {s, num(3)}).data2, uint32_t('c'));
	EXPECT_EQ(raised_code([&] { run_action(A_POKE, {s, num(1), num(65)}); }), code(errors::id::script_invalid_arg));
}

// Calls series::pick and series::poke directly instead of going through the dispatch. A binary
// answers integers and accepts either a char or an integer, unlike a string, which refuses
// integers.
TEST_F(Series, BinaryUnitsAreBytes) {
	Cell bin;
	Node n = memory::alloc_bytes(4);
	std::memcpy(memory::series(n)->data(), "\x01\x02\x03", 3);
	// The bytes were copied straight into the buffer, so the tail must be set by hand for the
	// series to have a length of 3.
	memory::series(n)->tail = 3;
	cell::set(&bin, T_BINARY, 0, n, 0);
	Cell c;
	cell::set(&c, T_CHAR, 0, 'A');
	EXPECT_EQ(cell::get_integer(series::pick(&bin, 3, nullptr)), 3);
	series::poke(&bin, 1, nullptr, &c);
	// 0x1FF needs nine bits; only its low eight, 0xFF, reach the buffer.
	Cell big = num(0x1FF);
	series::poke(&bin, 2, nullptr, &big);
	EXPECT_EQ(std::memcmp(memory::series(n)->data(), "A\xFF\x03", 3), 0) << "the low byte is stored";
	EXPECT_EQ(raised_code([&] { series::poke(&bin, 1, nullptr, &bin); }), code(errors::id::script_invalid_arg));
}

// A part counts cells from the head, stops at the tail, and removes nothing when zero or negative.
// With a key, the key goes together with the value after it, or alone if it is the last cell; with
// both, the part says how many values follow, so key a with part 2 turns x a 1 2 b into x b. A key
// that is not found answers none.
TEST_F(Series, RemoveWithPartAndKey) {
	struct Case {
		const char* block;
		int32_t head;
		const char* part;  // notation, or null
		const char* key;
		const char* left;
		const char* answer;  // "series" or the molded answer
	} cases[] = {
		{"a b c", 0, nullptr, nullptr, "b c", "series"},
		{"a b c d", 1, "2", nullptr, "a d", "series"},
		{"a b c", 0, "0", nullptr, "a b c", "series"},
		{"a b c", 0, "-1", nullptr, "a b c", "series"},
		{"a b c", 1, "10", nullptr, "a", "series"},
		{"a b c", 3, nullptr, nullptr, "a b c", "series"},
		{"a 1 b 2", 0, nullptr, "b", "a 1", "series"},
		{"a 1 b", 0, nullptr, "b", "a 1", "series"},
		{"a 1 b 2", 0, nullptr, "c", "a 1 b 2", "none"},
		{"x a 1 2 b", 0, "2", "a", "x b", "series"},
	};
	for (const Case& c : cases) {
		// Remove changes the buffer, so each row needs its own block.
		Cell b = load(c.block);
		std::vector<Cell> args{at(b, c.head)};
		// Entry 0 is for the part and entry 1 for the key, each holding a position in args. With
		// both given they are {1, 2}; with only a key, {-1, 1}.
		Refs refs{-1, -1};
		if (c.part) {
			refs[0] = int32_t(args.size());
			args.push_back(value(c.part));
		}
		if (c.key) {
			refs[1] = int32_t(args.size());
			args.push_back(value(c.key));
		}
		Cell r = run_action(A_REMOVE, args, refs);
		EXPECT_EQ(cells_of(b), c.left) << c.block << " / " << c.head;
		if (std::string(c.answer) == "series") {
			EXPECT_TRUE(cell::is(&r, T_BLOCK)) << c.block;
			EXPECT_EQ(r.data1, uint32_t(c.head > 3 ? 3 : c.head)) << "the head is unchanged";
		} else {
			EXPECT_EQ(mold_of(r), c.answer) << c.block;
		}
	}
}

// A part may also be a position, whose distance from the head is the count: from 0 to 2 removes a
// and b. A position in another buffer has no such distance, so it raises and leaves the block as
// it was.
TEST_F(Series, RemovePartTakesAPositionOfTheSameSeriesOnly) {
	Cell b = load("a b c d");
	run_action(A_REMOVE, {b, at(b, 2)}, {1});
	EXPECT_EQ(cells_of(b), "c d");
	Cell other = load("x y");
	EXPECT_EQ(raised_code([&] { run_action(A_REMOVE, {b, at(other, 1)}, {1}); }), code(errors::id::script_invalid_refine_arg));
	EXPECT_EQ(cells_of(b), "c d");
}

// The skip size makes records that change places while keeping their inner order: a 1 b 2 becomes
// b 2 a 1. The length must be a multiple of it, so three cells with size 2 raise. A size of 0 has
// its own error, out of range, and a word is an invalid refinement argument.
TEST_F(Series, ReverseWithPartAndSkip) {
	struct Case {
		const char* block;
		int32_t head;
		const char* part;
		const char* skip;
		const char* want;  // the block afterwards, or null when it raises
		errors::Id error;
	} cases[] = {
		{"1 2 3 4", 0, nullptr, nullptr, "4 3 2 1", {}},
		{"1 2 3 4", 1, nullptr, nullptr, "1 4 3 2", {}},
		{"1 2 3 4", 0, "2", nullptr, "2 1 3 4", {}},
		{"1 2 3 4", 2, "10", nullptr, "1 2 4 3", {}},
		{"1 2 3 4", 0, "0", nullptr, "1 2 3 4", {}},
		{"1 2 3", 3, nullptr, nullptr, "1 2 3", {}},
		{"a 1 b 2", 0, nullptr, "2", "b 2 a 1", {}},
		{"a 1 b 2 c 3", 0, nullptr, "2", "c 3 b 2 a 1", {}},
		{"a 1 b 2 c 3", 0, "4", "2", "b 2 a 1 c 3", {}},
		{"a 1", 0, nullptr, "2", "a 1", {}},
		{"a 1 b", 0, nullptr, "2", nullptr, errors::id::script_invalid_refine_arg},
		{"a", 0, nullptr, "2", nullptr, errors::id::script_invalid_refine_arg},
		{"a 1 b 2", 0, nullptr, "0", nullptr, errors::id::script_out_of_range},
		{"a 1 b 2", 0, nullptr, "x", nullptr, errors::id::script_invalid_refine_arg},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		std::vector<Cell> args{at(b, c.head)};
		Refs refs{-1, -1};
		if (c.part) {
			refs[0] = int32_t(args.size());
			args.push_back(value(c.part));
		}
		if (c.skip) {
			refs[1] = int32_t(args.size());
			args.push_back(value(c.skip));
		}
		if (!c.want) {
			EXPECT_EQ(raised_code([&] { run_action(A_REVERSE, args, refs); }), c.error.code()) << c.block;
			// The row's source text doubles as the expected content, because the block must still
			// mold to what it was loaded from.
			EXPECT_EQ(cells_of(b), c.block) << "a refused reverse changes nothing";
			continue;
		}
		run_action(A_REVERSE, args, refs);
		EXPECT_EQ(cells_of(b), c.want) << c.block << " head " << c.head;
	}
}

// The three bytes E2 82 AC are one character, U+20AC, held as one two-byte unit. Reversing must
// move that unit whole; swapping single bytes would break it.
TEST_F(Series, ReverseTextByUnits) {
	Cell s;
	string::load_at(&s, "ab\xE2\x82\xAC");
	run_action(A_REVERSE, {s});
	EXPECT_EQ(string::width_of(&s), 2u);
	Cell first = run_action(A_PICK, {s, num(1)});
	EXPECT_EQ(first.data2, 0x20ACu);
	EXPECT_EQ(run_action(A_PICK, {s, num(3)}).data2, uint32_t('a'));
}

// Without a part the answer is the cell itself, or none if there is nothing to take; with a part
// it is a block, even an empty one. A negative part takes cells from before the head, as far as
// the buffer's start: head 1 with -5 takes only a. With /last the count runs back from the tail,
// and a negative count takes nothing.
TEST_F(Series, TakeFromHeadTailOrBeforeTheHead) {
	struct Case {
		const char* block;
		int32_t head;
		const char* part;  // null: no /part
		bool last;
		const char* answer;
		const char* left;
	} cases[] = {
		{"a b", 0, nullptr, false, "a", "b"},
		{"a b", 0, nullptr, true, "b", "a"},
		{"a b c", 0, "2", false, "[a b]", "c"},
		{"a b c", 0, "2", true, "[b c]", "a"},
		{"a b c", 1, "10", false, "[b c]", "a"},
		{"", 0, nullptr, false, "none", ""},
		{"a", 1, nullptr, false, "none", "a"},
		{"a b c d", 2, "-2", false, "[a b]", "c d"},
		{"a b c d", 1, "-5", false, "[a]", "b c d"},
		{"a b c", 1, "-1", true, "[]", "a b c"},
		{"a b c", 1, "0", false, "[]", "a b c"},
		{"[x] b", 0, nullptr, false, "[x]", "b"},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		std::vector<Cell> args{at(b, c.head)};
		// /last has no argument, so 0 serves only to mark it as present.
		Refs refs{-1, -1, c.last ? 0 : -1};
		if (c.part) {
			refs[0] = 1;
			args.push_back(value(c.part));
		}
		EXPECT_EQ(mold_of(run_action(A_TAKE, args, refs)), c.answer) << c.block << " " << (c.part ? c.part : "");
		EXPECT_EQ(cells_of(b), c.left) << c.block;
	}
}

// A position as the part marks where the taken range ends, or with /last where it begins: from
// position 1 in a b c d, /last takes b c d.
TEST_F(Series, TakePartAsAPosition) {
	Cell b = load("a b c d");
	EXPECT_EQ(mold_of(run_action(A_TAKE, {b, at(b, 2)}, {1})), "[a b]");
	EXPECT_EQ(cells_of(b), "c d");
	Cell c = load("a b c d");
	EXPECT_EQ(mold_of(run_action(A_TAKE, {c, at(c, 1)}, {1, -1, 0})), "[b c d]") << "/last takes from the position";
	EXPECT_EQ(cells_of(c), "a");
	EXPECT_EQ(raised_code([&] { run_action(A_TAKE, {c, load("x")}, {1}); }), code(errors::id::script_invalid_refine_arg));
}

// Taking a part of text gives a new string, not a block of chars, and the source loses those
// units.
TEST_F(Series, TakeOfTextAnswersAString) {
	Cell s;
	string::load_at(&s, "abc");
	Cell r = run_action(A_TAKE, {s, num(2)}, {1});
	EXPECT_TRUE(cell::is(&r, T_STRING));
	EXPECT_EQ(text_of_string(&r), "ab");
	EXPECT_EQ(text_of_string(&s), "c");
}

// Targets are positions in the block before the move. Going forward from 0 to 2, the 1 ends up
// behind 3, the cell that stood at the target; going back from 3 to 1, 4 5 ends up in front of 2.
// Without a part one cell moves; a negative part, or an origin at the tail, moves nothing.
TEST_F(Series, MoveWithinAndBetweenSeries) {
	struct Case {
		const char* block;
		int32_t origin, target;
		int32_t part;  // 0: no /part
		const char* want;
	} cases[] = {
		{"1 2 3 4 5", 0, 2, 1, "2 3 1 4 5"},
		{"1 2 3 4 5", 0, 5, 0, "2 3 4 5 1"},
		{"1 2 3 4 5", 3, 0, 0, "4 1 2 3 5"},
		{"1 2 3 4 5", 3, 1, 2, "1 4 5 2 3"},
		{"1 2 3 4 5", 0, 4, 2, "3 4 5 1 2"},
		{"1 2 3 4 5", 1, 1, 2, "1 2 3 4 5"},
		{"1 2 3 4 5", 0, 2, -1, "1 2 3 4 5"},
		{"1 2 3", 3, 0, 0, "1 2 3"},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		std::vector<Cell> args{at(b, c.origin), at(b, c.target)};
		Refs refs{-1};
		if (c.part) {
			refs[0] = 2;
			args.push_back(num(c.part));
		}
		run_action(A_MOVE, args, refs);
		EXPECT_EQ(cells_of(b), c.want) << c.block << " " << c.origin << "->" << c.target;
	}
}

// Moving three cells from 0 to position 1 would put the range inside itself, so it raises. A
// target that is no series, and a block paired with a string in either direction, raise errors of
// their own. The block stays unchanged throughout.
TEST_F(Series, MoveRefusesARangeIntoItselfAndForeignTargets) {
	Cell b = load("1 2 3 4");
	EXPECT_EQ(raised_code([&] { run_action(A_MOVE, {b, at(b, 1), num(3)}, {2}); }), code(errors::id::script_invalid_arg));
	EXPECT_EQ(cells_of(b), "1 2 3 4");
	EXPECT_EQ(raised_code([&] { run_action(A_MOVE, {b, num(1)}); }), code(errors::id::script_expect_arg));
	Cell s;
	string::load_at(&s, "xy");
	EXPECT_EQ(raised_code([&] { run_action(A_MOVE, {b, s}); }), code(errors::id::script_move_bad));
	EXPECT_EQ(raised_code([&] { run_action(A_MOVE, {s, b}); }), code(errors::id::script_move_bad));
	EXPECT_EQ(cells_of(b), "1 2 3 4");
}

// Across buffers the moved cells go in front of the target's cell, so a b lands before y, and the
// answer keeps the target's head.
TEST_F(Series, MoveBetweenBuffers) {
	Cell from = load("a b c");
	Cell to = load("x y");
	Cell r = run_action(A_MOVE, {from, at(to, 1), num(2)}, {2});
	EXPECT_EQ(cells_of(from), "c");
	EXPECT_EQ(cells_of(to), "x a b y");
	EXPECT_EQ(r.data1, 1u) << "the target is the result";

	Cell wide, narrow;
	string::load_at(&wide, "\xE2\x82\xAC!");
	string::load_at(&narrow, "ab");
	run_action(A_MOVE, {wide, narrow});
	EXPECT_EQ(string::width_of(&narrow), 2u) << "the target widens to hold the moved text";
	EXPECT_EQ(run_action(A_PICK, {narrow, num(1)}).data2, 0x20ACu);
	EXPECT_EQ(text_of_string(&wide), "!");
	// By now narrow holds U+20AC, a, b. Its first two units go in front of the exclamation mark,
	// which makes three units in wide with the a second.
	run_action(A_MOVE, {narrow, wide, num(2)}, {2});
	EXPECT_EQ(string::vs_length(&wide), 3u);
	EXPECT_EQ(run_action(A_PICK, {wide, num(2)}).data2, uint32_t('a'));
}

// The range can be a count on either side of the head, a position on either side of it, or a pair.
// Positions 1 and 3 give b c whichever of them is the head. The pair 2 and 3 over a b c d copies
// just b: the second cell is in, the third is out.
TEST_F(Series, CopyPartRanges) {
	Cell b = load("a b c d");
	Cell pair;
	cell::set(&pair, T_PAIR, 0, 2, 3);
	struct Range {
		int32_t head;
		Cell part;
		const char* want;
	} ranges[] = {
		{0, num(2), "a b"},
		{2, num(-1), "b"},
		{1, num(-5), "a"},
		{1, num(100), "b c d"},
		{0, num(0), ""},
		{0, pair, "b"},
		{1, at(b, 3), "b c"},
		{3, at(b, 1), "b c"},
	};
	for (const Range& r : ranges) {
		Cell out = run_action(A_COPY, {at(b, r.head), r.part}, {1});
		EXPECT_EQ(out.data1, 0u);
		// The copy must have a buffer of its own; sharing the node would let changes to one show
		// in the other.
		EXPECT_NE(out.data2, b.data2);
		EXPECT_EQ(cells_of(out), r.want) << r.head;
	}
	EXPECT_EQ(raised_code([&] { run_action(A_COPY, {b, load("x")}, {1}); }), code(errors::id::script_invalid_refine_arg));
}

// The refinement entries are seed, secure and only, in that order. Seeding answers unset, a plain
// call shuffles in place from the head on, and /only answers one element, or none for an empty
// series.
TEST_F(Series, RandomShufflesPicksAndSeeds) {
	Cell b;
	block::make_at(&b, 50);
	for (int32_t i = 0; i < 50; i++) {
		Cell n = num(i);
		block::append_value(&b, &n);
	}
	auto numbers = [](const Cell& block) {
		std::vector<int32_t> v;
		Cell x = block;
		for (Cell* c = block::vs_head(&x); c < block::vs_tail(&x); c++) v.push_back(cell::get_integer(c));
		return v;
	};
	Cell seed_with = load("7 seeds");
	Cell seeded = run_action(A_RANDOM, {seed_with}, {0});
	EXPECT_TRUE(cell::is(&seeded, T_UNSET));
	run_action(A_RANDOM, {at(b, 10)});
	std::vector<int32_t> once = numbers(b);
	for (int32_t i = 0; i < 10; i++) EXPECT_EQ(once[size_t(i)], i) << "cells before the head stay";
	std::vector<int32_t> sorted = once;
	std::sort(sorted.begin(), sorted.end());
	for (int32_t i = 0; i < 50; i++) EXPECT_EQ(sorted[size_t(i)], i) << "a permutation";
	// A shuffle that left everything in place would pass the checks above, so the order must also
	// differ. The fixed seed keeps this from depending on chance.
	EXPECT_NE(once, sorted);

	// The same seed replays the same shuffle.
	Cell again;
	block::make_at(&again, 50);
	for (int32_t i = 0; i < 50; i++) {
		Cell n = num(i);
		block::append_value(&again, &n);
	}
	// The first shuffle has used up numbers from the generator, so it is seeded again before the
	// replay. The replay also needs the same 50 values and the same head of 10.
	run_action(A_RANDOM, {seed_with}, {0});
	run_action(A_RANDOM, {at(again, 10)});
	EXPECT_EQ(numbers(again), once);

	// From head 45 only the last five cells may be drawn; repeated draws give a pick from before
	// the head a chance to show.
	for (int i = 0; i < 20; i++) {
		Cell one = run_action(A_RANDOM, {at(b, 45)}, {-1, -1, 0});
		ASSERT_TRUE(cell::is(&one, T_INTEGER));
		int32_t v = cell::get_integer(&one);
		EXPECT_TRUE(v == once[45] || v == once[46] || v == once[47] || v == once[48] || v == once[49]);
	}
	Cell nothing = run_action(A_RANDOM, {load("")}, {-1, -1, 0});
	EXPECT_TRUE(cell::is(&nothing, T_NONE));
	Cell empty;
	string::load_at(&empty, "");
	Cell none = run_action(A_RANDOM, {empty}, {-1, -1, 0});
	EXPECT_TRUE(cell::is(&none, T_NONE)) << "random/only of an empty string";
	Cell secure = run_action(A_RANDOM, {b}, {-1, 0});
	EXPECT_TRUE(cell::is(&secure, T_BLOCK));
}

// The arguments of the last error raised, molded.
std::vector<std::string> error_args;

// Stands in for errors::make_hook and keeps the arguments in error_args, as its own parameters
// offer no place for them. Null arguments are left out, so the number of strings tells how many
// the raise supplied. The out cell gets an error carrying just the code.
void capture_args(errors::Id id, const Cell* a1, const Cell* a2, const Cell* a3, Cell* out) {
	error_args.clear();
	for (const Cell* a : {a1, a2, a3})
		if (a) error_args.push_back(mold_of(*a));
	cell::set(out, T_ERROR, 0, id.code());
}

// Other tests compare error codes; this one checks which values go with the error and in what
// order, such as the refinement's name before the refused argument.
TEST_F(Series, ErrorsNameTheirArguments) {
	errors::MakeHook saved = errors::make_hook;
	Cell b = load("a b c");
	Cell other = load("x");
	Cell text;
	string::load_at(&text, "t");
	struct Case {
		const char* what;
		std::function<void()> run;
		std::vector<std::string> args;
	} cases[] = {
		{"remove/part of another block", [&] { run_action(A_REMOVE, {b, other}, {1}); }, {"/part", "[x]"}},
		{"reverse/skip of a word", [&] { run_action(A_REVERSE, {b, value("w")}, {-1, 1}); }, {"/skip", "w"}},
		{"move to an integer", [&] { run_action(A_MOVE, {b, num(3)}); }, {"move", "integer!", "target"}},
		{"move a block into text", [&] { run_action(A_MOVE, {b, text}); }, {"block!", "string!"}},
		{"poke at 0", [&] { run_action(A_POKE, {b, num(0), num(1)}); }, {"0"}},
		{"make from a word", [&] { run_action(A_MAKE, {type_value(T_PAREN), value("w")}); }, {"paren!", "w"}},
		{"path set of a missing key", [&] {
			Cell key = value("zz"), v = num(1);
			// Passing the address of v makes this a set, and zz is not in the block, so the call
			// raises. It goes to block::eval_path directly, as no action slot is involved.
			block::eval_path(&b, &key, &v, nullptr, nullptr, nullptr, 1, false, false, true, false);
		}, {"none", "zz"}},
	};
	for (const Case& c : cases) {
		error_args.clear();
		// The C++ throw does not by itself put the runtime's global stack back, so both tops are
		// noted before mark_try and restored after the throw. Otherwise each row would leave its
		// frame and arguments to the next.
		stack::Frame* frames = stack::frame_top();
		Cell* top = stack::top;
		stack::mark_try(nullptr);
		errors::make_hook = capture_args;
		EXPECT_THROW(c.run(), Throw) << c.what;
		// The hook is global too, so it is put back before the comparison and does not stay in
		// place for later tests.
		errors::make_hook = saved;
		stack::set_frame_top(frames);
		stack::top = top;
		EXPECT_EQ(error_args, c.args) << c.what;
	}
}

// Clear drops everything from the head to the tail. The second call has head 5 over a buffer of
// one cell; it counts as the tail, so nothing is cut.
TEST_F(Series, ClearCutsAtTheHead) {
	Cell b = load("a b c");
	run_action(A_CLEAR, {at(b, 1)});
	EXPECT_EQ(cells_of(b), "a");
	run_action(A_CLEAR, {at(b, 5)});
	EXPECT_EQ(cells_of(b), "a");
}

}  // namespace
}  // namespace series_actions
