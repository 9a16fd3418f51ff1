/*
 * Exercises contexts, which map words to value slots: creation, lookup in any spelling, binding,
 * copying, change handlers and remembered lookups. A word is tied to a slot by two fields, the
 * context in `data1` and the slot's index in `data3`, and many checks read these directly. The
 * context's header cell leads to the values through its `data2`: a series for an ordinary context,
 * a place on the data stack for a stack context whose function runs. Binding fills in both fields
 * ahead of use, while a word whose index is -1 is looked up later. Spellings that differ only in
 * case have symbols of their own but share a slot.
 */
#include "runtime/context.h"

#include <functional>
#include <string>
#include <vector>

#include "runtime/cycles.h"
#include "runtime/hash_table.h"
#include "tests/unit/core_tables.h"

using namespace vyn;
using namespace vyn::test;

namespace {

using Contexts = CoreTables;

// An object value over a new object context; `record` stands for the
// on-set record node of an object with change handlers.
Cell object_of(std::initializer_list<const char*> fields, Node record = 0) {
	// The context is created at exactly the size needed, so a test that adds another word also
	// makes it grow.
	Node ctx = context::create(uint32_t(fields.size()), false, false, 0, context::KIND_OBJECT);
	for (const char* f : fields) {
		Cell w = loose_word(f);
		context::add_word(ctx, &w);
	}
	// The context's owner cell receives a copy of the object cell, and `self` is answered from
	// that copy. Changing the returned cell later does not change the owner.
	Cell object;
	cell::set(&object, T_OBJECT, ctx, 0, record);
	*context::owner(ctx) = object;
	return object;
}

// A request for no words still allocates room for one value, though none is in use yet. The owner
// cell stays unset until an object claims the context.
TEST_F(Contexts, AContextForNoWordsIsSizedForOne) {
	Node ctx = context::create(0, false, false, 0, 0);
	EXPECT_EQ(context::word_count(ctx), 0u);
	EXPECT_EQ(memory::series(context::header(ctx)->data2)->size, sizeof(Cell));
	EXPECT_EQ(memory::series(context::header(ctx)->data2)->used(), 0u);
	EXPECT_EQ(hash::table_of(context::word_table(ctx))->buckets, 8u);
	EXPECT_TRUE(cell::is(context::owner(ctx), T_UNSET));
	EXPECT_TRUE(cell::is(context::header(ctx), T_CONTEXT));
}

TEST_F(Contexts, HeaderCarriesKindAndFlags) {
	// The kind sits in the header from bit 11 up, beside the type and the flags: kind 3 adds 3 <<
	// 11, or 6144. Comparing the whole header also shows that no other bit is set.
	struct Case {
		bool stack, maker;
		uint32_t kind, flags;
	} cases[] = {
		{false, false, 0, 0},
		{true, false, 1, context::FLAG_STACK | (1u << 11)},
		{false, true, 2, context::FLAG_MAKER | (2u << 11)},
		{true, true, 3, context::FLAG_STACK | context::FLAG_MAKER | (3u << 11)},
	};
	for (const Case& c : cases) {
		Node ctx = context::create(3, c.stack, c.maker, 0, c.kind);
		EXPECT_EQ(context::header(ctx)->header, T_CONTEXT | c.flags);
		EXPECT_EQ(context::header(ctx)->data2 == 0, c.stack) << "a stack context has no values block";
	}
}

TEST_F(Contexts, GrowsAndFindsEveryWordIgnoringCase) {
	// Room for two words forces repeated growth, and indexes must still follow the order of
	// adding, since bound words have them stored.
	Node ctx = context::create(2, false, false, 0, 0);
	for (int i = 0; i < 1000; i++) {
		Cell w = loose_word(("field-" + std::to_string(i)).c_str());
		EXPECT_EQ(context::add_word(ctx, &w), i);
	}
	EXPECT_EQ(context::word_count(ctx), 1000u);
	EXPECT_EQ(memory::series(context::header(ctx)->data2)->used(), 1000 * sizeof(Cell));
	// Steps of 7 sample 143 words from 0 to 994. With true the lookup accepts any spelling; with
	// false only the exact symbol counts, so the upper-case name gives -1.
	for (int i = 0; i < 1000; i += 7) {
		std::string name = "FIELD-" + std::to_string(i);
		EXPECT_EQ(context::find_word(ctx, sym(name.c_str()), true), i);
		EXPECT_EQ(context::find_word(ctx, sym(name.c_str()), false), -1);
		Cell* w = context::word_cell(ctx, uint32_t(i));
		// The context's own word cells must keep pointing at it with the right index after the
		// growth, as they are copied to serve as bound words.
		EXPECT_EQ(w->data1, ctx);
		EXPECT_EQ(w->data3, uint32_t(i));
	}
	// Adding a word that is present in another spelling returns its index and leaves the count
	// alone.
	Cell again = loose_word("Field-3");
	EXPECT_EQ(context::add_word(ctx, &again), 3);
	EXPECT_EQ(context::word_count(ctx), 1000u);
}

TEST_F(Contexts, SettingAnotherSpellingSetsTheExistingSlot) {
	Cell object = object_of({"size"});
	Node ctx = object.data1;
	Cell w = loose_word("SIZE");
	// Only the context is filled in here, so `set` has to find the slot by itself and write index
	// 0 back into the word.
	w.data1 = ctx;
	Cell v = int_cell(12);
	context::set(&w, &v);
	EXPECT_EQ(context::word_count(ctx), 1u);
	EXPECT_EQ(w.data3, 0u);
	EXPECT_EQ(cell::get_integer(context::values(ctx)), 12);
	// The assigned mark goes on the context's own word cell, not on the word that was used to set
	// the value.
	EXPECT_TRUE(context::word_cell(ctx, 0)->header & context::WORD_ASSIGNED);
	Cell fresh = loose_word("color");
	fresh.data1 = ctx;
	context::set(&fresh, &v);
	EXPECT_EQ(context::word_count(ctx), 2u) << "an absent word is added";
	EXPECT_EQ(cell::get_integer(context::get(&fresh)), 12);
}

TEST_F(Contexts, TwoSpellingsShareOneGlobalSlot) {
	uint32_t lower = sym("counter"), upper = sym("Counter");
	// The cells are copied out, so what a later add does to the block that holds them cannot
	// affect these two.
	Cell first = *context::add_global(upper);  // the alias spelling comes first
	Cell second = *context::add_global(lower);
	EXPECT_NE(first.data2, second.data2);
	EXPECT_EQ(first.data3, second.data3);
	Cell v = int_cell(5);
	// The value is stored through one spelling and read through the other, which works because
	// both carry the same index.
	context::set(&first, &v);
	EXPECT_EQ(cell::get_integer(context::get(&second)), 5);
	Cell third = *context::find_or_add_global(sym("COUNTER"), false, false);
	EXPECT_EQ(third.data3, first.data3);
	EXPECT_EQ(context::find_word(context::global, sym("COUNTER"), true), int32_t(first.data3));
	Cell out;
	context::get_global(sym("COUNTER"), &out);
	EXPECT_EQ(cell::get_integer(&out), 5);
	EXPECT_EQ(cell::get_integer(context::global_value(sym("cOUNTER"))), 5);
}

TEST_F(Contexts, FindOrAddGlobalCopiesAnotherSpellingIntoTheRoot) {
	uint32_t lower = sym("total");
	Cell* plain = context::find_or_add_global(lower, true, true);
	EXPECT_EQ(plain->data2, lower);
	uint32_t root_cells = length_of(&root);
	// With the last argument true, a spelling not yet in the root gets a word cell of its own,
	// appended there, which still points at the slot already in use.
	Cell* copy = context::find_or_add_global(sym("TOTAL"), true, true);
	EXPECT_EQ(copy->data2, sym("TOTAL"));
	EXPECT_EQ(copy->data3, plain->data3);
	EXPECT_EQ(length_of(&root), root_cells + 1);
	// The length taken before the call is also the position of the one cell appended by it.
	EXPECT_EQ(copy, cell_at(&root, root_cells));
	Cell* without_copy = context::find_or_add_global(sym("Total"), true, false);
	EXPECT_EQ(without_copy->data2, lower) << "the word found, in its own spelling";
}

TEST_F(Contexts, GettingAndSettingRaiseForMissingValues) {
	// A stack context has no values while its function is not running, so a word bound to it can
	// be valid and still have nothing to read.
	Node running = context::create(2, true, false, 0, 0);
	Cell arg = loose_word("arg");
	context::add_word(running, &arg);
	// Binding gives `arg` its context and index; without it the "not running" cases would be the
	// same as the unbound ones.
	context::bind_word(running, &arg);
	Cell v = int_cell(1);
	Cell lonely = loose_word("nowhere");
	// Reading tells the two failures apart, with no value for an unbound word and not in context
	// for an idle function. Setting reports both as not defined.
	struct Case {
		const char* what;
		uint32_t code;
		const Cell* word;
		std::function<void()> run;
	} cases[] = {
		{"get unbound", errors::id::script_no_value.code(), &lonely, [&] { context::get(&lonely); }},
		{"get not running", errors::id::script_not_in_context.code(), &arg, [&] { context::get(&arg); }},
		{"set not running", errors::id::script_not_defined.code(), &arg, [&] { context::set(&arg, &v); }},
		{"set unbound", errors::id::script_not_defined.code(), &lonely, [&] { context::set(&lonely, &v); }},
	};
	for (const Case& c : cases) {
		EXPECT_EQ(raised_code(c.run), c.code) << c.what;
		EXPECT_EQ(last_error_arg.data2, c.word->data2) << c.what << ": the error names the word";
	}
	// While the function runs, its values are on the data stack.
	Cell* values = stack::push(&v);
	// The header stores the stack position plus one, so that 0 can go on meaning "not running"
	// even for values at position 0.
	context::header(running)->data2 = stack::index_of(values) + 1;
	EXPECT_EQ(context::get(&arg), values);
	Cell two = int_cell(2);
	// The write goes straight into the stack cell, so the running function sees it without any
	// copying back.
	context::set(&arg, &two);
	EXPECT_EQ(cell::get_integer(values), 2);
}

TEST_F(Contexts, ObjectFieldsNotifyTheirChangeHandler) {
	// Static storage lets the handler reach the list without a capture. It is cleared because it
	// outlives a single run of the test.
	static std::vector<std::string> calls;
	calls.clear();
	context::on_change = [](Cell* owner, Cell* word, Cell* old_value, Cell* new_value) {
		calls.push_back(std::string(symbol::name(word->data2)) + " " + std::to_string(cell::get_integer(old_value)) +
			"->" + std::to_string(cell::get_integer(new_value)) + (cell::is(owner, T_OBJECT) ? " object" : ""));
	};
	// The nonzero record is what makes this object notify; the one built below with the default of
	// 0 stays silent.
	Cell object = object_of({"level"}, 77);
	Node ctx = object.data1;
	Cell w = *context::word_cell(ctx, 0);
	Cell one = int_cell(1), two = int_cell(2);
	// The first `put` must store an integer, because the handler reads the old value as one. It
	// stores silently, `set` then reports 1 to 2, and `set_in` goes back to 1 without a call.
	context::put(ctx, &w, &one);
	context::set(&w, &two);
	context::set_in(&w, &one, ctx, false);
	EXPECT_EQ(calls, std::vector<std::string>{"level 1->2 object"}) << "only set notifies";
	Cell plain = object_of({"level"});
	Cell pw = *context::word_cell(plain.data1, 0);
	context::set(&pw, &two);
	EXPECT_EQ(calls.size(), 1u) << "an object without a record calls nothing";
}

TEST_F(Contexts, SpecsMakeOneWordPerName) {
	// Going through the spec, `a` takes index 0, `B` 1 and `opt` 2. The later `b` and `A` find
	// those slots again, the set-word is left out and the integer is no word.
	Cell spec = block_of({word_of("a"), word_of("B", T_GET_WORD), word_of("b", T_LIT_WORD), word_of("c", T_SET_WORD),
		word_of("opt", T_REFINEMENT), int_cell(3), word_of("A")});
	Node ctx = context::make_from_spec(&spec, false, false, 1);
	EXPECT_EQ(context::word_count(ctx), 3u) << "a, B and opt: b and A are spellings of B and a";
	EXPECT_EQ(context::find_word(ctx, sym("c"), true), -1) << "set-words are not arguments";
	EXPECT_EQ(context::find_word(ctx, sym("opt"), true), 2);
	// The values series already covers the three words, so each can be set without growing it.
	EXPECT_EQ(memory::series(context::header(ctx)->data2)->used(), 3 * sizeof(Cell));
	Cell body = block_of({word_of("c", T_SET_WORD), word_of("d", T_SET_WORD), word_of("a", T_SET_WORD)});
	// The result says whether anything was added: `c` and `d` are new and bring the count to 5,
	// `a` is known. A second pass finds nothing new and returns false.
	EXPECT_TRUE(context::collect_set_words(ctx, &body));
	EXPECT_EQ(context::word_count(ctx), 5u);
	EXPECT_FALSE(context::collect_set_words(ctx, &body));
}

TEST_F(Contexts, CopiesPointTheirWordsAtTheNewContext) {
	Cell object = object_of({"x", "y"});
	Node old = object.data1;
	// The cell passed in is changed to refer to the new context, so the old node has to be saved
	// first.
	Node fresh = context::copy(&object, context::KIND_OBJECT);
	EXPECT_EQ(object.data1, fresh);
	EXPECT_EQ(context::word_count(fresh), 2u);
	for (uint32_t i = 0; i < 2; i++) {
		// If the copied word cells still named the old context, a set through one of them would
		// change the original object.
		EXPECT_EQ(context::word_cell(fresh, i)->data1, fresh);
		EXPECT_EQ(context::word_cell(old, i)->data1, old);
	}
	Cell z = loose_word("z");
	context::add_word(fresh, &z);
	// A word added to the copy must not turn up in the original, even though both started from the
	// same lookup table.
	EXPECT_EQ(context::find_word(old, sym("z"), true), -1);
	EXPECT_EQ(context::find_word(fresh, sym("Y"), true), 1);
	EXPECT_EQ(memory::series(context::header(fresh)->data2)->used(), 3 * sizeof(Cell));
}

// Copies of one context share its bucket arrays until one of them (or the
// original) takes a new word, which then indexes its own: a word one adds is
// never found in another, however many it adds (growing its table).
TEST_F(Contexts, CopiesShareBucketArraysUntilOneTakesAWord) {
	Cell object = object_of({"x", "y"});
	Node original = object.data1;
	// `copy` redirects the cell it is given, so each copy starts from its own cell that still
	// refers to the original.
	Cell a_cell = object, b_cell = object;
	Node a = context::copy(&a_cell, context::KIND_OBJECT);
	Node b = context::copy(&b_cell, context::KIND_OBJECT);
	// The table is fetched anew at each use, as adding words may replace its arrays.
	auto table = [](Node ctx) { return hash::table_of(context::word_table(ctx)); };
	// Each context has a table of its own from the start; only the arrays inside are shared.
	EXPECT_NE(context::word_table(a), context::word_table(original));
	EXPECT_EQ(table(a)->keys, table(original)->keys);
	EXPECT_EQ(table(b)->flags, table(original)->flags);
	Cell z = loose_word("z");
	EXPECT_EQ(context::add_word(a, &z), 2);
	EXPECT_NE(table(a)->keys, table(original)->keys);
	EXPECT_NE(table(a)->flags, table(original)->flags);
	// The copy starts with two words, so these take indexes 2 to 41. Forty additions go well
	// beyond a table sized for two, so growth is covered as well.
	for (int i = 0; i < 40; i++) {
		Cell w = loose_word(("b-" + std::to_string(i)).c_str());
		EXPECT_EQ(context::add_word(b, &w), i + 2);
	}
	// The original was the source of the sharing, and its additions must stay out of the copies
	// too.
	Cell q = loose_word("q");
	EXPECT_EQ(context::add_word(original, &q), 2);
	// The word `b-17` is at 17 + 2 = 19 and `B-39` at 39 + 2 = 41. Each added word is also looked
	// for in a context that lacks it, where a shared array would give it away.
	struct Case {
		Node ctx;
		const char* name;
		int32_t index;
	} cases[] = {
		{original, "Y", 1}, {original, "q", 2}, {original, "z", -1}, {original, "b-0", -1},
		{a, "x", 0}, {a, "z", 2}, {a, "q", -1}, {a, "b-0", -1},
		{b, "y", 1}, {b, "B-39", 41}, {b, "b-17", 19}, {b, "z", -1}, {b, "q", -1},
	};
	for (const Case& c : cases) EXPECT_EQ(context::find_word(c.ctx, sym(c.name), true), c.index) << c.name;
	EXPECT_EQ(context::word_count(original), 3u);
	EXPECT_EQ(context::word_count(a), 3u);
	EXPECT_EQ(context::word_count(b), 42u);
}

TEST_F(Contexts, BindingWalksNestedBlocksOnceAndTerminatesOnCycles) {
	Cell object = object_of({"x", "self"});
	Node ctx = object.data1;
	// Appending through `inner` below also changes the block nested in `outer`, because both cells
	// refer to one series.
	Cell inner = block_of({word_of("X", T_GET_WORD), word_of("other")});
	Cell outer = block_of({word_of("x"), inner, word_of("self"), word_of("x", T_REFINEMENT)});
	*memory::alloc_tail(&inner) = outer;  // inner holds outer: a cycle
	*memory::alloc_tail(&outer) = outer;  // and outer holds itself
	context::bind_block(&outer, ctx, true);
	// The walk records the blocks it is inside to stop at cycles, and must have removed every
	// entry when it returns, or later walks would start with stale ones.
	EXPECT_EQ(cycles::count, 0u);
	EXPECT_EQ(cell_at(&outer, 0)->data1, ctx);
	EXPECT_EQ(cell_at(&outer, 0)->data3, 0u);
	EXPECT_EQ(cell_at(&inner, 0)->data1, ctx);
	EXPECT_EQ(cell_at(&inner, 1)->data1, context::global) << "absent words keep their binding";
	EXPECT_EQ(cell_at(&outer, 2)->data1, ctx);
	// The object has a field named `self` at index 1, yet with the flag on the word gets -1, which
	// `get` answers with the owner cell.
	EXPECT_EQ(int32_t(cell_at(&outer, 2)->data3), -1) << "self stands for the owner";
	EXPECT_EQ(cell_at(&outer, 3)->data1, context::global) << "refinements are not bound";
	EXPECT_EQ(context::get(cell_at(&outer, 2))->data1, ctx);
	Cell plain_self = word_of("self");
	context::bind_block(&(outer = block_of({plain_self})), ctx, false);
	EXPECT_EQ(cell_at(&outer, 0)->data3, 1u) << "without the self flag, self is a field like any other";
}

// A word made with index -1 looks it up at its first use and keeps it; a
// `self` standing for its owner keeps -1, and lit-words are no code.
TEST_F(Contexts, WordsLookTheirIndexUpOnceAndKeepIt) {
	Cell object = object_of({"x", "y"});
	Node ctx = object.data1;
	// Builds a word that names its context but not its slot: 0xFFFFFFFF reads as -1 when signed.
	auto lazy = [&](const char* name, Type type, Node in) {
		Cell w = word_of(name, type);
		w.data1 = in;
		w.data3 = 0xFFFFFFFFu;
		return w;
	};
	Cell y = lazy("Y", T_WORD, ctx);
	EXPECT_EQ(context::resolve(&y), 1);
	EXPECT_EQ(y.data3, 1u) << "kept in the word";
	Cell missing = lazy("absent", T_WORD, ctx);
	EXPECT_EQ(context::resolve(&missing), -1);
	// A failed lookup leaves -1 in place, so the word can still be resolved if the context gains
	// it later.
	EXPECT_EQ(int32_t(missing.data3), -1);
	Cell owner_self = lazy("self", T_WORD, ctx);
	EXPECT_EQ(context::resolve(&owner_self), -1);
	EXPECT_EQ(context::get(&owner_self)->data1, ctx) << "self stands for the owner";
	Cell global_self = lazy("self", T_WORD, context::global);
	EXPECT_GE(context::resolve(&global_self), 0) << "the global self is a word like any";
	// This word has no context at all, so there is nothing to search and its name matching a field
	// does not matter.
	Cell unbound = loose_word("x");
	EXPECT_EQ(context::resolve(&unbound), -1);

	Cell code = block_of({lazy("x", T_WORD, ctx), lazy("y", T_SET_WORD, ctx), lazy("x", T_GET_WORD, ctx),
		lazy("y", T_LIT_WORD, ctx), block_of({lazy("x", T_WORD, ctx)})});
	// The copy shares the block's series, so indexes resolved through it show up in `code`. Its
	// `data1` is the block position, and 1 makes the walk start at the second value.
	Cell from_second = code;
	from_second.data1 = 1;
	context::resolve_code(&from_second);
	EXPECT_EQ(int32_t(cell_at(&code, 0)->data3), -1) << "before the block's index";
	EXPECT_EQ(cell_at(&code, 1)->data3, 1u);
	EXPECT_EQ(cell_at(&code, 2)->data3, 0u);
	EXPECT_EQ(int32_t(cell_at(&code, 3)->data3), -1) << "a lit-word is data";
	EXPECT_EQ(int32_t(cell_at(cell_at(&code, 4), 0)->data3), -1) << "nested blocks are not walked";
}

// Binding finds a context's words by other spellings, and leaves the words
// it lacks alone, in blocks shorter and longer than the context, whether the
// context is small or larger than binding keeps a table of.
TEST_F(Contexts, BindingFindsEachWordWhateverTheSizes) {
	// The sizes combine into 20 cases, from one word in a context of one field to 700 words
	// against 300 fields.
	for (uint32_t fields : {1u, 3u, 12u, 40u, 300u}) {
		for (uint32_t words : {1u, 5u, 60u, 700u}) {
			Node ctx = context::create(fields, false, false, 0, context::KIND_OBJECT);
			std::vector<std::string> names;
			for (uint32_t i = 0; i < fields; i++) {
				names.push_back("field" + std::to_string(i));
				Cell w = loose_word(names.back().c_str());
				context::add_word(ctx, &w);
			}
			// The nested block holds the second half: the walk goes on in it.
			Cell inner = block_of({});
			// The nested block is still empty here; words appended through `inner` later appear in
			// it because the series is shared.
			Cell outer = block_of({inner});
			for (uint32_t k = 0; k < words; k++) {
				// Every third word is absent and the rest hit fields in a scattered order. With 12
				// fields, word 4 is `FIELD4` (28 % 12) and word 5 is `absent5`.
				bool present = k % 3 != 2;
				std::string name = present ? "FIELD" + std::to_string((k * 7) % fields) : "absent" + std::to_string(k);
				*memory::alloc_tail(k < words / 2 ? &outer : &inner) = word_of(name.c_str());
			}
			context::bind_block(&outer, ctx, false);
			for (uint32_t k = 0; k < words; k++) {
				// Cell 0 of `outer` is the nested block, so its words start at 1. With one word,
				// `words / 2` is 0 and the word is in `inner`.
				const Cell* w = k < words / 2 ? cell_at(&outer, 1 + k) : cell_at(&inner, k - words / 2);
				SCOPED_TRACE("fields " + std::to_string(fields) + ", word " + std::to_string(k));
				if (k % 3 != 2) {
					EXPECT_EQ(w->data1, ctx);
					EXPECT_EQ(w->data3, (k * 7) % fields);
				} else {
					EXPECT_EQ(w->data1, context::global);
				}
			}
		}
	}
}

TEST_F(Contexts, ValuesOfTheOwnOrTheGlobalContext) {
	Cell object = object_of({"width"});
	Cell seven = int_cell(7);
	context::put(object.data1, context::word_cell(object.data1, 0), &seven);
	EXPECT_EQ(cell::get_integer(context::get_value_or_global(object.data1, sym("WIDTH"))), 7);
	// A word found nowhere gives a null pointer and raises nothing, so the caller has to test for
	// it.
	EXPECT_EQ(context::get_value_or_global(object.data1, sym("height")), nullptr);
	Node stacked = context::create(1, true, false, 0, 0);
	Cell g = *context::add_global(sym("height"));
	context::set(&g, &seven);
	// The stack context has no word `height`, so the answer comes from the global context.
	EXPECT_EQ(cell::get_integer(context::get_value_or_global(stacked, sym("height"))), 7);
	// The slot is returned only when the word is new. The second call returns null, which tells
	// the caller that the word was already there.
	Cell* added = context::add_with_value(object.data1, &g, &seven);
	ASSERT_NE(added, nullptr);
	EXPECT_EQ(context::add_with_value(object.data1, &g, &seven), nullptr);
	EXPECT_EQ(context::flags(&object), context::header(object.data1)->header);
	Cell w = loose_word("width");
	// The loose word is matched by name to slot 0, where -4 replaces the 7 put there earlier.
	context::set_integer(object.data1, &w, -4);
	EXPECT_EQ(cell::get_integer(context::values(object.data1)), -4);
}

}  // namespace

