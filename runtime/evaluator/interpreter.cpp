// The evaluation loop: expressions, statements and blocks, assignments, and
// the interpreter's state and start-up.
#include "runtime/evaluator/interpreter.h"

#include <cstdlib>
#include <cstring>

#include "runtime/datatypes/block.h"
#include "runtime/evaluator/compiled/case_calls.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/roots.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::interpreter {

Cell current_code;
SavedCode* saved_code = nullptr;
TracingFlag tracing = {0};
bool fast_paths = true;
uint32_t pure_after = 7 * CACHE_CALL;
Cell tracer;
uint32_t event_mask = 0x1FFFF;

// Functions marked `trace` set tracing to this while a tracer is installed.
bool trace_all = false;

const int32_t NO_REFINEMENTS[32] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
	-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};

namespace {

// Evaluates a set-word: the value of the next expression goes into the
// word. `set_word` is read before anything runs (it may be the code's own
// cell), and kept as the frame's first cell. Never split into by-value
// words: the push reads it whole.
[[gnu::noipa]] int32_t eval_set_word(Code& code, int32_t pos, const Cell* set_word, bool push) {
	context::resolve(set_word);  // kept in the code's cell: the next run takes the quick way
	stack::mark_interp_native(set_word);
	Cell* word = stack::push(set_word);
	fire(EV_PUSH, &code, pos, word, nullptr);
	Cell* at = code.cell_at(pos);
	if (!at) errors::fire(errors::id::script_need_value, word);
	int32_t simple = eval_simple(code, pos, at, false);
	if (simple >= 0) {
		pos = simple;
	} else {
		code.pos = pos;
		pos = eval_expression(code, false, true, false);
	}
	if (errors::pending) return pos;
	Cell* value = stack::arguments + 1;
	word = stack::arguments;
	fire(EV_SET, &code, pos, value, word);
	if (cell::is(value, T_UNSET)) errors::fire(errors::id::script_need_value, word);
	context::assign(word, value);
	stack::set_last(value);
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	return pos;
}

// The same for a value quick_value worked out up to `pos` (`partial`), its
// operator there called in full when `more`: each operator's call opens its
// own frame before anything can raise.
[[gnu::noinline]] int32_t set_word_operators(Code& code, int32_t pos, const Cell* set_word, const Cell* partial,
	bool more) {
	Cell* word = stack::push(set_word);
	Cell* value = stack::push(partial);
	if (more) pos = apply_operator_run(code, pos, value, true, nullptr, true);
	if (errors::pending) return pos;
	return assign_pushed(word, pos);
}

// With `partial`, the value's expression was worked out up to `pos` (see
// quick_value): that value goes on from there, its operator at `pos` called
// in full when `more`.
int32_t eval_set_path(Code& code, int32_t pos, const Cell* set_path, bool push, const Cell* partial = nullptr,
	bool more = false) {
	Cell path = *set_path;
	fire(EV_PUSH, &code, pos, &path, nullptr);
	if (!partial && pos >= code.limit()) errors::fire(errors::id::script_need_value, &path);
	Cell frame_name;
	cell::set(&frame_name, T_WORD, 0, words::sym_set_path, 0xFFFFFFFFu);
	stack::mark_interp_native(&frame_name);
	if (partial) {
		Cell* slot = stack::push(partial);
		if (more) pos = apply_operator_run(code, pos, slot, true, nullptr, true);
	} else {
		code.pos = pos;
		pos = eval_expression(code, false, true, false);
	}
	if (errors::pending) return pos;
	fire(EV_SET, &code, pos, stack::arguments, &path);
	// The value is the frame's first cell: the path evaluation sets from it.
	if (general_only() || !set_field(&path, stack::arguments)) {
		eval_path(&path, nullptr, true, false, false, false);
		if (errors::pending) return pos;
	}
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	return pos;
}

bool is_system_issue(const Cell* issue) {
	uint32_t s = symbol::resolve(issue->data2);
	return s == symbol::resolve(words::sym_system) || s == symbol::resolve(words::sym_system_global);
}

void trace_error(const Cell* error) { fire_event(EV_ERROR, nullptr, -1, error, nullptr); }

}  // namespace

