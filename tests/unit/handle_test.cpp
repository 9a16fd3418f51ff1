/*
 * Checks handles, cells that refer to slots in the externals table, in their text, comparison,
 * lifetime and construction. A slot is allocated first and a handle is then made from its number;
 * the handle reaches the object only while that use of the slot lasts. Freeing the slot, or a
 * sweep that finds it unmarked, ends that use. The fixture registers the class the slots are
 * allocated under.
 */
#include "runtime/datatypes/handle.h"

#include "tests/unit/extended_support.h"

using namespace vyn;

namespace {

class Handle : public test::ValueTest {
protected:
	int32_t windows = 0;
	void SetUp() override {
		// The base fixture is set up before the handle type and the class are registered; windows
		// is then passed to the slot allocations in the tests.
		ValueTest::SetUp();
		handle::init_type();
		windows = externals::register_class("window", nullptr);
	}
	// A handle whose id is `id` (slot id - 1 taken by filling the table).
	Cell handle_with_id(uint32_t id, handle::Class cls) {
		// Starting at -1 means id 0 takes no slot. For id 255 it allocates until slot 254 or
		// higher comes back, so ids have to be asked for in rising order: one already taken would
		// end on a higher slot.
		int32_t slot = -1;
		while (slot + 1 < int32_t(id)) slot = externals::alloc_handle(nullptr, windows);
		Cell h;
		handle::make_at(&h, slot, cls);
		return h;
	}
};

TEST_F(Handle, FormShowsTheIdInHexAndMoldAllNamesTheClass) {
	Cell null_handle;
	handle::make_at(&null_handle, -1, handle::WINDOW);
	Cell window = handle_with_id(255, handle::WINDOW);
	Cell fd = handle_with_id(256, handle::FD);
	Cell rich = handle_with_id(257, handle::RICH_TEXT);
	// The id is slot plus one in eight hex digits, so slot 254 shows as 000000FFh and slot -1 as
	// zero. The null handle shows no class, although it was made with WINDOW.
	struct Case {
		const Cell* value;
		const char* form;
		const char* mold_all;
	} cases[] = {
		{&null_handle, "00000000h", "#[handle! 00000000h]"},
		{&window, "000000FFh", "#[handle! 000000FFh window]"},
		{&fd, "00000100h", "#[handle! 00000100h fd]"},
		{&rich, "00000101h", "#[handle! 00000101h rich-text]"},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(test::form_utf8(*c.value), c.form);
		EXPECT_EQ(test::mold_utf8(*c.value), "handle!");
		EXPECT_EQ(test::mold_utf8(*c.value, true), c.mold_all);
	}
}

TEST_F(Handle, ComparesByIdAloneNotClassAndOtherTypesAreUnrelated) {
	int32_t slot = externals::alloc_handle(nullptr, windows);
	Cell as_window, as_font, later, number;
	handle::make_at(&as_window, slot, handle::WINDOW);
	handle::make_at(&as_font, slot, handle::FONT);
	handle::make_at(&later, externals::alloc_handle(nullptr, windows), handle::WINDOW);
	// The integer has the same value as the id, so only the type can make the two differ.
	cell::make_integer(&number, int32_t(handle::id_of(&as_window)));
	EXPECT_TRUE(actions::compare(&as_window, &as_font, COMP_EQUAL));
	EXPECT_TRUE(actions::compare(&as_window, &later, COMP_NOT_EQUAL));
	EXPECT_FALSE(actions::compare(&as_window, &number, COMP_EQUAL));
	EXPECT_TRUE(actions::compare(&as_window, &number, COMP_NOT_EQUAL));
	// The raw result for unrelated types becomes false for equal and true for not-equal, but an
	// ordering such as COMP_LESSER raises an error.
	EXPECT_EQ(actions::compare_raw(&as_window, &number, COMP_SORT), COMPARE_UNRELATED);
	EXPECT_EQ(test::raised_code([&] { actions::compare(&as_window, &number, COMP_LESSER); }),
		errors::id::script_invalid_compare.code());
	EXPECT_EQ(actions::compare_raw(&as_window, &later, COMP_SORT), -1);
	EXPECT_EQ(actions::compare_raw(&later, &as_window, COMP_SORT), 1);
}

TEST_F(Handle, AFreedSlotMakesItsHandlesStaleEvenWhenTheSlotIsReused) {
	int obj1 = 1, obj2 = 2;
	int32_t slot = externals::alloc_handle(&obj1, windows);
	Cell old;
	handle::make_at(&old, slot, handle::WINDOW);
	EXPECT_TRUE(handle::is_live(&old));
	EXPECT_EQ(handle::data(&old), &obj1);

	externals::free_handle(slot, false);
	EXPECT_FALSE(handle::is_live(&old));
	EXPECT_EQ(handle::data(&old), nullptr);

	// Stops the test if another slot comes back, since the checks below mean something only when
	// both handles share one slot.
	ASSERT_EQ(externals::alloc_handle(&obj2, windows), slot) << "the freed slot is reused first";
	Cell current;
	handle::make_at(&current, slot, handle::WINDOW);
	EXPECT_EQ(handle::data(&old), nullptr) << "the new occupant is never reached through the old handle";
	EXPECT_EQ(handle::data(&current), &obj2);
	// Both handles were made from the same slot number, yet they differ, so equality also tells
	// one use of a slot from the next.
	EXPECT_FALSE(actions::compare(&old, &current, COMP_EQUAL));

	// Marking through the stale handle must leave the slot unmarked, so the sweep frees the new
	// occupant.
	handle::mark(&old);
	externals::sweep();
	EXPECT_FALSE(handle::is_live(&current)) << "a stale handle does not keep the new occupant alive";
}

TEST_F(Handle, MarkKeepsALiveObjectThroughASweep) {
	int obj = 1;
	int32_t slot = externals::alloc_handle(&obj, windows);
	Cell h;
	handle::make_at(&h, slot, handle::WINDOW);
	// A mark lasts for one sweep: the first keeps the object and uses the mark up, and the second
	// frees it.
	handle::mark(&h);
	externals::sweep();
	EXPECT_TRUE(handle::is_live(&h));
	externals::sweep();
	EXPECT_FALSE(handle::is_live(&h)) << "the second sweep finds it unmarked";
}

TEST_F(Handle, BuildersFillResultSlotsStackAndBlocks) {
	stack::arguments = stack::top;
	// Gives box a slot to fill: it writes its result at stack::arguments, while push_null adds a
	// new cell on top.
	stack::alloc_slot();
	Cell* boxed = handle::box(-1, handle::NULL_CLASS);
	EXPECT_EQ(boxed, stack::arguments);
	EXPECT_TRUE(cell::is(boxed, T_HANDLE));
	Cell* pushed = handle::push_null();
	EXPECT_EQ(pushed, stack::get_top());
	EXPECT_EQ(handle::id_of(pushed), 0u);
	EXPECT_EQ(handle::data(pushed), nullptr);
	Cell block;
	// The block has room for two cells and starts empty, so one cell in use at the end shows that
	// make_in appended exactly one.
	cell::set(&block, T_BLOCK, 0, memory::alloc_cells(2), 0);
	int32_t slot = externals::alloc_handle(nullptr, windows);
	Cell* added = handle::make_in(&block, slot, handle::FONT);
	EXPECT_EQ(handle::slot_of(added), slot);
	EXPECT_EQ(handle::class_of(added), handle::FONT);
	EXPECT_EQ(memory::buffer_of(&block)->used(), sizeof(Cell));
}

}  // namespace
