/*
 * Exercises the link between a series and the object whose field holds it, through which a change
 * to the series is reported to that object. A test binds values with give, announces a change with
 * check or string::notify, and reads the reports that record_call gathered in owner_calls. The
 * link shows in two places: the SERIES_OWNED flag in the series buffer and the table entry that
 * find_owner returns. The cases then cover nesting, cycles, owners inside owners, unbinding and
 * the sweep of dead entries.
 */
#include "runtime/ownership.h"

#include <string>
#include <vector>

#include "runtime/cycles.h"
#include "tests/unit/core_tables.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// One report, with words turned into text and cells reduced to their nodes, so it can be compared
// after the call has returned.
struct Call {
	std::string field, action;
	Node owner_context, target;
	int32_t index, part;
};
// Global because the hook is a plain function with no fixture to write to; SetUp empties it for
// each test.
std::vector<Call> owner_calls;

void record_call(Cell* owner, Cell* word, Cell* target, Cell* action, Cell* value, int32_t index, int32_t part) {
	// The tests pass an integer or no value, and in the second case a none cell must still arrive.
	EXPECT_TRUE(cell::is(value, T_NONE) || cell::is(value, T_INTEGER));
	owner_calls.push_back({std::string(symbol::name(word->data2)), std::string(symbol::name(action->data2)), owner->data1,
		target->data2, index, part});
}

class Ownership : public CoreTables {
protected:
	void SetUp() override {
		CoreTables::SetUp();
		ownership::init();
		// The hook is a global too, so it is set for each test, before anything is bound.
		ownership::on_deep_change = record_call;
		owner_calls.clear();
	}
};

// An object with one field per name; `handlers` gives it an on-set record.
Cell object_with(std::initializer_list<const char*> fields, bool handlers) {
	Node ctx = context::create(uint32_t(fields.size()), false, false, 0, context::KIND_OBJECT);
	for (const char* f : fields) {
		Cell w = word_of(f);
		context::add_word(ctx, &w);
	}
	Cell object;
	// Zero in the last slot means no handlers. Otherwise it gets a node of two cells that stay
	// unfilled, since reports go to record_call.
	cell::set(&object, T_OBJECT, ctx, 0, handlers ? memory::alloc_cells(2) : 0);
	*context::owner(ctx) = object;
	return object;
}

Cell* field(const Cell& object, uint32_t i) { return context::values(object.data1) + i; }
Cell* field_word(const Cell& object, uint32_t i) { return context::word_cell(object.data1, i); }

// An owner's field takes the value, as the object module does it.
void give(const Cell& owner, uint32_t i, const Cell& value) {
	*field(owner, i) = value;
	// Binding comes after the store because it works on what the field cell holds. The field's
	// word goes along to name the field in reports.
	ownership::bind_owned(field(owner, i), &owner, field_word(owner, i));
}

// The flag sits in the buffer, so every cell that refers to the same series gives the same answer.
bool owned(const Cell& series) { return (memory::buffer_of(&series)->flags & SERIES_OWNED) != 0; }

// One change makes two reports, "append" before the item is added and "appended" after it. The
// block starts with one item, so the new one lands at index 1. The result of check tells whether
// an owner was called.
TEST_F(Ownership, AChangeCallsTheHandlerBeforeAndAfter) {
	Cell owner = object_with({"items"}, true);
	Cell items = block_of({int_cell(1)});
	give(owner, 0, items);
	EXPECT_TRUE(owned(items));
	EXPECT_TRUE(context::header(owner.data1)->header & context::FLAG_OWNER);
	Cell two = int_cell(2);
	EXPECT_TRUE(ownership::check(&items, words::w_append, 1, 1, &two));
	*memory::alloc_tail(&items) = two;
	EXPECT_TRUE(ownership::check(&items, words::w_appended, 1, 1));
	ASSERT_EQ(owner_calls.size(), 2u);
	EXPECT_EQ(owner_calls[0].field, "items");
	EXPECT_EQ(owner_calls[0].action, "append");
	EXPECT_EQ(owner_calls[1].action, "appended");
	EXPECT_EQ(owner_calls[1].owner_context, owner.data1);
	EXPECT_EQ(owner_calls[1].target, items.data2);
	EXPECT_EQ(owner_calls[1].index, 1);
	EXPECT_EQ(owner_calls[1].part, 1);
}

