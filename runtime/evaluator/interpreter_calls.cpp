// Calls: the argument cache and the hot fetch of arguments by it, calls of
// natives, actions, routines and functions, operators called in full, and
// the calls the runtime makes of functions for their values. The general
// fetch of arguments is in interpreter_arguments.cpp.
#include "runtime/datatypes/shared_bodies.h"
#include "runtime/evaluator/interpreter.h"

#include <array>
#include <cstring>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/routine.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/compiled/call_plans.h"
#include "runtime/evaluator/compiled/case_calls.h"
#include "runtime/evaluator/compiled/code_writes.h"
#include "runtime/evaluator/interpreter_arguments.h"
#include "runtime/evaluator/pure_functions.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::interpreter {

namespace {

// The right operand of the operator at pos when it needs no evaluation: a
// literal, a word's value, a path's (see path_value) or a number paren's
// (see paren_number, worked out into `number`); null otherwise. `decode`
// answers the operator's NumberOp, as for number_op_by.
template <typename Decode>
inline const Cell* fast_operand(Decode decode, Code& code, int32_t pos, Cell* number) {
	const Cell* right = code.cell_at(pos + 1);
	if (!right) return nullptr;
	if (cell::is(right, T_WORD)) return value_cell(code.at(pos + 1));
	if (cell::is(right, T_PATH)) return path_value(right);
	if (cell::is(right, T_PAREN)) return decode() != NumberOp::NONE && paren_number(right, number) ? number : nullptr;
	return right;
}

// An operator on two numbers whose right operand is such a one: computed in
// place of the left operand, without a frame.
inline bool fast_op(const Cell* op, Code& code, int32_t pos, Cell* left) {
	Cell number;
	auto decode = [op] { return number_op_of(op); };
	const Cell* right = fast_operand(decode, code, pos, &number);
	if (!right || !number_op_by<true>(decode, left, right)) return false;
	stack::top = left + 1;
	return true;
}

int32_t call_value(const Cell* fn_in, Code& code, int32_t pos, bool push, const Cell* name, const Cell* path,
	uint32_t mode, bool infix, bool untraced = false, bool frameless_tried = false);

// Calls the function `fn` named by `word`, the word at code.pos, its result
// pushed: what eval_expression does for it, without its frame (an
// operator's right operand), made where the operator is.
[[gnu::always_inline]] inline int32_t call_operand(Code& code, const Cell* fn, const Cell* word) {
	VYN_COUNT(add(GENERAL));
	Cell name = *word;
	return call_value(fn, code, code.pos + 1, true, &name, nullptr, 0, false, true);
}

// Calls the operator `op` (the value of the word at `pos`) with the value at
// `start` as its left operand.
[[gnu::always_inline]] inline int32_t call_binary(const Cell* fn, const Cell* name, Code& code, int32_t pos, Cell* start,
	NumberOp known);

[[gnu::always_inline]] inline int32_t call_operator(Code& code, int32_t pos, Cell* start, bool push, const Cell* op) {
	Cell op_word = *code.at(pos);
	Cell fn = *op;
	NumberOp k = number_op_of(op);
	fire(EV_FETCH, &code, pos, &op_word, nullptr);
	native::op_function(&fn);
	if (!general_only() && (cell::is(&fn, T_ACTION) || cell::is(&fn, T_NATIVE))) {
		if (k != NumberOp::NONE) return call_binary(&fn, &op_word, code, pos + 1, start, k);
		const Cell* cache = more_cell(&fn, MORE_CACHE);
		if (cell::is(cache, T_BLOCK) && (cache->header & (CACHE_INCOMPLETE | CACHE_PLAIN)) == CACHE_PLAIN &&
			cache->data3 == 2)
			return call_binary(&fn, &op_word, code, pos + 1, start, NumberOp::NONE);
	}
	stack::top = start + 1;  // the left operand stays below anything the tracer pushes
	return eval_call(&fn, code, pos + 1, push, &op_word, nullptr, nullptr, 0, true);
}

}  // namespace

// Applies the operators from `op` (the first one, at `pos`; null: the
// operator at `pos` if any) on. `called`: the first one takes the full call
// (its fast form was tried).
[[gnu::noinline]] int32_t apply_operator_run(Code& code, int32_t pos, Cell* start, bool push, Cell* op,
	bool called) {
	if (!op && !(op = operator_at(code, pos))) return pos;
	do {
		if (!called && !general_only() && fast_op(op, code, pos, start)) {
			pos += 2;
			continue;
		}
		called = false;
		pos = call_operator(code, pos, start, push, op);  // answers with code synced
		if (errors::pending) return pos;
	} while ((op = operator_at(code, pos)));
	return pos;
}

namespace {

// pick and poke done so in place of the action while no tracer runs, on the
// frame's arguments; false for any other call, which the action then makes.
inline bool block_pick_poke(const Cell* fn, Cell* a) {
	if (general_only() || !cell::is(fn, T_ACTION)) return false;
	uint32_t slot = fn->data1 + 1;
	return (slot == A_PICK || slot == A_POKE) && pick_poke_item(slot, a);
}

// The natives frameless_call takes: slots below 64.
constexpr uint64_t FRAMELESS_NATIVES = uint64_t(1) << natives::N_ALL | uint64_t(1) << natives::N_ANY |
	uint64_t(1) << natives::N_REDUCE | uint64_t(1) << natives::N_CASE | uint64_t(1) << natives::N_SWITCH;
static_assert(natives::N_ALL < 64 && natives::N_ANY < 64 && natives::N_REDUCE < 64 && natives::N_CASE < 64 &&
	natives::N_SWITCH < 64);
inline bool is_frameless(uint32_t slot) { return slot < 64 && (FRAMELESS_NATIVES >> slot & 1); }

}  // namespace

// A lit-word's word or a get-word's value (whatever it is), pushed with the
// operators after it unless `sub`; -1 (nothing done) for a get-word whose
// word has no value cell, which raises the general way.
[[gnu::noinline]] int32_t quoted_word(Code& code, int32_t pos, Cell* c, bool sub) {
	Cell* slot;
	if (cell::is(c, T_LIT_WORD)) {
		Cell word;
		cell::copy_as(&word, c, T_WORD);
		slot = stack::push(&word);
	} else {
		const Cell* v = value_cell(c);
		if (!v) return -1;
		slot = stack::push(v);
	}
	VYN_COUNT(add(GENERAL));
	pos++;
	return sub ? pos : eval_operators(code, pos, slot, true);
}

