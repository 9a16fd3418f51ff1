// sort on blocks: records, fields, parts, stability, and comparator
// functions (through a stand-in for the interpreter's call hook).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/unit/block_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

struct SortOptions {
	bool case_ = false;
	const char* skip = nullptr;
	// Either a field number or a comparator function. Only the address is kept, so the cell must
	// outlive the call to run.
	const Cell* compare = nullptr;
	const char* part = nullptr;  // an integer, or "@n" for a position of the series
	bool all = false, reverse = false, stable = false;
};

// Comparator functions stand for Vyn functions: word 1 says what they do.
enum Comparator : uint32_t { LESSER = 1, LESSER_FIRST_CELLS, AS_INTEGER, AS_FLOAT, AS_NONE, AS_WORD, RAISES, BREAKS };

int calls = 0;
// Read by RAISES and BREAKS only. SetUp does not reset it, so a test using them sets it first.
int fail_after = 0;

// Installed as block::call_comparator. Between them the cases give each kind of answer the sort
// has to interpret: logic, integer, float, none and another value.
void fake_call(const Cell* function, const Cell* first, const Cell* second, Cell* out) {
	calls++;
	switch (function->data1) {
	case LESSER: cell::make_logic(out, actions::compare(first, second, COMP_LESSER)); return;
	case LESSER_FIRST_CELLS: {
		EXPECT_TRUE(cell::is(first, T_BLOCK) && cell::is(second, T_BLOCK));
		// vs_head is given copies because the arguments are const.
		Cell a = *first, b = *second;
		cell::make_logic(out, actions::compare(block::vs_head(&a), block::vs_head(&b), COMP_LESSER));
		return;
	}
	case AS_INTEGER:
		cell::make_integer(out, cell::get_integer(first) - cell::get_integer(second));
		return;
	// Dividing by 4 makes fractions of small differences: 3 and 2 give 0.25, which would count as
	// equal if the sort cut it to an integer.
	case AS_FLOAT: cell::make_float(out, double(cell::get_integer(first) - cell::get_integer(second)) / 4); return;
	case AS_NONE: cell::make_none(out); return;
	case AS_WORD: *out = value("w"); return;
	case RAISES:
		// With fail_after at 40, the 41st call raises; until then the answers are those of LESSER.
		if (calls > fail_after) errors::fire(errors::id::script_invalid_compare, first, second);
		cell::make_logic(out, actions::compare(first, second, COMP_LESSER));
		return;
	case BREAKS:
		// Unlike an error, this returns normally with an answer. The sort has to look at
		// errors::pending to learn that it should stop.
		if (calls > fail_after) errors::pending = THROW_BREAK;
		cell::make_logic(out, actions::compare(first, second, COMP_LESSER));
		return;
	}
}

Cell function(Comparator c) {
	Cell f;
	cell::set(&f, T_FUNCTION, c);
	return f;
}

class BlockSort : public BlockTest {
protected:
	void SetUp() override {
		BlockTest::SetUp();
		// Needed before run, which calls sort through the actions::stack_forms table.
		actions::init();
		block::call_comparator = fake_call;
		calls = 0;
	}
	void TearDown() override {
		// The hook and the pending throw are global, so they are cleared to keep them out of later
		// tests.
		block::call_comparator = nullptr;
		errors::pending = THROW_NONE;
		BlockTest::TearDown();
	}

	static Cell run(const Cell& series, const SortOptions& o) {
		Cell* saved = stack::arguments;
		Cell* base = stack::top;
		stack::arguments = base;
		stack::push(&series);
		// One entry per refinement: -1 for absent, 0 for on without an argument, otherwise the
		// offset of its argument from base.
		std::vector<int32_t> refs(16, -1);
		auto with_arg = [&](int slot, const Cell& arg) {
			// Read before the push, so it names the slot about to be filled. The series is in slot
			// 0; with both skip and compare given, their arguments land in 1 and 2.
			refs[slot] = int32_t(stack::top - base);
			stack::push(&arg);
		};
		if (o.case_) refs[0] = 0;
		if (o.skip) with_arg(1, value(o.skip));
		if (o.compare) with_arg(2, *o.compare);
		// The position is a single digit after "@", taken on the same series that is sorted.
		if (o.part) with_arg(3, o.part[0] == '@' ? at(series, o.part[1] - '0') : value(o.part));
		if (o.all) refs[4] = 0;
		if (o.reverse) refs[5] = 0;
		if (o.stable) refs[6] = 0;
		// Action codes start at 1 and the table at 0.
		actions::stack_forms[A_SORT - 1](refs.data());
		Cell r = *base;
		stack::top = base;
		stack::arguments = saved;
		return r;
	}
};

