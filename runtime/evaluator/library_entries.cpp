#include "runtime/evaluator/library_entries.h"

#include <emmintrin.h>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/compiled.h"
#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/constants.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/routine.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "runtime/datatypes/url_parser.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/compiled/call_plans.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/path_entries.h"
#include "runtime/evaluator/profiler.h"
#include "runtime/evaluator/script_entries.h"
#include "runtime/evaluator/series_entries.h"
#include "runtime/evaluator/stack.h"
#include "runtime/io/json.h"
#include "runtime/symbol.h"

namespace vyn::library_entries {

namespace {

const Cell NONE_CELL{T_NONE, 0, 0, 0};

inline Cell* args() { return stack::arguments; }

// Calls an action's stack form on the current frame, without refinements.
inline void call_action(Slot slot) {
	int32_t refs[4] = {-1, -1, -1, -1};
	actions::stack_forms[slot - 1](refs);
}

// ---------------------------------------------------------------- attempt

// The frame of attempt's code catches errors only; a return in the code
// unwinds to attempt's own frame (a return target), so attempt answers its
// value and the caller goes on. The error of a throw without a catch passes.
void attempt() {
	Cell code = args()[0];
	stack::mark_symbol(stack::body_symbol, stack::OPEN_TRY);
	try {
		interpreter::eval(&code, true);
		if (errors::pending) return;
		stack::unwind_last();
	} catch (const Throw& t) {
		if (t.code != THROW_ERROR) throw;
		cycles::reset();
		stack::adjust_post_try();
		Cell err = *stack::arguments;
		if (error::code_of(&err) == int32_t(errors::id::throw_throw.code())) stack::rethrow_error(&err);
		stack::set_result(&NONE_CELL);
	}
}

// ---------------------------------------------------------------- pickers

template <int32_t N>
void pick_nth() {
	Cell index;
	cell::make_integer(&index, N);
	Cell* v = actions::pick(args(), &index);
	stack::set_result(v);
}

// ---------------------------------------------------------------- rejoin

Cell series_word;  // series!, read at each call as series? reads it

bool is_series(const Cell* value) {
	const Cell* series = compiled::get_word(&series_word);
	if (!cell::is(series, T_TYPESET)) errors::fire(errors::id::script_invalid_type, series);
	return compiled::typeset_has(series, cell::type_of(value));
}

// The base: a copy of the first value when it is a series, else its form,
// with room for the rest when it is text.
void rejoin_base(Cell* first, uint32_t rest, Cell* out) {
	if (!is_series(first)) {
		string::make_at(out, 16 + 8 * rest);
		actions::form(first, out, nullptr, 0x7FFFFFFF);
	} else if (cell::is(first, T_STRING)) {
		string::Text text = string::text_of(first);
		string::make_at_unit(out, text.length + 8 * rest, text.width);
		string::append_string(out, first, -1);
	} else {
		actions::copy(first, out, nullptr, false, nullptr);
	}
}

BodyReads rejoin_reads;

// Without fast paths the entry still runs: its errors read as the
// entry's, whichever way the values are evaluated.
bool rejoin_takes() { return !interpreter::tracing && rejoin_reads.kept(); }

// The reduced values stay on the data stack instead of in a block; the
// rest are appended as append splices a block: a string takes each value's
// form, a block each value; other series go through append itself.
void rejoin() {
	Cell block = args()[0];
	interpreter::Code code(&block);
	stack::mark_symbol(stack::body_symbol, stack::OPEN_INTERP_NATIVE);
	while (code.pos < code.limit()) {
		// A literal or a word's plain value with no operator after it is
		// pushed as its evaluation would push it.
		Cell* at = code.at(code.pos);
		const Cell* plain = interpreter::general_only() ? nullptr : interpreter::plain_value(at);
		if (plain && !interpreter::operator_at(code, code.pos + 1)) {
			stack::push(plain);
			code.pos++;
			continue;
		}
		code.pos = interpreter::eval_expression(code, false, true, false);
		if (errors::pending) return;
	}
	Cell* values = stack::arguments;
	uint32_t n = uint32_t(stack::top - values);
	for (Cell* v = values; v < stack::top; v++) cell::clear_new_line(v);
	Cell* out = stack::alloc_slot();
	if (n == 0) {
		block::make_at(out, 0);
	} else {
		rejoin_base(values, n - 1, out);
		if (cell::is(out, T_STRING)) {
			for (uint32_t i = 1; i < n; i++) {
				if (cell::is(values + i, T_STRING))
					string::append_string(out, values + i, -1);  // its form, without the dispatch
				else
					actions::form(values + i, out, nullptr, 0x7FFFFFFF);
			}
		} else if (cell::is(out, T_BLOCK)) {
			for (uint32_t i = 1; i < n; i++) block::append_value(out, values + i);
		} else if (n > 1) {
			Cell* rest = stack::alloc_slot();
			block::make_at(rest, int32_t(n - 1));
			for (uint32_t i = 1; i < n; i++) block::append_value(rest, values + i);
			Cell target = *out;
			Cell spliced = *rest;
			stack::keep();
			*stack::arguments = target;
			stack::push(&spliced);
			call_action(A_APPEND);
			out = stack::arguments;
		}
	}
	Cell result = *out;
	result.data1 = 0;
	stack::set_result(&result);
	stack::unwind_last();
}

// ---------------------------------------------------------------- one-call bodies

// A function whose body is one native's call on the function's own
// arguments, in their order (with /radians when `Radians`): the native runs
// on the function's frame. None of these natives raises for the types the
// functions accept.
template <uint32_t Slot, bool Radians>
void native_body() {
	int32_t refs[4] = {Radians ? 0 : -1, -1, -1, -1};
	natives::table[Slot - 1](false, refs);
}

// The first argument, as `:value1` answers it (unset too).
void first_argument() { stack::set_result(args()); }

// Series whose length? is the count of units from the index to the tail
// (a map counts its live keys: its body answers for it).
bool counted_series() {
	Type t = cell::type_of(args());
	return series::any_block(t) || series::any_string(t) || t == T_BINARY;
}
bool counted_or_none() { return cell::is(args(), T_NONE) || counted_series(); }

void empty_q() {
	const Cell* out = constants::logic_cell(cell::is(args(), T_NONE) || series::length(args()) == 0);
	stack::set_result(out);
}

// empty? of none or a block, the test of recursions over blocks, with no
// call: a head past the tail counts as at the tail, as series::length has it.
int32_t empty_block(Cell v) {
	if (cell::is(&v, T_NONE)) return 1;
	if (!cell::is(&v, T_BLOCK)) return -1;
	int32_t units = int32_t(memory::buffer_of(&v)->used() / sizeof(Cell));
	return units == 0 || int32_t(v.data1) >= units;
}

void last_q() { stack::set_result(constants::logic_cell(series::length(args()) == 1)); }

// pick s length? s
void last_value() {
	Cell index;
	cell::make_integer(&index, int32_t(series::length(args())));
	stack::set_result(actions::pick(args(), &index));
}

// ---------------------------------------------------------------- mod, modulo

// Two integers whose remainder the body would compute without raising: a
// divisor of 0 or -1 (zero-divide, or the overflow of the integer minimum)
// goes to the body.
bool integer_operands() {
	const Cell* a = args();
	return cell::is(a, T_INTEGER) && cell::is(a + 1, T_INTEGER) && cell::get_integer(a + 1) != 0 &&
		cell::get_integer(a + 1) != -1;
}

// The remainder of two integers made non-negative: below the divisor's size,
// whatever its sign. For integers modulo answers the same: its sums are
// exact (an overflowing one becomes a float of the same value), so they
// equal a or b only when the remainder is 0.
void integer_mod() {
	Cell out = args()[0];
	interpreter::integer_modulo(&out, args() + 1);  // integer_operands let the call through
	stack::set_result(&out);
}

// ---------------------------------------------------------------- converters

// Each converter's type word, read at each call.
constexpr const char* CONVERTED[] = {
	"bitset", "binary", "block", "char", "email", "file", "float", "get-path", "get-word", "hash",
	"integer", "issue", "lit-path", "lit-word", "logic", "map", "none", "pair", "paren", "path",
	"percent", "refinement", "set-path", "set-word", "string", "tag", "time", "typeset", "tuple",
	"unset", "url", "word", "image", "date", "money", "ref", "point2D", "point3D",
};
constexpr size_t CONVERTED_COUNT = sizeof CONVERTED / sizeof CONVERTED[0];
static_assert(CONVERTED_COUNT == 38);
constexpr size_t INTEGER_WORD = 10;
static_assert(std::string_view(CONVERTED[INTEGER_WORD]) == "integer");
Cell type_words[CONVERTED_COUNT];

template <size_t I>
void convert() {
	Cell value = args()[0];
	if (cell::is(&value, T_UNSET)) compiled::raise_expect_arg(0, &value);
	Cell type = *compiled::get_word(&type_words[I]);
	stack::keep();
	args()[0] = type;
	stack::push(&value);
	call_action(A_TO);
}

// Whether integer! still names its datatype.
inline bool integer_word_plain() {
	const Cell* type = context::get(&type_words[INTEGER_WORD]);
	return cell::is(type, T_DATATYPE) && type->data1 == T_INTEGER;
}

// A to-integer call that raises nothing and runs no code: a value that
// converts plainly while integer! still names its datatype. Such calls are
// made with no frame; every other goes through the action.
// The value the guard found for the call it took: the entry, which runs
// next on the same argument, answers it without reading the text again.
struct Converted {
	bool held = false;
	Cell argument;
	int32_t value;
} converted;

bool plain_to_integer() {
	int32_t v;
	if (!integer_word_plain() || !integer::convert_plain(args(), v)) return false;
	converted = {true, *args(), v};
	return true;
}

void to_integer() {
	int32_t v;
	bool held = converted.held && std::memcmp(&converted.argument, args(), sizeof(Cell)) == 0;
	converted.held = false;
	if (held)
		v = converted.value;
	else if (!integer_word_plain() || !integer::convert_plain(args(), v))
		return convert<INTEGER_WORD>();
	Cell out;
	cell::make_integer(&out, v);
	stack::set_result(&out);
}

// ---------------------------------------------------------------- installing

void give_function(Cell* fn, routine::Entry entry, routine::Guard guard = nullptr, bool leaf = false,
	bool keeps_code = false, bool takes_every_call = false, routine::Test test = nullptr) {
	if (!fn || !cell::is(fn, T_FUNCTION)) return;  // not in this library
	Cell* slot = memory::series(fn->data3)->head_cell() + 2;
	cell::make_integer(slot, int32_t(routine::register_entry(entry, guard, leaf, keeps_code, takes_every_call, test)));
	cell::make_none(slot - 1);  // the argument cache, built again to know the entry
	// Built now: calls of a plain spec build none (see fetch_simple), and a
	// frameless call needs it.
	if (takes_every_call) {
		Cell copy = *fn;
		interpreter::argument_cache(&copy);
	}
}

// An entry that, on the calls its guard takes, only reads its arguments
// (see routine::register_entry).
void give_leaf(const char* name, routine::Entry entry, routine::Guard guard, routine::Test test = nullptr) {
	give_function(context::global_value(symbol::make(name)), entry, guard, true, false, false, test);
}

// The same for a function held by a global object.
void give_member(const char* object, const char* name, routine::Entry entry) {
	Cell* holder = context::global_value(symbol::make(object));
	if (!holder || !cell::is(holder, T_OBJECT)) return;
	int32_t i = context::find_word(holder->data1, symbol::make(name), true);
	if (i >= 0) give_function(context::values(holder->data1) + i, entry);
}

template <size_t... I>
void give_converters(std::index_sequence<I...>) {
	(
		[] {
			std::string name = CONVERTED[I];
			type_words[I] = *word::load((name + "!").c_str());
			Cell* fn = context::global_value(symbol::make(("to-" + name).c_str()));
			if (I == INTEGER_WORD) return give_function(fn, to_integer, plain_to_integer, true, true, true);
			// A conversion to a scalar writes no series.
			bool scalar = name == "integer" || name == "float" || name == "logic" || name == "char" || name == "percent";
			give_function(fn, convert<I>, nullptr, false, scalar);
		}(),
		...);
}

}  // namespace

void BodyReads::note(std::initializer_list<const char*> names) {
	reads.clear();
	for (const char* name : names) {
		int32_t index = context::find_word(context::global, symbol::make(name), true);
		if (index < 0) {
			reads.clear();
			return;
		}
		reads.push_back({index, context::global_values[index]});
	}
}

bool BodyReads::kept() const {
	if (reads.empty()) return false;
	// The differences of all the words gathered, then tested once: a call of
	// memcmp a word would cost more than the test.
	const Cell* values = context::global_values;
	__m128i changed = _mm_setzero_si128();
	for (const Read& r : reads) {
		__m128i now = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + r.index));
		__m128i then = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&r.value));
		changed = _mm_or_si128(changed, _mm_xor_si128(now, then));
	}
	return _mm_movemask_epi8(_mm_cmpeq_epi8(changed, _mm_setzero_si128())) == 0xFFFF;
}