namespace {

// Pushes the arguments of a call whose cache is plain (see CACHE_PLAIN),
// type-checking each; answers the position after them.
[[gnu::always_inline]] inline int32_t fetch_plain(Fetch& f, Code& code, int32_t pos, const Cell* cache, bool infix) {
	Node node = cache->data2;
	uint32_t info = cache->data3;  // the cache may move while arguments are evaluated
	uint32_t count = info & 0xFF;
	uint32_t i = 0;
	if (infix && count) {  // the left operand is already on the stack
		Cell* entry = memory::series(node)->head_cell();
		Cell* left = stack::top - 1;
		if (!accepts(entry, cell::type_of(left))) expect_arg(f.fn, f.name, left, 0);
		i = 1;
	}
	pos = fetch_range(f, code, pos, node, i, count);
	if (errors::pending) return pos;
	finish_plain(f, info);
	return pos;
}


[[gnu::always_inline]] inline int32_t fetch_arguments(Fetch& f, Code& code, int32_t pos, const Cell* path, bool infix,
	uint32_t mode) {
	const Cell* cache = more_cell(f.fn, MORE_CACHE);
	if (!cell::is(cache, T_BLOCK) || (cache->header & CACHE_INCOMPLETE)) cache = build_cache(f.fn);
	if (!mode) {
		if (!path && (cache->header & CACHE_PLAIN)) return fetch_plain(f, code, pos, cache, infix);
		if (path && !infix && (cache->header & CACHE_LAID_OUT)) return fetch_refined(f, code, pos, cache, path);
	}
	return eval_arguments(f, code, pos, path, infix, mode);
}

// Pushes the arguments and locals of a function whose header holds its call
// shape: evaluated arguments of any type, so none is checked.
[[gnu::always_inline]] inline int32_t fetch_simple(Fetch& f, Code& code, int32_t pos, uint32_t header) {
	uint32_t count = function::simple_arguments(header);
	for (uint32_t i = 0; i < count; i++) {
		Cell* at = code.cell_at(pos);
		if (!at) no_arg(f.fn, f.name, int32_t(i));
		int32_t simple = eval_simple(code, pos, at, false);
		pos = simple >= 0 ? simple : fetch_argument(code, pos, ARG_EVALUATED, false);
		if (errors::pending) return pos;
	}
	if (uint32_t locals = function::simple_locals(header)) push_locals(int32_t(locals));
	return pos;
}

// if, unless and either, called without a path while no tracer runs: once
// the condition is fetched, branches written as block literals are taken
// straight from the code; the chosen one is evaluated into the frame's
// result as the native would. Anything else goes on as a plain call.
// Answers the position after the call, or -1 when the native must be called.
int32_t call_branch(uint32_t slot, Fetch& f, Code& code, int32_t pos) {
	// The condition: evaluated, of any type (the natives' specs).
	uint32_t count = slot == natives::N_EITHER ? 3 : 2;
	Cell* at = code.cell_at(pos);
	if (!at) no_arg(f.fn, f.name, 0);
	int32_t simple = eval_simple(code, pos, at, false);
	pos = simple >= 0 ? simple : fetch_argument(code, pos, ARG_EVALUATED, false);
	if (errors::pending) return pos;
	Cell* first = literal_block(code, pos);
	Cell* second = first && count == 3 ? literal_block(code, pos + 1) : nullptr;
	if (!first || (count == 3 && !second)) {
		const Cell* cache = more_cell(f.fn, MORE_CACHE);
		if (!cell::is(cache, T_BLOCK) || (cache->header & CACHE_INCOMPLETE)) cache = build_cache(f.fn);
		uint32_t info = cache->data3;
		pos = fetch_range(f, code, pos, cache->data2, 1, count);
		if (errors::pending) return pos;
		finish_plain(f, info);
		return -1 - pos;
	}
	pos += int32_t(count) - 1;
	Cell* cond = stack::arguments;
	bool take;
	if (slot == natives::N_EITHER) {
		take = true;
		if (!condition(cond)) first = second;
	} else {
		take = truthy(cond) == (slot == natives::N_IF);
	}
	if (!take) {
		stack::set_result(&NONE_CELL);
		return pos;
	}
	// A branch of one plain value (a literal, or a word with a value that is
	// not a function) cannot raise: it is its own result.
	Series* bs = memory::series(first->data2);
	if (first->data1 + 1 == bs->used() / sizeof(Cell)) {
		if (const Cell* v = plain_value(bs->head_cell() + first->data1)) {
			stack::set_result(v);
			return pos;
		}
	}
	Cell block = *first;
	eval_statements(&block, true);  // compiled where its statements compile
	return pos;
}

// Natives and actions that write no series in place (the code they
// evaluate steps the code epoch itself): control, comparison, math, reading
// and copying; reduce and compose, whose writes into a target block step it
// themselves; print and prin, which reduce into their own buffer. By table
// index, actions after the natives.
constexpr auto KEEPS_CODE = [] {
	std::array<bool, natives::TABLE_SIZE + ACTION_COUNT> t{};
	using namespace natives;
	for (uint32_t n : {N_IF, N_UNLESS, N_EITHER, N_SWITCH, N_CASE, N_ANY, N_ALL, N_WHILE, N_UNTIL, N_LOOP, N_REPEAT, N_FOREVER,
			 N_FOREACH, N_BREAK, N_CONTINUE, N_EXIT, N_RETURN, N_THROW, N_CATCH, N_TRY, N_REDUCE, N_COMPOSE, N_PRINT,
			 N_PRIN, N_EQUAL_Q, N_NOT_EQUAL_Q, N_STRICT_EQUAL_Q, N_LESSER_Q, N_GREATER_Q, N_LESSER_OR_EQUAL_Q,
			 N_GREATER_OR_EQUAL_Q, N_SAME_Q, N_NOT, N_TYPE_Q, N_NEGATIVE_Q, N_POSITIVE_Q, N_MAX, N_MIN, N_SINE,
			 N_COSINE, N_TANGENT, N_ARCSINE, N_ARCCOSINE, N_ARCTANGENT, N_ARCTANGENT2, N_NAN_Q, N_LOG_2, N_LOG_10,
			 N_LOG_E, N_EXP, N_SQUARE_ROOT, N_ZERO_Q, N_SIGN_Q})
		t[n - 1] = true;
	for (uint32_t a : {A_ABSOLUTE, A_ADD, A_DIVIDE, A_MULTIPLY, A_NEGATE, A_POWER, A_REMAINDER, A_SUBTRACT, A_EVEN_Q,
			 A_ODD_Q, A_AT, A_BACK, A_FIND, A_HEAD, A_HEAD_Q, A_INDEX_Q, A_LENGTH_Q, A_NEXT, A_PICK, A_SELECT, A_SKIP,
			 A_TAIL, A_TAIL_Q, A_COPY, A_FORM, A_MOLD})
		t[natives::TABLE_SIZE + a - 1] = true;
	return t;
}();

// Whether a call of `fn` whose first argument is `first` writes that
// argument alone, and it is text, which is no code: append and insert; or
// writes nothing: to a number, logic or char.
inline bool writes_text(const Cell* fn, const Cell* first) {
	if (!cell::is(fn, T_ACTION)) return false;
	if (fn->data1 + 1 == A_TO) {
		Type to = cell::is(first, T_DATATYPE) ? Type(first->data1) : T_UNSET;
		return to == T_INTEGER || to == T_FLOAT || to == T_PERCENT || to == T_LOGIC || to == T_CHAR;
	}
	if (fn->data1 + 1 != A_APPEND && fn->data1 + 1 != A_INSERT) return false;
	Type t = cell::type_of(first);
	return series::any_string(t) || t == T_BINARY;
}

// Steps the code epoch for a call of a native or action that may write
// code, its arguments in the frame up to the top.
[[gnu::always_inline]] inline void calling(const Cell* fn) {
	if (!KEEPS_CODE[(cell::is(fn, T_NATIVE) ? 0 : natives::TABLE_SIZE) + fn->data1])
		code_writes::calling(fn, stack::arguments);
}

// Calls the entry of a native or action of two arguments without refinements.
inline void call_binary_entry(const Cell* fn) {
	calling(fn);
	int32_t refs[1] = {-1};
	if (cell::is(fn, T_NATIVE))
		natives::table[fn->data1](false, refs);
	else
		actions::stack_forms[fn->data1](refs);
}

// Evaluates the right operand at code.pos of an operator on numbers whose
// fast form failed (see fast_operand): a paren there is then no number paren,
// so it is evaluated as a block at once rather than worked out again.
[[gnu::noinline]] int32_t eval_paren_operand(Code& code) {
	if (general_only()) return eval_expression(code, true, true, false);
	VYN_COUNT(add(GENERAL));
	Cell paren;
	stack::move_cell(&paren, code.at(code.pos));
	eval_block(&paren, false);
	code.sync();
	return code.pos + 1;
}

// The value of a word of code naming a function, or null.
inline const Cell* function_named(Cell* c) {
	if (!cell::is(c, T_WORD)) return nullptr;
	const Cell* v = value_cell(c);
	return v && is_function_type(cell::type_of(v)) ? v : nullptr;
}

// An operator made from a native or action of exactly two arguments (its
// cache plain, data3 == 2), called while no tracer runs: the general call in
// infix mode without its bookkeeping. The result replaces the left operand
// at `start`. `known`: the function's number operation, if any.
[[gnu::always_inline]] inline int32_t call_binary(const Cell* fn, const Cell* name, Code& code, int32_t pos, Cell* start,
	NumberOp known) {
	safe_point(code);
	stack::guard_native_stack();
	stack::top = start;
	stack::mark_interp_native(name);
	stack::top = start + 1;
	if (known != NumberOp::NONE && (cell::is(start, T_INTEGER) || cell::is(start, T_FLOAT))) {
		// A number on the left is accepted: the cache is read only when the
		// right operand is not a number too. That operand is seldom a plain
		// value (the caller computes those), so it is evaluated at once.
		Cell* right = stack::top;
		if (pos >= code.limit()) no_arg(fn, name, 1);
		code.pos = pos;
		Cell* operand = code.at(pos);
		if (cell::is(operand, T_PAREN))
			pos = eval_paren_operand(code);
		else if (const Cell* called = function_named(operand))
			pos = call_operand(code, called, operand);
		else
			pos = eval_expression(code, true, true, false);
		if (errors::pending) return pos;
		if (number_op<true>(known, start, right)) {
			stack::unwind();
			return pos;  // no code ran since the operand: `code` is still synced
		}
		const Cell* cache = argument_cache(fn);
		if (!accepts(memory::series(cache->data2)->head_cell() + 1, cell::type_of(right)))
			expect_arg(fn, name, right, 1);
		call_binary_entry(fn);
		if (errors::pending) return pos;
	} else {
		Node node = argument_cache(fn)->data2;
		if (!accepts(memory::series(node)->head_cell(), cell::type_of(start))) expect_arg(fn, name, start, 0);
		Fetch f;
		f.fn = fn;
		f.name = name;
		f.native = true;
		f.infix = true;
		f.refinement_count = 0;
		f.refined = false;
		pos = fetch_range(f, code, pos, node, 1, 2);
		if (errors::pending) return pos;
		if (!(known != NumberOp::NONE && number_op<true>(known, start, start + 1))) {
			call_binary_entry(fn);
			if (errors::pending) return pos;
		}
	}
	stack::unwind();
	code.sync();
	return pos;
}

// What a call of the native or action `fn` may skip or do at once, as
// call_plans flags (kept on its argument cache).
inline uint32_t native_flags(const Cell* fn) {
	using namespace call_plans;
	bool action = cell::is(fn, T_ACTION);
	uint32_t slot = fn->data1 + 1;
	uint32_t flags = KEEPS_CODE[(action ? natives::TABLE_SIZE : 0) + fn->data1] ? call_plans::KEEPS_CODE : 0;
	if (action && (slot == A_APPEND || slot == A_INSERT || slot == A_TO)) flags |= WRITES_TEXT;
	if (number_op_of(cell::type_of(fn), fn->data1) != NumberOp::NONE || (action && slot == A_REMAINDER))
		flags |= NUMBER_CALL;
	if (action && (slot == A_PICK || slot == A_POKE)) flags |= PICK_POKE;
	if (!action && is_value_native(slot)) flags |= FRAMELESS;
	return flags;
}


// The call flags of a native or action whose argument cache is built (see call_plans).
[[gnu::always_inline]] inline uint32_t call_flags(const Cell* fn) { return call_plans::cache_cell(fn)->header; }

// `flags`: the native's (see call_flags).
void call_native(const Cell* fn, const Fetch& f, uint32_t flags) {
	using namespace call_plans;
	Cell* a = stack::arguments;
	if (!(flags & call_plans::KEEPS_CODE) && !((flags & WRITES_TEXT) && writes_text(fn, a)))
		code_writes::calling(fn, a);
	if (f.refinement_count == 0) {
		if ((flags & NUMBER_CALL) && stack::top == a + 2 && cell::is(a, T_INTEGER) && cell::is(a + 1, T_INTEGER) &&
			(integer_op(number_op_of(cell::type_of(fn), fn->data1), a, a + 1) || integer_remainder(fn, a, a + 1)))
			return;
		if ((flags & PICK_POKE) && block_pick_poke(fn, a)) return;
	}
	const int32_t* given = f.refined ? f.refinements : NO_REFINEMENTS;
	uint32_t index = fn->data1;
	if (cell::is(fn, T_NATIVE))
		natives::table[index](false, given);
	else
		actions::stack_forms[index](given);
}

// Runs the C++ entry a library function was given for its hot path; its
// body stays the definition that reflection shows, and runs instead when
// the entry's guard declines the arguments. The frame is a return target,
// as for the body.
[[gnu::noinline]] void run_entry(const Cell* fn, const Cell* ref) {
	stack::Frame* frame = stack::frames_top - 1;
	frame->header |= stack::FRAME_RETURN_TARGET;
	fire(EV_PROLOG, nullptr, -1, fn, ref);
	routine::call(fn);
	if (errors::pending == THROW_RETURN || errors::pending == THROW_EXIT) errors::pending = THROW_NONE;
	if (errors::pending) return;
	frame->header &= ~stack::FRAME_RETURN_TARGET;
	fire(EV_EPILOG, nullptr, -1, stack::arguments, ref);
}

// A function body of number code run compiled (see number_blocks), its
// value the frame's result; false, nothing done, for any other body, which
// the cell of the function's argument cache then notes.
[[gnu::noinline]] bool number_body(const Cell* fn, const Cell* body, Cell* cache) {
	int32_t done = number_blocks::value_in_frame(body, fn->data1, stack::arguments);
	if (done < 0) cache->header |= CACHE_NOT_NUMBER;
	return done > 0;
}

// A function body run compiled when the function is a pure function (see
// pure_functions), its value the frame's result; false, nothing done, for
// any other, which the cell of the function's argument cache then notes
// when it need not be tried again.
[[gnu::noinline]] bool pure_body(const Cell* fn) {
	int32_t done = pure_functions::run(fn);
	Cell* cache = more_cell(fn, MORE_CACHE);  // read again: a collection may move it
	if (done > 0) {
		cache->header |= CACHE_PURE;
		return true;
	}
	cache->header &= ~CACHE_PURE;
	if (done < 0) cache->header |= CACHE_NOT_PURE;
	return false;
}

// A function whose compiled body declined at its start because a callee
// word named another function (a closure called with one function after
// another) runs the general way from then on: its body declines so at
// most of its calls, and a decline costs about as much as a call. `pos`:
// what run_first answered.
inline void note_declined_start(int32_t pos, Cell* cache) {
	if (pos >= 0 && (pos & number_blocks::CALLEE_CHANGED)) cache->header |= CACHE_NOT_COMPILED;
}

// A function body whose statements run compiled where they can (see
// number_blocks), its value the frame's result; false, nothing done, for
// any other body, which the cell of the function's argument cache then
// notes.
[[gnu::noinline]] bool compiled_body(const Cell* body, Cell* cache) {
	Cell* mark = stack::top;
	int32_t pos = number_blocks::run_first(body);
	if (pos == number_blocks::NOT_COMPILED) {
		cache->header |= CACHE_NOT_COMPILED;
		return false;
	}
	note_declined_start(pos, cache);
	eval_compiled(body, true, pos, mark);
	return true;
}

// A body the function shares with others (see shared_bodies.h) run
// compiled as a value or as statements, the frame's result as eval_body
// leaves it; false, nothing done, when neither takes it: the function has
// its own body then.
[[gnu::noinline]] bool shared_body(const Cell* fn) {
	Cell body = *more_cell(fn, MORE_BODY);
	bool number_failed = false;
	if (!general_only()) {
		if (!(more_cell(fn, MORE_CACHE)->header & CACHE_NOT_NUMBER)) {
			int32_t done = number_blocks::value_in_frame_shared(&body, fn, stack::arguments);
			if (done > 0) return true;
			number_failed = done < 0;
		}
		Cell* mark = stack::top;
		int32_t pos = number_blocks::run_first_shared(&body, fn);
		if (pos != number_blocks::NOT_COMPILED) {
			Cell* cache = more_cell(fn, MORE_CACHE);
			if (number_failed) cache->header |= CACHE_NOT_NUMBER;  // its statements compile: as for its own body
			if (pos < 0 && !errors::pending) {
				stack::move_cell(stack::arguments, mark);  // every statement ran compiled
				return true;
			}
			note_declined_start(pos, cache);
			if (pos >= 0) body = shared_bodies::body(fn);
			eval_compiled(&body, true, pos, mark);
			return true;
		}
	}
	shared_bodies::materialize(fn);
	return false;
}

[[gnu::noinline]] void eval_own_body(const Cell* fn);

// Evaluates a function's body in its frame, the result the frame's first
// cell; a return or exit out of the body ends there. `number_tried`: the
// body was just found to be no number code it runs (see number_body).
[[gnu::always_inline]] inline void eval_body(const Cell* fn, bool number_tried = false) {
	Cell body = *more_cell(fn, MORE_BODY);
	if (shared_bodies::own_block(&body)) {
		Cell* cache = more_cell(fn, MORE_CACHE);
		if (!number_tried && !(cache->header & CACHE_NOT_NUMBER) && !general_only() && number_body(fn, &body, cache))
			return;
		if (!(cache->header & CACHE_NOT_PURE) && !general_only()) {
			if ((cache->header & CACHE_CALLS) < pure_after) {
				cache->header += CACHE_CALL;
			} else {
				if (pure_body(fn)) return;
				cache = more_cell(fn, MORE_CACHE);  // read again: a collection may move it
			}
		}
		if ((cache->header & CACHE_NOT_COMPILED) || general_only() || !compiled_body(&body, cache)) eval_block(&body, true);
	} else if (body.header & shared_bodies::SHARED) {
		if (!shared_body(fn)) return eval_own_body(fn);
	} else {
		stack::set_last(&UNSET_CELL);
	}
	if (errors::pending == THROW_RETURN || errors::pending == THROW_EXIT) errors::pending = THROW_NONE;
}

// eval_body for a function just given its own body.
void eval_own_body(const Cell* fn) { eval_body(fn); }

// Runs the body of a function whose arguments and locals are the current
// frame's cells; `ref`, the word or path that called it, goes to the tracer.
[[gnu::always_inline]] inline void run_function(const Cell* fn, const Cell* ref) {
	if (cell::is(more_cell(fn, MORE_ENTRY), T_INTEGER) && routine::takes(fn)) return run_entry(fn, ref);
	TracingGuard tracing_guard;
	Node ctx = fn->data1;
	ValuesGuard values(ctx, stack::arguments);
	stack::Frame* frame = stack::frames_top - 1;  // the call's frame: its callers opened it
	frame->header |= stack::FRAME_RETURN_TARGET;
	if (fn->header & (FN_TRACE | FN_NO_TRACE)) tracing = (fn->header & FN_NO_TRACE) ? false : trace_all;
	fire(EV_PROLOG, nullptr, -1, fn, ref);
	eval_body(fn);
	if (errors::pending) return;
	frame->header &= ~stack::FRAME_RETURN_TARGET;
	fire(EV_EPILOG, nullptr, -1, stack::arguments, ref);
}

// The body tries eval_body makes, all found not to take: the body runs the
// general way at once.
constexpr uint32_t GENERAL_BODY = CACHE_NOT_NUMBER | CACHE_NOT_PURE | CACHE_NOT_COMPILED;
// Those of a body whose statements compile.
constexpr uint32_t COMPILED_BODY = CACHE_NOT_NUMBER | CACHE_NOT_PURE;

// Sets tracing off on every way out of a call that began with it off: what
// TracingGuard restores there.
struct TracingOff {
	~TracingOff() { tracing = false; }
};

static_assert(!(QUICK_NATIVES >> natives::N_IF & 1) && !(QUICK_NATIVES >> natives::N_UNLESS & 1) &&
	!(QUICK_NATIVES >> natives::N_EITHER & 1) && !(QUICK_NATIVES >> natives::N_CASE & 1) && !VALUE_NATIVES[natives::N_IF] &&
	!VALUE_NATIVES[natives::N_UNLESS] && !VALUE_NATIVES[natives::N_EITHER] && !VALUE_NATIVES[natives::N_CASE]);

// A body's first statement when it is a call of if, unless, either or case
// by a word, run while the fast paths are on (see case_calls::enter): the
// position after it, the general call made when the quick form declines;
// -1, nothing done, for any other.
[[gnu::noinline]] int32_t first_branch(Code& code, const Cell* body) {
	case_calls::Entered call{};
	int32_t pos = case_calls::enter<false>(code, body, call);
	if (pos != case_calls::DECLINED) return pos;
	Cell word = *call.word;
	Cell* start = stack::top;
	pos = call_untraced(call.fn, code, code.pos + 1, true, &word, !call.branch);
	return errors::pending ? pos : eval_operators(code, pos, start, true);
}

// run_function for a function that plain_function takes, called while no
// tracer ran: its cells are looked up once, and a body whose tries are
// known (see eval_body) is entered at the form it takes.
[[gnu::always_inline]] inline void run_plain(const Cell* fn, const Cell* ref) {
	const Cell* more = more_cell(fn, 0);
	if (__builtin_expect(tracing || cell::is(more + MORE_ENTRY, T_INTEGER), false)) return run_function(fn, ref);
	if (__builtin_expect(more[MORE_CACHE].header & CACHE_PURE, false)) {
		// A pure run reads its frame's cells alone and can neither throw,
		// raise nor start a tracer: the context's values word, the return
		// target and the tracing flag are left alone unless it declines.
		if (pure_body(fn)) return;
		more = more_cell(fn, 0);  // read again: a collection may move it
	}
	Cell body = more[MORE_BODY];
	Cell* cache = const_cast<Cell*>(more + MORE_CACHE);
	uint32_t tries = cache->header & GENERAL_BODY;
	// A shared body (see shared_bodies.h) is eval_body's: it is no block of
	// the function's own.
	bool number_tried = !(tries & CACHE_NOT_NUMBER) && shared_bodies::own_block(&body) && fast_paths;
	if (number_tried) {
		// So does a run of number code (see number_blocks::value_in_frame):
		// the same are left alone unless it declines.
		if (number_body(fn, &body, cache)) return;
		tries = cache->header & GENERAL_BODY;
	}
	TracingOff tracing_off;
	ValuesGuard values(fn->data1, stack::arguments);
	stack::Frame* frame = stack::frames_top - 1;
	frame->header |= stack::FRAME_RETURN_TARGET;
	if (!shared_bodies::own_block(&body) || (tries != GENERAL_BODY && tries != COMPILED_BODY)) {
		eval_body(fn, number_tried);
	} else {
		bool ran = false;
		if (tries == COMPILED_BODY) {  // compiled_body
			Cell* mark = stack::top;
			int32_t at = number_blocks::run_first(&body);
			ran = at != number_blocks::NOT_COMPILED;
			if (ran && at < 0)
				stack::move_cell(stack::arguments, mark);  // every statement ran compiled (see eval_compiled)
			else if (ran) {
				note_declined_start(at, cache);
				eval_compiled(&body, true, at, mark);
			}
			else
				cache->header |= CACHE_NOT_COMPILED;
		}
		if (!ran) {
			// eval_block, its stack guarded and no tracer running (see call_value)
			Code code(&body);
			CodeSaver saver;
			Cell* mark = stack::top;
			if (code.pos >= code.limit()) {
				interpreter::safe_point();
				stack::push(&UNSET_CELL);
			} else {
				int32_t next = -1;
				if (!(cache->header & CACHE_NOT_BRANCH) && !general_only()) {
					next = first_branch(code, &body);
					if (next < 0) cache->header |= CACHE_NOT_BRANCH;  // nothing ran: the cache has not moved
				}
				if (next < 0) {
					run_expressions<true>(code, &body, mark);
				} else if (!errors::pending && (code.pos = next) < code.limit()) {
					stack::top = mark;
					run_expressions<true>(code, &body, mark);
				}
			}
			if (!errors::pending) stack::move_cell(stack::arguments, mark);
		}
		if (errors::pending == THROW_RETURN || errors::pending == THROW_EXIT) errors::pending = THROW_NONE;
	}
	if (errors::pending) return;
	if (__builtin_expect(tracing, false)) {  // a tracer started in the body; the frame closes next
		frame->header &= ~stack::FRAME_RETURN_TARGET;
		fire(EV_EPILOG, nullptr, -1, stack::arguments, ref);
	}
}

// `untraced`: called while no tracer ran, so none can run when the call
// opens, calls and returns (a tracer started inside has ended by then).
[[gnu::always_inline]] inline int32_t call_value(const Cell* fn_in, Code& code, int32_t pos, bool push,
	const Cell* name, const Cell* path, uint32_t mode, bool infix, bool untraced, bool frameless_tried) {
	Cell fn = *fn_in;
	// Callers pass names that outlive the call (their own copies).
	Cell anon;
	const Cell* frame_name = name;
	if (!name || !cell::is(name, T_WORD)) {
		cell::set(&anon, T_WORD, 0, stack::anon_symbol, 0xFFFFFFFFu);
		frame_name = &anon;
	}
	// What the tracer is told names the function: the path or word it was
	// called by, or for a call of a function value itself, that value.
	const Cell* ref = path ? path : frame_name == &anon ? &fn : frame_name;
	if (!untraced) fire(EV_OPEN, &code, pos, &fn, ref);
	// An operator's left operand stands just above the top: keep it in sight.
	stack::top += infix;
	safe_point(code);
	stack::top -= infix;
	stack::guard_native_stack();
	if (!infix) stack::push(&fn);
	Fetch f;
	f.fn = &fn;
	f.name = frame_name;
	if (untraced && !infix && !path && !mode && cell::is(&fn, T_FUNCTION) && plain_function(fn.header)) {
		stack::mark_interp_call(frame_name);
		pos = fetch_simple(f, code, pos, fn.header);  // reads the Fetch's function and name alone
		if (errors::pending) return pos;
		run_plain(&fn, ref);
		if (errors::pending) return pos;
		close_call(push);
		code.sync();
		return pos;
	}
	f.native = false;
	f.infix = infix || (mode & MODE_SAFER);  // apply/safer: each argument is one value
	f.refinement_count = 0;
	f.refined = false;
	Type t = cell::type_of(&fn);
	switch (t) {
	case T_NATIVE:
	case T_ACTION:
	case T_ROUTINE: {
		f.native = t != T_ROUTINE;
		if (t == T_NATIVE && untraced && !frameless_tried && !infix && !path && !mode && is_frameless(fn.data1 + 1)) {
			// No frame for all or any of expressions that run nothing, nor
			// for a reduce of a block literal until an item needs it.
			stack::top--;  // the function value, whose cell takes the result
			int32_t next = VYN_COUNT_TAKEN(eval_counts::FRAMELESS, frameless_call(&fn, code, pos, push, frame_name));
			if (next >= 0) return next;
			stack::top++;
		}
		if (infix) stack::top--;  // the left operand becomes the frame's first cell
		stack::mark_interp_native(frame_name);
		if (infix) stack::top = stack::arguments + 1;
		uint32_t slot = fn.data1 + 1;
		if (t == T_NATIVE && (slot == natives::N_IF || slot == natives::N_UNLESS || slot == natives::N_EITHER) &&
			!infix && !path && !mode && !general_only()) {
			pos = call_branch(slot, f, code, pos);
			if (errors::pending) return pos;
			if (pos >= 0) break;
			pos = -1 - pos;  // arguments fetched: call the native
		} else {
			pos = fetch_arguments(f, code, pos, path, infix, mode);
			if (errors::pending) return pos;
		}
		if (!untraced) fire(EV_CALL, &code, pos, &fn, ref);
		if (t == T_ROUTINE)
			routine::call(&fn);
		else
			call_native(&fn, f, call_flags(&fn));
		break;
	}
	case T_FUNCTION: {
		if (infix) stack::top--;
		stack::mark_interp_call(frame_name);
		if (infix) stack::top = stack::arguments + 1;
		if ((fn.header & function::FLAG_SIMPLE) && !infix && !path && !mode)
			pos = fetch_simple(f, code, pos, fn.header);
		else
			pos = fetch_arguments(f, code, pos, path, infix, mode);
		if (errors::pending) return pos;
		if (!untraced) fire(EV_CALL, &code, pos, &fn, ref);
		run_function(&fn, ref);
		break;
	}
	default: errors::fire(errors::id::internal_not_done);
	}
	if (errors::pending) return pos;
	if (untraced && push && !infix) {
		close_call(true);
		code.sync();
		return pos;
	}
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	if (!untraced) fire(EV_RETURN, &code, pos, stack::top - 1, ref);
	if (!infix) {
		if (push)
			stack::pop_into_previous();
		else
			stack::top = stack::arguments + 1;
	}
	code.sync();
	return pos;
}

}  // namespace

