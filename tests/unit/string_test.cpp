/*
 * Builds strings with units of 1, 2 or 4 bytes, calls the string functions on them directly and
 * checks the resulting text, width, tail or error code. Most tests walk a table and make new cells
 * for each row, so a change made by one row cannot reach the next. A cell is a handle: data2 names
 * the buffer and data1 is the head offset, so copying a cell shares its text, and several tests
 * use this to alias a buffer or move a head. text_of takes the buffer itself, while utf8 reads
 * from a cell's head. The fixture registers the datatypes before each test.
 */
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/datatypes/string.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/unit/string_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class StringToolbox : public StringTest {};

// Appending widens from 0x80 up, although one byte could hold up to 0xFF: 0xE9 gives width 2 here,
// while a load or a poke keeps it at width 1. The cases sit on both sides of each limit, 0x7F/0xE9
// and 0xFFFF/0x10000.
TEST_F(StringToolbox, AppendCharWidensAboveAscii) {
	struct Case {
		uint32_t cp;
		uint32_t width;
	} cases[] = {{'a', 1}, {0x7F, 1}, {0xE9, 2}, {0x100, 2}, {0xFFFF, 2}, {0x10000, 4}, {0x1F600, 4}};
	for (const Case& c : cases) {
		Cell s;
		string::make_at(&s, 4);
		string::append_literal(&s, "ab");
		string::append_char(&s, c.cp);
		EXPECT_EQ(string::width_of(&s), c.width) << std::hex << c.cp;
		// The two units already present must survive the change of width, not just the new one.
		EXPECT_EQ(text_of(s.data2), (std::u32string{U'a', U'b', char32_t(c.cp)}));
	}
}

// Unlike an append, a poke keeps width 1 for the whole range up to 0xFF. A jump from 1 straight to
// 4 is covered by 0x1F600.
TEST_F(StringToolbox, PokeWidensOnlyWhatDoesNotFit) {
	struct Case {
		uint32_t width, cp, after;
	} cases[] = {{1, 0xE9, 1}, {1, 0xFF, 1}, {1, 0x100, 2}, {1, 0x1F600, 4}, {2, 0xFFFF, 2}, {2, 0x10000, 4}};
	for (const Case& c : cases) {
		Cell s = wide(U"xyz", c.width);
		// The index is 0-based, so 1 replaces the y. The width is read through the returned series
		// and the text through the cell's node, so both routes have to reach the widened buffer.
		Series* b = string::poke_char(memory::buffer_of(&s), 1, c.cp);
		EXPECT_EQ(b->unit(), c.after) << std::hex << c.cp;
		EXPECT_EQ(text_of(s.data2), (std::u32string{U'x', char32_t(c.cp), U'z'}));
	}
}

TEST_F(StringToolbox, OverwriteAndInsertChar) {
	Cell s = str("abc");
	string::overwrite_char(memory::buffer_of(&s), 1, 0x4E2D);
	EXPECT_EQ(text_of(s.data2), U"a\u4E2Dc");
	// The text has 3 units, so writing at index 5 fills units 3 and 4 with 0 and moves the tail to
	// 6.
	string::overwrite_char(memory::buffer_of(&s), 5, 'z');
	EXPECT_EQ(text_of(s.data2), (std::u32string{U'a', 0x4E2D, U'c', 0, 0, U'z'})) << "a gap past the tail reads as 0";
	Cell t = str("ac");
	string::insert_char(memory::buffer_of(&t), 1, 'b');
	// Index 3 is the tail of "abc", so this insert acts as an append, and it also widens the
	// buffer to hold the emoji. The next insert then has to shift the wider units.
	string::insert_char(memory::buffer_of(&t), 3, 0x1F600);
	string::insert_char(memory::buffer_of(&t), 0, '>');
	EXPECT_EQ(text_of(t.data2), U">abc\U0001F600");
}