void give_value(Cell* fn, routine::Entry entry, routine::Guard guard) { give_function(fn, entry, guard); }

bool modulo_op(const Cell* op) {
	if (native::source_type(op) != T_FUNCTION) return false;
	Cell fn = *op;
	native::op_function(&fn);
	routine::Entry entry;
	routine::Guard guard;
	return routine::leaf_entry(&fn, entry, guard) && entry == integer_mod;
}

bool to_integer_function(const Cell* fn) {
	routine::Entry entry;
	routine::Guard guard;
	return fn && cell::is(fn, T_FUNCTION) && routine::leaf_entry(fn, entry, guard) && entry == to_integer;
}

void give(const char* name, routine::Entry entry, routine::Guard guard) {
	give_function(context::global_value(symbol::make(name)), entry, guard);
}

void install() {
	series_word = *word::load("series!");
	give("attempt", attempt);
	give("first", pick_nth<1>);
	give("second", pick_nth<2>);
	give("third", pick_nth<3>);
	give("fourth", pick_nth<4>);
	give("fifth", pick_nth<5>);
	rejoin_reads.note({"if", "empty?", "reduce", "return", "append", "either", "series?", "first", "copy", "form", "next"});
	give("rejoin", rejoin, rejoin_takes);
	give_leaf("mod", integer_mod, integer_operands);
	give_leaf("modulo", integer_mod, integer_operands);
	give_leaf("empty?", empty_q, counted_or_none, empty_block);
	give_leaf("last", last_value, counted_series);
	give_leaf("last?", last_q, counted_series);
	give("also", first_argument);
	give("quote", first_argument);
	give("sin", native_body<natives::N_SINE, true>);
	give("cos", native_body<natives::N_COSINE, true>);
	give("tan", native_body<natives::N_TANGENT, true>);
	give("asin", native_body<natives::N_ARCSINE, true>);
	give("acos", native_body<natives::N_ARCCOSINE, true>);
	give("atan", native_body<natives::N_ARCTANGENT, true>);
	give("atan2", native_body<natives::N_ARCTANGENT2, true>);
	give("sqrt", native_body<natives::N_SQUARE_ROOT, false>);
	give("load-json", json::load_entry);
	give("to-json", json::to_entry);
	give_converters(std::make_index_sequence<CONVERTED_COUNT>{});
	series_entries::install();
	path_entries::install();
	script_entries::install();
	give_member("url-parser", "parse-url", url_parser::parse_url_entry);
	give("decode-url", url_parser::decode_url_entry);
	url::parse_url = url_parser::parse;
	profiler::install();
}

}  // namespace vyn::library_entries
