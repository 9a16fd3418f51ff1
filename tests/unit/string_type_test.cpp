/*
 * Checks how string-like values are made, converted, compared and reached through paths.
 * Conversions take a datatype cell as prototype together with the target type, and call the string
 * functions directly. Path access goes through the action dispatch instead, so it depends on the
 * rows that the fixture registers. Bad input must raise a specific error code, and the table of
 * bad paths also checks that the text stays as it was.
 */
#include <gtest/gtest.h>

#include "tests/unit/string_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class StringType : public StringTest {
protected:
	// Builds the prototype cell that make and to expect as their first argument.
	static Cell datatype(Type t) {
		Cell c;
		cell::set(&c, T_DATATYPE, t);
		return c;
	}
	// With no value the path is read; with one, the same call writes it, and the flag passed as
	// !value follows from that. The element is taken by value so that callers can pass a temporary
	// and its address stays valid during the call.
	static Cell* path(Cell& s, Cell element, Cell* value = nullptr) {
		return actions::eval_path(&s, &element, value, nullptr, nullptr, nullptr, -1, false, !value, true, false);
	}
};

TEST_F(StringType, MakeAndTo) {
	Cell proto = datatype(T_STRING), ten = int_cell(10);
	// A number is a capacity, not content: the result is empty but has room for at least 10 units.
	// A float such as 3.9 is accepted the same way.
	Cell* r = string::make(&proto, &ten, T_STRING);
	EXPECT_EQ(cell::type_of(r), T_STRING);
	EXPECT_EQ(string::vs_length(r), 0u);
	EXPECT_GE(memory::buffer_of(r)->size, 10u);
	Cell f;
	cell::make_float(&f, 3.9);
	proto = datatype(T_TAG);
	EXPECT_EQ(cell::type_of(string::make(&proto, &f, T_TAG)), T_TAG);
	struct Bad {
		Cell spec;
		uint32_t error;
	} bad[] = {
		{int_cell(-1), code(errors::id::script_out_of_range)},
		{[] { Cell c; cell::make_float(&c, 3e10); return c; }(), code(errors::id::script_out_of_range)},
		{[] { Cell c; cell::make_float(&c, 0.0 / 0.0); return c; }(), code(errors::id::script_out_of_range)},
	};
	for (Bad& b : bad) {
		// The prototype is rebuilt for each call, so no case depends on what an earlier one left
		// in it. The rejected sizes are a negative one, one beyond 32 bits and NaN.
		proto = datatype(T_STRING);
		EXPECT_EQ(raised_code([&] { string::make(&proto, &b.spec, T_STRING); }), b.error);
	}
	Cell none;
	cell::make_none(&none);
	proto = datatype(T_STRING);
	EXPECT_EQ(raised_code([&] { string::to(&proto, &none, T_STRING); }), code(errors::id::script_bad_to_arg));
}

// A conversion starts at the head of its source, so index 2 of "hello" gives "ello". The same
// holds for a binary, whose bytes are decoded as UTF-8: with the head at 1, the leading a is
// skipped.
TEST_F(StringType, ToCopiesTextsAndDecodesBinaries) {
	Cell src = at_index(str("hello"), 2);
	Cell proto = datatype(T_EMAIL);
	Cell* r = string::to(&proto, &src, T_EMAIL);
	EXPECT_EQ(cell::type_of(r), T_EMAIL);
	EXPECT_EQ(utf8(*r), "ello");
	EXPECT_NE(r->data2, src.data2) << "a copy";
	Node n = memory::alloc_bytes(4);
	Series* b = memory::series(n);
	std::memcpy(b->data(), "a\xC3\xA9z", 4);
	b->tail = 4;
	Cell bin;
	cell::set(&bin, T_BINARY, 1, n, 0);
	proto = datatype(T_STRING);
	EXPECT_EQ(utf8(*string::to(&proto, &bin, T_STRING)), "\xC3\xA9z");
	// A tail of 2 cuts the two-byte sequence after its first byte, so decoding has to fail rather
	// than return a partial character.
	b->tail = 2;
	bin.data1 = 0;
	EXPECT_EQ(raised_code([&] { string::to(&proto, &bin, T_STRING); }), code(errors::id::access_invalid_utf8));
}

TEST_F(StringType, BlockValuesAreFormedWithoutSeparators) {
	Node n = memory::alloc_cells(3);
	Series* s = memory::series(n);
	s->head_cell()[0] = int_cell(1);
	s->head_cell()[1] = str("x");
	s->head_cell()[2] = chr('y');
	// The tail counts bytes, not cells, so it has to be scaled by the cell size.
	s->tail = 3 * sizeof(Cell);
	Cell block, proto = datatype(T_FILE);
	cell::set(&block, T_BLOCK, 0, n, 0);
	Cell* made = string::to(&proto, &block, T_FILE);
	EXPECT_EQ(cell::type_of(made), T_FILE);
	EXPECT_EQ(utf8(*made), "1xy");
	Cell series = str("");
	// A count of -1 sets no limit, so all three values are formed one after another with nothing
	// between them.
	string::insert(&series, &block, -1, false, 1, true);
	EXPECT_EQ(utf8(series), "1xy");
	Cell two = str("");
	string::insert(&two, &block, 2, false, 1, true);
	EXPECT_EQ(utf8(two), "1x") << "/part counts values";
	Cell chars = str("");
	string::insert(&chars, &block, 1, true, 1, true);
	EXPECT_EQ(utf8(chars), "1") << "/part/only counts characters";
}

