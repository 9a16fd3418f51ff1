// map! internals: stored key forms, removal and revival of entries, the
// table of copies, and growth under many keys.
#include <gtest/gtest.h>

#include "runtime/datatypes/file.h"
#include "runtime/datatypes/hash.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/tag.h"
#include "runtime/datatypes/url.h"
#include "runtime/evaluator/token_loaders.h"
#include "tests/unit/block_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

// Checks how maps store, find, remove and copy entries by calling the map functions directly and
// comparing results, cell counts and molded text. The fixture runs the base setup first, then
// registers the types the tests load, and on the way out restores the lexer's loaders before the
// base teardown. Its helpers build a map from source text and look keys up through map::select.
// Two sizes are kept apart throughout: map::count gives the live entries, while the cells used in
// the buffer still include entries that were removed.
class MapTest : public BlockTest {
protected:
	// Copied when the fixture is constructed, so before SetUp runs; TearDown writes it back, which
	// keeps loader changes made during one test from reaching the next.
	lexer::ExtendedLoaders saved_loaders = lexer::extended;
	void SetUp() override {
		BlockTest::SetUp();
		hash_::init_type();
		map::init_type();
		url::init_type();
		file::init_type();
		tag::init_type();
	}
	void TearDown() override {
		lexer::extended = saved_loaders;
		BlockTest::TearDown();
	}

	// The source is a flat run of alternating keys and values. It is loaded as a block, and that
	// block is the spec from which map::make fills the new map.
	static Cell map_of(const char* source) {
		Cell spec = load(source);
		Cell m;
		map::make(&m, &spec, T_MAP);
		return m;
	}
	// Counts key and value cells together, so three entries give 6. A removed entry keeps its two
	// cells, which is why this can exceed twice map::count.
	static uint32_t cells(const Cell& m) { return memory::buffer_of(&m)->used() / uint32_t(sizeof(Cell)); }
	// Works on local copies because map::select takes non-const pointers, and copies the result
	// out of the returned pointer at once. The fifth argument is the case flag; false here means
	// letters match in either case.
	static Cell select(const Cell& m, const Cell& key) {
		Cell v = m, k = key;
		return *map::select(&v, &k, nullptr, false, false, false, false, nullptr, nullptr, false, false);
	}
	// Gives -1 for a result that is not an integer, so maps read through this helper should hold
	// no negative values.
	static int32_t selected(const Cell& m, const Cell& key) {
		Cell v = select(m, key);
		return cell::is(&v, T_INTEGER) ? cell::get_integer(&v) : -1;
	}
	static bool missing(const Cell& m, const Cell& key) {
		Cell v = select(m, key);
		return cell::is(&v, T_NONE);
	}
};

TEST_F(MapTest, KeysAreStoredInNormalForm) {
	struct Case {
		const char* key;
		Type stored;
		bool copied;  // a private copy of the series
	} cases[] = {
		{"a", T_SET_WORD, false}, {"'a", T_SET_WORD, false}, {":a", T_SET_WORD, false}, {"a:", T_SET_WORD, false},
		{"\"s\"", T_STRING, true}, {"%f", T_FILE, true}, {"<t>", T_TAG, true},
		{"/r", T_REFINEMENT, false}, {"#i", T_ISSUE, false}, {"7", T_INTEGER, false}, {"1.5", T_FLOAT, false},
		{"#\"c\"", T_CHAR, false}, {"10%", T_PERCENT, false},
		{"1:00", T_TIME, false},
	};
	for (const Case& c : cases) {
		Cell key = value(c.key);
		// preprocess_key rewrites the cell in place, so the original is kept to compare data2: a
		// changed data2 shows that the key got its own series, an equal one that it did not.
		Cell before = key;
		map::preprocess_key(&key, nullptr);
		EXPECT_EQ(cell::type_of(&key), c.stored) << c.key;
		if (c.copied)
			EXPECT_NE(key.data2, before.data2) << c.key;
		else
			EXPECT_EQ(key.data2, before.data2) << c.key;
	}
	// Blocks, parens, none, logic values and paths are refused as keys. After the error the cell
	// must still have a type that valid_key rejects.
	for (const char* bad : {"[1]", "(1)", "none", "true", "a/b"}) {
		Cell key = value(bad);
		EXPECT_EQ(test::raised_code([&] { map::preprocess_key(&key, nullptr); }), errors::id::script_invalid_path.code())
			<< bad;
		EXPECT_FALSE(map::valid_key(cell::type_of(&key))) << bad;
	}
}

