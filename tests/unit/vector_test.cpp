/*
 * Exercises typed vectors: construction, element-wise arithmetic, comparison, text output, editing
 * and raw element access. Most tests build a vector with vec or made, run an operation, and
 * compare the formed or molded text, which shows values, element type and width at once. In a
 * vector cell data1 is the head index and data2 identifies the buffer, so tests move the head or
 * compare buffers by touching these fields. Arithmetic goes through math, which picks the worker
 * by the left operand.
 */
#include "runtime/datatypes/vector.h"

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/percent.h"
#include "runtime/datatypes/series.h"
#include "tests/unit/extended_support.h"

using namespace vyn;
using test::float_cell;
using test::form_utf8;
using test::int_cell;
using test::mold_utf8;

namespace {

// The code point goes into data2; data1 stays zero.
Cell char_cell(uint32_t cp) {
	Cell c;
	cell::set(&c, T_CHAR, 0, cp);
	return c;
}

// A vector of the element type and width holding the values.
Cell vec(Type t, uint32_t width, std::vector<double> values) {
	Cell v;
	// The size reserves room, and the vector is still empty until the loop appends. Each double
	// becomes a cell of the element's type first, so append_value applies the same checks and
	// narrowing as in real use.
	vector::make_at(&v, uint32_t(values.size()), t, width);
	for (double d : values) {
		Cell c = t == T_FLOAT || t == T_PERCENT ? float_cell(d, t) : t == T_CHAR ? char_cell(uint32_t(d)) : int_cell(int32_t(d));
		vector::append_value(&v, &c);
	}
	return v;
}
Cell ints(std::vector<double> values, uint32_t width = 4) { return vec(T_INTEGER, width, values); }
Cell floats(std::vector<double> values, uint32_t width = 8) { return vec(T_FLOAT, width, values); }

class Vector : public test::ValueTest {
protected:
	// The base set-up has to run first. The types registered here are the ones whose actions the
	// tests reach, directly or by way of actions.
	void SetUp() override {
		ValueTest::SetUp();
		series::init_type();
		block::init_type();
		string::init_type();
		integer::init_type();
		float_::init_type();
		percent::init_type();
		char_::init_type();
		vector::init_type();
	}
	Cell block_of(std::vector<Cell> cells) {
		Cell b;
		// One cell more than needed is requested, so an empty list still allocates a cell.
		cell::set(&b, T_BLOCK, 0, memory::alloc_cells(uint32_t(cells.size()) + 1), 0);
		for (const Cell& c : cells) *memory::alloc_tail(&b) = c;
		return b;
	}
	// Answers a copy of the cell, because the pointer from make may lead to one of the locals
	// here.
	Cell made(Cell spec) {
		Cell proto;
		cell::set(&proto, T_DATATYPE, T_VECTOR);
		return *vector::make(&proto, &spec, T_VECTOR);
	}
	// With a number on the left the call enters through integer or float_ and has to find its own
	// way to the vector code, which is what the mixed cases test.
	Cell math(const Cell& a, MathOp op, const Cell& b) {
		Cell* (*worker)(MathOp) = cell::is(&a, T_VECTOR) ? vector::do_math
			: cell::is(&a, T_INTEGER)                     ? integer::do_math
														  : float_::do_math;
		return test::run_frame(a, b, [&] { return worker(op); });
	}
};

// A number gives a count of zeroed integers: a negative one counts as zero and 2.9 is cut to 2. A
// block takes its element type from its values, which must all agree. 3e9 does not fit a 32-bit
// count and fails as out of range; 2000000000 does fit, but at four bytes each the storage cannot
// be had. The mold leaves out type and width for 32-bit integers, except when there are no
// elements to show the type.
TEST_F(Vector, MakeFromCountsAndValueBlocks) {
	struct Case {
		Cell spec;
		const char* mold;  // null: the error
		errors::Id error;
	} cases[] = {
		{int_cell(0), "make vector! [integer! 32 []]", {}},
		{int_cell(-4), "make vector! [integer! 32 []]", {}},
		{int_cell(3), "make vector! [0 0 0]", {}},
		{float_cell(2.9), "make vector! [0 0]", {}},
		{block_of({}), "make vector! [integer! 32 []]", {}},
		{block_of({int_cell(1), int_cell(2), int_cell(3)}), "make vector! [1 2 3]", {}},
		{block_of({float_cell(1.5), float_cell(-2)}), "make vector! [1.5 -2.0]", {}},
		{block_of({float_cell(0.5, T_PERCENT), float_cell(0.125, T_PERCENT)}), "make vector! [50% 12.5%]", {}},
		{block_of({char_cell('a'), char_cell(1)}), "make vector! [#\"a\" #\"^A\"]", {}},
		{block_of({int_cell(1), float_cell(2.0)}), nullptr, errors::id::script_invalid_arg},
		{block_of({test::none()}), nullptr, errors::id::script_invalid_type},
		{float_cell(NAN), nullptr, errors::id::script_out_of_range},
		{float_cell(3e9), nullptr, errors::id::script_out_of_range},
		{int_cell(2000000000), nullptr, errors::id::internal_no_memory},
		{test::none(), nullptr, errors::id::internal_not_done},
	};
	for (const Case& c : cases) {
		if (c.mold)
			EXPECT_EQ(mold_utf8(made(c.spec)), c.mold);
		else
			EXPECT_EQ(test::raised_code([&] { made(c.spec); }), c.error.code());
	}
}

// A value is cut to the low bits of the element and read back with its sign. In 8 bits 200 becomes
// 200 - 256 = -56, 300 becomes 300 - 256 = 44 and -129 becomes 127. In 16 bits 70000 becomes 70000
// - 65536 = 4464.
TEST_F(Vector, NarrowElementsSignExtendAndKeepTheLowBits) {
	Cell v = ints({200, 300, -129, 127}, 1);
	EXPECT_EQ(form_utf8(v), "-56 44 127 127");
	EXPECT_EQ(mold_utf8(v), "make vector! [integer! 8 [-56 44 127 127]]");
	Cell w = ints({65535, 32768, 70000}, 2);
	EXPECT_EQ(form_utf8(w), "-1 -32768 4464");
	// The byte E9 must come back as 233, the letter U+00E9, and not as a negative number.
	Cell c = vec(T_CHAR, 1, {0xE9, 'a'});
	EXPECT_EQ(form_utf8(c), "\xC3\xA9 a") << "chars read unsigned";
	// A 4-byte float holds 0.1 inexactly, and widened to a double it is about 0.100000001. The
	// text must still be the short one.
	Cell f = floats({0.1, 1e10}, 4);
	EXPECT_EQ(form_utf8(f), "0.1 1.0e10");
	EXPECT_EQ(mold_utf8(f), "make vector! [float! 32 [0.1 1.0e10]]");
	Cell empty_floats = floats({}, 8);
	EXPECT_EQ(mold_utf8(empty_floats), "make vector! [float! 64 []]");
	EXPECT_EQ(test::mold_utf8(ints({1, 2, 3}), false, true), "1 2 3");
	EXPECT_EQ(test::mold_utf8(ints({1, 2, 3}, 2), false, true), "integer! 16 [1 2 3");
}

// A scalar works on the vector's own elements. Integers wrap at the element width: 127 + 1 gives
// -128 in 8 bits, and 65536 * 65536 is 2^32, which leaves 0 in 32 bits. Division cuts toward zero
// and the remainder takes the sign of the dividend, so -7 gives -3 in both rows. A float scalar is
// cut to an integer for an integer vector: 1.9 adds 1. Dividing floats by zero gives infinity, not
// an error.
TEST_F(Vector, ScalarArithmeticChangesTheElementsFromTheHead) {
	struct Case {
		Cell v;
		uint32_t head;
		MathOp op;
		Cell scalar;
		const char* result;  // from the buffer's start
	} cases[] = {
		{ints({1, 2, 3}), 0, OP_ADD, int_cell(0), "1 2 3"},
		{ints({1, 2, 3}), 0, OP_MUL, int_cell(1), "1 2 3"},
		{ints({1, 2, 3}), 1, OP_ADD, int_cell(1), "1 3 4"},
		{ints({127, -128}, 1), 0, OP_ADD, int_cell(1), "-128 -127"},
		{ints({2147483647}), 0, OP_ADD, int_cell(1), "-2147483648"},
		{ints({65536}), 0, OP_MUL, int_cell(65536), "0"},
		{ints({7, -7}), 0, OP_DIV, int_cell(2), "3 -3"},
		{ints({7, -7}), 0, OP_REM, int_cell(4), "3 -3"},
		{ints({12, 10}), 0, OP_AND, int_cell(6), "4 2"},
		{ints({1, 2}), 0, OP_ADD, float_cell(1.9), "2 3"},
		{floats({1.5, 2}), 0, OP_MUL, int_cell(2), "3.0 4.0"},
		{floats({1, 2}), 0, OP_DIV, float_cell(0.0), "1.#INF 1.#INF"},
		{floats({0.1}, 4), 0, OP_MUL, int_cell(3), "0.3"},
		{vec(T_PERCENT, 8, {0.5}), 0, OP_ADD, float_cell(0.25), "75%"},
	};
	for (Case& c : cases) {
		// Arithmetic starts at this head. With head 1, adding 1 to 1 2 3 gives 1 3 4.
		c.v.data1 = c.head;
		Cell r = math(c.v, c.op, c.scalar);
		// Moving the head back shows the elements before it too, which must be untouched.
		r.data1 = 0;
		EXPECT_EQ(form_utf8(r), c.result);
	}
}

// Subtraction, division and remainder depend on the order of the operands: 10 - 1 gives 9, where
// the reverse would give -9. The rows for these operators would fail if the vector code swapped
// the two sides.
TEST_F(Vector, NumberOpVectorComputesNumberOpElement) {
	struct Case {
		Cell number;
		MathOp op;
		Cell v;
		const char* result;
	} cases[] = {
		{int_cell(10), OP_SUB, ints({1, 2, 3}), "9 8 7"},
		{int_cell(12), OP_DIV, ints({1, 2, 3}), "12 6 4"},
		{int_cell(7), OP_REM, ints({2, 3, 4}), "1 1 3"},
		{int_cell(0), OP_SUB, ints({1, -2}), "-1 2"},
		{int_cell(10), OP_ADD, ints({1, 2}), "11 12"},
		{float_cell(1), OP_DIV, floats({2, 4}), "0.5 0.25"},
		{float_cell(1), OP_SUB, floats({2, 4}), "-1.0 -3.0"},
	};
	for (const Case& c : cases) EXPECT_EQ(form_utf8(math(c.number, c.op, c.v)), c.result) << c.op;
}

// Errors have to be found before the first write. In the overflow row 5 / -1 would succeed, but
// INT_MIN / -1 is 2147483648, one more than 32 bits can hold, so the 5 must stay as well.
TEST_F(Vector, FailedArithmeticLeavesTheVectorUnchanged) {
	struct Case {
		Cell a;
		MathOp op;
		Cell b;
		errors::Id error;
	} cases[] = {
		{ints({1, 2}), OP_DIV, int_cell(0), errors::id::math_zero_divide},
		{ints({1, 2}), OP_REM, int_cell(0), errors::id::math_zero_divide},
		{ints({5, INT_MIN}), OP_DIV, int_cell(-1), errors::id::math_overflow},
		{int_cell(10), OP_DIV, ints({5, 0}), errors::id::math_zero_divide},
		{ints({1, 2}), OP_ADD, float_cell(1e10), errors::id::script_type_limit},
		{ints({1, 2}), OP_ADD, test::none(), errors::id::internal_not_done},
		{floats({1, 2}), OP_AND, int_cell(1), errors::id::script_cannot_use},
		{ints({1, 2}), OP_ADD, floats({1, 2}), errors::id::script_not_same_type},
		{ints({1, 2}), OP_DIV, ints({1, 0}), errors::id::math_zero_divide},
	};
	for (const Case& c : cases) {
		// The vector may stand on either side; when both are vectors, the left one is watched.
		const Cell& v = cell::is(&c.a, T_VECTOR) ? c.a : c.b;
		std::string before = form_utf8(v);
		EXPECT_EQ(test::raised_code([&] { math(c.a, c.op, c.b); }), c.error.code()) << before;
		EXPECT_EQ(form_utf8(v), before);
	}
}

// Two vectors give a result as long as the shorter one, in a buffer of its own, and both operands
// stay as they were.
TEST_F(Vector, VectorOpVectorMakesANewVector) {
	Cell a = ints({1, 2, 3}), b = ints({10, 20, 30, 40, 50});
	Cell r = math(a, OP_ADD, b);
	EXPECT_EQ(form_utf8(r), "11 22 33");
	EXPECT_NE(r.data2, a.data2);
	EXPECT_EQ(form_utf8(a), "1 2 3");
	EXPECT_EQ(form_utf8(b), "10 20 30 40 50");
	// 100 + 100 does not fit in 8 bits. The result takes the 32-bit width of the other operand and
	// so holds 200.
	Cell narrow = ints({100, 100}, 1), wide = ints({100, 1000});
	Cell sum = math(narrow, OP_ADD, wide);
	EXPECT_EQ(mold_utf8(sum), "make vector! [200 1100]") << "the wider width, each operand read at its own";
	// With its head at 1, a counts as 2 3, which meets 10 20 of b and gives 20 60.
	a.data1 = 1;
	EXPECT_EQ(form_utf8(math(a, OP_MUL, b)), "20 60") << "from the heads";
	EXPECT_EQ(form_utf8(math(floats({1.5, 3}), OP_DIV, floats({0.5, 2}, 4))), "3.0 1.5");
}

// Equality answers 0 for a match, and vectors of different length differ at once with 1, while
// sorting goes on to put the shorter one first with -1. The width is no part of the value, so
// 16-bit and 32-bit vectors can be equal. COMP_SAME asks for the same buffer, not for equal
// elements.
TEST_F(Vector, Comparison) {
	Cell a = ints({1, 2}), shared = a;
	// Same buffer, but a different head: a reads 1 2 and shared reads 2, so they are not equal.
	shared.data1 = 1;
	struct Case {
		Cell x, y;
		CompareOp op;
		int32_t result;
	} cases[] = {
		{ints({}), ints({0}), COMP_SORT, -1},
		{ints({1, 2}), ints({1, 3}), COMP_LESSER, -1},
		{ints({1, 2}), ints({1, 2, 3}), COMP_EQUAL, 1},
		{ints({1, 2}), ints({1, 2, 3}), COMP_SORT, -1},
		{ints({1, 2}), ints({1, 2}, 2), COMP_EQUAL, 0},
		{ints({1, 2}), ints({1, 2}), COMP_SAME, -1},
		{a, a, COMP_SAME, 0},
		{a, shared, COMP_EQUAL, 1},
		{ints({-1}), ints({1}), COMP_SORT, -1},
		{vec(T_CHAR, 1, {0xE9}), vec(T_CHAR, 4, {'a'}), COMP_SORT, 1},
		{floats({0.5}), floats({0.25}), COMP_SORT, 1},
		{ints({}), ints({}), COMP_EQUAL, 0},
		{ints({1}), int_cell(1), COMP_EQUAL, COMPARE_UNRELATED},
	};
	for (const Case& c : cases) EXPECT_EQ(vector::compare(&c.x, &c.y, c.op), c.result) << form_utf8(c.x) << " / " << form_utf8(c.y);
	// Element types that do not go together raise an error here, unlike a vector against a plain
	// integer, which the table shows as COMPARE_UNRELATED.
	Cell i = ints({1}), f = floats({1});
	EXPECT_EQ(test::raised_code([&] { actions::compare(&i, &f, COMP_EQUAL); }), errors::id::script_not_same_type.code());
}

// The limit counts characters including the separators: 3 ends after the second element and 4
// takes in the space behind it. With room to spare there is no trailing space.
TEST_F(Vector, FormStopsWhenThePartIsSpent) {
	Cell v = ints({1, 2, 3, 4});
	EXPECT_EQ(test::form_utf8(v, 3), "1 2");
	EXPECT_EQ(test::form_utf8(v, 4), "1 2 ");
	EXPECT_EQ(test::form_utf8(v, 100), "1 2 3 4");
	// Control characters are formed as hex escapes: 30 is 1E, and 85 lies in the range of control
	// characters above ASCII.
	Cell c = vec(T_CHAR, 4, {'a', 30, 0x85});
	EXPECT_EQ(form_utf8(c), "a ^(1E) ^(85)");
}

// The arguments after the value are the part, a flag, the number of repeats and whether to append.
// A part of -1 means no limit. The three calls add 4, then the first two of 5 6 7, then 7 three
// times.
TEST_F(Vector, AppendAndInsertCheckEveryValueFirst) {
	Cell v = ints({1, 2, 3});
	Cell four = int_cell(4), values = block_of({int_cell(5), int_cell(6), int_cell(7)}), seven = int_cell(7);
	// The integer comes first in the mixed block, so a check made while writing would leave the 8
	// behind.
	Cell mixed = block_of({int_cell(8), float_cell(9)}), empty = block_of({});
	vector::insert(&v, &four, -1, false, 1, true);
	vector::insert(&v, &values, 2, false, 1, true);
	vector::insert(&v, &seven, -1, false, 3, true);
	EXPECT_EQ(form_utf8(v), "1 2 3 4 5 6 7 7 7");
	EXPECT_EQ(test::raised_code([&] { vector::insert(&v, &mixed, -1, false, 1, true); }), errors::id::script_invalid_arg.code());
	EXPECT_EQ(form_utf8(v), "1 2 3 4 5 6 7 7 7") << "nothing written";
	EXPECT_EQ(vector::insert(&v, &empty, -1, false, 1, true), &v);

	// Three values repeated twice are six elements, inserted at index 1, so the position answered
	// is 1 + 6 = 7.
	Cell w = ints({1, 2, 3});
	w.data1 = 1;
	Cell r = *vector::insert(&w, &values, -1, false, 2, false);
	EXPECT_EQ(r.data1, 7u) << "insert answers the position after the inserted run";
	r.data1 = 0;
	EXPECT_EQ(form_utf8(r), "1 5 6 7 5 6 7 2 3");
	// The vector has one element; head 9 is pulled back to 1, so the insertion lands at the end.
	Cell past = ints({1});
	past.data1 = 9;
	vector::insert(&past, &four, -1, false, 1, false);
	past.data1 = 0;
	EXPECT_EQ(form_utf8(past), "1 4") << "a head past the tail is clipped first";
}

// The part says how many old elements give way, and -1 means as many as are written. Three values
// over the last two elements move the tail out by one; one value with part 2 pulls it in by one;
// part 0 replaces nothing and so inserts. The position answered is the head plus the number of
// elements written.
TEST_F(Vector, ChangeReplacesAndMovesTheTail) {
	struct Case {
		std::vector<double> start;
		uint32_t head;
		Cell value;
		int32_t part, dup;
		const char* result;
		uint32_t position;
	} cases[] = {
		{{1, 2, 3}, 0, int_cell(9), -1, 1, "9 2 3", 1},
		{{1, 2, 3}, 1, block_of({int_cell(7), int_cell(8), int_cell(9)}), -1, 1, "1 7 8 9", 4},
		{{1, 2, 3, 4}, 1, int_cell(0), 2, 1, "1 0 4", 2},
		{{1, 2, 3}, 0, block_of({int_cell(5)}), 0, 2, "5 5 1 2 3", 2},
		{{1, 2, 3}, 0, ints({8, 9}), -1, 1, "8 9 3", 2},
		{{1, 2}, 2, int_cell(3), -1, 1, "1 2 3", 3},
	};
	for (Case& c : cases) {
		Cell v = ints(c.start);
		v.data1 = c.head;
		Cell r = *vector::change(&v, &c.value, c.part, false, c.dup);
		EXPECT_EQ(r.data1, c.position) << c.result;
		r.data1 = 0;
		EXPECT_EQ(form_utf8(r), c.result);
	}
	// Source and target share a buffer and overlap. Copying forward one element at a time would
	// overwrite each value before it is read and give 1 1 1 1.
	Cell self = ints({1, 2, 3}), other = ints({1}, 2), f = float_cell(1);
	self.data1 = 1;
	Cell source = self;
	source.data1 = 0;
	vector::change(&self, &source, -1, false, 1);
	self.data1 = 0;
	EXPECT_EQ(form_utf8(self), "1 1 2 3") << "a vector changed by itself reads its elements first";
	// Elements are taken over from another vector of the same type and width; the 16-bit integers
	// are refused, as is a float for an integer vector.
	EXPECT_EQ(test::raised_code([&] { vector::change(&self, &other, -1, false, 1); }), errors::id::script_invalid_arg.code());
	EXPECT_EQ(test::raised_code([&] { vector::change(&self, &f, -1, false, 1); }), errors::id::script_invalid_arg.code());
}

// Pick and poke count from one. The stored 200 reads as -56, and poking 1000 keeps its low 8 bits:
// 232, read as -24.
TEST_F(Vector, SeriesActionsReadAndWriteElements) {
	Cell v = ints({200, 300}, 1);
	Cell one = int_cell(1), two = int_cell(2), big = int_cell(1000), half = float_cell(0.5);
	EXPECT_EQ(cell::get_integer(actions::pick(&v, &one)), -56);
	actions::poke(&v, &two, &big);
	EXPECT_EQ(form_utf8(v), "-56 -24");
	EXPECT_EQ(test::raised_code([&] { actions::poke(&v, &one, &half); }), errors::id::script_invalid_arg.code());
	Cell f = floats({0.1}, 4);
	Cell* e = actions::pick(&f, &one);
	EXPECT_TRUE(cell::is(e, T_FLOAT));
	// The comparison is with the float widened to a double. The plain literal 0.1 is a different
	// double and would not be equal.
	EXPECT_EQ(cell::get_double(e), double(0.1f));

	Cell block;
	Cell p = vec(T_PERCENT, 8, {0.5, 0.25});
	// The block takes the elements from the head on, so just the second one arrives, still as a
	// percent.
	p.data1 = 1;
	vector::to_block(&p, &block);
	EXPECT_EQ(block::length(&block), 1u);
	EXPECT_TRUE(cell::is(block::vs_head(&block), T_PERCENT));
	EXPECT_EQ(cell::get_double(block::vs_head(&block)), 0.25);
	Cell empty = ints({});
	// The cell still holds the block from the call above; an empty vector must replace that with
	// an empty block.
	vector::to_block(&empty, &block);
	EXPECT_EQ(block::length(&block), 0u);
	Cell text_cell = test::none();
	// Eight bytes hold the widest element. The value is refused by its type, here none.
	uint8_t element[8] = {};
	EXPECT_EQ(test::raised_code([&] { vector::set_value(&text_cell, element, 4); }), errors::id::script_invalid_type.code());
}

}  // namespace

