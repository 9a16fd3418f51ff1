// What the interpreter's files share: the argument cache's flags, word
// lookups, the code savers and guards, the calls between the files, and the
// hot helpers more than one of them inlines.
// Private to runtime/evaluator/interpreter*.cpp.
#pragma once

#include <array>

#include "runtime/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/errors.h"
#include "runtime/evaluator/compiled/eval_counts.h"
#include "runtime/evaluator/compiled/leaf_calls.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/number_ops.h"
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
// The same: the body's statements do not compile, or declined at the
// body's start for a callee other than the compiled one (see compiled_body).
constexpr uint32_t CACHE_NOT_COMPILED = 0x04000000u;
// The same: the function's last run as a pure function took, so a call of
// it tries that first, before setting up what only its evaluation needs.
constexpr uint32_t CACHE_PURE = 0x08000000u;
// The same: the body's first statement was found to be no call of if,
// unless, either or case by a word (see first_branch).
constexpr uint32_t CACHE_NOT_BRANCH = 0x10000000u;
// The same: calls of the function counted (bits 14-16) up to pure_after
// before its body is compiled as a pure function (see pure_body). Functions
// made anew in a loop (closures, each object's methods) mostly run a few
// times only, and compiling one costs about as much as ten calls of it.
constexpr uint32_t CACHE_CALLS = 0x0001C000u;
constexpr uint32_t CACHE_CALL = 0x00004000u;
// CACHE_CALL times the calls made the general way first: 7 unless
// VYN_PURE_AFTER (0 to 7) says otherwise.
extern uint32_t pure_after;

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
// A function held by an object's field, and the word naming it there.
struct Method {
	const Cell* fn;
	Cell name;
};
const Cell* path_value(const Cell* path, const Cell*& first, Method& method);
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
	// `frame`: the first value cell, the frame's arguments.
	ValuesGuard(Node c, Cell* frame)
		: ctx(c), caller(stack::running_context), epoch(memory::handle_epoch), caller_values(stack::running_values) {
		saved = stack::run_context(c, frame);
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
int32_t call_field(Code& code, const Method& method, bool push);
// Whether a function called by a word takes run_plain: its header holds its
// call shape (see fetch_simple) and no trace flag.
inline bool plain_function(uint32_t header) {
	return (header & (function::FLAG_SIMPLE | FN_TRACE | FN_NO_TRACE)) == function::FLAG_SIMPLE;
}
// A call of `fn` named by `name` from `pos`, made while no tracer runs.
// `frameless_tried`: the caller tried the frameless form of a native (see
// frameless_call), which declined.
int32_t call_untraced(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name,
	bool frameless_tried = false);
inline bool has_fields(const Cell* v) { return cell::is(v, T_OBJECT) || cell::is(v, T_PORT); }
// The cells past `args` arguments that a call of `fn` pads (its locals).
uint32_t cached_extra_slots(const Cell* fn, uint32_t args);
inline uint32_t extra_slots(const Cell* fn, uint32_t args) {
	if (cell::is(fn, T_FUNCTION) && (fn->header & function::FLAG_SIMPLE)) {
		// The header holds the call shape: no refinement, its locals counted.
		uint32_t total = function::simple_arguments(fn->header) + function::simple_locals(fn->header);
		return total > args ? total - args : 0;
	}
	return cached_extra_slots(fn, args);
}
// Evaluates a block's expressions from `code`, each value pushed at `mark`.
void run_pushed(Code& code, const Cell* block, Cell* mark);

using native::NumberOp;
using native::number_op_of;


// The operators, quick forms and calls, between the files of the
// evaluation loop (interpreter.cpp), of calls (interpreter_calls.cpp) and of
// the quick forms (interpreter_quick.cpp).
int32_t apply_operator_run(Code& code, int32_t pos, Cell* start, bool push, Cell* op, bool called = false);
int32_t apply_operators(Code& code, int32_t pos, Cell* start, bool push, Cell* op);
int32_t quick_value(Code& code, int32_t pos, Cell* out, bool& more, WordValues& words);
int32_t quick_append(Code& code, int32_t pos, Cell* out, uint32_t depth, int32_t end);
template <bool Ending>
int32_t quick_action(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth, bool effects, int32_t end);
int32_t quick_leaf(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth, int32_t end);
int32_t quick_frameless(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth, int32_t end);
// The value of a paren of one quick argument (see quick_argument) into
// `out`; false, nothing run, for any other paren (its place is noted: see
// not_quick_paren) or while a tracer runs.
bool quick_paren_value(const Cell* paren, Cell* out);
// Whether a path call of `fn` with one refinement may be made with no frame
// (see quick_part): remove, reverse and trim, uppercase and lowercase.
// Inline: every path call of a function asks.
[[gnu::always_inline]] inline bool quick_refinement(const Cell* fn) {
	uint32_t slot = fn->data1 + 1;
	if (cell::is(fn, T_ACTION)) return slot == A_REMOVE || slot == A_REVERSE || slot == A_TRIM;
	return cell::is(fn, T_NATIVE) && (slot == natives::N_UPPERCASE || slot == natives::N_LOWERCASE);
}
int32_t quick_part(const Cell* fn, Code& code, int32_t pos, const Cell* path, Cell* out);
int32_t branch_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name);
int32_t quick_condition(const Cell* fn, Code& code, int32_t pos, Cell* out);
// The value of a native's branch (`branch`, a block literal, or null for
// none) made the result as the native would: a plain value or one
// quick_branch works out with no frame, else the block evaluated in a frame
// named by `name`, so that what it raises names the native. Pushed or made
// the frame's; answers `next` (code synced).
int32_t take_branch(const Cell* branch, Code& code, int32_t next, bool push, const Cell* name);
int32_t frameless_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name);
int32_t foreach_call(const Cell* fn, Code& code, const Cell* spec, const Cell* series_in, const Cell* body, bool push,
	const Cell* name);