int32_t eval_call(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name, const Cell* path,
	const Cell*, uint32_t mode, bool infix) {
	return call_value(fn, code, pos, push, name, path, mode, infix);
}

int32_t call_untraced(const Cell* fn, Code& code, int32_t pos, bool push, const Cell* name, bool frameless_tried) {
	return call_value(fn, code, pos, push, name, nullptr, 0, false, true, frameless_tried);
}

// A path of the code at `at` (`pos` after it) whose first word's value is
// the function `fn`, evaluated while no tracer runs: the call eval_path
// makes, the path's other elements its refinements, without walking the
// path first (remove/part, reverse/part, trim/with and the case changes by
// /part with no frame, see quick_part). Answers the position after the call.
[[gnu::noinline]] int32_t call_path(Code& code, int32_t pos, const Cell* at, const Cell* fn, bool push) {
	if (quick_refinement(fn)) {
		Cell value;
		if (int32_t next = quick_part(fn, code, pos, at, &value); next >= 0) {
			if (push)
				stack::push(&value);
			else
				stack::set_result(&value);
			return next;
		}
	}
	Cell path = *at;  // `at` is in the code's buffer, which may move
	Cell word = *(memory::series(path.data2)->head_cell() + path.data1);
	return call_value(fn, code, pos, push, &word, &path, 0, false, true);
}