TEST_F(MapTest, RepeatedKeysLeaveTheBlockWithTheirValueKept) {
	// Five pairs shrink to three entries, or 6 cells. A 3 matches a and replaces 1 with 3; "X" 5
	// matches "x" and replaces 4 with 5. The spelling met first stays as the key, so the mold
	// shows a and "x".
	Cell m = map_of("a 1 b 2 A 3 \"x\" 4 \"X\" 5");
	EXPECT_EQ(map::count(&m), 3u);
	EXPECT_EQ(cells(m), 6u) << "later pairs leave the block";
	EXPECT_EQ(selected(m, value("a")), 3);
	EXPECT_EQ(selected(m, value("\"x\"")), 5);
	EXPECT_EQ(mold_of(m, {.flat = true}), "#[a: 3 b: 2 \"x\" 5]");
}

TEST_F(MapTest, TextKeysMatchAsTheirTypeComparesThem) {
	// The same word appears as string, file and tag with values 1, 2 and 3, so a lookup that
	// ignored the key's type would return the wrong number. "wordy" and the empty string catch
	// matches on a mere prefix or on length zero.
	Cell m = map_of("\"Word\" 1 %word 2 <word> 3 \"caf\u00e9\" 4 \"\" 5 \"wordy\" 6 \"\u4e2dx\" 7");
	struct Case {
		Cell key;
		bool case_sensitive;
		int32_t found;  // -1: none
	} cases[] = {
		{value("\"Word\""), false, 1}, {value("\"WORD\""), false, 1}, {value("\"WORD\""), true, -1},
		{value("\"Word\""), true, 1}, {value("%WORD"), false, 2}, {value("<Word>"), false, 3},
		{value("\"CAF\u00c9\""), false, 4}, {value("\"caf\u00e9\""), true, 4}, {value("\"cafe\""), false, -1},
		{value("\"\""), false, 5}, {value("\"word\u4e2d\""), false, -1}, {value("\"wor\""), false, -1},
		{at(value("\"xWord\""), 1), false, 1},  // from the key's head
		{at(value("\"xwordy\""), 1), false, 6}, {value("\"\u4e2dX\""), false, 7}, {value("\"\u4e2dX\""), true, -1},
	};
	for (const Case& c : cases) {
		Cell v = m, k = c.key;
		Cell found = *map::select(&v, &k, nullptr, false, c.case_sensitive, false, false, nullptr, nullptr, false, false);
		EXPECT_EQ(cell::is(&found, T_INTEGER) ? cell::get_integer(&found) : -1, c.found)
			<< mold_of(c.key) << (c.case_sensitive ? " /case" : "");
	}
}

