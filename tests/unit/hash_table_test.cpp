/*
 * Exercises the hash index that sits beside a block of cells, along with its node-keyed and map
 * variants and a plain integer heap map. A table stores positions rather than values: a lookup
 * hashes the key, reads the candidate cells from the block and answers a cell pointer, which the
 * helpers turn back into an index. Cells and index are therefore two states that must change
 * together, so tests that edit a block also move, add or remove the stored positions and then
 * compare every cell with its lookup. Tables keyed by nodes also depend on the global compaction
 * counter, which tells them when their buckets are out of date.
 */
#include "runtime/hash_table.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "runtime/cycles.h"
#include "runtime/evaluator/actions.h"
#include "tests/unit/core_tables.h"

using namespace vyn;
using namespace vyn::test;

namespace {

using HashTables = CoreTables;

Cell string_of(const std::u32string& text, uint32_t width) { return make_string(text, width); }

// A block whose cells are the integers given, indexed as a hash!.
struct HashBlock {
	// Once built, its type is T_HASH, data2 is the node of the cells and data3 repeats the table
	// handle below.
	Cell block;
	Node table;
};

// Builds the block before the index: the integers are appended, the table is created over a
// T_BLOCK cell, and the same cell is then turned into a T_HASH that carries the table. Repeated
// values are allowed and end up in one chain. The extra cell of capacity keeps the request above
// zero for an empty list.
HashBlock hash_of(const std::vector<int32_t>& values) {
	Node n = memory::alloc_cells(uint32_t(values.size()) + 1);
	for (int32_t v : values) cell::make_integer(memory::alloc_at_tail(memory::series(n)), v);
	HashBlock h;
	cell::set(&h.block, T_BLOCK, 0, n, 0);
	h.table = hash::create(uint32_t(values.size()), &h.block, hash::KIND_BLOCK, 0);
	h.block.header = T_HASH;
	h.block.data3 = h.table;
	return h;
}

// Position of the match (-1 for none).
int32_t find_in(const HashBlock& h, int32_t value, int32_t start = 0, int32_t skip = 1, bool last = false,
	bool reverse = false) {
	// The table answers a pointer into the block, so subtracting the address of cell 0 gives the
	// position. The defaults search forwards from the head for the first match.
	Cell key = int_cell(value);
	Cell* found = hash::get(h.table, &key, start, skip, COMP_EQUAL, last, reverse);
	return found ? int32_t(found - cell_at(&h.block, 0)) : -1;
}

// Every cell of the block is found at its own position (the smallest one
// holding its value, searching from 0), and only there.
void expect_consistent(const HashBlock& h) {
	uint32_t n = length_of(&h.block);
	// emplace leaves an existing entry alone, so each value keeps its smallest position. For 7, 8,
	// 7 the map holds 7 at 0 and 8 at 1.
	std::map<int32_t, int32_t> first;
	for (uint32_t i = 0; i < n; i++) first.emplace(cell::get_integer(cell_at(&h.block, i)), int32_t(i));
	for (auto [value, position] : first) EXPECT_EQ(find_in(h, value), position) << "value " << value;
	// A search that starts at a cell must answer that very cell. This is what reaches the later
	// members of a chain, which a search from 0 never returns, and it catches a stored position
	// that is off by one.
	for (uint32_t i = 0; i < n; i++) {
		int32_t v = cell::get_integer(cell_at(&h.block, i));
		EXPECT_EQ(find_in(h, v, int32_t(i)), int32_t(i)) << "from " << i;
	}
}

// Buckets are the size divided by 0.77, rounded up to a power of two, and the bound is 0.77 of the
// buckets, rounded down. For 100 keys, 100 / 0.77 is about 129.9, giving 256 buckets, and 256 *
// 0.77 = 197.12 gives a bound of 197. A size of 0 is handled as 4.
TEST_F(HashTables, SizesFollowTheLoadFactor) {
	struct Case {
		uint32_t size, kind, buckets, bound;
	} cases[] = {
		{0, hash::KIND_MAP, 8, 6},         // 4 / 0.77 rounded up to a power of two
		{4, hash::KIND_BLOCK, 8, 6},
		{10, hash::KIND_MAP, 16, 12},
		{100, hash::KIND_BLOCK, 256, 197},
		{3999, hash::KIND_NAMES, 8192, 6307},
		{4000, hash::KIND_NAMES, 8192, 6307},  // the global context's size: no slack beyond the load factor
		{1000, hash::KIND_OWNERSHIP, 2048, 1576},
	};
	for (const Case& c : cases) {
		// No block is passed, so nothing is indexed at creation and the live count has to start at
		// 0.
		hash::Table* t = hash::table_of(hash::create(c.size, nullptr, c.kind, 3));
		EXPECT_EQ(t->buckets, c.buckets) << c.size;
		EXPECT_EQ(t->bound, c.bound) << c.size;
		EXPECT_EQ(t->live, 0u);
	}
}

// Two keys that compare equal under the loosest code must hash alike, or a lookup would start in
// the wrong bucket and miss. The reverse is not required in general; the inequalities here check
// pairs that folding must keep apart.
TEST_F(HashTables, KeysOfEveryHashedKindHashAsTheyCompare) {
	Cell narrow = string_of(U"Straße", 1), wide = string_of(U"STRASSE", 2), upper = string_of(U"STRA\u00DFE", 4), plain_s = string_of(U"STRASE", 1);
	Cell zero, negative_zero, one;
	cell::make_float(&zero, 0.0);
	cell::make_float(&negative_zero, -0.0);
	cell::make_float(&one, 1.0);
	Cell unset, none, a, b;
	cell::make_unset(&unset);
	cell::make_none(&none);
	a = loose_word("Alpha");
	b = loose_word("alpha", T_SET_WORD);
	EXPECT_EQ(hash::hash_value(&unset), uint32_t(-2));
	EXPECT_EQ(hash::hash_value(&none), uint32_t(-1));
	// 0.0 and -0.0 have different bits but compare equal, so hashing the raw bits would separate
	// them.
	EXPECT_EQ(hash::hash_value(&zero), hash::hash_value(&negative_zero));
	EXPECT_NE(hash::hash_value(&zero), hash::hash_value(&one));
	// Case folds to upper case as comparisons do; ß has no one-codepoint
	// upper case, so it stays itself and differs from S.
	EXPECT_EQ(hash::hash_value(&narrow), hash::hash_value(&upper));
	EXPECT_NE(hash::hash_value(&narrow), hash::hash_value(&plain_s));
	EXPECT_NE(hash::hash_value(&narrow), hash::hash_value(&wide));
	// Neither the case nor the word type enters the hash. A strict lookup tells such words apart
	// later, when it compares the cells.
	EXPECT_EQ(hash::hash_value(&a), hash::hash_value(&b));
	// A view key carries its own length in data3, so only the first 7 characters, "strasse", are
	// hashed. They fold to the "STRASSE" held in the two-byte string.
	Cell view = string_of(U"strasse and more", 1);
	view.header = hash::KEY_VIEW;
	view.data3 = 7;
	EXPECT_EQ(hash::hash_value(&view), hash::hash_value(&wide));
}

// One-byte texts are hashed four bytes at a time while they are ASCII; the
// hash must stay that of the same characters held wider, for every length
// (tails of 0 to 3 bytes), for the bytes around the small letters, and for
// Latin-1 bytes anywhere (they leave the fast way).
TEST_F(HashTables, NarrowTextsHashAsTheSameCharactersHeldWider) {
	// The characters on either side of A to Z and a to z are included because a range test that is
	// off by one would fold them by mistake.
	const std::u32string chars = U"@AZ[`az{\x7F" U"09 -~Mm\u00E9\u00FF\u00B5";
	for (uint32_t length = 0; length < 20; length++) {
		for (uint32_t shift = 0; shift < chars.size(); shift++) {
			std::u32string text;
			// Steps of 7 mix the characters. An even shift leaves out the last three, which are
			// the non-ASCII ones, so those texts are pure ASCII; an odd shift uses all 19. Length
			// 3 with shift 0 takes indexes 0, 7 and 14, which makes "@{M".
			for (uint32_t i = 0; i < length; i++) text += chars[(i * 7 + shift) % (chars.size() - (shift % 2 ? 0 : 3))];
			Cell narrow = string_of(text, 1), wide = string_of(text, 2);
			EXPECT_EQ(hash::hash_value(&narrow), hash::hash_value(&wide)) << "length " << length << " shift " << shift;
		}
	}
	// A string cell may start past the head of its buffer. With data1 at 2 the hash must begin at
	// the H, so neither the skipped "xy" nor the changed alignment may influence it.
	Cell past_head = string_of(U"xyHello, world", 1), wide = string_of(U"HELLO, WORLD", 2);
	past_head.data1 = 2;
	EXPECT_EQ(hash::hash_value(&past_head), hash::hash_value(&wide));
}

// Live counts the buckets that hold a key, while occupied also counts those flagged deleted. The
// three cells 7, 8, 7 need two buckets, and the bucket of 7 refers to a chain with positions 0 and
// 2.
TEST_F(HashTables, EqualKeysShareOneBucketThroughAChain) {
	HashBlock h = hash_of({7, 8, 7});
	hash::Table* t = hash::table_of(h.table);
	EXPECT_EQ(t->live, 2u);
	EXPECT_EQ(t->occupied, 2u);
	EXPECT_EQ(find_in(h, 7), 0);
	EXPECT_EQ(find_in(h, 7, 1), 2);
	// Only the index forgets position 0; the cell still holds 7. That is why the next search from
	// 0 answers 2.
	hash::delete_key(h.table, cell_at(&h.block, 0));
	EXPECT_EQ(t->live, 2u) << "a chain that still holds a position keeps its bucket";
	EXPECT_EQ(find_in(h, 7), 2);
	hash::delete_key(h.table, cell_at(&h.block, 2));
	EXPECT_EQ(t->live, 1u);
	EXPECT_EQ(t->occupied, 2u) << "the emptied bucket is flagged deleted";
	EXPECT_EQ(find_in(h, 7), -1);
	EXPECT_EQ(find_in(h, 8), 1);
}

// The value 5 sits at 0, 2, 4 and 6. Forward searches try start, start + skip and so on, so start
// 1 with skip 2 tries 1, 3 and 5 and finds nothing, and skip 4 with last tries 0 and 4 and answers
// 4. A reverse search begins at the cell before start: from 7 with skip 4 the first candidate is
// 6, which matches.
TEST_F(HashTables, BlockLookupsHonourStartSkipLastAndReverse) {
	HashBlock h = hash_of({5, 1, 5, 2, 5, 3, 5});
	struct Case {
		int32_t start, skip;
		bool last, reverse;
		int32_t expected;
	} cases[] = {
		{0, 1, false, false, 0}, {1, 1, false, false, 2}, {5, 1, false, false, 6}, {7, 1, false, false, -1},
		{0, 1, true, false, 6},  {3, 1, true, false, 6},  {4, 1, false, true, 2},  {6, 1, false, true, 4},
		{0, 1, false, true, -1}, {1, 2, false, false, -1}, {0, 4, false, false, 0}, {2, 4, false, false, 2},
		{0, 4, true, false, 4},  {7, 2, false, true, 6},  {7, 4, false, true, 6},  {5, 2, false, true, 4},
	};
	for (const Case& c : cases)
		EXPECT_EQ(find_in(h, 5, c.start, c.skip, c.last, c.reverse), c.expected)
			<< "start " << c.start << " skip " << c.skip << " last " << c.last << " reverse " << c.reverse;
}

TEST_F(HashTables, GrowthAndDeletionKeepEveryKeyFindable) {
	HashBlock h = hash_of({});
	Series* s;
	std::vector<int32_t> values;
	for (int32_t i = 0; i < 3000; i++) {
		// 7919 and 1000 have no common factor, so each run of 1000 steps yields every value from 0
		// to 999 exactly once, and 3000 steps yield each of them three times.
		int32_t v = (i * 7919) % 1000;  // repeats: chains of three
		// Fetched again on each turn because an append may move the buffer and leave an older
		// series pointer stale.
		s = memory::buffer_of(&h.block);
		cell::make_integer(memory::alloc_at_tail(s), v);
		int32_t out;
		hash::put_entry(h.table, cell_at(&h.block, uint32_t(i)), &out);
		// An answer of 2 in out is accepted only once the table has more than its initial 8
		// buckets.
		if (out == 2) {
			EXPECT_GT(hash::table_of(h.table)->buckets, 8u);
		}
	}
	hash::Table* t = hash::table_of(h.table);
	EXPECT_EQ(t->live, 1000u);
	// Staying below the bound leaves free buckets, which is what ends the search for an absent
	// key.
	EXPECT_LT(t->occupied, t->bound);
	expect_consistent(h);
	// Deleting every position of a third of the values frees their buckets.
	for (uint32_t i = 0; i < 3000; i++)
		if (cell::get_integer(cell_at(&h.block, i)) % 3 == 0) hash::delete_key(h.table, cell_at(&h.block, i));
	// There are 334 multiples of 3 from 0 to 999, counting 0. All three positions of each were
	// deleted, which leaves 1000 - 334 = 666 buckets in use.
	EXPECT_EQ(t->live, 666u);
	for (int32_t v = 0; v < 1000; v++) {
		int32_t at = find_in(h, v);
		if (v % 3 == 0)
			EXPECT_EQ(at, -1) << v;
		else
			EXPECT_GE(at, 0) << v;
	}
}

// A table of 8 buckets has a bound of 6, and six nodes reach it. Removing five lowers live to 1
// but leaves occupied at 6, since deleted buckets still count. The next insertion finds the table
// full yet nearly empty of keys, so it reindexes at 8 buckets and only 105 and 200 remain.
TEST_F(HashTables, AFullTableOfDeletedBucketsIsReindexedAtItsSize) {
	Node table = hash::create(0, nullptr, hash::KIND_NODES, 1);
	hash::Table* t = hash::table_of(table);
	for (Node n = 100; n < 106; n++) hash::put_node(table, n);
	for (Node n = 100; n < 105; n++) hash::remove_node(table, n);
	EXPECT_EQ(t->occupied, 6u);
	EXPECT_EQ(t->live, 1u);
	hash::put_node(table, 200);
	EXPECT_EQ(t->buckets, 8u);
	EXPECT_EQ(t->occupied, 2u);
	EXPECT_NE(hash::find_node(table, 105), nullptr);
	EXPECT_NE(hash::find_node(table, 200), nullptr);
	EXPECT_EQ(hash::find_node(table, 100), nullptr);
}

// An entry is a key cell followed by the number of extra cells given at creation, here two.
// put_node answers the first extra cell, and entry_key leads from there back to the key, whose
// data1 holds the node.
TEST_F(HashTables, NodeEntriesResetTheirExtraCellsAndReuseDeletedOnes) {
	Node table = hash::create(4, nullptr, hash::KIND_NODES, 2);
	Cell* e = hash::put_node(table, 42);
	e[0] = int_cell(1);
	e[1] = int_cell(2);
	EXPECT_EQ(hash::entry_key(e)->header, uint32_t(T_UNSET));
	EXPECT_EQ(hash::entry_key(e)->data1, 42u);
	EXPECT_EQ(cell::get_integer(hash::find_node(table, 42)), 1);
	Cell* again = hash::put_node(table, 42);
	EXPECT_EQ(again, e);
	EXPECT_TRUE(cell::is(again, T_UNSET) && cell::is(again + 1, T_UNSET)) << "every call resets the extra cells";
	// The bytes in use are noted before the removal, so an entry appended by the second insertion,
	// instead of one reused, would show as growth.
	uint32_t used = memory::series(hash::table_of(table)->block)->used();
	hash::remove_node(table, 42);
	EXPECT_EQ(hash::find_node(table, 42), nullptr);
	// A zero header marks the entry as deleted, and the final walk over the entries has to pass
	// such entries by.
	EXPECT_EQ(hash::entry_key(e)->header, 0u);
	hash::put_node(table, 42);
	EXPECT_EQ(memory::series(hash::table_of(table)->block)->used(), used) << "the deleted entry is reused";
	int live = 0;
	hash::for_each_entry(table, [&](Cell*) { live++; });
	EXPECT_EQ(live, 1);
}

// Changing the keys in place leaves their buckets chosen by the old numbers. Raising nodes_cycles
// makes the table's stamp out of date, so the next lookup rehashes before it searches.
TEST_F(HashTables, NodeTablesRehashAfterNodeCompaction) {
	Node table = hash::create(4, nullptr, hash::KIND_NODES, 1);
	for (Node n = 1; n <= 50; n++) hash::put_node(table, n * 977);
	// Node compaction renumbers handles: the collector rewrites the keys.
	hash::for_each_entry(table, [](Cell* key) { key->data1 += 5; });
	memory::nodes_cycles++;
	for (Node n = 1; n <= 50; n++) EXPECT_NE(hash::find_node(table, n * 977 + 5), nullptr) << n;
	memory::collecting = true;
	memory::nodes_cycles++;
	// A table that is up to date has a stamp of nodes_cycles + 1. The counter has just been
	// raised, so the two must differ before the lookup.
	EXPECT_NE(hash::table_of(table)->stamp, memory::nodes_cycles + 1);
	hash::find_node(table, 5);
	EXPECT_NE(hash::table_of(table)->stamp, memory::nodes_cycles + 1) << "no rebuild while collecting";
	// The flag is global, so it is lowered again before the test ends; left raised, it would hold
	// back rebuilds elsewhere.
	memory::collecting = false;
}

// Here the keys are block cells compared by identity, so their nodes matter to the index even
// though the table itself is of the block kind. It needs the same stamp check as a table of nodes.
TEST_F(HashTables, BlockKeyedHashRebuildsOnItsNextUseAfterNodeCompaction) {
	std::vector<Cell> blocks;
	for (int i = 0; i < 40; i++) blocks.push_back(block_of({int_cell(i)}));
	Node n = memory::alloc_cells(40);
	for (const Cell& b : blocks) *memory::alloc_at_tail(memory::series(n)) = b;
	Cell hash_block;
	cell::set(&hash_block, T_BLOCK, 0, n, 0);
	Node table = hash::create(40, &hash_block, hash::KIND_BLOCK, 0);
	EXPECT_EQ(hash::table_of(table)->stamp, memory::nodes_cycles + 1);
	// Rewrite every block key's node as compaction would.
	std::vector<Cell> moved;
	for (uint32_t i = 0; i < 40; i++) {
		Cell* c = cell_at(&hash_block, i);
		Node fresh = memory::alloc_cells(1);
		c->data2 = fresh;
		// The copy keeps the rewritten node, which COMP_SAME then has to match against the cell in
		// the block.
		moved.push_back(*c);
	}
	memory::nodes_cycles++;
	// The first lookup meets the old stamp and rebuilds from the cells as they are now; the other
	// 39 use the rebuilt index.
	for (uint32_t i = 0; i < 40; i++)
		EXPECT_EQ(hash::get(table, &moved[i], 0, 1, COMP_SAME, false, false), cell_at(&hash_block, i)) << i;
}

// The cells go from 10 20 30 20 40 to 10 31 32 20 30 20 40, and after the removal to 10 31 32 20
// 40. The index is told of each step separately, because it cannot notice cells that move beneath
// it.
TEST_F(HashTables, ShiftKeysFollowsInsertionAndRemoval) {
	HashBlock h = hash_of({10, 20, 30, 20, 40});
	// Insert 31, 32 at position 1.
	Series* s = memory::buffer_of(&h.block);
	memory::alloc_tail_bytes(s, 2 * sizeof(Cell));
	// The reservation may have moved the buffer, so the series and its base are read afresh before
	// any cell is written.
	s = memory::buffer_of(&h.block);
	Cell* base = s->head_cell();
	std::memmove(base + 3, base + 1, 4 * sizeof(Cell));
	base[1] = int_cell(31);
	base[2] = int_cell(32);
	// Positions from 1 onwards go up by 2 before the new cells are indexed. With the order
	// reversed, the fresh positions 1 and 2 would be shifted along with the old ones.
	EXPECT_EQ(hash::shift_keys(h.table, 2, 1, 2, true), 0);
	hash::put(h.table, base + 1);
	hash::put(h.table, base + 2);
	expect_consistent(h);
	// After the insertion 20 stands at 3 and 5, so a search from 4 must pass over the first.
	EXPECT_EQ(find_in(h, 20, 4), 5);
	// Remove the two cells at position 3 (20 and 30).
	hash::remove_range(h.table, 3, 2);
	base = memory::buffer_of(&h.block)->head_cell();
	std::memmove(base + 3, base + 5, 2 * sizeof(Cell));
	memory::buffer_of(&h.block)->tail -= 2 * sizeof(Cell);
	// The offset is negative for a removal: the 20 and 40 that stood at 5 and 6 are now found at 3
	// and 4.
	EXPECT_EQ(hash::shift_keys(h.table, -2, 3, 2, true), 0);
	expect_consistent(h);
	EXPECT_EQ(find_in(h, 30), -1);
	EXPECT_EQ(hash::shift_keys(h.table, 30001, 0, 30001, true), 1) << "too many cells: the caller rebuilds";
}

// What the block actions do around an insertion or removal of cells at
// `position`, mirrored in `mirror`.
void insert_cells(HashBlock& h, std::vector<int32_t>& mirror, uint32_t position, const std::vector<int32_t>& values) {
	uint32_t n = uint32_t(values.size());
	memory::alloc_tail_bytes(memory::buffer_of(&h.block), n * uint32_t(sizeof(Cell)));
	Cell* base = memory::buffer_of(&h.block)->head_cell();
	std::memmove(base + position + n, base + position, (mirror.size() - position) * sizeof(Cell));
	for (uint32_t i = 0; i < n; i++) base[position + i] = int_cell(values[i]);
	// A failed assertion here returns from this helper only, so the caller has to check for
	// failures itself.
	ASSERT_EQ(hash::shift_keys(h.table, int32_t(n), int32_t(position), int32_t(n), true), 0);
	for (uint32_t i = 0; i < n; i++) hash::put(h.table, memory::buffer_of(&h.block)->head_cell() + position + i);
	mirror.insert(mirror.begin() + position, values.begin(), values.end());
}

// The reverse order of an insertion: the positions leave the index while their cells are intact,
// then the cells close up and the later positions come down by n.
void remove_cells(HashBlock& h, std::vector<int32_t>& mirror, uint32_t position, uint32_t n) {
	hash::remove_range(h.table, int32_t(position), int32_t(n));
	Cell* base = memory::buffer_of(&h.block)->head_cell();
	std::memmove(base + position, base + position + n, (mirror.size() - position - n) * sizeof(Cell));
	memory::buffer_of(&h.block)->tail -= n * uint32_t(sizeof(Cell));
	ASSERT_EQ(hash::shift_keys(h.table, -int32_t(n), int32_t(position), int32_t(n), true), 0);
	mirror.erase(mirror.begin() + position, mirror.begin() + position + n);
}

// Cells put in and taken out near the head move the table's base instead of
// every stored position; near the tail the positions after them move. Both
// ways, with repeated values in chains and with the base at either end of
// its range, every cell stays found at its own position.
TEST_F(HashTables, ShiftsAtEitherEndKeepEveryPositionFound) {
	// The two starting values put the base at the bottom of its range and 3 short of the top, so
	// that a few steps in either direction run over an end.
	for (uint32_t start_base : {0u, hash::BASE_LIMIT - 3}) {
		HashBlock h;
		cell::set(&h.block, T_BLOCK, 0, memory::alloc_cells(64), 0);
		h.table = hash::create(64, &h.block, hash::KIND_BLOCK, 0);  // room enough not to rebuild
		h.block.header = T_HASH;
		h.block.data3 = h.table;
		// Stored positions are relative to the base, so it can be set by hand only while the table
		// holds none.
		hash::table_of(h.table)->base = start_base;  // nothing stored yet
		std::vector<int32_t> mirror;
		for (int32_t i = 0; i < 30; i++) {  // appended: nothing behind them moves
			cell::make_integer(memory::alloc_at_tail(memory::buffer_of(&h.block)), i % 12);
			hash::put(h.table, memory::buffer_of(&h.block)->head_cell() + i);
			mirror.push_back(i % 12);
		}
		// Each takes the base up by one, past its limit from the top of its range.
		for (int i = 0; i < 6; i++) remove_cells(h, mirror, 0, 1);
		expect_consistent(h);
		// A fixed seed makes every run take the same steps, so the step number in a failure
		// message is enough to reproduce it. The upper bits are used because the low bits of such
		// a generator repeat after short periods.
		uint32_t seed = 12345;
		auto next = [&seed](uint32_t below) {
			seed = seed * 1103515245u + 12345u;
			return (seed >> 16) % below;
		};
		for (int step = 0; step < 400; step++) {
			uint32_t size = uint32_t(mirror.size());
			// Near the head, near the tail, or anywhere.
			uint32_t where = next(3);
			// With 10 cells, a place near the head is 0 to 3 and one near the tail is 7 to 10. A
			// place equal to the size is valid for an insertion, where it means appending.
			uint32_t at = where == 0 ? next(std::min(size, 3u) + 1) : where == 1 ? size - next(std::min(size, 3u) + 1)
																				 : next(size + 1);
			// At most 3 cells go at once and only from more than 4, so at least 2 always remain.
			if (size > 4 && next(2) == 0) {
				// The inner minimum keeps the argument of next above zero, which would otherwise
				// divide by zero when the place is the end. With 10 cells and place 10 it gives 10
				// - 9 = 1, so one cell is removed, and the next line moves the place back to 9.
				uint32_t n = 1 + next(std::min(3u, size - std::min(at, size - 1)));
				if (at >= size) at = size - 1;
				remove_cells(h, mirror, at, std::min(n, size - at));
			} else {
				std::vector<int32_t> values;
				for (uint32_t i = 1 + next(3); i > 0; i--) values.push_back(int32_t(next(12)));  // repeats: chains
				insert_cells(h, mirror, at, values);
			}
			ASSERT_EQ(length_of(&h.block), mirror.size());
			for (uint32_t i = 0; i < mirror.size(); i++) ASSERT_EQ(cell::get_integer(cell_at(&h.block, i)), mirror[i]);
			expect_consistent(h);
			// Failures in the two helpers and in the consistency check do not stop this loop.
			// Without this test, later steps would go on with a mirror that no longer matches and
			// bury the first error.
			if (HasFailure()) FAIL() << "step " << step << " base " << start_base;
			EXPECT_LE(hash::table_of(h.table)->base, hash::BASE_LIMIT);
		}
	}
}

// The destination is counted after the source cells have been taken out. Moving 2 cells from 0 to
// 3 turns 1 2 3 1 2 3 into 3 1 2 3 and then into 3 1 2 1 2 3.
TEST_F(HashTables, MoveRemapsPositionsBothWays) {
	struct Case {
		int32_t destination, source, count;
	} cases[] = {{3, 0, 2}, {0, 3, 2}, {1, 0, 4}, {0, 5, 1}, {5, 0, 1}, {2, 4, 2}};
	for (const Case& c : cases) {
		HashBlock h = hash_of({1, 2, 3, 1, 2, 3});
		Cell* base = cell_at(&h.block, 0);
		std::vector<Cell> cells(base, base + 6);
		std::vector<Cell> moved(cells.begin() + c.source, cells.begin() + c.source + c.count);
		cells.erase(cells.begin() + c.source, cells.begin() + c.source + c.count);
		cells.insert(cells.begin() + c.destination, moved.begin(), moved.end());
		// The cells are put in their new order first; hash::move then only remaps the stored
		// positions from the same three numbers.
		std::copy(cells.begin(), cells.end(), base);
		hash::move(h.table, c.destination, c.source, c.count);
		expect_consistent(h);
	}
}

TEST_F(HashTables, RemovingTheWholeRangeEmptiesTheTable) {
	HashBlock h = hash_of({1, 2, 3, 1});
	hash::remove_range(h.table, 1, 10);  // clamped to the block
	EXPECT_EQ(find_in(h, 1), 0);
	EXPECT_EQ(find_in(h, 1, 1), -1);
	EXPECT_EQ(find_in(h, 2), -1);
	// Emptying the whole range resets the occupied count too, whereas deleting a single key leaves
	// a flagged bucket behind.
	hash::remove_range(h.table, 0, 4);
	hash::Table* t = hash::table_of(h.table);
	EXPECT_EQ(t->live, 0u);
	EXPECT_EQ(t->occupied, 0u);
	EXPECT_EQ(find_in(h, 1), -1);
	// remove_range left the cells in place, so a rebuild can index all four again.
	hash::rebuild(h.table, 4);
	expect_consistent(h);
}

// The copied table is bound to the copied block, so deleting from it must not disturb the source,
// and its answers must point into its own cells. With positions 0 and 1 gone from the copy, the 4
// is found there at 2.
TEST_F(HashTables, CopiesAreIndependent) {
	HashBlock h = hash_of({4, 5, 4});
	Node block_copy = memory::copy_series(memory::buffer_of(&h.block));
	Node copy = hash::copy(h.table, block_copy);
	Cell copied;
	cell::set(&copied, T_HASH, 0, block_copy, copy);
	hash::delete_key(copy, cell_at(&copied, 0));
	hash::delete_key(copy, cell_at(&copied, 1));
	EXPECT_EQ(find_in(h, 4), 0);
	EXPECT_EQ(find_in(h, 5), 1);
	Cell key = int_cell(4);
	EXPECT_EQ(hash::get(copy, &key, 0, 1, COMP_EQUAL, false, false), cell_at(&copied, 2));
}

// Keys and values alternate in the block and only the keys are put, so key i is at position 2 * i
// with its value right after it. For 500 keys 512 buckets are too few, as their bound is 394, so
// the table ends at 1024.
TEST_F(HashTables, MapTablesGrowInPlace) {
	Node n = memory::alloc_cells(2);
	Cell map_block;
	cell::set(&map_block, T_BLOCK, 0, n, 0);
	Node table = hash::create(0, &map_block, hash::KIND_MAP, 0);
	for (int32_t i = 0; i < 500; i++) {
		Series* s = memory::buffer_of(&map_block);
		cell::make_integer(memory::alloc_at_tail(s), i * 3);
		cell::make_integer(memory::alloc_at_tail(memory::buffer_of(&map_block)), i);
		hash::put(table, cell_at(&map_block, uint32_t(2 * i)));
	}
	hash::Table* t = hash::table_of(table);
	EXPECT_EQ(t->live, 500u);
	EXPECT_EQ(t->buckets, 1024u);
	for (int32_t i = 0; i < 500; i++) {
		Cell key = int_cell(i * 3);
		Cell* found = hash::get(table, &key, 0, 1, COMP_EQUAL, false, false);
		ASSERT_NE(found, nullptr) << i;
		EXPECT_EQ(cell::get_integer(found + 1), i);
	}
	// The number 1 does occur in the block, as the value of key 3. Finding it would mean that
	// values had been indexed.
	Cell absent = int_cell(1);
	EXPECT_EQ(hash::get(table, &absent, 0, 1, COMP_EQUAL, false, false), nullptr);
	Cell again = int_cell(9);
	*memory::alloc_at_tail(memory::buffer_of(&map_block)) = again;
	// Key 9 was the fourth one stored, at position 6. The equal cell appended at 1000 is not
	// indexed, and the answer points to the older one.
	EXPECT_EQ(hash::put(table, cell_at(&map_block, 1000)), cell_at(&map_block, 6)) << "the equal key answers";
}

TEST_F(HashTables, ClearEmptiesEveryBucket) {
	HashBlock h = hash_of({1, 2, 2, 3});
	// Only the index is emptied. The block keeps its cells, so it can be indexed again below.
	hash::clear(h.table);
	hash::Table* t = hash::table_of(h.table);
	EXPECT_EQ(t->live, 0u);
	for (int32_t v : {1, 2, 3}) EXPECT_EQ(find_in(h, v), -1);
	hash::index_block(h.table, 0, 1);
	expect_consistent(h);
}

TEST_F(HashTables, MarkingReachesEveryBufferOfTheTable) {
	// Static vectors can be used by the two callbacks without a capture. They outlive the test, so
	// they are cleared before each use.
	static std::vector<Node> buffers, blocks;
	buffers.clear();
	blocks.clear();
	hash::Marker marker{[](Node* n) {
							buffers.push_back(*n);
							return true;
						},
		[](Node* n) { blocks.push_back(*n); }};
	HashBlock h = hash_of({1, 1, 2});
	Node table = h.table;
	hash::mark(&table, marker);
	hash::Table* t = hash::table_of(h.table);
	for (Node n : {h.table, t->aux, t->chains, t->flags, t->keys})
		EXPECT_NE(std::find(buffers.begin(), buffers.end(), n), buffers.end());
	EXPECT_EQ(buffers.size(), 6u) << "record, index, chain list, one chain, flags, keys";
	EXPECT_EQ(blocks, std::vector<Node>{h.block.data2});
	buffers.clear();
	blocks.clear();
	// In a table keyed by nodes the callback depends on what the node is: a block's node goes to
	// the one for cells, a text's node to the one for plain buffers.
	Node nodes = hash::create(4, nullptr, hash::KIND_OWNERSHIP, 3);
	Node owned_block = block_of({int_cell(1)}).data2;
	Node owned_text = make_string(U"x", 1).data2;
	hash::put_node(nodes, owned_block);
	hash::put_node(nodes, owned_text);
	hash::mark(&nodes, marker);
	EXPECT_EQ(blocks, std::vector<Node>{owned_block}) << "cell keys with their cells, not the entries' cells";
	EXPECT_NE(std::find(buffers.begin(), buffers.end(), owned_text), buffers.end());
	EXPECT_NE(std::find(buffers.begin(), buffers.end(), hash::table_of(nodes)->block), buffers.end());
}

TEST_F(HashTables, TheDumpListsLiveThenDeletedKeys) {
	HashBlock h = hash_of({1, 2});
	hash::delete_key(h.table, cell_at(&h.block, 1));
	char* text = nullptr;
	size_t size = 0;
	std::FILE* out = open_memstream(&text, &size);
	hash::dump(h.table, out);
	// The stream sets the text pointer and the size reliably only once it is flushed or closed, so
	// it is closed before they are read. The buffer then belongs to the caller, which frees it.
	std::fclose(out);
	std::string dump(text, size);
	std::free(text);
	size_t alive = dump.find("== Alive keys ==\n"), deleted = dump.find("== Deleted keys ==\n");
	ASSERT_NE(alive, std::string::npos);
	ASSERT_NE(deleted, std::string::npos);
	// Each search starts at its heading: position 0 must be listed somewhere after the live one
	// and the deleted position 1 after the other.
	EXPECT_NE(dump.find(": 0\n", alive), std::string::npos);
	EXPECT_NE(dump.find(": 1\n", deleted), std::string::npos);
}

// Starting from a size of 4, the map has to grow many times. Putting an existing key replaces its
// value and leaves the size alone, so key 40 ends with 99 and the check of the original values
// starts at 2.
TEST_F(HashTables, HeapMapGrowsAndForgets) {
	hash::HeapMap* map = hash::heap_map_make(4);
	for (uint32_t k = 1; k <= 5000; k++) hash::heap_map_put(map, k * 40, k);
	hash::heap_map_put(map, 40, 99);
	EXPECT_EQ(map->size, 5000u);
	for (uint32_t k = 2; k <= 5000; k++) ASSERT_EQ(*hash::heap_map_get(map, k * 40), k);
	EXPECT_EQ(*hash::heap_map_get(map, 40), 99u);
	EXPECT_EQ(hash::heap_map_get(map, 41), nullptr);
	// Churn through deletions: the table must never fill up with them.
	for (uint32_t round = 0; round < 20000; round++) {
		// Each round uses a new key above the 200,000 reached by the kept ones. If deleted buckets
		// were never reclaimed, 20,000 of them would pile up.
		hash::heap_map_put(map, 1000000 + round, round);
		hash::heap_map_remove(map, 1000000 + round);
	}
	EXPECT_EQ(map->size, 5000u);
	EXPECT_EQ(hash::heap_map_get(map, 1000000), nullptr);
	EXPECT_LT(map->size + map->deleted, map->buckets);
	hash::heap_map_free(map);
}

// All three words hash alike, and the code given decides which cells match. The loose code ignores
// case and word type and answers the first; the strict one needs the same spelling and type, so
// foo skips Foo, and FOO: matches nothing.
TEST_F(HashTables, BlockLookupsCompareUnderTheGivenCode) {
	Cell words = block_of({loose_word("Foo"), loose_word("foo"), loose_word("foo", T_SET_WORD)});
	Node table = hash::create(3, &words, hash::KIND_BLOCK, 0);
	Cell key = loose_word("foo");
	Cell* base = cell_at(&words, 0);
	EXPECT_EQ(hash::get(table, &key, 0, 1, COMP_EQUAL, false, false), base + 0);
	EXPECT_EQ(hash::get(table, &key, 0, 1, COMP_STRICT_EQUAL, false, false), base + 1);
	Cell set_key = loose_word("FOO", T_SET_WORD);
	EXPECT_EQ(hash::get(table, &set_key, 0, 1, COMP_STRICT_EQUAL, false, false), nullptr);
	EXPECT_EQ(hash::get(table, &set_key, 1, 1, COMP_EQUAL, false, false), base + 1)
		<< "the smallest position over every bucket of equal keys";
}

TEST_F(HashTables, MapIndexingKeepsTheLastValueOfARepeatedKey) {
	// The hook may rewrite a key cell while the map is being indexed. Here all word types become
	// set-words, so a and a: turn into one key, while A differs in case and stays a separate one
	// under strict comparison.
	hash::map_key_hook = [](Cell* key, Cell*) {
		if (cell::type_of(key) >= T_WORD && cell::type_of(key) <= T_GET_WORD) cell::set_type(key, T_SET_WORD);
	};
	Cell map_block = block_of({loose_word("a"), int_cell(1), loose_word("b", T_SET_WORD), int_cell(2), loose_word("A", T_LIT_WORD),
		int_cell(3), loose_word("a"), int_cell(4)});
	// Creation also compacts the block: the second a gives its value 4 to the first and its pair
	// is dropped, which takes the length from 8 cells to 6.
	Node table = hash::create(4, &map_block, hash::KIND_MAP, 0);
	ASSERT_EQ(length_of(&map_block), 6u) << "a: 1 b: 2 A: 3 (strictly another key)";
	Cell key = loose_word("a");
	Cell* found = hash::get(table, &key, 0, 1, COMP_STRICT_EQUAL, false, false);
	ASSERT_EQ(found, cell_at(&map_block, 0));
	EXPECT_TRUE(cell::is(found, T_SET_WORD));
	EXPECT_EQ(cell::get_integer(found + 1), 4);
	// Case-insensitively both a: and A: match, one after the other.
	hash::Probe probe;
	std::vector<int32_t> values;
	for (Cell* c = hash::get_first(table, &key, COMP_EQUAL, probe); c; c = hash::get_next(table, &key, probe, COMP_EQUAL))
		values.push_back(cell::get_integer(c + 1));
	std::sort(values.begin(), values.end());
	EXPECT_EQ(values, (std::vector<int32_t>{3, 4}));
	// Deleting from a map clears the header of the value cell and keeps the key in the index,
	// unlike deletion from a block table.
	hash::delete_key(table, found);
	EXPECT_EQ(found[1].header, 0u);
	EXPECT_EQ(hash::get(table, &key, 0, 1, COMP_STRICT_EQUAL, false, false), found) << "the key stays indexed";
}

}  // namespace