int32_t path_call_pushed(Code& code, int32_t pos, const Cell* at, bool sub) {
	Series* ps = memory::series(at->data2);
	Cell* head = ps->head_cell() + at->data1;
	if (head + 1 >= ps->tail_cell() || !cell::is(head, T_WORD)) return -1;
	const Cell* fn = value_cell(head);
	if (!fn || !is_function_type(cell::type_of(fn))) return -1;
	VYN_COUNT(add(GENERAL));
	Cell* start = stack::top;
	code.pos = pos;
	int32_t next = call_path(code, pos + 1, at, fn, true);
	return errors::pending || sub ? next : eval_operators(code, next, start, true);
}

// `word: function args...` while no tracer runs, `fn` (a copy) the value of
// the word at `pos`: as eval_set_word does it, with the call made at once.
[[gnu::noinline]] int32_t set_word_call(Code& code, int32_t pos, const Cell* set_word, const Cell* fn) {
	Cell* word = stack::push(set_word);
	Cell name = *code.at(pos);
	Cell* value = stack::top;
	// if, unless and either as eval_expression takes them
	bool branch = cell::is(fn, T_NATIVE) && fn->data1 < natives::N_EITHER;
	VYN_COUNT(add(GENERAL));  // the value's expression
	int32_t next = -1;
	if (branch && may_branch_literal(code.node, pos) &&
		(next = VYN_COUNT_TAKEN(eval_counts::QUICK, branch_literal(fn, code, pos + 1, true, &name))) < 0)
		note_not_branch(code.node, pos);  // nothing ran
	pos = next >= 0 ? next : call_value(fn, code, pos + 1, true, &name, nullptr, 0, false, true);
	if (!errors::pending) pos = eval_operators(code, pos, value, true);
	if (errors::pending) return pos;
	return assign_pushed(word, pos);
}