void init() {
	lexer::callback_hooks.inspect = inspect_lexer_callback;
	lexer::callback_hooks.call = call_lexer_callback;
	block::call_comparator = call_comparator;
	stack::hooks.trace_error = trace_error;
	cell::make_unset(&current_code);
	cell::make_none(&tracer);
	const char* compiled = std::getenv("VYN_COMPILED");
	fast_paths = !(compiled && std::strcmp(compiled, "0") == 0);
	tracing.bits = fast_paths ? 0 : TracingFlag::GENERAL;
	callbacks = 0;
	const char* after = std::getenv("VYN_PURE_AFTER");
	int calls = after && *after >= '0' && *after <= '7' && !after[1] ? *after - '0' : 7;
	pure_after = uint32_t(calls) * CACHE_CALL;
	event_mask = 0x1FFFF;
}

void no_return() { errors::fire(errors::id::script_no_return); }

// The rest of a foreach statement at code.pos whose body's compiled steps
// declined a value (see number_blocks::resumed): the native runs from that
// value on. The position after the statement.
[[gnu::noinline]] int32_t resume_foreach(Code& code, bool push) {
	number_blocks::Resumed r = number_blocks::resumed;
	number_blocks::resumed.pos = -1;
	Cell* name = code.at(code.pos);
	return foreach_call(value_cell(name), code, code.at(code.pos + 1), &r.series, code.at(r.body), push, name);
}

void run_pushed(Code& code, const Cell* block, Cell* mark) { run_expressions<true>(code, block, mark); }

// Block evaluation as the tracer sees it: in a frame of its own.
void eval_traced(Code& code, const Cell* block, bool chain) {
	stack::mark_symbol(stack::body_symbol, stack::OPEN_EVAL);
	fire(EV_ENTER, &code, code.pos, nullptr, nullptr);
	if (code.pos >= code.limit()) {
		interpreter::safe_point();  // a loop step, even with an empty body
		stack::set_result(&UNSET_CELL);
	} else {
		run_expressions<false>(code, block, stack::arguments);
		if (errors::pending) return;
	}
	fire(EV_EXIT, &code, code.pos, stack::arguments, nullptr);
	if (chain)
		stack::unwind_last();
	else
		stack::unwind();
}

namespace {

// A block whose statement at code.pos the compiled steps left to the general
// way (see number_blocks::run_at): that one and those after it, from `mark`.
[[gnu::noinline]] void run_mixed(Code& code, const Cell* block, Cell* mark) {
	run_expressions<true, true, true>(code, block, mark);
}

}  // namespace

// eval_block for a block whose statements compile (see number_blocks): they
// run compiled where they can, each other one the general way. The
// statements from its index on have run up to `pos` (see
// number_blocks::run_first; a CALLEE_CHANGED bit on it aside), from the
// stack's top `mark`.
[[gnu::noinline]] void eval_compiled(const Cell* block, bool chain, int32_t pos, Cell* mark) {
	if (pos >= 0) {
		stack::guard_native_stack();
		Code code(block);
		CodeSaver saver;
		code.pos = pos & ~number_blocks::CALLEE_CHANGED;
		run_mixed(code, block, mark);
		if (errors::pending) return;
	} else if (errors::pending) {
		return;  // a break the steps made
	}
	if (chain) stack::move_cell(stack::arguments, mark);
}

namespace {

// Whether a block's statements run compiled (see number_blocks).
inline bool compiled(const Cell* block) {
	return !general_only() && !number_blocks::known_declined(block) && number_blocks::compiles(block);
}

}  // namespace

void eval(const Cell* block, bool chain) { eval_block(block, chain); }

void eval_statements(const Cell* block, bool chain) {
	if (general_only() || number_blocks::known_declined(block)) return eval_block(block, chain);
	Cell* mark = stack::top;
	int32_t pos = number_blocks::run_first(block);
	if (pos == number_blocks::NOT_COMPILED) return eval_block(block, chain);
	eval_compiled(block, chain, pos, mark);
}