// Text keys hash their folded codepoints four bytes to a block while each
// fits a byte, and one-byte keys compare their bytes first: both must agree
// with wider texts, also for the bytes above 0x7F (which loading widens, but
// a one-byte text may hold) that fold past 255, anywhere in a key.
TEST_F(MapTest, OneByteKeysAgreeWithWiderTexts) {
	// A one-byte text: `ascii` with the byte at index `at`.
	auto latin1 = [](const char* ascii, uint32_t at, uint32_t byte) {
		Cell s = value("\"" + std::string(ascii) + "\"");
		// Replaces one character in the buffer itself; the width check then confirms that the text
		// still takes one byte per character.
		string::poke_char(memory::buffer_of(&s), at, byte);
		EXPECT_EQ(string::width_of(&s), 1u);
		return s;
	};
	Cell m = map_of("\"\u039c\" 2 \"ab\" 3 \"\u4e2dcd\" 4 \"abcdefghi\" 6");
	Cell one = num(1), five = num(5);
	// The byte 0xFF sits at index 0 in the short key and at index 5 in the long one. With four
	// bytes to a hash block, index 5 falls in the second block (4 to 7), so the fold must also be
	// noticed after a first block of plain letters.
	Cell y = latin1("x", 0, 0xFF), long_y = latin1("abcdexgh", 5, 0xFF);
	// These two keys are added by set_value rather than in the source above, because only a poked
	// text holds 0xFF in one byte.
	map::set_value(&m, &y, &one, false);
	map::set_value(&m, &long_y, &five, false);
	struct Case {
		Cell key;
		bool case_sensitive;
		int32_t found;  // -1: none
	} cases[] = {
		{value("\"\u0178\""), false, 1}, {value("\"\u0178\""), true, -1},  // y diaeresis folds above 255
		{latin1("x", 0, 0xFF), true, 1}, {value("\"\u00ff\""), true, 1},
		{latin1("x", 0, 0xB5), false, 2}, {latin1("x", 0, 0xB5), true, -1},  // micro sign
		{value("\"\u03bc\""), false, 2},
		{value("\"ABCDE\u0178GH\""), false, 5}, {value("\"abcde\u00ffgh\""), true, 5},  // past a whole block
		{latin1("abcdexgh", 5, 0xFF), true, 5}, {latin1("abcdexgh", 5, 0xFE), false, -1},
		{value("\"ABCDEFGHI\""), false, 6}, {at(value("\"\u4e2dabcdefghi\""), 1), true, 6},
		{value("\"abcdefgh\""), false, -1}, {value("\"abcdefghij\""), false, -1},
		{value("\"AB\""), false, 3}, {value("\"AB\""), true, -1}, {value("\"ab\""), true, 3},
		{at(value("\"\u4e2dAB\""), 1), false, 3},  // a wide key finds a one-byte one
		{at(value("\"\u4e2dab\""), 1), true, 3},
		{value("\"\u4e2dCD\""), false, 4}, {value("\"\u4e2dCD\""), true, -1},
		{value("\"abc\""), false, -1}, {value("\"a\""), false, -1}, {value("\"ba\""), false, -1},
		{value("%ab"), false, -1},  // another type of text is another key
	};
	for (const Case& c : cases) {
		Cell v = m, k = c.key;
		Cell found = *map::select(&v, &k, nullptr, false, c.case_sensitive, false, false, nullptr, nullptr, false, false);
		EXPECT_EQ(cell::is(&found, T_INTEGER) ? cell::get_integer(&found) : -1, c.found)
			<< mold_of(c.key) << (c.case_sensitive ? " /case" : "");
	}
}

TEST_F(MapTest, RemovedEntriesAreSkippedAndRevivedInPlace) {
	Cell m = map_of("a 1 b 2 c 3");
	Cell key = value("b");
	map::remove(&m, nullptr, &key);
	EXPECT_EQ(map::count(&m), 2u);
	// The cells run a, 1, b, 2, c, 3, so absolute index 3 is the value of b. A zero header there
	// marks the entry as removed, while its key cell stays in the block.
	EXPECT_EQ(block::vs_abs_at(&m, 3)->header, 0u) << "the value cell is emptied";
	EXPECT_TRUE(missing(m, key));
	map::remove(&m, nullptr, &key);
	EXPECT_EQ(map::count(&m), 2u) << "removing twice counts once";
	EXPECT_EQ(mold_of(m, {.flat = true}), "#[a: 1 c: 3]");
	Cell nine = num(9);
	// Setting a removed key again fills its old value cell instead of appending a pair. The block
	// stays at 6 cells and b keeps its place between a and c.
	map::set_value(&m, &key, &nine, false);
	EXPECT_EQ(map::count(&m), 3u);
	EXPECT_EQ(cells(m), 6u) << "the removed entry is reused";
	EXPECT_EQ(mold_of(m, {.flat = true}), "#[a: 1 b: 9 c: 3]");
}