namespace {

// The call of `fn` named by the word at `pos` made the full way, its value
// pushed at `start` with the operators after it unless `sub`: what
// call_operand does, made here so that a call nested as an argument takes
// one hop less.
[[gnu::always_inline]] inline int32_t call_made_pushed(const Cell* fn, Code& code, int32_t pos, bool sub, Cell* start) {
	code.pos = pos;
	int32_t next = call_operand(code, fn, code.at(pos));
	if (errors::pending) return next;
	return sub ? next : eval_operators(code, next, start, true);
}

}  // namespace

// A call of `fn`, an action quick_call may answer, named by the word at
// `pos`: its value pushed with the operators after it unless `sub`, as
// eval_expression evaluates it (quick_call is not tried twice).
[[gnu::noinline]] int32_t call_pushed(const Cell* fn, Code& code, int32_t pos, bool sub) {
	Cell* start = stack::top;
	Cell value;
	int32_t next = known_not_quick_call(code.node, uint32_t(pos)) ? -1 : quick_call(fn, code, pos + 1, &value, 0, true);
	if (next < 0) return call_made_pushed(fn, code, pos, sub, start);  // quick_call pushed nothing
	VYN_COUNT(add(cell::is(fn, T_FUNCTION) ? LEAF_CALLS : QUICK));
	stack::push(&value);
	return sub ? next : eval_operators(code, next, start, true);
}