int32_t eval_next_at(const Cell* block, bool push) {
	Series* s = memory::series(block->data2);
	int32_t tail = int32_t(s->used() / sizeof(Cell));
	int32_t head = int32_t(block->data1);
	if (head >= tail) {
		Cell unset{T_UNSET, 0, 0, 0};
		store(&unset, push);
		return head;
	}
	Code code{block->data2, head, tail};
	CodeSaver saver;
	current_code = *block;
	stack::mark_symbol(stack::body_symbol, stack::OPEN_INTERP_NATIVE);
	int32_t pos = eval_expression(code, false, true, false);
	if (errors::pending) return pos;
	if (push)
		stack::unwind();
	else
		stack::unwind_last();
	if (!push) stack::top = stack::arguments + 1;
	return pos;
}

void eval_value(const Cell* value, bool push) {
	Node n = memory::alloc_cells(1);
	*memory::alloc_at_tail(memory::series(n)) = *value;
	roots::Guard guard(&n);
	Code code{n, 0, 1};
	eval_expression(code, false, push, false);
}

namespace {

// A set-word's expression while no tracer runs (see eval_expression).
[[gnu::always_inline]] inline int32_t set_word_expression(Code& code, bool sub, bool push, Cell* at) {
	// A word of a function or the global context, or of an object without
	// change handlers, set to a value quick_value works out takes no
	// frame; else the general way goes on from where it got to (from the
	// start for an object's word: quick_value ran nothing).
	// The word is read first: a quick call may change the code's cells.
	Node ctx = at->data1;
	int32_t index = int32_t(at->data3);
	Cell value;
	bool more = true;
	int32_t next = -1;
	bool field = ctx && index >= 0 && context::is_object_quick(ctx);
	if (push && field && context::sets_quietly(ctx)) {
		Cell* values = context::values(ctx);
		WordValues words(ctx, values);
		next = quick_value(code, code.pos + 1, &value, more, words);
		if (next == QUICK_CALL) {  // one with no effect: the general way may make it again
			Cell fn = value;
			next = quick_callable(&fn) ? quick_call(&fn, code, code.pos + 2, &value, 0, false) : -1;
			more = cell::is(&value, T_UNSET);  // raises need-value the general way
		}
		if (next >= 0 && !more) {
			VYN_COUNT(to_compiled(QUICK));
			context::word_cell(ctx, uint32_t(index))->header |= context::WORD_ASSIGNED;
			stack::move_cell(values + index, &value);
			stack::push(&value);
			return next;
		}
		next = -1;
	} else if (push && ctx && index >= 0 && !field) {
		// Nothing runs in quick_value: the values stay where they are.
		Cell* values = context::values(ctx);
		WordValues words(ctx, values);
		next = quick_value(code, code.pos + 1, &value, more, words);
		if (next >= 0 && !more && values) {
			VYN_COUNT(to_compiled(QUICK));
			stack::move_cell(values + index, &value);
			stack::push(&value);
			return next;  // no operator follows the value
		}
		if (next == QUICK_CALL && values) {
			Cell result;
			Cell set_word = *at;
			bool quick = quick_callable(&value) && !known_not_quick_call(code.node, uint32_t(code.pos + 1));
			int32_t pos = quick ? quick_call(&value, code, code.pos + 2, &result, 0, true) : -1;
			if (pos >= 0) {  // no operator follows the call
				VYN_COUNT(to_compiled(QUICK));
				if (__builtin_expect(cell::is(&result, T_UNSET), false)) {  // raises need-value in its frame
					Cell* word = stack::push(&set_word);
					stack::push(&result);
					return assign_pushed(word, pos);
				}
				stack::move_cell(values + index, &result);
				stack::push(&result);
				return pos;
			}
		}
		if (next == QUICK_CALL) {  // the word's value is a function: called at once
			Cell* start = stack::top;
			int32_t pos = set_word_call(code, code.pos + 1, at, &value);
			code.sync();  // the call may have changed the code
			return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
		}
	}
	Cell* start = push ? stack::top : stack::arguments;
	int32_t pos =
		next >= 0 ? set_word_operators(code, next, at, &value, more) : eval_set_word(code, code.pos + 1, at, push);
	code.sync();  // a change handler may have run
	return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
}

// The same for a set-path to an object's field (see set_field), its value
// pushed; -1 (nothing done) when quick_value does not start the value.
[[gnu::always_inline]] inline int32_t set_path_expression(Code& code, bool sub, Cell* at) {
	Cell value;
	bool more = true;
	WordValues words;
	int32_t next = quick_value(code, code.pos + 1, &value, more, words);
	if (next == QUICK_CALL && quick_callable(&value)) {
		Cell fn = value;
		next = quick_call(&fn, code, code.pos + 2, &value, 0, false);
		more = false;  // no operator follows the call
	}
	if (next < 0) return -1;
	if (!more && set_field(at, &value)) {
		VYN_COUNT(to_compiled(PATHS));
		stack::push(&value);
		return next;
	}
	Cell* start = stack::top;
	int32_t pos = eval_set_path(code, next, at, true, &value, more);
	code.sync();
	return errors::pending || sub ? pos : eval_operators(code, pos, start, true);
}

}  // namespace