int32_t foreach_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name);
int32_t while_literal(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name);
int32_t quoted_word(Code& code, int32_t pos, Cell* c, bool sub);
int32_t call_pushed(const Cell* fn, Code& code, int32_t pos, bool sub);
// The same for a function quick_call does not answer, or a native or action
// called at once (see called_at_once): the call made at once.
int32_t call_function_pushed(const Cell* fn, Code& code, int32_t pos, bool sub);
int32_t call_path(Code& code, int32_t pos, const Cell* at, const Cell* fn, bool push);
// The same for a path at `pos` (`at`) whose first word's value is a
// function, as eval_expression calls it, its value pushed with the operators
// after it unless `sub`; -1 (nothing done) for any other path.
int32_t path_call_pushed(Code& code, int32_t pos, const Cell* at, bool sub);
int32_t set_word_call(Code& code, int32_t pos, const Cell* set_word, const Cell* fn);
bool inspect_lexer_callback(const Cell* callback, Cell* body, uint32_t* optional_slots);
bool call_lexer_callback(const Cell* callback, const Cell* args, uint32_t optional_slots);
void call_comparator(const Cell* function, const Cell* first, const Cell* second, Cell* out);
int32_t resume_foreach(Code& code, bool push);
int32_t set_word_statement(Code& code, Cell* at);
int32_t set_path_statement(Code& code, Cell* at);
void eval_traced(Code& code, const Cell* block, bool chain);
void eval_compiled(const Cell* block, bool chain, int32_t pos, Cell* mark);

// remainder of two integers, done in place of `left` as the action does;
// false (nothing done) for any other function, and where the action raises.
inline bool integer_remainder(const Cell* fn, Cell* left, const Cell* right) {
	return cell::is(fn, T_ACTION) && fn->data1 + 1 == A_REMAINDER && interpreter::integer_remainder(left, right);
}