// Field lookups are kept for two pairs in each place: pairs that share one
// are both found again without a search, whichever was looked up last.
// A word found absent stays absent only until a word is added: in any
// spelling, to that context or to another one.
TEST_F(Contexts, AWordFoundAbsentIsFoundOnceAdded) {
	Cell object = object_of({"x"});
	Node ctx = object.data1;
	uint32_t upper = sym("Speed");
	int32_t index;
	// The second round repeats lookups that have already failed once, so a remembered miss must
	// give the same answer as the first search, in all three functions.
	for (int round = 0; round < 2; round++) {
		EXPECT_EQ(context::find_word(ctx, upper, true), -1);
		EXPECT_EQ(context::field(ctx, upper, index), nullptr);
		EXPECT_EQ(context::assigned_field(ctx, upper), nullptr);
	}
	Cell lower = loose_word("speed");
	EXPECT_EQ(context::add_word(ctx, &lower), 1);
	// The miss was recorded for `Speed` but the word was added as `speed`. Dropping only the entry
	// of the added spelling would leave this lookup at -1.
	EXPECT_EQ(context::find_word(ctx, upper, true), 1);
	EXPECT_EQ(context::field(ctx, upper, index), context::values(ctx) + 1);

	Cell other = object_of({"y"});
	EXPECT_EQ(context::find_word(other.data1, sym("z"), true), -1);
	Cell z = loose_word("z");
	context::add_word(ctx, &z);
	// Adding `z` to one context must not make it appear in another that was found to lack it.
	EXPECT_EQ(context::find_word(other.data1, sym("z"), true), -1);
	context::add_word(other.data1, &z);
	EXPECT_EQ(context::find_word(other.data1, sym("z"), true), 1);
}