// The short form drops leading zeros, so 5 gives "5", but zero still gives "00". Negative values
// print as their 32-bit pattern in both forms, so -2 in short form is "FFFFFFFE".
TEST_F(StringToolbox, HexFormatters) {
	struct Case {
		int32_t value;
		bool short_form;
		const char* text;
	} cases[] = {{-1, false, "FFFFFFFF"}, {255, false, "000000FF"}, {255, true, "FF"}, {0, true, "00"},
		{0, false, "00000000"}, {0x1E, true, "1E"}, {5, true, "5"}, {0x4E2D, true, "4E2D"}, {-2, true, "FFFFFFFE"}};
	for (const Case& c : cases) EXPECT_EQ(string::int_to_hex(c.value, c.short_form).view(), c.text) << c.value;
	// A byte keeps both digits, so 0x05 gives "05" where the short integer form of 5 gives "5".
	EXPECT_EQ(string::byte_to_hex(0xA7).view(), "A7");
	EXPECT_EQ(string::byte_to_hex(0x05).view(), "05");
}

// The operation selects the case rule and the kind of result. Equality codes return 0 or 1, so
// "ab" against "abc" is 1 for COMP_EQUAL but -1 for COMP_LESSER. COMP_NOT_EQUAL also returns 0 for
// equal texts, which leaves the negation to the caller. COMP_SORT folds case and puts "a" before
// "B"; COMP_CASE_SORT compares 0x61 with 0x42 and puts it after.
TEST_F(StringToolbox, CompareStringsByCode) {
	struct Case {
		const char* a;
		const char* b;
		CompareOp op;
		int32_t result;
	} cases[] = {
		{"abc", "ABC", COMP_EQUAL, 0},
		{"abc", "ABC", COMP_STRICT_EQUAL, 1},
		{"abc", "ABC", COMP_NOT_EQUAL, 0},
		{"abc", "abd", COMP_LESSER, -1},
		{"abd", "abc", COMP_LESSER, 1},
		{"ab", "abc", COMP_LESSER, -1},
		{"ab", "abc", COMP_EQUAL, 1},
		{"abc", "", COMP_LESSER, 1},
		{"", "", COMP_EQUAL, 0},
		{"", "a", COMP_SORT, -1},
		{"a", "B", COMP_SORT, -1},
		{"a", "B", COMP_CASE_SORT, 1},
		{"\xC3\xA9", "\xC3\x89", COMP_EQUAL, 0},  // folded through the case tables
		{"\xC3\xA9", "\xC3\x89", COMP_STRICT_EQUAL, 1},
		{"straße", "STRASSE", COMP_EQUAL, 1},  // one codepoint to one: no length change
		{"straße", "STRASE", COMP_EQUAL, 1},   // ß has no one-codepoint upper case: never S
		{"straße", "STRAßE", COMP_EQUAL, 0},
	};
	for (const Case& c : cases) {
		Cell a = str(c.a), b = str(c.b);
		// The final false asks for a comparison of whole texts; true would only match b as a
		// prefix of a.
		EXPECT_EQ(string::compare_strings(&a, &b, c.op, false), c.result) << c.a << " / " << c.b << " code " << c.op;
	}
}

// Units are compared by codepoint, whatever their size in memory. The text in c is a prefix of the
// one in a, so it sorts first, and swapping the operands flips the sign.
TEST_F(StringToolbox, CompareAcrossWidths) {
	Cell a = wide(U"abc\u4E2D", 2), b = wide(U"ABC\u4E2D", 4), c = wide(U"abc", 1);
	EXPECT_EQ(string::compare_strings(&a, &b, COMP_EQUAL, false), 0);
	EXPECT_EQ(string::compare_strings(&c, &a, COMP_LESSER, false), -1);
	EXPECT_EQ(string::compare_strings(&a, &c, COMP_LESSER, false), 1);
}

// COMP_SAME tests identity, not content: b shares the buffer of a, while c holds equal text in its
// own. Moving the head of b to 1 breaks the identity even though the buffer is still shared.
TEST_F(StringToolbox, SameAndSharedHeads) {
	Cell a = str("abc");
	Cell b = a;
	Cell c = str("abc");
	EXPECT_EQ(string::compare_strings(&a, &b, COMP_SAME, false), 0);
	EXPECT_NE(string::compare_strings(&a, &c, COMP_SAME, false), 0);
	b.data1 = 1;
	EXPECT_NE(string::compare_strings(&a, &b, COMP_SAME, false), 0);
}