TEST_F(Ownership, StringChangesReachTheOwnerThroughTheStringModule) {
	Cell owner = object_with({"label"}, true);
	Cell label = make_string(U"ab", 1);
	give(owner, 0, label);
	string::notify(&label, "append", 2, 0);
	string::notify(&label, "appended", 2, 1);
	ASSERT_EQ(owner_calls.size(), 2u);
	EXPECT_EQ(owner_calls[0].action, "append");
	EXPECT_EQ(owner_calls[1].action, "appended");
	EXPECT_EQ(owner_calls[1].field, "label");
	EXPECT_EQ(owner_calls[1].part, 1);
}

// Binding the outer block also binds the block inside it and the string inside that. A report
// names the field of the owner, however deep the change, while its target is the series that
// changed.
TEST_F(Ownership, NestedSeriesReportToTheOuterField) {
	Cell owner = object_with({"outer"}, true);
	Cell text = make_string(U"abc", 1);
	Cell inner = block_of({text});
	Cell outer = block_of({int_cell(0), inner});
	give(owner, 0, outer);
	EXPECT_TRUE(owned(inner));
	EXPECT_TRUE(owned(text));
	ownership::check(&text, words::w_change, 0, 1);
	ownership::check(&inner, words::w_clear, 0, 1);
	ASSERT_EQ(owner_calls.size(), 2u);
	EXPECT_EQ(owner_calls[0].field, "outer");
	EXPECT_EQ(owner_calls[0].target, text.data2);
	EXPECT_EQ(owner_calls[1].field, "outer");
	EXPECT_EQ(ownership::find_owner(inner.data2)->data1, owner.data1);
}

// Three ways to get no call: a series without an owner, an owner without handlers, and a value
// that is no series. In the second case the series is bound all the same.
TEST_F(Ownership, NothingIsCalledForUnownedSeriesOrOwnersWithoutHandlers) {
	Cell loose = block_of({int_cell(1)});
	EXPECT_FALSE(ownership::check(&loose, words::w_append, 0, 1));
	Cell quiet = object_with({"data"}, false);
	Cell data = block_of({});
	give(quiet, 0, data);
	EXPECT_TRUE(owned(data));
	EXPECT_FALSE(ownership::check(&data, words::w_append, 0, 1));
	Cell number = int_cell(3);
	EXPECT_FALSE(ownership::check(&number, words::w_append, 0, 1));
	EXPECT_TRUE(owner_calls.empty());
}

TEST_F(Ownership, SelfContainingBlocksBindAndUnbindOnce) {
	Cell owner = object_with({"loop"}, true);
	// b holds a, and a then receives both b and itself. The cells share nodes, so b sees what is
	// appended to a later.
	Cell a = block_of({});
	Cell b = block_of({a});
	*memory::alloc_tail(&a) = b;
	*memory::alloc_tail(&a) = a;
	give(owner, 0, a);
	// The walk has to stop at series it has already met, and must leave no entry behind in the
	// cycle list.
	EXPECT_EQ(cycles::count, 0u);
	EXPECT_TRUE(owned(a));
	EXPECT_TRUE(owned(b));
	ownership::unbind(&a);
	EXPECT_EQ(cycles::count, 0u);
	EXPECT_FALSE(owned(a));
	EXPECT_FALSE(owned(b));
	EXPECT_EQ(ownership::find_owner(a.data2), nullptr);
	EXPECT_EQ(ownership::find_owner(b.data2), nullptr);
	EXPECT_FALSE(ownership::check(&b, words::w_append, 0, 1));
}