// The statements of a loop's body that assign, outside eval_expression: the
// assignments of number code take no frame of eval_expression's size.
[[gnu::noinline]] int32_t set_word_statement(Code& code, Cell* at) {
	if (__builtin_expect(general_only(), false)) return eval_expression(code, false, true, false);
	VYN_COUNT(add(GENERAL));
	return set_word_expression(code, false, true, at);
}

[[gnu::noinline]] int32_t set_path_statement(Code& code, Cell* at) {
	if (__builtin_expect(general_only(), false)) return eval_expression(code, false, true, false);
	VYN_COUNT(add(GENERAL));
	int32_t pos = set_path_expression(code, false, at);
	if (pos >= 0) return pos;
	// As eval_expression's general way, quick_value not tried again.
	Cell* start = stack::top;
	Cell path = *at;
	pos = eval_set_path(code, code.pos + 1, &path, true);
	code.sync();
	return errors::pending ? pos : eval_operators(code, pos, start, true);
}

namespace {

// The operators after a call whose last argument is a block literal (if,
// either, case, foreach), its value pushed or made the frame's: none
// followed when the call began, but the block it ran can have written one
// there, or set the word there to one. Only a word can be one: the word's
// value is looked up out of line.
[[gnu::noinline]] int32_t operators_after_word(Code& code, int32_t pos, bool push) {
	Cell* op = operator_at(code, pos);
	return op ? apply_operators(code, pos, push ? stack::top - 1 : stack::arguments, push, op) : pos;
}

[[gnu::always_inline]] inline int32_t operators_after_literal(Code& code, int32_t pos, bool push) {
	// After an error or an exit the code is not read: the call left it
	// unsynced, and a collection in the branch may have moved its cells.
	if (errors::pending) return pos;
	Cell* next = code.cell_at(pos);
	if (__builtin_expect(!next || !cell::is(next, T_WORD), true)) return pos;
	return operators_after_word(code, pos, push);
}

// A case (`fn`, the value of the word at `at`) whose frameless form declined:
// called in full, not tried again.
[[gnu::noinline]] int32_t case_call(Code& code, bool sub, bool push, const Cell* fn, const Cell* at) {
	Cell word = *at;
	Cell* start = push ? stack::top : stack::arguments;
	int32_t pos = call_untraced(fn, code, code.pos + 1, push, &word, true);
	return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
}

}  // namespace