// Byte texts are decided without the text comparison only where folding
// cannot change the answer: one ASCII pair apart settles it, case and
// non-ASCII differences do not.
TEST(QuickTextEqual, DecidesOnlyWhatFoldingCannotChange) {
	// The expected answer is 1 for equal, 0 for different and -1 when the full text comparison has
	// to decide.
	struct Case {
		const char* a;
		const char* b;
		int expected;
	} cases[] = {
		{"arden", "arden", 1},
		{"arden", "ardent", 0},
		{"12345", "12346", 0},
		{"Arden", "aRDEN", -1},
		{"aBc1", "AbC2", 0},      // a case difference first, then a real one
		{"x\xC9t\xC9", "x\xE9t\xE9", -1},  // Latin-1 letters that fold together
		{"\xC9tz", "\xE9ty", 0},  // a folding pair, then an ASCII one apart
		{"a@", "a`", 0},          // next to the letters, not folded into them
		{"", "", 1},
	};
	for (const auto& c : cases) {
		hash::ByteText a{reinterpret_cast<const uint8_t*>(c.a), uint32_t(std::strlen(c.a))};
		hash::ByteText b{reinterpret_cast<const uint8_t*>(c.b), uint32_t(std::strlen(c.b))};
		EXPECT_EQ(hash::quick_text_equal(a, b), c.expected) << c.a << " / " << c.b;
		// The order of the arguments must not matter, so each pair is tried both ways.
		EXPECT_EQ(hash::quick_text_equal(b, a), c.expected) << c.b << " / " << c.a;
	}
}