namespace {

// Vectors longer than one 64-byte block of elements take the blocked loops
// and a scalar tail; every element must come out as the single-element rule.
TEST_F(Vector, LongVectorsMatchTheElementRule) {
	// The rows mix widths, operators and operand order, so that both the scalar-first and the
	// vector-first paths run long.
	struct Case {
		Type t;
		uint32_t width;
		MathOp op;
		Cell scalar;
		bool scalar_first;
	} cases[] = {
		{T_INTEGER, 1, OP_ADD, int_cell(100), false},
		{T_INTEGER, 2, OP_MUL, int_cell(-3), false},
		{T_INTEGER, 4, OP_SUB, int_cell(7), true},
		{T_CHAR, 1, OP_XOR, int_cell(0x5A), false},
		{T_FLOAT, 4, OP_DIV, float_cell(3), true},
		{T_FLOAT, 8, OP_REM, float_cell(7), false},
	};
	for (Case& c : cases) {
		std::vector<double> values;
		// 150 elements of one byte are two full blocks and 22 left over; at eight bytes they are
		// 18 blocks and 6 elements over. The integers run from -125 to 125 and fit one byte, the
		// chars from 1 to 120 and so are never zero. The half added to the floats makes rounding
		// matter.
		for (int i = 0; i < 150; i++) values.push_back(c.t == T_CHAR ? i % 120 + 1 : (i * 37) % 251 - 125 + (c.t == T_FLOAT ? 0.5 : 0));
		Cell v = vec(c.t, c.width, values);
		Cell r = c.scalar_first ? math(c.scalar, c.op, v) : math(v, c.op, c.scalar);
		for (uint32_t i = 0; i < values.size(); i++) {
			// Arithmetic with the scalar on the right changes v itself, so the expected value is
			// computed from the saved number in a fresh vector of one element.
			Cell one = vec(c.t, c.width, {values[i]});
			Cell expected = c.scalar_first ? math(c.scalar, c.op, one) : math(one, c.op, c.scalar);
			Cell index = int_cell(int32_t(i) + 1), first = int_cell(1);
			Cell got = *actions::pick(&r, &index), want = *actions::pick(&expected, &first);
			// Comparing the raw fields of the cells asks for identical bits, which formed text
			// could hide by rounding.
			ASSERT_EQ(got.data2, want.data2) << "element " << i << " of type " << c.t << " width " << c.width;
			ASSERT_EQ(got.data3, want.data3) << "element " << i;
		}
	}
}

}  // namespace