int32_t eval_expression(Code& code, bool sub, bool push, bool prefix) {
	if (__builtin_expect(!general_only(), true)) {
		VYN_COUNT(add(GENERAL));
		// The common expressions first: a literal, a word's value, a call
		// through a word. Anything else, and a word that would raise, takes
		// the general path below.
		Cell* at = code.at(code.pos);
		Type t = cell::type_of(at);
		if (t == T_WORD) {
			if (Cell* v = value_cell(at)) {
				Type vt = cell::type_of(v);
				if (is_function_type(vt)) {
					if (quick_callable(v)) {
						Cell value;
						int32_t pos = VYN_COUNT_TAKEN(cell::is(v, T_FUNCTION) ? eval_counts::LEAF_CALLS : eval_counts::QUICK,
							quick_call(v, code, code.pos + 1, &value, 0, true));
						if (pos >= 0) {
							Cell* slot = push ? stack::push(&value) : stack::set_result(&value);
							return sub ? pos : eval_operators(code, pos, slot, push);
						}
					} else if (vt == T_NATIVE && v->data1 < natives::N_EITHER) {  // if, unless, either
						if (may_branch_literal(code.node, code.pos)) {
							int32_t pos = VYN_COUNT_TAKEN(eval_counts::QUICK, branch_literal(v, code, code.pos + 1, push, at));
							if (pos >= 0) return sub ? pos : operators_after_literal(code, pos, push);
							note_not_branch(code.node, code.pos);  // nothing ran
						}
					} else if (vt == T_NATIVE && v->data1 + 1 == natives::N_FOREACH) {
						int32_t pos = VYN_COUNT_TAKEN(eval_counts::QUICK, foreach_literal(v, code, code.pos + 1, push, at));
						if (pos >= 0) return sub ? pos : operators_after_literal(code, pos, push);
					} else if (vt == T_NATIVE && v->data1 + 1 == natives::N_WHILE) {
						int32_t pos = VYN_COUNT_TAKEN(eval_counts::QUICK, while_literal(v, code, code.pos + 1, push, at));
						if (pos >= 0) return sub ? pos : operators_after_literal(code, pos, push);
					} else if (vt == T_NATIVE && v->data1 + 1 == natives::N_CASE) {
						int32_t pos = VYN_COUNT_TAKEN(eval_counts::FRAMELESS, case_calls::run(code, code.pos + 1, push, at));
						if (pos >= 0) return sub ? pos : operators_after_literal(code, pos, push);
						return case_call(code, sub, push, v, at);
					}
					Cell word = *at;
					Cell* start = push ? stack::top : stack::arguments;
					int32_t pos = call_untraced(v, code, code.pos + 1, push, &word);
					return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
				}
				if (vt != T_UNSET && vt != T_OP) {
					Cell* slot = push ? stack::push(v) : stack::set_result(v);
					return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
				}
			}
		} else if (INERT.at[t]) {
			Cell* slot = push ? stack::push(at) : stack::set_result(at);
			return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
		} else if (t == T_PATH) {
			const Cell* first;
			Method method;
			if (const Cell* v = path_value(at, first, method)) {
				VYN_COUNT(to_compiled(PATHS));
				Cell* slot = push ? stack::push(v) : stack::set_result(v);
				return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
			}
			if (first && is_function_type(cell::type_of(first))) {
				Cell* start = push ? stack::top : stack::arguments;
				int32_t pos = call_path(code, code.pos + 1, at, first, push);
				return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
			}
			if (method.fn) {
				Cell* start = push ? stack::top : stack::arguments;
				int32_t pos = call_field(code, method, push);
				return errors::pending || sub ? pos : eval_operators(code, pos, start, push);
			}
		} else if (t == T_SET_WORD) {
			return set_word_expression(code, sub, push, at);
		} else if (t == T_SET_PATH && push) {
			int32_t pos = set_path_expression(code, sub, at);
			if (pos >= 0) return pos;
		} else if (t == T_PAREN) {
			Cell number;
			if (paren_number(at, &number) || quick_paren_value(at, &number)) {
				VYN_COUNT(to_compiled(QUICK));
				Cell* slot = push ? stack::push(&number) : stack::set_result(&number);
				return sub ? code.pos + 1 : eval_operators(code, code.pos + 1, slot, push);
			}
			// The paren's value is pushed, or becomes the frame's result.
			Cell paren;
			stack::move_cell(&paren, at);
			int32_t pos = code.pos + 1;
			Cell* start = push ? stack::top : stack::arguments;
			if (!push) stack::top = stack::arguments;
			eval_block(&paren, !push);
			code.sync();
			if (errors::pending) return pos;
			if (!push) stack::top = stack::arguments + 1;
			return sub ? pos : eval_operators(code, pos, start, push);
		}
	}
	Cell* start = push ? stack::top : stack::arguments;
	int32_t pos = code.pos;
	Cell value = *code.at(pos);
	pos++;
	fire(EV_FETCH, &code, pos - 1, &value, nullptr);
	VYN_COUNT(if (general_only()) add(GENERAL));  // else counted above
	switch (cell::type_of(&value)) {
	case T_PAREN:
		// The paren's value is pushed, or becomes the frame's result.
		if (!push) stack::top = stack::arguments;
		eval(&value, !push);
		code.sync();
		if (errors::pending) return pos;
		if (!push) stack::top = stack::arguments + 1;
		break;
	case T_SET_WORD: {
		// The code's own cell keeps the place found, as a word's does.
		Cell* own = code.at(pos - 1);
		if (cell::is(own, T_SET_WORD) && own->data2 == value.data2) {
			context::resolve(own);
			value = *own;
		}
		pos = eval_set_word(code, pos, &value, push);
		code.sync();  // a change handler may have run
		if (errors::pending) return pos;
		break;
	}
	case T_SET_PATH:
		pos = eval_set_path(code, pos, &value, push);
		code.sync();
		if (errors::pending) return pos;
		break;
	case T_GET_WORD: store(word_value(code.at(pos - 1)), push); break;
	case T_LIT_WORD:
		cell::set_type(&value, T_WORD);
		store(&value, push);
		break;
	case T_WORD: {
		Cell* v = word_value(code.at(pos - 1));
		Type t = cell::type_of(v);
		if (t == T_UNSET) errors::fire(errors::id::script_no_value, &value);
		if (is_function_type(t)) {
			pos = eval_call(v, code, pos, push, &value, nullptr, nullptr, 0, false);
			if (errors::pending) return pos;
			break;
		}
		if (t == T_OP) errors::fire(errors::id::script_no_op_arg, &value);
		store(v, push);
		break;
	}
	case T_PATH:
		code.pos = pos;
		pos = eval_path(&value, &code, false, false, push, false);
		code.sync();
		if (errors::pending) return pos;
		break;
	case T_GET_PATH:
		code.pos = pos;
		pos = eval_path(&value, &code, false, true, push, false);
		code.sync();
		if (errors::pending) return pos;
		break;
	case T_LIT_PATH:
		cell::set_type(&value, T_PATH);
		store(&value, push);
		break;
	case T_OP: errors::fire(errors::id::internal_not_done);
	case T_NATIVE:
	case T_ACTION:
	case T_FUNCTION:
	case T_ROUTINE:
		if (prefix) {
			store(&value, push);
			break;
		}
		pos = eval_call(&value, code, pos, push, nullptr, nullptr, nullptr, 0, false);
		if (errors::pending) return pos;
		break;
	case T_ISSUE:
		if (pos < code.limit() && cell::is(code.at(pos), T_BLOCK) && is_system_issue(&value))
			errors::fire(errors::id::internal_vyn_system);
		store(&value, push);
		break;
	default: store(&value, push); break;
	}
	fire(EV_PUSH, &code, pos, push ? stack::top - 1 : stack::arguments, nullptr);

	if (!sub) {
		pos = eval_operators(code, pos, start, push);
		if (errors::pending) return pos;
	}
	if (!push) fire(EV_EXPR, &code, pos, stack::arguments, nullptr);
	return pos;
}