// The target type decides how a refinement is written, so the slash is lost for a string and kept
// for a file or url. A set-word gives its bare name even for a file.
TEST_F(StringType, ToFromWords) {
	struct Case {
		Cell spec;
		Type target;
		const char* text;
	} cases[] = {
		{word_of("abc"), T_STRING, "abc"},
		{word_of("abc", T_SET_WORD), T_FILE, "abc"},
		{word_of("ref", T_REFINEMENT), T_STRING, "ref"},   // formed for a string!
		{word_of("ref", T_REFINEMENT), T_FILE, "/ref"},    // molded for the other texts
		{word_of("ref", T_REFINEMENT), T_URL, "/ref"},
	};
	for (Case& c : cases) {
		Cell proto = datatype(c.target);
		Cell* r = string::to(&proto, &c.spec, c.target);
		EXPECT_EQ(cell::type_of(r), c.target);
		EXPECT_EQ(utf8(*r), c.text);
	}
}

// Two different text types can be tested for equality with case folded, but ordering and strict
// equality across types yield COMPARE_UNRELATED. Within one type, ordering works.
TEST_F(StringType, CompareAcrossTheFamily) {
	struct Case {
		Cell a, b;
		CompareOp op;
		int32_t result;
	} cases[] = {
		{str("a"), str("A", T_FILE), COMP_EQUAL, 0},
		{str("a"), str("b", T_FILE), COMP_NOT_EQUAL, -1},
		{str("a"), str("A", T_FILE), COMP_LESSER, COMPARE_UNRELATED},
		{str("a"), str("a", T_FILE), COMP_STRICT_EQUAL, COMPARE_UNRELATED},
		{str("a"), int_cell(1), COMP_EQUAL, COMPARE_UNRELATED},
		{str("a", T_URL), str("B", T_URL), COMP_LESSER, -1},
	};
	for (const Case& c : cases) EXPECT_EQ(string::compare(&c.a, &c.b, c.op), c.result);
	Cell s = str("abc"), f = str("ABC", T_FILE);
	// The action layer turns the result into a truth value, and an unrelated pair under an
	// ordering operation into an error.
	EXPECT_TRUE(actions::compare(&s, &f, COMP_EQUAL));
	EXPECT_EQ(raised_code([&] { actions::compare(&s, &f, COMP_LESSER); }), code(errors::id::script_invalid_compare));
}

TEST_F(StringType, PathsPickPokeSelectAndSet) {
	Cell s = str("abcabd");
	Cell* c = path(s, int_cell(2));
	ASSERT_TRUE(cell::is(c, T_CHAR));
	EXPECT_EQ(c->data2, uint32_t('b'));
	Cell s2 = str("abc");
	// Reading past the tail gives none instead of an error.
	EXPECT_TRUE(cell::is(path(s2, int_cell(9)), T_NONE));
	Cell t = str("abc"), z = chr(0x4E2D);
	path(t, int_cell(2), &z);
	EXPECT_EQ(utf8(t), "a\u4E2Dc");
	// Reading and writing through a text element reach the same unit: the one after the match.
	Cell u = str("abcabd");
	Cell* read = path(u, str("ab"));
	ASSERT_TRUE(cell::is(read, T_CHAR));
	EXPECT_EQ(read->data2, uint32_t('c'));
	Cell v = str("abcabd"), x = chr('X');
	// The first match of "ab" is at unit 0, so X replaces the c at unit 2 and the later match is
	// left alone.
	path(v, str("ab"), &x);
	EXPECT_EQ(utf8(v), "abXabd");
	// A text that is not found cannot be set, and neither can the unit after "d", which matches
	// the last unit and leaves only the tail behind it. Index 0 is out of range because indexes
	// start at 1. A word element is refused even for reading.
	struct Bad {
		Cell element;
		bool set;
		uint32_t error;
	} bad[] = {
		{int_cell(0), true, code(errors::id::script_out_of_range)},
		{str("zz"), true, code(errors::id::script_bad_path_set)},
		{str("d"), true, code(errors::id::script_out_of_range)},
		{[] { Cell w = str("x"); cell::set_type(&w, T_WORD); return w; }(), false, code(errors::id::script_invalid_path)},
	};
	for (Bad& b : bad) {
		Cell w = str("abcabd"), value = chr('Q');
		EXPECT_EQ(raised_code([&] { path(w, b.element, b.set ? &value : nullptr); }), b.error);
		// Each refusal must come before any write, so the text is still whole.
		EXPECT_EQ(utf8(w), "abcabd");
	}
	// The index is valid here; it is the integer value that is refused.
	Cell y = str("abc"), n = int_cell(5);
	EXPECT_EQ(raised_code([&] { path(y, int_cell(1), &n); }), code(errors::id::script_invalid_arg));
}

}  // namespace