// The second operand is the prefix, and text left over after it does not count. An empty prefix is
// no match for COMP_FIND_SELECT, yet it matches under COMP_EQUAL.
TEST_F(StringToolbox, MatchModeIsPrefixMatching) {
	struct Case {
		const char* text;
		const char* prefix;
		CompareOp op;
		int32_t result;
	} cases[] = {
		{"abcdef", "ABC", COMP_FIND_SELECT, 0},
		{"abcdef", "ABC", COMP_STRICT_EQUAL, 1},
		{"ab", "abc", COMP_FIND_SELECT, 1},
		{"abc", "", COMP_FIND_SELECT, 1},
		{"abc", "", COMP_EQUAL, 0},
	};
	for (const Case& c : cases) {
		Cell a = str(c.text), b = str(c.prefix);
		EXPECT_EQ(string::compare_strings(&a, &b, c.op, true), c.result) << c.text << " / " << c.prefix;
	}
}

TEST_F(StringToolbox, HeadPastTheTailReadsEmptyAndIsCorrected) {
	Cell s = str("abcdef");
	// A 1-based index of 6 sets the head to 5. The copy shares the buffer, so truncating s to 2
	// units leaves this head beyond the tail.
	Cell far = at_index(s, 6);
	string::truncate(&s, 2);
	// Asking for the length also writes to the cell: it pulls the head back from 5 to the tail at
	// 2. Callers must not assume that data1 is unchanged afterwards.
	EXPECT_EQ(string::vs_length(&far), 0u);
	EXPECT_EQ(far.data1, 2u);
	Cell empty = str("");
	EXPECT_EQ(string::compare_strings(&far, &empty, COMP_EQUAL, false), 0);
}

// A tag holds its name without brackets, and matching against text adds them: the tag b is found
// as "<b>". A string has to spell the brackets itself, a char is compared with the unit at the
// head, and an integer matches nothing here.
TEST_F(StringToolbox, MatchValueAtTheHead) {
	Cell text = str("<b>old</b>");
	Cell tag = str("b", T_TAG), other = str("i", T_TAG), s = str("<B>"), c = chr('<'), n = int_cell(1);
	EXPECT_TRUE(string::tag_enclosed(&text, &tag));
	EXPECT_TRUE(string::match_value(&text, &tag, COMP_FIND_SELECT));
	EXPECT_TRUE(string::match_value(&text, &s, COMP_FIND_SELECT));
	EXPECT_FALSE(string::match_value(&text, &s, COMP_STRICT_EQUAL));
	EXPECT_FALSE(string::match_value(&text, &other, COMP_FIND_SELECT));
	EXPECT_TRUE(string::match_value(&text, &c, COMP_FIND_SELECT));
	EXPECT_FALSE(string::match_value(&text, &n, COMP_FIND_SELECT));
}

TEST_F(StringToolbox, SearchHelpers) {
	Cell s = str("a,bA,c");
	EXPECT_EQ(string::find_char(&s, ','), 1);
	EXPECT_EQ(string::find_char(&s, 'z'), -1);
	// The third argument is the step between the units looked at and the last one makes the search
	// case-sensitive. With step 3, "a,bA,c" is probed at units 0 and 3, which hold a and A, so the
	// commas at 1 and 4 are missed.
	EXPECT_TRUE(string::contains_char(&s, 'B', 1, false));
	EXPECT_FALSE(string::contains_char(&s, 'B', 1, true));
	EXPECT_FALSE(string::contains_char(&s, ',', 3, true)) << "only every third unit is looked at";
	EXPECT_TRUE(string::contains_char(&s, 'A', 3, true));
	EXPECT_TRUE(string::starts_with_ascii(&s, "a,b"));
	EXPECT_FALSE(string::starts_with_ascii(&s, "a,bA,c,"));
	// The low byte of U+0168 is 0x68, the letter h, so a comparison that cut units down to a byte
	// would accept this text.
	Cell w = wide(U"\u0168ttp", 2);
	EXPECT_FALSE(string::starts_with_ascii(&w, "httP")) << "a unit above 0xFF never matches";
}