void LoopCode::prepare(const Cell* body) { numbers = cell::is(body, T_BLOCK) && compiled(body); }

// An empty block, or any under a tracer, takes the general way; a body
// whose statements compile runs so (see number_blocks). No empty block
// has a compiled form: its tail is read only when the form declines.
void LoopCode::step(const Cell* block) {
	if (__builtin_expect(general_only(), false)) return eval(block, true);
	stack::guard_native_stack();
	Cell* mark = stack::top;
	if (__builtin_expect(numbers, false)) {
		int32_t pos = number_blocks::run_fresh(block, int32_t(block->data1));
		if (pos >= 0) {
			Code code(block);
			if (code.pos >= code.limit()) return eval(block, true);
			code.pos = pos;
			if (code.pos & number_blocks::CALLEE_CHANGED) {
				// A callee other than the compiled one mostly stays so for
				// the loop's life (a function passed in, a closure picked
				// for it): the steps after this one run the general way at once.
				numbers = false;
				code.pos &= ~number_blocks::CALLEE_CHANGED;
			}
			run_mixed(code, block, mark);
		}
	} else {
		Code code(block);
		if (code.pos >= code.limit()) return eval(block, true);
		run_expressions<true, true>(code, block, mark);
	}
	stack::move_cell(&current_code, &saved);
	if (!errors::pending) stack::move_cell(stack::arguments, mark);
}

}  // namespace vyn::interpreter
