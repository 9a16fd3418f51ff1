// Test support for the scalar datatypes: a booted heap, stacks and type
// rows; value builders; calling actions through their stack forms; texts
// of form and mold; and catching raised errors with their arguments.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "runtime/datatypes/char.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/logic.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/percent.h"
#include "runtime/case_folding.h"
#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/time.h"
#include "runtime/datatypes/triple.h"
#include "runtime/datatypes/typeset.h"
#include "runtime/datatypes/unset.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"
#include "runtime/ownership.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

#include "runtime/io/random.h"
#include "tests/unit/raised.h"

namespace vyn::test {

// A runtime with the scalar rows, the series rows they convert from, and
// the symbol table, global context and predefined words (so that words
// name time fields and issues hold names). The hooks words install are put
// back afterwards.
class ScalarTest : public ::testing::Test {
protected:
	void (*saved_make_word)(const char*, Cell*) = nullptr;
	lexer::WordHooks saved_word_hooks{};
	// context::root points at this cell, so it has to live as long as the runtime does; TearDown
	// clears the pointer before the fixture goes away.
	Cell root{};

	// Boots the runtime in dependency order: heap, stack, type rows, then symbols, the global
	// context and the predefined words. The hooks are saved first because the later steps replace
	// them.
	void SetUp() override {
		saved_make_word = actions::make_word;
		saved_word_hooks = lexer::word_hooks;
		memory::free_all();
		memory::init();
		memory::new_node_frame(NODE_FRAME_NODES);
		memory::new_series_frame();
		stack::init();
		// Registering a type copies its parent's entries at that moment, so a parent's init has to
		// stay ahead of its children's.
		datatype::init_type();
		unset::init_type();
		none::init_type();
		logic::init_type();
		series::init_type();
		block::init_type();
		string::init_type();
		integer::init_type();
		char_::init_type();
		triple::init_type();
		float_::init_type();
		typeset::init_type();
		percent::init_type();
		time::init_type();
		actions::init();
		lexer::init();
		random::init();
		unicode::init_case_tables();
		cycles::reset();
		symbol::init_type();
		context::init_type();
		word::init_types();
		cell::set(&root, T_BLOCK, 0, memory::alloc_cells(64), 0);
		context::root = &root;
		// The flag is up just while the symbol table, global context and predefined words are
		// built, and must be down again before a test runs.
		context::starting = true;
		symbol::init();
		context::init_global();
		words::init();
		typereg::make_type_words();
		context::starting = false;
		float_::pretty = true;
	}
	// Undoes the global changes so that later fixtures start clean. Pointers and hooks are cleared
	// first and the heap is freed last; cells still held by a test are then no longer usable if
	// they refer to a series.
	void TearDown() override {
		actions::make_word = saved_make_word;
		lexer::word_hooks = saved_word_hooks;
		context::root = nullptr;
		context::on_change = nullptr;
		ownership::on_deep_change = nullptr;
		words::block = 0;
		cycles::reset();
		stack::reset_all();
		memory::free_all();
	}
};

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double INF = std::numeric_limits<double>::infinity();

inline Cell I(int32_t v) {
	Cell c;
	cell::make_integer(&c, v);
	return c;
}
inline Cell F(double d) {
	Cell c;
	float_::make_at(&c, d);
	return c;
}
inline Cell P(double fraction) {
	Cell c;
	percent::make_at(&c, fraction);
	return c;
}
inline Cell T(double seconds) {
	Cell c;
	time::make_at(&c, seconds);
	return c;
}
inline Cell C(uint32_t cp) {
	Cell c;
	char_::make_at(&c, cp);
	return c;
}
inline Cell D(Type t) {
	Cell c;
	datatype::make_at(&c, t);
	return c;
}
inline Cell L(bool b) {
	Cell c;
	cell::make_logic(&c, b);
	return c;
}
inline Cell NONE() {
	Cell c;
	cell::make_none(&c);
	return c;
}
inline Cell UNSET() {
	Cell c;
	cell::make_unset(&c);
	return c;
}
// Loads the text as a string and then changes just the type tag, so the type asked for must share
// the string's cell layout.
inline Cell S(std::string_view utf8, Type type = T_STRING) {
	Cell c;
	string::load_at(&c, utf8);
	cell::set_type(&c, type);
	return c;
}
// The bytes are copied straight into the buffer, which does not move the tail, so it is set by
// hand: three bytes give head + 3. An empty list skips the copy, since its begin() may be null.
inline Cell BIN(std::initializer_list<uint8_t> bytes) {
	Node n = memory::alloc_bytes(uint32_t(bytes.size()));
	Series* s = memory::series(n);
	if (bytes.size()) std::memcpy(s->head_ptr(), bytes.begin(), bytes.size());
	s->tail = s->head + uint32_t(bytes.size());
	Cell c;
	cell::set(&c, T_BINARY, 0, n);
	return c;
}
// Reserves one cell more than the items need, so an empty list still asks for a real buffer.
inline Cell BLOCK(std::initializer_list<Cell> items) {
	Cell b;
	cell::set(&b, T_BLOCK, 0, memory::alloc_cells(uint32_t(items.size()) + 1));
	for (const Cell& item : items) *memory::alloc_tail(&b) = item;
	return b;
}

// A word bound to the global context, optionally given a value there.
inline Cell W(const char* name, const Cell* value = nullptr, Type type = T_WORD) {
	Cell w = *word::load(name);
	cell::set_type(&w, type);
	if (value) context::set(&w, value);
	return w;
}
inline Cell ISSUE(const char* name) {
	Cell c;
	issue::make_at(&c, symbol::make(name));
	return c;
}
// The type is tested first because data2 holds a symbol for words but something else for other
// types.
inline bool is_word_named(const Cell& w, const char* name) {
	return word::is_any_word(cell::type_of(&w)) && symbol::same_name(w.data2, symbol::make(name));
}

// Calls an action's stack form on a fresh frame holding the arguments; the
// refinement positions as the interpreter passes them.
inline Cell call_action(Slot slot, std::initializer_list<Cell> args, std::vector<int32_t> refinements = {}) {
	// Slots not given become -1, meaning that the refinement is absent; the others hold the
	// position of their argument in the frame.
	refinements.resize(16, -1);
	Cell* saved_args = stack::arguments;
	Cell* saved_top = stack::top;
	stack::arguments = stack::top;
	for (const Cell& a : args) stack::push(&a);
	Cell result;
	try {
		// Slots count from 1 while the table of stack forms counts from 0.
		actions::stack_forms[slot - 1](refinements.data());
		result = *stack::arguments;
	} catch (...) {
		// The frame is restored before rethrowing. raised() still knows the error, as it records
		// it when it is made rather than reading it from the stack.
		stack::arguments = saved_args;
		stack::top = saved_top;
		throw;
	}
	stack::arguments = saved_args;
	stack::top = saved_top;
	return result;
}

inline Cell op(MathOp code, const Cell& a, const Cell& b) {
	// Indexed by MathOp, so the order must follow that enum; a code outside these eight entries
	// would read past the table.
	static constexpr Slot slots[] = {A_ADD, A_SUBTRACT, A_MULTIPLY, A_DIVIDE, A_REMAINDER, A_OR_T, A_AND_T, A_XOR_T};
	return call_action(slots[code], {a, b});
}

// random with /seed (refinement position 1) or /secure.
inline Cell random_of(const Cell& v, bool seed = false, bool secure = false) {
	// The flag at argument 1 is pushed in every case, and both refinements point at it; a
	// refinement that is off holds -1 instead.
	return call_action(A_RANDOM, {v, L(true)}, {seed ? 1 : -1, secure ? 1 : -1, -1});
}

inline Cell make(Type t, const Cell& spec) { return call_action(A_MAKE, {D(t), spec}); }
inline Cell to(Type t, const Cell& spec) { return call_action(A_TO, {D(t), spec}); }

// Reads one character per unit, whatever the string's width: with two-byte units, character 3
// starts 6 bytes after the head.
inline std::u32string units_text(Cell* s) {
	std::u32string out;
	uint32_t width = string::width_of(s);
	for (uint32_t i = 0; i < string::vs_length(s); i++) out += char32_t(string::get_char(string::vs_head(s) + i * width, width));
	return out;
}

// Characters from 0x80 up all turn into '?', so texts that differ just in such characters compare
// equal here; units_text keeps them apart.
inline std::string narrow(const std::u32string& s) {
	std::string out;
	for (char32_t c : s) out += c < 0x80 ? char(c) : '?';
	return out;
}

inline std::string form(const Cell& v) {
	// A type without a form entry gets a placeholder with its number, where the call would raise
	// an error.
	if (!registry::entry(cell::type_of(&v), A_FORM)) return "<type " + std::to_string(cell::type_of(&v)) + ">";
	Cell r = call_action(A_FORM, {v});
	return narrow(units_text(&r));
}

// mold with /all when asked.
inline std::string mold(const Cell& v, bool all = false) {
	Cell r = call_action(A_MOLD, {v, L(true)}, {-1, all ? 1 : -1, -1, -1});
	return narrow(units_text(&r));
}

// The error a call raised: its code (0 when none) and arguments.
struct Raised {
	uint32_t code = 0;
	Cell args[3];
	bool has[3] = {false, false, false};
};

// The hook inside raised() captures nothing, so it hands over its findings through this static. A
// nested raised() call overwrites them.
inline Raised& last_raised() {
	static Raised r;
	return r;
}

// Runs f under a try frame with a hook that records the error's code and arguments as it is made.
// Frames, top, arguments and hook are put back afterwards, so a caught throw leaves the stack as
// it was.
template <typename F>
Raised raised(F f) {
	errors::MakeHook saved = errors::make_hook;
	last_raised() = Raised{};
	errors::make_hook = [](errors::Id id, const Cell* a1, const Cell* a2, const Cell* a3, Cell* out) {
		const Cell* args[3] = {a1, a2, a3};
		for (int i = 0; i < 3; i++) {
			last_raised().has[i] = args[i] != nullptr;
			// The argument cells are copied because their pointers need not outlive the raise.
			if (args[i]) last_raised().args[i] = *args[i];
		}
		last_raised().code = id.code();
		cell::set(out, T_ERROR, 0, id.code());
	};
	stack::Frame* frames = stack::frame_top();
	Cell* top = stack::top;
	Cell* arguments = stack::arguments;
	stack::mark_try(nullptr);
	bool thrown = false;
	try {
		f();
	} catch (const Throw&) {
		thrown = true;
	}
	stack::set_frame_top(frames);
	stack::top = top;
	stack::arguments = arguments;
	errors::make_hook = saved;
	Raised r = last_raised();
	// An error can be made and then handled inside f; the hook has recorded its code by then, but
	// nothing was raised to the caller, so the code goes back to 0.
	if (!thrown) r.code = 0;
	return r;
}

// Bits of a cell for exact comparisons.
inline bool same_cell(const Cell& a, const Cell& b) {
	return (a.header & TYPE_MASK) == (b.header & TYPE_MASK) && a.data2 == b.data2 &&
		(a.data3 == b.data3 || cell::type_of(&a) == T_INTEGER || cell::type_of(&a) == T_CHAR);
}

inline void expect_cell(const Cell& got, const Cell& want, const std::string& what) {
	EXPECT_EQ(cell::type_of(&got), cell::type_of(&want)) << what;
	// The molds in the message are computed on failure alone, as the stream after a passing check
	// is not evaluated.
	EXPECT_TRUE(same_cell(got, want)) << what << ": got " << mold(got) << ", want " << mold(want);
}

// round with a refinement: its position among /to scale, /even, /down,
// /half-down, /floor, /ceiling, /half-ceiling.
enum Mode { PLAIN = -1, EVEN = 1, DOWN, HALF_DOWN, FLOOR, CEILING, HALF_CEILING };

inline Cell round_to(const Cell& value, const Cell* scale, Mode mode) {
	std::vector<int32_t> refs(7, -1);
	if (scale) refs[0] = 1;
	if (mode != PLAIN) refs[size_t(mode)] = 2;
	Cell flag = L(true);
	// Without a scale the flag fills argument 1, which keeps the mode's flag at argument 2. With a
	// scale and FLOOR, the list is 1, -1, -1, -1, 2, -1, -1.
	return call_action(A_ROUND, {value, scale ? *scale : flag, flag}, refs);
}

}  // namespace vyn::test
