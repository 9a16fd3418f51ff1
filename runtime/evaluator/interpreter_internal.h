// What the interpreter's files share: the argument cache's flags, word
// lookups, the code savers and guards, and the calls between the files.
// Private to runtime/evaluator/interpreter*.cpp.
#pragma once

#include "runtime/datatypes/function.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/places.h"
#include "runtime/evaluator/stack.h"

namespace vyn::interpreter {

const Cell NONE_CELL{T_NONE, 0, 0, 0};
const Cell UNSET_CELL{T_UNSET, 0, 0, 0};
const Cell FALSE_CELL{T_LOGIC, 0, 0, 0};
constexpr uint32_t FN_TRACE = function::FLAG_TRACE, FN_NO_TRACE = function::FLAG_NO_TRACE;
// A cache built while some type word of the spec had no value yet.
constexpr uint32_t CACHE_INCOMPLETE = 0x00800000u;
// A cache whose required arguments are its first entries and that a call
// without a path fetches by counts alone: a function without refinements,
// or any native or action. Its word 3 holds the number of required
// arguments in bits 0-7, the cells after them in bits 8-23 (a function's
// locals; a native's refinement arguments, all none) and a native's
// refinement count in bits 24-29.
constexpr uint32_t CACHE_PLAIN = 0x00400000u;
// A plain cache of a native or action whose refinement entries hold where
// their arguments go (see lay_out_refinements): a call through a path fills
// the frame from them without walking the cache.
constexpr uint32_t CACHE_LAID_OUT = 0x00200000u;
// On the argument cache's cell, whether a cache is built there or not yet:
// the function's body was found to be no number code (see number_body), and
// is not looked up again until a cache is built there.
constexpr uint32_t CACHE_NOT_NUMBER = 0x01000000u;
// The same: the function is no pure function (see pure_body).
constexpr uint32_t CACHE_NOT_PURE = 0x02000000u;
// The same: the body's statements do not compile (see compiled_body).
constexpr uint32_t CACHE_NOT_COMPILED = 0x04000000u;

using enum function::More;

inline Cell* more_cell(const Cell* fn, int i) { return memory::series(fn->data3)->head_cell() + i; }

// The function types a word calls with the values after it: those of
// any_function_type but op, spelled out as the hot paths test them best.
inline bool is_function_type(Type t) { return t == T_NATIVE || t == T_ACTION || t == T_FUNCTION || t == T_ROUTINE; }

// An argument entry of the cache holds the types it takes as a mask in words
// 2 and 3, bit t for type t: one shift tests an argument.
static_assert(TYPE_COUNT <= 64);

inline uint64_t entry_types(const Cell* e) { return e->data2 | uint64_t(e->data3) << 32; }

// Whether an argument entry of the cache accepts a value of type t.
inline bool accepts(const Cell* e, uint32_t t) { return (entry_types(e) >> t) & 1; }

inline void set_entry_types(Cell* e, uint64_t types) {
	e->data2 = uint32_t(types);
	e->data3 = uint32_t(types >> 32);
}

// Every type (ids start at 1): an argument with no type block takes them all.
constexpr uint64_t ALL_TYPES = (TYPE_COUNT == 64 ? ~0ull : (1ull << TYPE_COUNT) - 1) & ~1ull;

inline void datatype_cell(Type t, Cell* out) { cell::set(out, T_DATATYPE, t); }

// The value cell of a bound word, or null when it is unbound or its
// context has no values now. Words with a known index take the fast path.
// The value cell at `index` of a context, or null when its values are not
// on the data stack now.
[[gnu::always_inline]] inline Cell* context_cell(Node ctx, int32_t index) {
	Cell* values = context::values(ctx);
	if (!values) return nullptr;
	Cell* c = values + index;
	if (!c) __builtin_unreachable();  // callers test for null only when it is
	return c;
}

[[gnu::noinline]] inline Cell* value_cell_search(Cell* word) {
	// Looked up once; the word keeps its index (`self` stays -1).
	Node ctx = word->data1;
	int32_t index = context::find_word(ctx, word->data2, true);
	if (index < 0) return nullptr;
	word->data3 = uint32_t(index);
	return context_cell(ctx, index);
}

[[gnu::always_inline]] inline Cell* value_cell(Cell* word) {
	Node ctx = word->data1;
	if (!ctx) return nullptr;
	int32_t index = int32_t(word->data3);
	return index >= 0 ? context_cell(ctx, index) : value_cell_search(word);
}

// Value cells of words with a known index, keeping the values of the last
// context met: the words of an expression are mostly of one context (a
// function's locals; the global context for its operators), whose values
// are then found once. Valid while nothing runs (no collection moves a
// buffer, no function's values come or go).
struct WordValues {
	static constexpr Node NO_CONTEXT = ~Node(0);  // no node has this handle
	Node ctx = NO_CONTEXT;
	Cell* values = nullptr;