// The operator named by the word at `pos`, or null.
[[gnu::always_inline]] inline Cell* operator_at(Code& code, int32_t pos) {
	Cell* next = code.cell_at(pos);
	if (!next || !cell::is(next, T_WORD)) return nullptr;
	Cell* v = value_cell(next);
	return v && cell::is(v, T_OP) ? v : nullptr;
}

// The block literal at `pos` when a plain argument fetch would take it as it
// is (no operator follows), else null.
inline Cell* literal_block(Code& code, int32_t pos) {
	Cell* c = code.cell_at(pos);
	return c && cell::is(c, T_BLOCK) && !operator_at(code, pos + 1) ? c : nullptr;
}

// pick (`slot` A_PICK) or poke on a block by an integer within it, on the
// arguments from `a` (a frame's or a quick call's): the result goes to `a`.
// False (nothing done) for any other arguments.
inline bool pick_poke_item(uint32_t slot, Cell* a) {
	Cell* item = const_cast<Cell*>(block_item(a, a + 1));
	if (!item) return false;
	if (slot == A_PICK) {
		stack::move_cell(a, item);
		return true;
	}
	// A block an object's field owns tells the object of each change.
	Series* s = memory::buffer_of(a);
	if (s->flags & SERIES_OWNED) return false;
	memory::code_written(s);
	*item = a[2];
	stack::move_cell(a, a + 2);
	return true;
}

// remove, reverse (by `part`, an integer, or null) or insert (of `a` + 1)
// on a plain block `a` as the action does it, with no frame, its result into
// `out`; false, nothing done, where the action could raise, tell an owner,
// or grow the buffer.
bool change_series(uint32_t slot, Cell* a, const Cell* part, Cell* out);

// quick_value's answer for a word whose value is a function, left in `out`.
constexpr int32_t QUICK_CALL = -2;

// The actions some calls of which quick_call answers, a bit per slot, and
// those of them that take one argument.
constexpr uint64_t QUICK_UNARY = 1ull << A_LENGTH_Q | 1ull << A_EVEN_Q | 1ull << A_ODD_Q | 1ull << A_NEXT |
	1ull << A_BACK | 1ull << A_HEAD | 1ull << A_TAIL | 1ull << A_HEAD_Q | 1ull << A_TAIL_Q | 1ull << A_INDEX_Q |
	1ull << A_COPY | 1ull << A_REMOVE | 1ull << A_REVERSE;
// The queries of a series' position among them, which change nothing.
constexpr uint64_t POSITION_QUERIES = 1ull << A_HEAD_Q | 1ull << A_TAIL_Q | 1ull << A_INDEX_Q | 1ull << A_LENGTH_Q;
constexpr uint64_t QUICK_ACTIONS = QUICK_UNARY | 1ull << A_PICK | 1ull << A_POKE | 1ull << A_SELECT |
	1ull << A_FIND | 1ull << A_PUT | 1ull << A_REMAINDER | 1ull << A_SKIP | 1ull << A_APPEND | 1ull << A_INSERT;

// The natives quick_native answers: not, all and any.
constexpr uint64_t QUICK_NATIVES = 1ull << natives::N_NOT | 1ull << natives::N_ALL | 1ull << natives::N_ANY;
static_assert(natives::N_NOT < 64 && natives::N_ALL < 64 && natives::N_ANY < 64);
inline bool is_quick_native(uint32_t slot) { return slot < 64 && (QUICK_NATIVES >> slot & 1); }
// Natives that compute a value of their arguments alone, running no code
// and reading no frame: those a call may run with no frame (see
// call_plans::FRAMELESS), a flag per slot.
constexpr auto VALUE_NATIVES = [] {
	std::array<bool, natives::TABLE_SIZE + 1> t{};
	using namespace natives;
	for (uint32_t n : {N_SHIFT, N_ZERO_Q, N_MAX, N_MIN, N_NEGATIVE_Q, N_POSITIVE_Q, N_SIGN_Q, N_NAN_Q, N_LOG_2,
			 N_LOG_10, N_LOG_E, N_EXP, N_SQUARE_ROOT})
		t[n] = true;
	return t;
}();
inline bool is_value_native(uint32_t slot) { return slot <= natives::TABLE_SIZE && VALUE_NATIVES[slot]; }