namespace {

// A typed spec is a type word, a width in bits, a count and a block of values. The count is a
// minimum: 5 with two values pads with zeros, and 2 with three values gives three. In these rows
// percent! may go without a width, while integer! followed directly by values is refused. The type
// word matches in any case. A width the type does not have, such as 16 for float!, fails with
// script_bad_make_arg.
TEST_F(Vector, MakeFromTypedSpecs) {
	auto w = [](const char* name) { return test::word_of(name); };
	Cell one = int_cell(1), two = int_cell(2), three = int_cell(3);
	Cell values = block_of({one, two, three}), pair_of = block_of({one, two});
	struct Case {
		Cell spec;
		const char* mold;  // null: the error
		errors::Id error;
	} cases[] = {
		{block_of({w("integer!"), int_cell(16), values}), "make vector! [integer! 16 [1 2 3]]", {}},
		{block_of({w("integer!"), int_cell(32), int_cell(5), pair_of}), "make vector! [1 2 0 0 0]", {}},
		{block_of({w("integer!"), int_cell(32), int_cell(2), values}), "make vector! [1 2 3]", {}},
		{block_of({w("Integer!"), int_cell(8), int_cell(3)}), "make vector! [integer! 8 [0 0 0]]", {}},
		{block_of({w("integer!"), int_cell(32)}), "make vector! [integer! 32 []]", {}},
		{block_of({w("percent!"), block_of({float_cell(0.01, T_PERCENT), float_cell(0.02, T_PERCENT)})}),
			"make vector! [1% 2%]", {}},
		{block_of({w("percent!"), int_cell(32), block_of({float_cell(0.5, T_PERCENT)})}), "make vector! [50%]", {}},
		{block_of({w("float!"), int_cell(32), block_of({float_cell(1.5)})}), "make vector! [float! 32 [1.5]]", {}},
		{block_of({w("char!"), int_cell(8), block_of({char_cell('a')})}), "make vector! [char! 8 [#\"a\"]]", {}},
		{block_of({w("float!"), int_cell(16), block_of({float_cell(1.0)})}), nullptr, errors::id::script_bad_make_arg},
		{block_of({w("integer!"), int_cell(64), values}), nullptr, errors::id::script_bad_make_arg},
		{block_of({w("integer!")}), nullptr, errors::id::script_bad_make_arg},
		{block_of({w("string!"), int_cell(8)}), nullptr, errors::id::script_bad_make_arg},
		{block_of({w("integer!"), values}), nullptr, errors::id::script_invalid_spec_field},
		{block_of({w("integer!"), int_cell(32), test::none()}), nullptr, errors::id::script_invalid_spec_field},
		{block_of({w("integer!"), int_cell(32), int_cell(2), values, int_cell(5)}), nullptr,
			errors::id::script_invalid_spec_field},
		{block_of({w("integer!"), int_cell(16), block_of({float_cell(1)})}), nullptr, errors::id::script_invalid_arg},
	};
	for (const Case& c : cases) {
		if (c.mold)
			EXPECT_EQ(mold_utf8(made(c.spec)), c.mold);
		else
			EXPECT_EQ(test::raised_code([&] { made(c.spec); }), c.error.code()) << (c.error.code());
	}
}

}  // namespace