TEST_F(StringToolbox, AppendStringToItselfDoublesTheText) {
	Cell s;
	string::load_at(&s, "h\xC3\xA9!");
	ASSERT_EQ(string::width_of(&s), 1u) << "loads keep width 1 up to 0xFF";
	// Source and target are one cell, so the length to copy has to be settled before the tail
	// moves, and the units must still be readable if the buffer grows. A count of -1 takes the
	// whole source.
	string::append_string(&s, &s, -1);
	EXPECT_EQ(text_of(s.data2), U"h\u00e9!h\u00e9!");
}

TEST_F(StringToolbox, AppendUtf8AndTruncate) {
	Cell s;
	// Room for one unit forces the append to grow the buffer, and the euro sign and the emoji
	// force wider units while earlier text is already in place.
	string::make_at(&s, 1);
	std::string_view src = "x\xE2\x82\xAC\xF0\x9F\x98\x80y";
	string::append_utf8(&s, reinterpret_cast<const uint8_t*>(src.data()), uint32_t(src.size()));
	EXPECT_EQ(text_of(s.data2), U"x\u20ac\U0001F600y");
	// The count is in units, not bytes: two units keep x and the euro sign, which took four bytes
	// of UTF-8.
	string::truncate(&s, 2);
	EXPECT_EQ(text_of(s.data2), U"x\u20ac");
	string::truncate(&s, 5);
	EXPECT_EQ(string::vs_length(&s), 2u) << "never moves the tail forward";
}

// The offset counts from the head, not from the start of the buffer. With "abcd", head 1 and
// offset 1, the insert lands at unit 2 and gives "abXYcd". An overwrite may run past the tail and
// extend it: head 2 and offset 1 put X over d, then add Y and Z.
TEST_F(StringToolbox, ConcatenateModes) {
	struct Case {
		const char* target;
		uint32_t head;
		const char* source;
		int32_t count;
		uint32_t offset;
		string::Mode mode;
		const char* result;
	} cases[] = {
		{"ab", 0, "cd", -1, 0, string::APPEND, "abcd"},
		{"ab", 0, "cd", 1, 0, string::APPEND, "abc"},
		{"abcd", 1, "XY", -1, 1, string::INSERT, "abXYcd"},
		{"abcd", 1, "XY", -1, 0, string::OVERWRITE, "aXYd"},
		{"abcd", 2, "XYZ", -1, 1, string::OVERWRITE, "abcXYZ"},
		{"ab", 0, "\xE4\xB8\xAD", -1, 2, string::INSERT, "ab\xE4\xB8\xAD"},
	};
	for (const Case& c : cases) {
		Cell t = str(c.target), s = str(c.source);
		t.data1 = c.head;
		string::concatenate(&t, &s, c.count, c.offset, c.mode);
		// The head goes back to 0 because utf8 reads from there and would leave out the units
		// before it.
		t.data1 = 0;
		EXPECT_EQ(utf8(t), c.result) << c.target << " + " << c.source;
	}
}

// Target and source are heads into the same buffer, so the source units must be taken as they were
// before the write. Overwriting from unit 1 with the text from unit 0 must give "aabc"; a plain
// forward copy would reread its own output and give "aaaa". In the "ababcc" row the insertion
// point lies inside the source itself.
TEST_F(StringToolbox, ConcatenateWithinOneBufferReadsTheOldUnits) {
	struct Case {
		uint32_t target_head, source_head;
		int32_t count;
		string::Mode mode;
		const char* result;
	} cases[] = {
		{0, 0, -1, string::INSERT, "abcabc"},
		{0, 1, 2, string::INSERT, "bcabc"},
		{1, 0, 2, string::INSERT, "aabbc"},
		{2, 0, -1, string::INSERT, "ababcc"},
		{0, 1, -1, string::OVERWRITE, "bcc"},
		{1, 0, -1, string::OVERWRITE, "aabc"},
		{0, 0, -1, string::APPEND, "abcabc"},
	};
	for (const Case& c : cases) {
		Cell s = str("abc");
		Cell t = s, src = s;
		t.data1 = c.target_head;
		src.data1 = c.source_head;
		string::concatenate(&t, &src, c.count, 0, c.mode);
		EXPECT_EQ(utf8(s), c.result) << c.target_head << "/" << c.source_head << " mode " << int(c.mode);
	}
}