// Those actions and natives, the natives that take a frameless call and the
// library functions given a leaf entry (see leaf_calls).
[[gnu::always_inline]] inline bool quick_callable(const Cell* fn) {
	if (cell::is(fn, T_ACTION)) return QUICK_ACTIONS >> ((fn->data1 + 1) & 63) & 1;
	if (cell::is(fn, T_NATIVE)) {
		uint32_t slot = fn->data1 + 1;  // the table first: most natives are neither
		return is_quick_native(slot) || (is_value_native(slot) && leaf_calls::native_callable(fn));
	}
	return leaf_calls::callable(fn);
}

// Positions of code (the append word's, by node and index) whose appends
// quick_append found to take the general way, kept as not_number keeps
// parens: an append of a block's values, of a number to a string or of a
// value worked out by a call goes on doing so.
inline Places<256> not_appended;
// The same for calls of natives quick_frameless found an argument of that
// needs code run: they go on taking the full call.
inline Places<256> not_frameless;
// The same for calls of actions and library functions (by the word naming
// them) an argument of which quick_action or quick_leaf found to be no quick
// one twice: a call worked out among the arguments stays one, and an
// argument of a full call (see call_pushed) or an assignment's value is not
// tried the quick way again. Once is not enough: a word met for the first
// time has no index yet, which the general way then finds. Those found so
// once are in the first table.
inline Places<256> once_not_quick_call, not_quick_call;
// The collection epoch of the last call noted so: till one is, calls are
// not looked up.
inline uint32_t not_quick_call_epoch = ~0u;

// Notes a call an argument of which is no quick one (see not_quick_call).
[[gnu::noinline]] inline void note_not_quick_call(Node node, uint32_t index) {
	if (note_decline(once_not_quick_call, not_quick_call, node, index)) not_quick_call_epoch = memory::handle_epoch;
}
// Whether the call at `index` of the code was noted so.
[[gnu::always_inline]] inline bool known_not_quick_call(Node node, uint32_t index) {
	return __builtin_expect(not_quick_call_epoch == memory::handle_epoch, false) && not_quick_call.has(node, index);
}
// The same for calls of if, unless and either (by the word naming them)
// whose condition or branches branch_literal found twice to need the full
// call: a condition that calls a function mostly does so every time.
inline Places<256> once_not_branch, not_branch;
// The collection epoch of the last call noted so: till one is, calls are
// not looked up.
inline uint32_t not_branch_epoch = ~0u;
// Whether branch_literal is worth trying for the call named by the word at
// `index` of the code (see not_branch).
[[gnu::always_inline]] inline bool may_branch_literal(Node node, int32_t index) {
	return __builtin_expect(not_branch_epoch != memory::handle_epoch, true) || !not_branch.has(node, uint32_t(index));
}
// Notes the call there when branch_literal declined it.
[[gnu::noinline]] inline void note_not_branch(Node node, int32_t index) {
	if (note_decline(once_not_branch, not_branch, node, uint32_t(index))) not_branch_epoch = memory::handle_epoch;
}
// Parens at the head of an expression that quick_paren_value found to be no
// one quick argument, by the paren's node and index.
inline Places<256> not_quick_paren;
// Blocks of all or any that quick_scan found an expression in that runs
// code, by the block's node and index: an if, the call it makes and the
// native's own fetch would each scan them again.
inline Places<256> not_scanned;

[[gnu::always_inline]] inline bool known_not_appended(const Code& code, int32_t pos) {
	return not_appended.has(code.node, uint32_t(pos - 1));
}