TEST_F(BlockSort, OrdersRecordsByCodeFieldAndFlags) {
	// Fields count from 1, so with records of two this sorts by the second cell: "a 2 b 1" becomes
	// "b 1 a 2".
	Cell field2 = num(2);
	struct Case {
		const char* block;
		int32_t head;
		SortOptions o;
		const char* want;  // the whole block afterwards
		// A negative part sorts cells before the head and answers their start: "d c b a" at 2 with
		// -2 orders "d c" and answers 0. Parts are cut to what exists: 9 at head 1 covers three
		// cells, and -5 at head 1 covers only d.
		int32_t answer_head;
	} cases[] = {
		{"c a b", 0, {}, "a b c", 0},
		{"c a b", 0, {.reverse = true}, "c b a", 0},
		{"b 1 \"a\" a", 0, {}, "\"a\" 1 a b", 0},
		{"b A a B", 0, {.case_ = true}, "A B a b", 0},
		{"b A a B", 0, {.stable = true}, "A a b B", 0},
		{"b 2 a 1", 0, {.skip = "2"}, "a 1 b 2", 0},
		{"a 2 b 1", 0, {.skip = "2", .compare = &field2}, "b 1 a 2", 0},
		{"a 2 a 1", 0, {.skip = "2", .all = true}, "a 1 a 2", 0},
		{"a 2 a 1 0 z", 0, {.skip = "2", .stable = true}, "0 z a 2 a 1", 0},
		{"b 1 a 1 c 0", 0, {.skip = "2", .compare = &field2, .stable = true}, "c 0 b 1 a 1", 0},
		{"d c b a", 0, {.part = "2"}, "c d b a", 0},
		{"d c b a", 1, {.part = "9"}, "d a b c", 1},
		{"d c b a", 2, {.part = "-2"}, "c d b a", 0},
		{"d c b a", 1, {.part = "-5"}, "d c b a", 0},
		{"d c b a", 0, {.part = "@3"}, "b c d a", 0},
		{"", 0, {}, "", 0},
		{"3 1 2", 3, {}, "3 1 2", 3},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		// The answer and b share one series, so the sorted cells can be read through b from its
		// real head.
		Cell r = run(at(b, c.head), c.o);
		EXPECT_EQ(cells_of(b), c.want) << c.block << " head " << c.head;
		EXPECT_EQ(int32_t(r.data1), c.answer_head) << c.block;
	}
}

TEST_F(BlockSort, RefusesBadRefinements) {
	// With records of two cells, fields 3 and 0 fall outside on either side. Field 1 is in range
	// but is refused without a skip, and also together with /all.
	Cell one = num(1), three = num(3), zero = num(0), text = value("\"x\"");
	struct Case {
		const char* block;
		SortOptions o;
		errors::Id error;
	} cases[] = {
		{"b 2 a", {.skip = "2"}, errors::id::script_invalid_refine_arg},
		{"b 2", {.skip = "3"}, errors::id::script_invalid_refine_arg},
		{"b 2", {.skip = "0"}, errors::id::script_invalid_refine_arg},
		{"b 2", {.skip = "x"}, errors::id::script_invalid_refine_arg},
		{"b 2", {.all = true}, errors::id::script_bad_refines},
		{"b 2", {.compare = &one}, errors::id::script_bad_refines},
		{"b 2", {.skip = "2", .compare = &one, .all = true}, errors::id::script_bad_refines},
		{"b 2", {.skip = "2", .compare = &three}, errors::id::script_out_of_range},
		{"b 2", {.skip = "2", .compare = &zero}, errors::id::script_out_of_range},
		{"b 2", {.compare = &text}, errors::id::script_invalid_refine_arg},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		EXPECT_EQ(raised_code([&] { run(b, c.o); }), c.error.code()) << c.block;
		EXPECT_EQ(cells_of(b), c.block) << "a refused sort changes nothing";
	}
	// A part given as a position must belong to the sorted series. The "@n" option of run can only
	// name that series, so block::sort is called directly here.
	Cell other = load("z");
	Cell b = load("b a");
	EXPECT_EQ(raised_code([&] {
		Cell* saved = stack::arguments;
		stack::arguments = stack::top;
		Cell* s = block::push(&b);
		block::sort(s, false, nullptr, nullptr, &other, false, false, false);
		stack::arguments = saved;
	}),
		errors::id::script_invalid_refine_arg.code());
}