// A call of the function `fn`, no leaf quick_call answers, or of a native or
// action called at once (see called_at_once), named by the word at `pos`:
// made at once, its value pushed with the operators after it unless `sub`,
// as eval_expression evaluates it.
[[gnu::noinline]] int32_t call_function_pushed(const Cell* fn, Code& code, int32_t pos, bool sub) {
	return call_made_pushed(fn, code, pos, sub, stack::top);
}

// The frame cells a function needs beyond its first `args` arguments, read
// from its argument cache: refinement slots with their arguments, and locals.
uint32_t cached_extra_slots(const Cell* fn, uint32_t args) {
	Cell cache = *argument_cache(fn);
	Series* cs = memory::series(cache.data2);
	uint32_t total = 0;
	for (Cell* e = cs->head_cell(); e < cs->tail_cell(); e++) {
		if (cell::is(e, T_TYPESET) && (e->header & ARG_MODE_MASK) != ARG_NOT_ARGUMENT) total++;
		if (cell::is(e, T_REFINEMENT)) total++;
		if (cell::is(e, T_INTEGER)) total += uint32_t(cell::get_integer(e));
	}
	return total > args ? total - args : 0;
}

bool inspect_lexer_callback(const Cell* callback, Cell* body, uint32_t* optional_slots) {
	if (!cell::is(callback, T_FUNCTION)) return false;
	*body = shared_bodies::body(callback);
	*optional_slots = extra_slots(callback, 5);
	return true;
}

