/*
 * Tests the registry that gives external pointers a slot number and a class whose callback
 * releases them. Each test starts from a fresh registry with two classes, one with a recording
 * callback and one without, and compares the recorded pointers with the expected order. The tests
 * follow a slot through allocation, freeing, reuse, marking and sweeping, and end with a callback
 * that changes the registry during a sweep. Shared vectors collect what was released or visited,
 * so tests clear them between steps.
 */
#include "runtime/externals.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/memory.h"
#include "tests/unit/raised.h"

using namespace vyn;

namespace {

std::vector<void*> released;
std::vector<void*> visited;

void record_release(void* data) { released.push_back(data); }
void record_visit(void* data) { visited.push_back(data); }

// Turns a small number into a pointer used only as a label. It points at nothing and must not be
// dereferenced.
void* object(uintptr_t n) { return reinterpret_cast<void*>(n); }

const uint32_t OUT_OF_RANGE = errors::id::script_out_of_range.code();
const uint32_t WRONG_MEM = errors::id::internal_wrong_mem.code();

class Externals : public ::testing::Test {
protected:
	int32_t image = 0;
	int32_t silent = 0;  // a class without release callback

	void SetUp() override {
		memory::init();
		memory::new_node_frame(10000);
		stack::init();
		externals::init();
		// Registered straight after init, so the ids are 1 and 2 in every test; some cases below
		// use those numbers directly.
		image = externals::register_class("image", record_release);
		silent = externals::register_class("font", nullptr);
		released.clear();
		visited.clear();
	}
};

TEST_F(Externals, ClassIdsCountFromOneAndTheTwentyFirstIsRefused) {
	EXPECT_EQ(image, 1);
	EXPECT_EQ(silent, 2);
	for (int32_t id = 3; id <= 20; id++) EXPECT_EQ(externals::register_class("com-object", nullptr), id);
	EXPECT_EQ(test::code_raised_by([] { externals::register_class("one-too-many", nullptr); }),
		errors::id::internal_limit_hit.code());
	// The refused registration leaves the count at 20.
	EXPECT_EQ(externals::class_count(), 20u);
	EXPECT_STREQ(externals::class_entry(1).name, "image");
}

TEST_F(Externals, TakingTheLastFreeSlotDoublesTheTable) {
	// Slots 0 to 998 are taken with one still free. The next call fills slot 999 and doubles the
	// table at once, without waiting for a request that finds it full.
	for (int32_t i = 0; i < 999; i++) EXPECT_EQ(externals::alloc_handle(object(i + 1), image), i);
	EXPECT_EQ(externals::capacity(), 1000u);
	EXPECT_EQ(externals::alloc_handle(object(1000), image), 999);
	EXPECT_EQ(externals::capacity(), 2000u);
	EXPECT_EQ(externals::alloc_handle(object(1001), image), 1000);
	EXPECT_EQ(externals::data(0), object(1));  // growth kept the old slots
	EXPECT_EQ(externals::data(999), object(1000));
}

TEST_F(Externals, MostRecentlyFreedSlotIsReusedFirst) {
	int32_t a = externals::alloc_handle(object(1), image);
	int32_t b = externals::alloc_handle(object(2), image);
	int32_t c = externals::alloc_handle(object(3), image);
	EXPECT_EQ(externals::free_handle(a, false), externals::END);
	externals::free_handle(c, false);
	// Freed slots form a stack: a was freed first and c last, so c is handed out before a. Only
	// when both are used does the fresh slot 3 follow.
	EXPECT_EQ(externals::alloc_handle(object(4), image), c);
	EXPECT_EQ(externals::alloc_handle(object(5), image), a);
	EXPECT_EQ(externals::alloc_handle(object(6), image), 3);
	EXPECT_EQ(externals::data(b), object(2));
	EXPECT_TRUE(released.empty());
}

TEST_F(Externals, BadSlotsAndDoubleFreesAreRefused) {
	int32_t live = externals::alloc_handle(object(1), image);
	int32_t gone = externals::alloc_handle(object(2), image);
	externals::free_handle(gone, true);
	// The setup's own release is dropped, so the check at the end proves that no refused call ran
	// a callback.
	released.clear();
	struct Case {
		const char* what;
		void (*run)(int32_t slot);
	};
	const Case operations[] = {
		{"free", [](int32_t s) { externals::free_handle(s, true); }},
		{"set-data", [](int32_t s) { externals::set_data(s, object(9)); }},
		{"data", [](int32_t s) { externals::data(s); }},
		{"generation", [](int32_t s) { externals::generation(s); }},
	};
	// With the starting capacity of 1000, slot 1000 is the first one past the end.
	const int32_t bad[] = {-1, 1000, INT32_MAX, INT32_MIN};
	for (const Case& op : operations) {
		for (int32_t slot : bad)
			EXPECT_EQ(test::code_raised_by([&] { op.run(slot); }), OUT_OF_RANGE) << op.what << " " << slot;
		// Freeing twice has its own error; the other operations treat a freed slot like one that
		// does not exist.
		uint32_t expected = std::string(op.what) == "free" ? WRONG_MEM : OUT_OF_RANGE;
		EXPECT_EQ(test::code_raised_by([&] { op.run(gone); }), expected) << op.what << " of a freed slot";
	}
	EXPECT_TRUE(released.empty());
	EXPECT_EQ(externals::data(live), object(1));
	// Only classes 1 and 2 are registered, so 3 is the first unknown id.
	EXPECT_EQ(test::code_raised_by([] { externals::alloc_handle(nullptr, 3); }), OUT_OF_RANGE);
	EXPECT_EQ(test::code_raised_by([] { externals::alloc_handle(nullptr, -1); }), OUT_OF_RANGE);
}

TEST_F(Externals, ReleaseCallbackRunsOnlyWhenAsked) {
	struct Case {
		int32_t class_id;
		bool flag;
		size_t releases;
	};
	// Class 0 can be allocated without being registered and has no callback. A release happens
	// only with the flag set and a class that has a callback.
	const Case cases[] = {{1, true, 1}, {1, false, 0}, {2, true, 0}, {0, true, 0}};
	for (const Case& c : cases) {
		released.clear();
		int32_t slot = externals::alloc_handle(object(7), c.class_id);
		externals::free_handle(slot, c.flag);
		EXPECT_EQ(released.size(), c.releases) << "class " << c.class_id << " flag " << c.flag;
	}
	released.clear();
	// Unlike alloc_handle, release ignores unknown class ids instead of raising an error.
	for (int32_t class_id : {0, -3, 2, 3, 21}) externals::release(class_id, object(1));
	externals::release(image, object(8));
	EXPECT_EQ(released, std::vector<void*>{object(8)});
}

TEST_F(Externals, SetDataReleasesTheOldDataOnlyWhenItChanges) {
	int32_t slot = externals::alloc_handle(object(1), image);
	// Storing the same pointer must not release it, or the slot would go on holding data that has
	// already been released.
	externals::set_data(slot, object(1));
	EXPECT_TRUE(released.empty());
	externals::set_data(slot, object(2));
	EXPECT_EQ(released, std::vector<void*>{object(1)});
	EXPECT_EQ(externals::data(slot), object(2));
}

TEST_F(Externals, SweepReleasesEachUnmarkedSlotOnceAndKeepsMarkedOnes) {
	int32_t kept = externals::alloc_handle(object(1), image);
	int32_t dropped = externals::alloc_handle(object(2), image);
	int32_t quiet = externals::alloc_handle(object(3), silent);
	EXPECT_TRUE(externals::mark(kept, nullptr));
	EXPECT_FALSE(externals::mark(kept, object(11)));  // already marked; data still replaced
	externals::sweep();
	// Only the unmarked object is here: replacing data through mark does not release the old
	// pointer, unlike set_data, and the silent class records nothing.
	EXPECT_EQ(released, std::vector<void*>{object(2)});
	EXPECT_EQ(externals::data(kept), object(11));
	EXPECT_EQ(test::code_raised_by([&] { externals::data(dropped); }), OUT_OF_RANGE);
	EXPECT_EQ(test::code_raised_by([&] { externals::data(quiet); }), OUT_OF_RANGE);
	// The sweep freed the newer slot first and this one last, so this one comes back first.
	EXPECT_EQ(externals::alloc_handle(object(4), image), dropped);  // swept slots are free again
	EXPECT_EQ(externals::alloc_handle(object(5), image), quiet);

	// The mark lasts one collection; the sweep goes most recent first.
	released.clear();
	externals::sweep();
	// Object 11 was kept by the previous sweep, but its mark is gone, so it is released now. The
	// slots reused after that sweep are more recent and come before it.
	EXPECT_EQ(released, (std::vector<void*>{object(5), object(4), object(11)}));
	externals::sweep();
	EXPECT_EQ(released.size(), 3u);
}

TEST_F(Externals, MarkIgnoresBadAndFreeSlots) {
	int32_t slot = externals::alloc_handle(object(1), image);
	externals::free_handle(slot, false);
	// A mark on a free slot must not be remembered, or the next object placed there would survive
	// a sweep without being marked.
	for (int32_t s : {slot, -1, 5000}) EXPECT_FALSE(externals::mark(s, object(9))) << s;
	EXPECT_EQ(externals::alloc_handle(object(2), image), slot);
	externals::sweep();
	EXPECT_EQ(released, std::vector<void*>{object(2)});  // the free slot kept no mark
}

TEST_F(Externals, WalkVisitsOneClassMostRecentFirst) {
	externals::alloc_handle(object(1), image);
	externals::alloc_handle(object(2), silent);
	int32_t freed = externals::alloc_handle(object(3), image);
	externals::alloc_handle(object(4), image);
	externals::free_handle(freed, false);
	externals::walk(image, record_visit);
	EXPECT_EQ(visited, (std::vector<void*>{object(4), object(1)}));
	visited.clear();
	// An unknown class visits nothing and raises no error.
	externals::walk(5, record_visit);
	EXPECT_TRUE(visited.empty());
}

TEST_F(Externals, GenerationTellsAReusedSlotFromTheOldOne) {
	int32_t slot = externals::alloc_handle(object(1), image);
	uint32_t first = externals::generation(slot);
	EXPECT_TRUE(externals::is_current(slot, first));
	externals::free_handle(slot, false);
	// The generation is outdated by the free itself, before the slot is reused, so an old handle
	// fails in between as well.
	EXPECT_FALSE(externals::is_current(slot, first));
	EXPECT_EQ(externals::alloc_handle(object(2), image), slot);
	EXPECT_FALSE(externals::is_current(slot, first));
	EXPECT_TRUE(externals::is_current(slot, externals::generation(slot)));
	// A bad slot answers false here, while generation raises an error for it.
	EXPECT_FALSE(externals::is_current(-1, 0));
}

// A release callback may use the registry while the sweep runs.
int32_t victim = externals::END;
void release_and_churn(void* data) {
	released.push_back(data);
	if (victim != externals::END) {
		externals::free_handle(victim, true);  // another unmarked slot
		// Reset so that the slot is freed once, even if the callback runs again.
		victim = externals::END;
	}
	for (int i = 0; i < 600; i++) externals::alloc_handle(object(100), 2);  // forces growth
}

TEST_F(Externals, SweepSurvivesCallbacksThatUseTheRegistry) {
	int32_t churn = externals::register_class("churn", release_and_churn);
	// With the two slots below, 502 are in use, so the callback's 600 allocations pass 1000 and
	// the table must grow in the middle of the sweep.
	for (int i = 0; i < 500; i++) externals::alloc_handle(object(50), silent);
	// Allocated before the churn object, so the sweep reaches churn first and its callback frees
	// this slot while it still waits to be swept.
	victim = externals::alloc_handle(object(2), image);
	externals::alloc_handle(object(1), churn);
	externals::sweep();
	// Object 2 is released by the callback's own free; the sweep must then not release it again
	// from a stale list.
	EXPECT_EQ(released, (std::vector<void*>{object(1), object(2)}));  // each once
	EXPECT_GE(externals::capacity(), 2000u);
	// The slots handed out by the callback are new, unmarked, and freed by the next sweep.
	released.clear();
	externals::sweep();
	EXPECT_TRUE(released.empty());  // all of class 2, which has no callback
	visited.clear();
	externals::walk(silent, record_visit);
	EXPECT_TRUE(visited.empty());
}

}  // namespace