TEST_F(Ownership, UnbindingASeriesWithoutEntryOnlyClearsTheFlag) {
	Cell text = make_string(U"x", 1);
	// Sets the flag by hand, without a table entry. Unbinding must then leave the count of live
	// entries as it was.
	memory::buffer_of(&text)->flags |= SERIES_OWNED;
	uint32_t live = hash::table_of(ownership::table)->live;
	ownership::unbind(&text);
	EXPECT_FALSE(owned(text));
	EXPECT_EQ(hash::table_of(ownership::table)->live, live);
}

TEST_F(Ownership, AnOwnerKeepsItsFieldsInsideAnotherOwner) {
	Cell inner_owner = object_with({"list"}, true);
	Cell list = block_of({});
	give(inner_owner, 0, list);
	Cell plain = object_with({"notes"}, false);
	// Stored without give, so notes has no owner until outer_owner takes the plain object.
	Cell notes = make_string(U"n", 1);
	*field(plain, 0) = notes;
	Cell outer_owner = object_with({"child", "plain"}, true);
	give(outer_owner, 0, inner_owner);
	give(outer_owner, 1, plain);
	EXPECT_EQ(ownership::find_owner(list.data2)->data1, inner_owner.data1);
	ASSERT_NE(ownership::find_owner(notes.data2), nullptr);
	EXPECT_EQ(ownership::find_owner(notes.data2)->data1, outer_owner.data1) << "a plain object is walked into";
	ownership::check(&notes, words::w_trim, 0, 1);
	ASSERT_EQ(owner_calls.size(), 1u);
	EXPECT_EQ(owner_calls[0].field, "notes") << "the nested object's own field word";
	// Unbinding an object that is itself an owner does not reach into its fields, so list keeps
	// its owner.
	ownership::unbind(&inner_owner);
	EXPECT_TRUE(owned(list)) << "an owner's series stay its own";
}

TEST_F(Ownership, UnbindCellsReleasesARange) {
	Cell owner = object_with({"rows"}, true);
	Cell r0 = block_of({}), r1 = block_of({}), r2 = block_of({});
	Cell rows = block_of({r0, r1, r2});
	give(owner, 0, rows);
	// The range begins at the second row and runs past the three that exist, so it has to stop at
	// the tail.
	ownership::unbind_cells(&rows, 1, 5);
	EXPECT_TRUE(owned(r0));
	EXPECT_FALSE(owned(r1));
	EXPECT_FALSE(owned(r2));
	EXPECT_TRUE(owned(rows));
}

TEST_F(Ownership, TheSweepDropsEntriesOfDeadSeriesOrOwners) {
	Cell owner = object_with({"a", "b"}, true);
	Cell kept = block_of({}), dropped = block_of({});
	give(owner, 0, kept);
	give(owner, 1, dropped);
	// Static, so the lambdas below can read it without a capture.
	static Node dead;
	dead = dropped.data2;
	ownership::sweep([](Node n) { return n != dead; });
	EXPECT_NE(ownership::find_owner(kept.data2), nullptr);
	EXPECT_EQ(ownership::find_owner(dropped.data2), nullptr);
	// Now the series is alive but its owner's context is not, and that alone is enough to drop the
	// entry.
	dead = owner.data1;
	ownership::sweep([](Node n) { return n != dead; });
	EXPECT_EQ(ownership::find_owner(kept.data2), nullptr);
}

TEST_F(Ownership, ManyOwnedSeriesStayFindable) {
	Cell owner = object_with({"big"}, true);
	std::vector<Cell> parts;
	for (int i = 0; i < 3000; i++) parts.push_back(block_of({int_cell(i)}));
	Node n = memory::alloc_cells(3000);
	for (const Cell& p : parts) *memory::alloc_at_tail(memory::series(n)) = p;
	Cell whole;
	cell::set(&whole, T_BLOCK, 0, n, 0);
	give(owner, 0, whole);
	// Taking out every second entry leaves gaps in the table, and the odd ones must still be found
	// across them.
	for (int i = 0; i < 3000; i += 2) ownership::unbind(&parts[size_t(i)]);
	for (int i = 0; i < 3000; i++) EXPECT_EQ(ownership::find_owner(parts[size_t(i)].data2) != nullptr, i % 2 == 1) << i;
}

}  // namespace