// The units of s are widened on their way into the target, not in place, since other cells may
// share the source buffer.
TEST_F(StringToolbox, ConcatenateLeavesTheSourceAlone) {
	Cell t = wide(U"\U0001F600", 4), s = str("ab");
	string::concatenate(&t, &s, -1, 0, string::APPEND);
	EXPECT_EQ(string::width_of(&s), 1u);
	EXPECT_EQ(text_of(t.data2), U"\U0001F600ab");
}

TEST_F(StringToolbox, RemoveAndRotate) {
	Cell s = str("abcdef");
	string::remove_part(&s, 1, 2);
	EXPECT_EQ(utf8(s), "adef");
	// Only one unit remains from offset 3 of "adef", so the count of 10 is cut at the tail.
	string::remove_part(&s, 3, 10);
	EXPECT_EQ(utf8(s), "ade");
	string::remove_char(&s, 0);
	EXPECT_EQ(utf8(s), "de");
	std::vector<uint8_t> big(200000);
	for (size_t i = 0; i < big.size(); i++) big[i] = uint8_t(i < 70000 ? 'a' : 'b');
	// Swaps two neighbouring blocks given by their sizes: 70000 a's followed by 130000 b's become
	// the b's first, so the boundary moves to 130000.
	string::rotate_blocks(big.data(), 70000, 130000);
	EXPECT_EQ(big[0], 'b');
	EXPECT_EQ(big[129999], 'b');
	EXPECT_EQ(big[130000], 'a') << "blocks beyond the scratch area rotate too";
	uint8_t small[] = {'1', '2', '3', 'x', 'y'};
	string::rotate_blocks(small, 3, 2);
	EXPECT_EQ(std::string(small, small + 5), "xy123");
}

TEST_F(StringToolbox, LoadingByEncoding) {
	Cell s;
	uint8_t utf16[] = {'h', 0, 0x2D, 0x4E};
	// The length for UTF-16 counts 16-bit units, so 2 covers all four bytes. The low byte comes
	// first: 0x2D, 0x4E is U+4E2D.
	string::load_at(&s, utf16, 2, string::ENC_UTF16LE);
	EXPECT_EQ(text_of(s.data2), U"h\u4E2D");
	// The length of 5 includes the three bytes of the byte order mark, which is dropped from the
	// text.
	Cell* pushed = string::load(reinterpret_cast<const uint8_t*>("\xEF\xBB\xBFok"), 5);
	EXPECT_EQ(utf8(*pushed), "ok");
	// An unknown encoding is an error, never the end of the process.
	EXPECT_EQ(raised_code([&] { string::load_at(&s, utf16, 2, 7); }), code(errors::id::access_no_codec));
	EXPECT_EQ(cell::get_integer(&last_error_arg), 7);
}

TEST_F(StringToolbox, AppendLiteralWidensForAnyByteAboveAscii) {
	// The bytes are scanned eight at a time, then one by one.
	struct Case {
		const char* text;
		uint32_t width;
	} cases[] = {
		{"abcdefg", 1}, {"abcdefgh", 1}, {"abcdefghijklmnopq", 1}, {"\xE9", 2}, {"abcdefg\xE9", 2},
		{"abcdefgh\xE9", 2}, {"\xE9" "bcdefghijklmnop", 2}, {"abcdefghijklmno\xE9", 2},
	};
	// The rows place the high byte at the last position of a group of eight, just after one, and
	// at both ends of two groups, so neither scan can overlook it.
	for (const Case& c : cases) {
		Cell s;
		string::make_at(&s, 4);
		string::append_literal(&s, c.text);
		EXPECT_EQ(string::width_of(&s), c.width) << c.text;
		std::u32string expected;
		// Each byte is one codepoint, not part of UTF-8. The cast to uint8_t comes first because a
		// signed char would extend 0xE9 to 0xFFFFFFE9.
		for (const char* p = c.text; *p; p++) expected += char32_t(uint8_t(*p));
		EXPECT_EQ(text_of(s.data2), expected) << c.text;
	}
}

