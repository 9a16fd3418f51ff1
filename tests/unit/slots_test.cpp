/*
 * Exercises a table of numbered value slots kept in one root cell: filling it past its first
 * hundred slots, freeing and reusing slots, refusing bad indexes, and reading stored values back.
 * Each test starts from a table that the fixture builds over freshly initialised memory and stack,
 * and stores integers through a helper that answers the slot's index. Indexes start at 1, and the
 * expected ones follow from the order of earlier puts and frees, so statements within a test can't
 * be reordered.
 */
#include "runtime/slots.h"

#include <gtest/gtest.h>

#include "runtime/memory.h"
#include "tests/unit/cells.h"
#include "tests/unit/raised.h"

using namespace vyn;
using test::int_cell;

namespace {

const uint32_t OUT_OF_RANGE_CODE = errors::id::script_out_of_range.code();
const uint32_t WRONG_MEM_CODE = errors::id::internal_wrong_mem.code();

int32_t put_integer(int32_t n) {
	Cell c = int_cell(n);
	return slots::put(&c);
}

class Slots : public ::testing::Test {
protected:
	Cell root{};

	void SetUp() override {
		memory::init();
		memory::new_node_frame(10000);
		stack::init();
		slots::init(&root);
	}
};

TEST_F(Slots, TableIsABlockOfFreeSlotsInTheRootCell) {
	EXPECT_TRUE(cell::is(&root, T_BLOCK));
	EXPECT_EQ(slots::root(), &root);
	Series* s = memory::buffer_of(&root);
	EXPECT_EQ(s->used(), 100 * sizeof(Cell));
	EXPECT_EQ(slots::capacity(), 100u);
}

TEST_F(Slots, PutAfterAHundredPutsDoublesTheTableAndAnswers101) {
	for (int32_t i = 1; i <= 100; i++) EXPECT_EQ(put_integer(i * 10), i);
	EXPECT_EQ(slots::capacity(), 100u);
	Cell v = int_cell(1010);
	EXPECT_EQ(slots::put(&v), 101);
	EXPECT_EQ(slots::capacity(), 200u);
	EXPECT_EQ(memory::buffer_of(&root)->used(), 200 * sizeof(Cell));
	// Growing must keep old indexes valid: slot 37 still holds 370 after the table has doubled.
	for (int32_t i = 1; i <= 101; i++) EXPECT_EQ(cell::get_integer(slots::get(i)), i * 10) << i;
	EXPECT_EQ(slots::put(&v), 102);  // the new half is chained in order
}

TEST_F(Slots, MostRecentlyFreedSlotIsReusedFirst) {
	for (int32_t i = 1; i <= 5; i++) put_integer(i);
	slots::free(2);
	slots::free(4);
	// The frees came as 2 then 4, so the next puts answer 4, then 2, and only then the untouched
	// slot 6.
	EXPECT_EQ(put_integer(40), 4);
	EXPECT_EQ(put_integer(20), 2);
	EXPECT_EQ(put_integer(6), 6);
	EXPECT_EQ(cell::get_integer(slots::get(2)), 20);
}

TEST_F(Slots, FreeingAFullTableGivesItsSlotsBack) {
	for (int32_t i = 1; i <= 100; i++) put_integer(i);
	slots::free(100);
	EXPECT_EQ(put_integer(7), 100);
	EXPECT_EQ(slots::capacity(), 100u);
}

TEST_F(Slots, BadIndexesAndDoubleFreesAreRefused) {
	put_integer(1);
	put_integer(2);
	slots::free(2);
	struct Case {
		int32_t index;
		uint32_t get_code;
		uint32_t free_code;
	};
	const Case cases[] = {
		{-1, OUT_OF_RANGE_CODE, OUT_OF_RANGE_CODE},
		{0, OUT_OF_RANGE_CODE, 0},  // freeing 0 is ignored
		{2, OUT_OF_RANGE_CODE, WRONG_MEM_CODE},  // already free
		{3, OUT_OF_RANGE_CODE, WRONG_MEM_CODE},  // never used
		{101, OUT_OF_RANGE_CODE, OUT_OF_RANGE_CODE},
		{INT32_MAX, OUT_OF_RANGE_CODE, OUT_OF_RANGE_CODE},
		{INT32_MIN, OUT_OF_RANGE_CODE, OUT_OF_RANGE_CODE},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(test::code_raised_by([&] { slots::get(c.index); }), c.get_code) << "get " << c.index;
		EXPECT_EQ(test::code_raised_by([&] { slots::free(c.index); }), c.free_code) << "free " << c.index;
	}
	// Nothing was disturbed: slot 1 holds its value, slot 2 is the one reused.
	EXPECT_EQ(cell::get_integer(slots::get(1)), 1);
	EXPECT_EQ(put_integer(9), 2);
	EXPECT_EQ(put_integer(9), 3);
}

TEST_F(Slots, PutOfAValueHeldInTheTableSurvivesGrowth) {
	for (int32_t i = 1; i <= 100; i++) put_integer(i);
	// The argument points into the full table, which this put has to grow, so the value must still
	// be 37 after the cells have moved.
	EXPECT_EQ(slots::put(slots::get(37)), 101);
	EXPECT_EQ(cell::get_integer(slots::get(101)), 37);
}

TEST_F(Slots, AStoredIntegerIsNotTakenForAFreeSlot) {
	// An integer cell of -1 must count as occupied, so the next put takes slot 2.
	Cell looks_free = int_cell(-1);
	EXPECT_EQ(slots::put(&looks_free), 1);
	EXPECT_EQ(put_integer(5), 2);
	EXPECT_EQ(cell::get_integer(slots::get(1)), -1);
}

}  // namespace