bool call_lexer_callback(const Cell* callback, const Cell* args, uint32_t optional_slots) {
	Cell fn = *callback;
	Cell name{T_WORD, 0, words::sym_frame_lexer_callback, 0xFFFFFFFFu};
	// The callback may move its input: the scan goes on from where it left it.
	Cell* moved = const_cast<Cell*>(args) + 1;
	return call_with(&fn, args, 5, optional_slots, &name, 1, moved);
}

// sort/compare with a function: its answer goes to `out`.
void call_comparator(const Cell* function, const Cell* first, const Cell* second, Cell* out) {
	Cell fn = *function;
	Cell args[2] = {*first, *second};
	Cell name{T_WORD, 0, words::sym_frame_compare_callback, 0xFFFFFFFFu};
	stack::mark_call(&name, fn.data1);
	stack::push(args);
	stack::push(args + 1);
	uint32_t padding = extra_slots(&fn, 2);
	if (padding) {
		stack::push(&FALSE_CELL);
		for (uint32_t i = 1; i < padding; i++) stack::push(&NONE_CELL);
	}
	call_function(&fn, fn.data1, &name, 0);
	if (errors::pending) return;
	*out = *stack::arguments;
	stack::unwind_call();
	stack::pop(1);
}

bool call_with(const Cell* fn_in, const Cell* args, uint32_t count, uint32_t padding, const Cell* name,
	uint32_t copy_back, Cell* copy_to) {
	Cell fn = *fn_in;
	stack::mark_call(name, fn.data1);
	for (uint32_t i = 0; i < count; i++) stack::push(args + i);
	if (padding) {
		stack::push(&FALSE_CELL);
		for (uint32_t i = 1; i < padding; i++) stack::push(&NONE_CELL);
	}
	Cell* frame = stack::arguments;
	call_function(&fn, fn.data1, name, 0);
	if (errors::pending) return false;
	// The argument cells hold what the function left in them.
	if (copy_to) *copy_to = frame[copy_back];
	bool answer = truthy(stack::arguments);
	stack::unwind_call();
	stack::pop(1);
	return answer;
}

void call_for_value(const Cell* fn_in, const Cell* args, uint32_t count, const Cell* name, Cell* out) {
	Cell fn = *fn_in;
	uint32_t padding = extra_slots(&fn, count);
	stack::mark_call(name, fn.data1);
	for (uint32_t i = 0; i < count; i++) stack::push(args + i);
	if (padding) {
		stack::push(&FALSE_CELL);
		for (uint32_t i = 1; i < padding; i++) stack::push(&NONE_CELL);
	}
	call_function(&fn, fn.data1, name, 0);
	if (errors::pending) return;
	*out = *stack::arguments;
	stack::unwind_call();
	stack::pop(1);
}

void call_fitted(const Cell* fn_in, const Cell* args, uint32_t count, const Cell* name, Cell* out) {
	Cell fn = *fn_in;
	Node cache = argument_cache(&fn)->data2;
	// Kept on the stack: the function may replace itself where it was found.
	Cell* held = stack::push(&fn);
	stack::mark_call(name, fn.data1);
	uint32_t slot = 0;
	Series* cs = memory::series(cache);
	for (const Cell* e = cs->head_cell(); e < cs->tail_cell(); e++) {
		if (cell::is(e, T_TYPESET)) {
			if ((e->header & ARG_MODE_MASK) == ARG_NOT_ARGUMENT) continue;
			stack::push(slot < count ? args + slot : &NONE_CELL);
			slot++;
		} else if (cell::is(e, T_REFINEMENT)) {
			stack::push(slot < count ? args + slot : &FALSE_CELL);
			slot++;
		} else if (cell::is(e, T_INTEGER)) {
			function::push_inactive_refinement(cell::get_integer(e));
		}
	}
	call_function(&fn, fn.data1, name, 0);
	if (errors::pending) return;
	*out = *stack::arguments;
	stack::unwind_call();
	stack::top = held;
}

namespace {

// The bits field of system/state/callbacks (0 when there is none).
uint32_t callback_bits() {
	if (!callbacks) return 0;
	int32_t i = context::find_word(callbacks, symbol::make("bits"), true);
	const Cell* v = i < 0 ? nullptr : context::values(callbacks) + i;
	return v && cell::is(v, T_INTEGER) ? uint32_t(cell::get_integer(v)) : 0;
}

}  // namespace

void call_function(const Cell* fn, Node, const Cell* name, uint32_t event_class) {
	if (!tracing && cell::is(fn, T_FUNCTION) && plain_function(fn->header)) return run_plain(fn, name);
	if (event_class && tracing && !(callback_bits() & event_class)) {
		TracingGuard restore;
		tracing = false;
		run_function(fn, name);
		return;
	}
	run_function(fn, name);
}

Cell* argument_cache(const Cell* fn) {
	Cell* slot = more_cell(fn, MORE_CACHE);
	if (cell::is(slot, T_BLOCK) && !(slot->header & CACHE_INCOMPLETE)) return slot;
	return build_cache(fn);
}

void fix_boot_types() {
	for (uint32_t i = 0; i < context::word_count(context::global); i++) {
		Cell fn = context::global_values[i];  // read again each time: building allocates
		if (is_function_type(cell::type_of(&fn))) argument_cache(&fn);
	}
}