// An append (see quick_append) is told apart before anything else: most
// are of strings or of values worked out by calls, found so once. `end`
// not -1: the call must end there, else nothing is done.
[[gnu::always_inline]] inline int32_t quick_call(const Cell* fn, Code& code, int32_t pos, Cell* out, uint32_t depth,
	bool effects, int32_t end = -1) {
	if (cell::is(fn, T_FUNCTION)) return quick_leaf(fn, code, pos, out, depth, end);
	if (cell::is(fn, T_NATIVE))
		return not_frameless.has(code.node, uint32_t(pos - 1)) ? -1 : quick_frameless(fn, code, pos, out, depth, end);
	if (fn->data1 + 1 == A_APPEND)
		return effects && !known_not_appended(code, pos) ? quick_append(code, pos, out, depth, end) : -1;
	return end < 0 ? quick_action<false>(fn, code, pos, out, depth, effects, end)
				   : quick_action<true>(fn, code, pos, out, depth, effects, end);
}

// Applies the operators that follow a value, strictly left to right; the
// left operand is the cell at `start`, where each result goes.
[[gnu::always_inline]] inline int32_t eval_operators(Code& code, int32_t pos, Cell* start, bool push) {
	Cell* op = operator_at(code, pos);
	return op ? apply_operators(code, pos, start, push, op) : pos;
}

// The value of a cell of code that needs no evaluation of its own (a
// literal, or a word whose value is neither a function nor unset), or null.
inline const Cell* plain_value(Cell* c) {
	uint32_t t = cell::type_of(c);
	if (t == T_WORD) {
		const Cell* v = value_cell(c);
		if (!v) return nullptr;
		Type vt = cell::type_of(v);
		return PLAIN_VALUE.at[vt] ? v : nullptr;
	}
	return INERT.at[t] ? c : nullptr;
}

// Closes the frame of a call no tracer saw, opened above its function
// value: the result pushed where that value was, or made the caller
// frame's.
inline void close_call(bool push) {
	if (push) {
		Cell* result = stack::arguments;
		stack::unwind();
		stack::move_cell(result - 1, result);
		stack::top = result;
	} else {
		stack::unwind_last();
		stack::top = stack::arguments + 1;
	}
}

// Whether eval_expression calls a native or action (`v`) at once, with no
// quick form of its own: if, unless, either, foreach and case have one.
inline bool called_at_once(const Cell* v) {
	if (cell::is(v, T_ACTION)) return true;
	uint32_t slot = v->data1 + 1;
	return cell::is(v, T_NATIVE) && slot > natives::N_EITHER && slot != natives::N_FOREACH && slot != natives::N_CASE;
}

// Pushes a value that needs no evaluation of its own (a literal, a word
// whose value is neither a function nor unset, a lit-word's word, a
// get-word's value, or a path's, see path_value), or a call that
// call_pushed, call_function_pushed (of a function, or of a native or action
// called at once) or path_call_pushed makes, and applies the operators after it unless `sub`; `c`
// is the cell at `pos`. Answers the position after them, or -1 (nothing
// done) for any other value and while tracing, which take the full path.
[[gnu::always_inline]] inline int32_t eval_simple(Code& code, int32_t pos, Cell* c, bool sub) {
	if (__builtin_expect(general_only(), false)) return -1;
	uint32_t t = cell::type_of(c);
	const Cell* v = c;
	if (t == T_WORD) {
		v = value_cell(c);
		if (!v) return -1;
		Type vt = cell::type_of(v);
		if (!PLAIN_VALUE.at[vt]) {
			if (quick_callable(v)) return call_pushed(v, code, pos, sub);
			return vt == T_FUNCTION || called_at_once(v) ? call_function_pushed(v, code, pos, sub) : -1;
		}
	} else if (!INERT.at[t]) {
		if (t == T_PATH) {
			if (!(v = path_value(c))) return path_call_pushed(code, pos, c, sub);
		} else if (t == T_LIT_WORD || t == T_GET_WORD) {
			return quoted_word(code, pos, c, sub);
		} else {
			return -1;
		}
	}
	VYN_COUNT(add(t == T_PATH ? PATHS : GENERAL));
	Cell* slot = stack::push(v);
	pos++;
	return sub ? pos : eval_operators(code, pos, slot, true);
}