namespace {

// The vs_ functions take zero-based indexes counted from the head, unlike pick and poke.
TEST_F(Vector, RawAccessForTheRuntimesOwnVectors) {
	Cell v;
	vector::make_at(&v, 2, T_INTEGER, 4);
	vector::vs_append_int(&v, 5);
	vector::vs_append_int(&v, -7);
	Cell nine = int_cell(9), eight = int_cell(8), f = float_cell(1);
	vector::vs_poke(&v, 0, &nine);
	// Index 2 equals the length at this point, so the poke appends and gives 9 -7 8. The insertion
	// at 1 then makes 9 8 -7 8.
	vector::vs_poke(&v, 2, &eight);
	vector::vs_insert(&v, 1, &eight);
	EXPECT_EQ(form_utf8(v), "9 8 -7 8");
	EXPECT_EQ(test::raised_code([&] { vector::vs_insert(&v, 0, &f); }), errors::id::script_invalid_arg.code());
	// One step and then two put the head at 3 of 4, which leaves one element.
	vector::vs_next(&v);
	vector::vs_skip(&v, 2);
	EXPECT_EQ(vector::vs_length(&v), 1u);
	// The distance between the pointers is in bytes, so one 32-bit element makes 4.
	EXPECT_EQ(vector::vs_tail(&v) - vector::vs_head(&v), 4);
	// Clearing removes the elements from the head on. The three before it survive, as the text
	// read from index 0 shows.
	vector::vs_clear(&v);
	EXPECT_TRUE(vector::vs_tail_q(&v));
	v.data1 = 0;
	EXPECT_EQ(form_utf8(v), "9 8 -7");
}

}  // namespace