TEST_F(StringToolbox, AppendLiteralOfNothingAppendsNothing) {
	Cell s;
	string::make_at(&s, 4);
	// The tail stays at 0, so the next append must start at the first unit.
	string::append_literal(&s, "");
	EXPECT_EQ(string::vs_length(&s), 0u);
	string::append_literal(&s, "a\xE9");
	EXPECT_EQ(text_of(s.data2), U"a\u00e9");
	EXPECT_EQ(string::width_of(&s), 2u) << "Latin-1 above 0x7F widens";
}

TEST_F(StringToolbox, CheckedLoadRefusesACutSequence) {
	Cell s;
	string::load_utf8_checked(&s, reinterpret_cast<const uint8_t*>("a\xC3\xA9"), 3);
	EXPECT_EQ(text_of(s.data2), U"a\u00e9");
	// 0xE4 opens a three-byte sequence but only two bytes are left. The error carries the bytes
	// from the start of that sequence, without the valid a before them.
	uint32_t c = raised_code([&] { string::load_utf8_checked(&s, reinterpret_cast<const uint8_t*>("a\xE4\xB8"), 3); });
	EXPECT_EQ(c, code(errors::id::access_invalid_utf8));
	ASSERT_TRUE(cell::is(&last_error_arg, T_BINARY));
	EXPECT_EQ(bytes_of(last_error_arg.data2), (Bytes{0xE4, 0xB8}));
}

// The whole text has to be a number: a trailing x, an empty text or a unit above ASCII sets the
// error flag and returns NaN. The value column is not used in those rows.
TEST_F(StringToolbox, ScanFloat) {
	struct Case {
		std::u32string text;
		uint32_t width;
		double value;
		bool error;
	} cases[] = {{U"1.5", 1, 1.5, false}, {U"-2e3", 2, -2000, false}, {U"0.1", 4, 0.1, false},
		{U"1.5x", 1, 0, true}, {U"", 1, 0, true}, {U"1\u00e9", 2, 0, true}};
	for (const Case& c : cases) {
		Cell s = wide(c.text, c.width);
		bool error = false;
		double d = string::scan_float(string::vs_head(&s), string::vs_length(&s), c.width, &error);
		EXPECT_EQ(error, c.error);
		if (c.error) {
			EXPECT_TRUE(std::isnan(d));
		} else {
			EXPECT_EQ(d, c.value);
		}
	}
}

// Bits are numbered from the top of each byte: 44 is 5 * 8 + 4, and 0x80 shifted right by 4 is
// 0x08. Six bytes cover members 0 to 47, so 0x4E2D lies past them.
TEST_F(StringToolbox, BitsetMembership) {
	// Member 44 (",") is bit 0x08 of byte 5; past the bytes the complement flag answers.
	Node n = memory::alloc_bytes(6);
	Series* s = memory::series(n);
	std::memset(s->data(), 0, 6);
	s->data()[5] = 0x08;
	s->tail = 6;
	Cell bits;
	cell::set(&bits, T_BITSET, 0, n, 0);
	EXPECT_TRUE(string::bitset_has(&bits, ','));
	EXPECT_FALSE(string::bitset_has(&bits, '-'));
	EXPECT_FALSE(string::bitset_has(&bits, 0x4E2D));
	s->flags |= 0x00080000u;
	EXPECT_TRUE(string::bitset_has(&bits, 0x4E2D));
}

}  // namespace

namespace {

// A symbol cell can be passed where a string is expected and is read as its name, with its case
// kept: "hello" equals Hello only when case is folded.
TEST_F(StringToolbox, SymbolsStandForTheirNames) {
	Cell name = *symbol::cell_of(sym("Hello"));
	ASSERT_TRUE(cell::is(&name, T_SYMBOL));
	Cell s = str("hello");
	EXPECT_EQ(string::compare_strings(&s, &name, COMP_EQUAL, false), 0);
	EXPECT_EQ(string::compare_strings(&s, &name, COMP_STRICT_EQUAL, false), 1);
	Cell t = str(">");
	string::concatenate(&t, &name, -1, 0, string::APPEND);
	EXPECT_EQ(utf8(t), ">Hello");
	Cell u = str("<");
	// With the last flag set, insert writes at the tail: the head of u is at 0, yet the name
	// follows the bracket.
	string::insert(&u, &name, -1, false, 1, true);
	EXPECT_EQ(utf8(u), "<Hello");
}

}  // namespace