// Sets the set-word at `word` to the value just above it, which then takes
// its place, as eval_set_word does: for the assignments of set-words, which push
// the set-word where the collector sees it and open its frame only when the
// value goes the general way (an unset value, a word whose context has no
// values now), whose errors it names. The word's context is no object's.
[[gnu::always_inline]] inline int32_t assign_pushed(Cell* word, int32_t pos) {
	Cell* value = word + 1;
	Cell* values = context::values(word->data1);
	if (values && !cell::is(value, T_UNSET)) {
		values[int32_t(word->data3)] = *value;
		stack::move_cell(word, value);
		stack::top = word + 1;
		return pos;
	}
	stack::top = word;
	stack::mark_interp_native(word);
	stack::top = value + 1;
	if (cell::is(value, T_UNSET)) errors::fire(errors::id::script_need_value, word);
	context::assign(word, value);
	stack::set_last(value);
	stack::unwind();
	return pos;
}

// Evaluates the expressions of a block one after the other, each from the
// stack position `mark`: its value pushed there (Push) or made the frame's
// result; the last value stays.
// `Loop`: a loop's body, whose assignments go to set_word_statement and
// set_path_statement. `Compiled`: after each one, the statements from there
// on run compiled where they can (see number_blocks::run_at).
template <bool Push, bool Loop = false, bool Compiled = false>
[[gnu::always_inline]] inline void run_expressions(Code& code, const Cell* block, Cell* mark) {
	// Rewritten whole at each expression: nested evaluations copy it whole.
	uint64_t header = block->header;
	uint64_t high = block->data2 | uint64_t(block->data3) << 32;
	for (;;) {
		cell::store(&current_code, header | uint64_t(uint32_t(code.pos)) << 32, high);
		if (Compiled && __builtin_expect(number_blocks::resumes(code.node, code.pos), false)) {
			code.pos = resume_foreach(code, Push);  // before the safe point: the block it walks is in no cell
		} else {
			safe_point(code);
			Cell* at = code.at(code.pos);
			if (Loop && cell::is(at, T_SET_WORD))
				code.pos = set_word_statement(code, at);
			else if (Loop && cell::is(at, T_SET_PATH))
				code.pos = set_path_statement(code, at);
			else
				code.pos = eval_expression(code, false, Push, false);
		}
		if (errors::pending || code.pos >= code.limit()) return;
		stack::top = mark;
		if (Compiled && (code.pos = number_blocks::run_at(block, code.pos, code.end)) < 0) return;
	}
}

// Without a tracer a block needs no frame of its own: each expression's
// value is pushed at the caller's top, which is where the block's frame
// would have begun, and every frame a nested exit searches for lies below.
[[gnu::always_inline]] inline void eval_block(const Cell* block, bool chain) {
	// Opening no frame, nested blocks and parens would never meet the frame
	// limit: the C++ stack is what bounds them.
	stack::guard_native_stack();
	Code code(block);
	CodeSaver saver;
	if (__builtin_expect(general_only(), false)) return eval_traced(code, block, chain);
	Cell* mark = stack::top;
	if (code.pos >= code.limit()) {
		interpreter::safe_point();  // a loop step, even with an empty body
		stack::push(&UNSET_CELL);
	} else {
		run_expressions<true>(code, block, mark);
		if (errors::pending) return;
	}
	if (chain) stack::move_cell(stack::arguments, mark);
}

}  // namespace vyn::interpreter