TEST_F(MapTest, CopiesAndClearedMapsKeepTheirOwnTables) {
	Cell m = map_of("a 1 b 2");
	Cell b = value("b");
	// Removing b first leaves an emptied entry in the source, so the copy is also checked for not
	// counting it.
	map::remove(&m, nullptr, &b);
	Cell c;
	map::copy(&m, &c, nullptr, false, nullptr);
	// Both the series in data2 and the table in data3 must differ. With a shared table, adding z
	// to the copy could disturb lookups in the original.
	EXPECT_NE(c.data2, m.data2);
	EXPECT_NE(c.data3, m.data3);
	EXPECT_EQ(map::count(&c), 1u);
	Cell z = value("z"), one = num(1);
	map::set_value(&c, &z, &one, false);
	EXPECT_TRUE(missing(m, z));
	EXPECT_EQ(map::count(&m), 1u);
	// After clearing, the table must no longer lead to the old keys, and the map must still accept
	// new ones: z becomes its only entry while the copy keeps a and z.
	map::clear(&m);
	EXPECT_EQ(map::count(&m), 0u);
	EXPECT_TRUE(missing(m, value("a")));
	map::set_value(&m, &z, &one, false);
	EXPECT_EQ(mold_of(m, {.flat = true}), "#[z: 1]");
	EXPECT_EQ(mold_of(c, {.flat = true}), "#[a: 1 z: 1]");
}

TEST_F(MapTest, ManyKeysStayFindableThroughGrowthAndRemoval) {
	Cell m;
	// Starts from a size of 2, so the 20000 insertions below have to grow the map many times.
	map::make_at(&m, 0, 2);
	constexpr int32_t N = 20000;
	for (int32_t i = 0; i < N; i++) {
		// Keys are multiples of 7 and the value is the index, so key 21 holds 3. A lookup that
		// lands on another entry shows up as a wrong number.
		Cell k = num(i * 7), v = num(i);
		map::set_value(&m, &k, &v, false);
	}
	ASSERT_EQ(map::count(&m), uint32_t(N));
	// Removes the entries with an even index, which leaves 10000. The walk below then checks that
	// the odd ones are still found past the removed ones.
	for (int32_t i = 0; i < N; i += 2) {
		Cell k = num(i * 7);
		map::remove(&m, nullptr, &k);
	}
	EXPECT_EQ(map::count(&m), uint32_t(N / 2));
	for (int32_t i = 0; i < N; i++) {
		if (i % 2)
			ASSERT_EQ(selected(m, num(i * 7)), i) << i;
		else
			ASSERT_TRUE(missing(m, num(i * 7))) << i;
	}
	// 3 is not a multiple of 7, so it was never inserted; the search has to end without a match
	// even in a large table with many removed entries.
	EXPECT_TRUE(missing(m, num(3)));
}

TEST_F(MapTest, LiteralsLoadThroughTheLexer) {
	Cell b = load("#[a 1 \"k\" [2]]");
	// load returns a block around what it read, so the map itself is the first cell.
	Cell m = *block::vs_head(&b);
	ASSERT_TRUE(cell::is(&m, T_MAP));
	EXPECT_EQ(map::count(&m), 2u);
	// Without the flat option each entry goes on its own line, indented by four spaces, while the
	// nested block stays on the line of its key.
	EXPECT_EQ(mold_of(m), "#[\n    a: 1\n    \"k\" [2]\n]");
}

}  // namespace