TEST_F(BlockSort, FunctionComparators) {
	Cell lesser = function(LESSER);
	Cell first_cells = function(LESSER_FIRST_CELLS);
	// The difference is first minus second. For 3 and 1 seen as (3, 1) it is positive and puts 1
	// after 3, so the order comes out descending.
	Cell as_integer = function(AS_INTEGER);
	Cell as_float = function(AS_FLOAT);
	// None counts as false, so no record moves; a word counts as true for each pair, which turns
	// "1 2 3" around.
	Cell as_none = function(AS_NONE);
	Cell as_word = function(AS_WORD);
	struct Case {
		const char* block;
		SortOptions o;
		const char* want;
	} cases[] = {
		{"3 1 2", {.compare = &lesser}, "1 2 3"},
		{"3 1 2", {.compare = &lesser, .reverse = true}, "3 2 1"},
		{"3 1 2", {.compare = &lesser, .stable = true}, "1 2 3"},
		{"b 2 a 1 c 0", {.skip = "2", .compare = &first_cells, .all = true}, "a 1 b 2 c 0"},
		{"b 2 a 1 c 0", {.skip = "2", .compare = &first_cells, .all = true, .stable = true}, "a 1 b 2 c 0"},
		// The function sees (b, a): a positive answer puts a after b.
		{"3 1 2", {.compare = &as_integer}, "3 2 1"},
		{"3 1 2", {.compare = &as_float, .stable = true}, "3 2 1"},
		{"1 2 3", {.compare = &as_none, .stable = true}, "1 2 3"},
		{"1 2 3", {.compare = &as_word, .stable = true}, "3 2 1"},
	};
	for (const Case& c : cases) {
		Cell b = load(c.block);
		run(b, c.o);
		EXPECT_EQ(cells_of(b), c.want) << c.block;
	}
}

TEST_F(BlockSort, StableFunctionSortKeepsEqualRecordsInOrder) {
	Cell on_field = function(LESSER);
	Cell b = load("2 a 1 b 2 c 1 d");
	// Records of two cells compared by their first cell through the function.
	run(b, {.skip = "2", .compare = &on_field, .stable = true});
	// Both keys occur twice, so the second cells show the order: b stays before d, and a before c.
	EXPECT_EQ(cells_of(b), "1 b 1 d 2 a 2 c");
}

TEST_F(BlockSort, PresortedInputTakesOneComparisonPerNeighbour) {
	Cell b;
	block::make_at(&b, 1000);
	for (int i = 0; i < 1000; i++) {
		Cell v = num(i);
		block::append_value(&b, &v);
	}
	Cell lesser = function(LESSER);
	run(b, {.compare = &lesser});
	// 1000 cells have 999 neighbouring pairs. The sort must notice in that one pass that the input
	// is in order and then compare nothing more.
	EXPECT_EQ(calls, 999);
}

TEST_F(BlockSort, AComparatorThatFailsLosesNoRecord) {
	for (bool stable : {false, true}) {
		for (Comparator c : {RAISES, BREAKS}) {
			Cell b;
			block::make_at(&b, 64);
			std::vector<int32_t> input;
			for (int i = 0; i < 64; i++) {
				// 37 and 64 share no factor, so this gives each number from 0 to 63 once, starting
				// 0, 37, 10, 47. A lost or doubled record therefore shows in the final comparison.
				input.push_back((i * 37) % 64);
				Cell v = num(input.back());
				block::append_value(&b, &v);
			}
			calls = 0;
			// Ordering 64 records takes at least 63 comparisons, so a failure on the 41st call
			// always hits an unfinished sort.
			fail_after = 40;
			Cell f = function(c);
			uint32_t pending = THROW_NONE;
			uint32_t code = raised_code([&] {
				run(b, {.compare = &f, .stable = stable});
				// Read and cleared while still inside the callback. When the comparator raises
				// instead, these lines are skipped and pending stays THROW_NONE.
				pending = errors::pending;
				errors::pending = THROW_NONE;
			});
			EXPECT_EQ(code, c == RAISES ? errors::id::script_invalid_compare.code() : 0u);
			EXPECT_EQ(pending, c == BREAKS ? THROW_BREAK : THROW_NONE);
			std::vector<int32_t> after;
			for (Cell* p = block::vs_head(&b); p < block::vs_tail(&b); p++) after.push_back(cell::get_integer(p));
			// Nothing is promised about the order after a failed sort, so both lists are sorted
			// and only their contents compared.
			std::sort(after.begin(), after.end());
			std::sort(input.begin(), input.end());
			EXPECT_EQ(after, input) << (stable ? "stable" : "unstable") << " " << c;
		}
	}
}

}  // namespace