TEST_F(Contexts, TwoPairsSharingAPlaceAreBothKept) {
	Cell first = object_of({"vx"});
	uint32_t vx = loose_word("vx").data2;
	// The place is worked out from the context and the symbol together, so objects with the same
	// field can fall in different places.
	context::FoundWord* place = context::found_set(first.data1, vx);
	// A second object whose "vx" falls in the same place.
	Cell second;
	// Objects are made until one falls in the wanted place; only the context differs between
	// tries, since the symbol is fixed.
	do second = object_of({"vx"});
	while (context::found_set(second.data1, vx) != place);
	Cell third;
	do third = object_of({"vx"});
	while (context::found_set(third.data1, vx) != place);
	int32_t index;
	for (int round = 0; round < 2; round++) {
		// `field` searches and remembers what it finds, while `found_word` only looks at what is
		// remembered. With room for one pair, looking up the second object would have pushed out
		// the first.
		ASSERT_NE(context::field(first.data1, vx, index), nullptr);
		ASSERT_NE(context::field(second.data1, vx, index), nullptr);
		EXPECT_NE(context::found_word(first.data1, vx), nullptr);
		EXPECT_NE(context::found_word(second.data1, vx), nullptr);
	}
	// A third pair there drops the one kept longer.
	ASSERT_NE(context::field(third.data1, vx, index), nullptr);
	// In both rounds the first object was looked up before the second, so it is the one to give
	// way to the third.
	EXPECT_EQ(context::found_word(first.data1, vx), nullptr);
	EXPECT_NE(context::found_word(second.data1, vx), nullptr);
	EXPECT_NE(context::found_word(third.data1, vx), nullptr);
	// Losing the remembered pair costs only a new search; the field is still found in its slot.
	EXPECT_EQ(context::field(first.data1, vx, index), context::values(first.data1) + index);
}