	WordValues() = default;
	// Starts with a context whose values are known (null: none).
	WordValues(Node c, Cell* v) : ctx(v ? c : NO_CONTEXT), values(v) {}
	// Null for a word that is unbound, whose index is not known yet, or
	// whose context has no values now.
	[[gnu::always_inline]] Cell* find(const Cell* word) {
		int32_t index = int32_t(word->data3);
		Node c = word->data1;
		if (__builtin_expect(c != ctx, false)) {
			if (!c) return nullptr;
			Cell* v = context::values(c);
			if (!v) return nullptr;
			ctx = c;
			values = v;
		}
		if (index < 0) return nullptr;
		Cell* v = values + index;
		if (!v) __builtin_unreachable();  // callers test for null only when it is
		return v;
	}
};

// The value of a word for evaluation; raises as the language says.
[[gnu::noinline]] inline Cell* word_value_slow(Cell* word) {
	return context::get(word);  // raises not-in-context or no-value, or answers self
}
[[gnu::always_inline]] inline Cell* word_value(Cell* word) {
	Cell* v = value_cell(word);
	return v ? v : word_value_slow(word);
}

Cell* build_cache(const Cell* fn);
const Cell* path_value(const Cell* path);
const Cell* path_value(const Cell* path, const Cell*& first);
const Cell* path_value(const Cell* path, WordValues& words);
bool paren_walk(const Cell* paren, Cell* out, uint32_t depth);

// Parens paren_walk found not to be number code, by their code's node and
// index, until the next collection: looking one up costs less than walking
// it again. One that has turned into number code since takes the general
// way, which works out the same value.
inline Places<256> not_number;

// Whether the paren was found not to be number code.
[[gnu::always_inline]] inline bool known_not_number(const Cell* paren) {
	return not_number.has(paren->data2, paren->data1);
}
// paren_number for a paren not known as no number code.
[[gnu::always_inline]] inline bool paren_walked(const Cell* paren, Cell* out, uint32_t depth = 0) {
	if (paren_walk(paren, out, depth)) return true;
	not_number.add(paren->data2, paren->data1);
	return false;
}
// The value of a paren of number code (see paren_walk) into `out`; false
// (out spoiled) sends it the general way.
[[gnu::always_inline]] inline bool paren_number(const Cell* paren, Cell* out, uint32_t depth = 0) {
	return !known_not_number(paren) && paren_walked(paren, out, depth);
}
bool set_field(const Cell* path, const Cell* value);

// A safe point while `code` is held: a collection may move its block.
inline void safe_point(Code& code) {
	if (__builtin_expect(memory::collection_requested, false)) {
		interpreter::safe_point();
		code.sync();
	}
}

// The code of the evaluations this one is nested in stays in sight of the
// collector: a block may be reached from nowhere else while it runs.
struct CodeSaver : SavedCode {
	CodeSaver() {
		stack::move_cell(&cell, &current_code);
		below = saved_code;
		saved_code = this;
	}
	~CodeSaver() {
		stack::move_cell(&current_code, &cell);
		saved_code = below;
	}
	CodeSaver(const CodeSaver&) = delete;
	CodeSaver& operator=(const CodeSaver&) = delete;
};

// Restores a function context's values pointer on every way out. The
// caller's context runs again with the value cells it had: every change of a
// context's values word made meanwhile was undone on the way back (guards,
// frame unwinding). After a collection (nodes may have moved) none runs.
struct ValuesGuard {
	Node ctx;
	uint32_t saved;
	Node caller;
	uint32_t epoch;
	Cell* caller_values;
	ValuesGuard(Node c, uint32_t values)
		: ctx(c), caller(stack::running_context), epoch(memory::handle_epoch), caller_values(stack::running_values) {
		saved = stack::context_values(c);
		stack::run_context(c, values);
	}
	~ValuesGuard() {
		stack::set_context_values(ctx, saved);
		if (caller && epoch == memory::handle_epoch) {
			stack::running_context = caller;
			stack::running_values = caller_values;
		}
	}
};

struct TracingGuard {
	bool saved = tracing;
	~TracingGuard() { tracing = saved; }
};

void deliver(Event e, const Cell* code, int32_t pos, const Cell* value, const Cell* ref);

// The tracer runs code: the code position is synced after it.
inline void fire(Event e, Code* code, int32_t pos, const Cell* value, const Cell* ref) {
	if (__builtin_expect(tracing, false) && (event_mask & e)) {
		Cell block;
		if (code) cell::set(&block, T_BLOCK, 0, code->node, 0);
		deliver(e, code ? &block : nullptr, pos, value, ref);
		if (code) code->sync();
	}
}

inline void store(const Cell* value, bool push) {
	if (push)
		stack::push(value);
	else
		stack::set_result(value);
}

// Between the evaluation's files.
int32_t eval_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name, const Cell* path,
	const Cell* parent, uint32_t mode, bool infix);
int32_t call_field(Code& code, const Cell* at, const Cell* first, bool push);
// A call of `fn` named by `name` from `pos`, made while no tracer runs.
int32_t call_untraced(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name);
inline bool has_fields(const Cell* v) { return cell::is(v, T_OBJECT) || cell::is(v, T_PORT); }
// The cells past `args` arguments that a call of `fn` pads (its locals).
uint32_t extra_slots(const Cell* fn, uint32_t args);
// Evaluates a block's expressions from `code`, each value pushed at `mark`.
void run_pushed(Code& code, const Cell* block, Cell* mark);

using native::NumberOp;
using native::number_op_of;

}  // namespace vyn::interpreter