namespace {

// Writes into word 3 of each refinement entry of a native's plain cache the
// frame cell of its first argument (bits 0-15), its argument count (bits
// 16-23) and its number from 0 (bits 24-28); the frame holds the required
// arguments, then every refinement's arguments in spec order. `slots`: a
// function's cache, whose frame gives each refinement a cell of its own
// before its arguments: bits 0-15 are that cell, and a return: entry may
// end a refinement's run. False when a refinement's run holds a return:
// entry otherwise (the general fetch deals with it).
bool lay_out_refinements(Node n, uint32_t arguments, bool slots) {
	Series* s = memory::series(n);
	Cell* refinement = nullptr;
	uint32_t cell = arguments, number = 0;
	for (Cell* e = s->head_cell() + arguments; e < s->tail_cell(); e++) {
		if (cell::is(e, T_REFINEMENT)) {
			refinement = e;
			e->data3 = cell | (number++ << 24);
			cell += slots;
		} else if (refinement && cell::is(e, T_TYPESET)) {
			if ((e->header & ARG_MODE_MASK) == ARG_NOT_ARGUMENT) {
				// Last in the run, it ends the refinement's arguments; arguments
				// after it are the general fetch's to deal with.
				if (!slots || (e + 1 < s->tail_cell() && cell::is(e + 1, T_TYPESET))) return false;
				refinement = nullptr;
				continue;
			}
			if (((refinement->data3 >> 16) & 0xFF) == 0xFF || cell >= 0xFFFF) return false;
			refinement->data3 += 1u << 16;
			cell++;
		}
	}
	return true;
}

// The entries build_cache makes from a spec: one per argument word, return:
// entry and refinement, one for the locals' count, one for a native's
// refinement count. Every copy of a method builds a cache that lives as long
// as the copy: it is made to size.
uint32_t cache_entries(const Cell* spec, uint32_t length, bool native) {
	uint32_t entries = 0, refinements = 0;
	bool in_locals = false, locals = false;
	for (const Cell* c = spec; c < spec + length; c++) {
		Type t = cell::type_of(c);
		if (in_locals && t != T_SET_WORD) continue;
		in_locals = false;
		if (t == T_REFINEMENT && symbol::resolve(c->data2) == symbol::resolve(words::sym_local)) {
			in_locals = locals = true;
		} else if (t == T_REFINEMENT) {
			refinements++;
			entries++;
		} else if (t == T_WORD || t == T_GET_WORD || t == T_LIT_WORD || t == T_SET_WORD) {
			entries++;
		}
	}
	return entries + locals + (native && refinements > 0);
}

}  // namespace

Cell* build_cache(const Cell* fn) {
	Cell* slot;
	bool native = cell::is(fn, T_NATIVE) || cell::is(fn, T_ACTION);
	Series* spec_buffer = memory::series(fn->data2);
	Node n = memory::alloc_cells(
		std::max(1u, cache_entries(spec_buffer->head_cell(), spec_buffer->used() / sizeof(Cell), native)));
	Cell cache{T_BLOCK, 0, n, 0};
	Series* spec = memory::series(fn->data2);
	uint32_t spec_len = spec->used() / sizeof(Cell);
	int32_t refinements = 0;
	bool complete = true;
	bool plain = true;
	bool after_return = false;    // a return: entry came before the first refinement
	bool after_refinement = false;
	uint32_t arguments = 0;        // required ones
	uint32_t refinement_args = 0;
	bool in_locals = false;
	int32_t locals = 0;
	for (uint32_t i = 0; i < spec_len; i++) {
		Cell c = *(memory::series(fn->data2)->head_cell() + i);
		Type t = cell::type_of(&c);
		if (in_locals) {
			if (t == T_SET_WORD) {
				in_locals = false;
			} else {
				locals++;
				continue;
			}
		}
		uint32_t mode = 0;
		switch (t) {
		case T_WORD: mode = ARG_EVALUATED; break;
		case T_GET_WORD: mode = ARG_LITERAL; break;
		case T_LIT_WORD: mode = ARG_ESCAPABLE; break;
		case T_SET_WORD: mode = ARG_NOT_ARGUMENT; break;
		case T_REFINEMENT:
			if (symbol::resolve(c.data2) == symbol::resolve(words::sym_local)) {
				in_locals = true;
				locals = 1;
				continue;
			}
			if (!native) plain = false;
			after_refinement = true;
			refinements++;
			c.data3 = uint32_t(refinements);
			*memory::alloc_at_tail(memory::series(n)) = c;
			continue;
		default: continue;
		}
		Cell ts{T_TYPESET | mode, 0, 0, 0};
		uint64_t types = 0;
		Cell* spec_types = i + 1 < spec_len ? memory::series(fn->data2)->head_cell() + i + 1 : nullptr;
		if (spec_types && cell::is(spec_types, T_BLOCK)) {
			Series* tb = memory::series(spec_types->data2);
			for (Cell* e = tb->head_cell() + spec_types->data1; e < tb->tail_cell(); e++) {
				const Cell* tv = e;
				if (cell::is(e, T_WORD)) tv = value_cell(e);
				if (!tv || cell::is(tv, T_UNSET)) {
					// A type word not defined yet (start-up): accept anything
					// for now and build the cache again on the next call.
					complete = false;
					types = ALL_TYPES;
					continue;
				}
				if (cell::is(tv, T_DATATYPE) && tv->data1 < TYPE_COUNT)
					types |= 1ull << tv->data1;
				else if (cell::is(tv, T_TYPESET))
					for (uint32_t ty = 1; ty < TYPE_COUNT; ty++)
						if (block::typeset_has(tv, Type(ty))) types |= 1ull << ty;
			}
		} else {
			types = ALL_TYPES;
		}
		set_entry_types(&ts, types);
		*memory::alloc_at_tail(memory::series(n)) = ts;
		if (mode == ARG_NOT_ARGUMENT) {
			if (!after_refinement) after_return = true;
		} else if (after_refinement) {
			refinement_args++;
		} else {
			if (after_return) plain = false;
			arguments++;
		}
	}
	if (locals > 0) {
		Cell count;
		cell::make_integer(&count, locals);
		*memory::alloc_at_tail(memory::series(n)) = count;
	}
	if (native && refinements > 0) {
		Cell count;
		cell::make_integer(&count, refinements);
		*memory::alloc_at_tail(memory::series(n)) = count;
	}
	if (!complete) cache.header |= CACHE_INCOMPLETE;
	uint32_t tail = native ? refinement_args : uint32_t(locals);
	if (plain && arguments < 256 && tail < 0x10000 && refinements < 32) {
		cache.header |= CACHE_PLAIN;
		cache.data3 = arguments | (tail << 8) | (uint32_t(refinements) << 24);
		if (native && lay_out_refinements(n, arguments, false)) cache.header |= CACHE_LAID_OUT;
	} else if (!native && refinements > 0 && refinements < 32 && !after_return && arguments < 256 &&
		lay_out_refinements(n, arguments, true)) {
		// A function with refinements: a call through a path fills them as a
		// native's (see fetch_refined); a call by word takes the general fetch.
		cache.header |= CACHE_LAID_OUT;
		cache.data3 = arguments | (uint32_t(refinements) << 24);
	}
	bool shaped = complete && (cache.header & CACHE_PLAIN);
	if (native) {
		uint32_t flags = native_flags(fn);
		if (!shaped || !call_plans::frameless_shape(int32_t(arguments), memory::series(n)->head_cell()))
			flags &= ~call_plans::FRAMELESS;
		cache.header |= flags;
	} else {
		cache.header |= call_plans::leaf_flag(fn, shaped ? int32_t(arguments) : -1, memory::series(n)->head_cell());
	}
	slot = more_cell(fn, MORE_CACHE);
	*slot = cache;
	return slot;
}

void apply(const Cell* fn, const Cell* args, const Cell* path, const Cell* name, uint32_t mode) {
	Series* s = memory::series(args->data2);
	int32_t tail = int32_t(s->used() / sizeof(Cell));
	int32_t head = int32_t(args->data1);
	Code code{args->data2, head < tail ? head : tail, tail};
	eval_call(fn, code, code.pos, false, name, path, nullptr, mode, false);
}

}  // namespace vyn::interpreter
