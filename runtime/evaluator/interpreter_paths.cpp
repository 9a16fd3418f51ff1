// Paths: their evaluation, the values of paths that run nothing, and the
// number code of parens.
#include "runtime/evaluator/interpreter.h"
#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/routine.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/compiled/path_steps.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/places.h"
#include "runtime/evaluator/pure_functions.h"
#include "runtime/evaluator/stack.h"
#include "runtime/evaluator/type_tests.h"
#include "runtime/registry.h"
#include "runtime/roots.h"
#include "runtime/symbol.h"
#include "runtime/words.h"
#include <algorithm>
#include <array>

namespace vyn::interpreter {

namespace {

// Values a path step changes in place (the cell itself holds them): after a
// set, each must be stored back into the value it came from.
bool is_immediate(Type t) {
	switch (t) {
	case T_PAIR: case T_TUPLE: case T_TIME: case T_DATE: case T_POINT2D: case T_POINT3D: case T_MONEY:
	case T_EVENT:
		return true;
	default: return false;
	}
}

// A set field of an object, read by a word step, without the action
// dispatch; null sends the step the general way (other types, errors).
// The selector is bound to the object, as the general step binds it: a
// function called through the path is named by it in call traces.
inline const Cell* object_field(const Cell* current, Cell* selector, bool case_sensitive) {
	if (!cell::is(current, T_OBJECT) || !cell::is(selector, T_WORD) || case_sensitive) return nullptr;
	Node ctx = current->data1;
	int32_t k;
	const Cell* v = context::field(ctx, selector->data2, k);
	if (!v || cell::is(v, T_UNSET)) return nullptr;
	selector->data1 = ctx;
	selector->data3 = uint32_t(k);
	return v;
}

// The value the steps of a path from `e` to `end` reach from `v` (see
// path_steps), read in place with no effect; null at any step that needs
// the general path (it raises or goes on there).
[[gnu::always_inline]] inline const Cell* walk_fields(const Cell* e, const Cell* end, const Cell* v) {
	return path_steps::walk(e, end, v);
}

// The first word's value of a path of two or more elements, or null; `e`
// and `end` are set to the path's second element and its tail.
[[gnu::always_inline]] inline const Cell* path_start(const Cell* path, const Cell*& e, const Cell*& end) {
	Series* ps = memory::series(path->data2);
	Cell* first = ps->head_cell() + path->data1;
	end = ps->tail_cell();
	e = first + 1;
	if (e >= end || !cell::is(first, T_WORD)) return nullptr;
	return value_cell(first);
}

// The same, the first word found through `words` when it can be.
[[gnu::always_inline]] inline const Cell* path_start(const Cell* path, const Cell*& e, const Cell*& end,
	WordValues& words) {
	Series* ps = memory::series(path->data2);
	Cell* first = ps->head_cell() + path->data1;
	end = ps->tail_cell();
	e = first + 1;
	if (e >= end || !cell::is(first, T_WORD)) return nullptr;
	const Cell* v = words.find(first);
	return v ? v : value_cell(first);
}

}  // namespace

namespace {

[[gnu::noinline]] const Cell* walked_value(const Cell* path, WordValues& words) {
	const Cell *e, *end;
	const Cell* v = path_start(path, e, end, words);
	if (v) v = walk_fields(e, end, v);
	return v && PLAIN_VALUE.at[cell::type_of(v)] ? v : nullptr;
}

// The item a path of a word and an integer (`t/1`) picks from the block
// that is the word's value, or null: the commonest path, read with no
// register saved. Any other path, or a read that fails, takes the walk.
[[gnu::always_inline]] inline const Cell* item_value(const Cell* path, WordValues& words) {
	Series* ps = memory::series(path->data2);
	const Cell* first = ps->head_cell() + path->data1;
	if (first + 2 != ps->tail_cell() || !cell::is(first, T_WORD) || !cell::is(first + 1, T_INTEGER)) return nullptr;
	const Cell* v = words.find(first);
	if (!v) return nullptr;
	v = block_item(v, first + 1);
	return v && PLAIN_VALUE.at[cell::type_of(v)] ? v : nullptr;
}

}  // namespace

// A path read that only passes object fields and block items, to a value
// that is not a function (see walk_fields); null sends it the general way.
const Cell* path_value(const Cell* path, WordValues& words) {
	const Cell* v = item_value(path, words);
	return v ? v : walked_value(path, words);
}

const Cell* path_value(const Cell* path) {
	WordValues words;
	const Cell* v = item_value(path, words);
	return v ? v : walked_value(path, words);
}

// The same, `first` set to the first word's value (null when there is none):
// a path whose read fails there calls it when it is a function. A path
// whose steps reach an object's field that holds a function (a method)
// leaves it in `method`, its value null otherwise.
const Cell* path_value(const Cell* path, const Cell*& first, Method& method) {
	const Cell *e, *end;
	method.fn = nullptr;
	first = path_start(path, e, end);
	const Cell* object = first ? walk_fields(e, end - 1, first) : nullptr;
	const Cell* last = end - 1;
	if (!object || !has_fields(object) || !cell::is(last, T_WORD)) {
		const Cell* v = object ? walk_fields(last, end, object) : nullptr;
		return v && PLAIN_VALUE.at[cell::type_of(v)] ? v : nullptr;
	}
	int32_t index;
	const Cell* v = context::field(object->data1, last->data2, index);
	if (!v || cell::is(v, T_UNSET)) return nullptr;
	if (PLAIN_VALUE.at[cell::type_of(v)]) return v;
	if (cell::is(object, T_OBJECT) && is_function_type(cell::type_of(v))) {
		method.fn = v;
		method.name = *last;
		method.name.data1 = object->data1;
		method.name.data3 = uint32_t(index);
	}
	return nullptr;
}

// The method a path of the code at `at` reached (see path_value), called
// while no tracer runs: the call eval_path makes, named by the last element
// bound to the object, without its walk. Answers the position after the
// call.
[[gnu::noinline]] int32_t call_field(Code& code, const Method& method, bool push) {
	Cell fn = *method.fn;
	Cell name = method.name;
	return call_untraced(&fn, code, code.pos + 1, push, &name);
}

namespace {

// How far a quick walk of number code got.
enum class Walk : uint8_t {
	NO,    // not number code: the general path evaluates it
	DONE,  // worked out
	FULL,  // needs the full walk (a path, a nested paren, a word not looked up yet)
};

// A number literal, or a word's number value (see WordValues::find); null
// otherwise, with `why` set.
[[gnu::always_inline]] inline const Cell* flat_number(const Cell* c, WordValues& words, Walk& why) {
	Type t = cell::type_of(c);
	if (t == T_WORD) {
		c = words.find(c);
		if (!c) {
			why = Walk::FULL;
			return nullptr;
		}
		t = cell::type_of(c);
	} else if (t == T_PATH || t == T_PAREN) {
		why = Walk::FULL;
		return nullptr;
	}
	if (t == T_FLOAT || t == T_INTEGER) return c;
	why = t == T_NATIVE ? Walk::FULL : Walk::NO;  // a math native's call (see math_call)
	return nullptr;
}

bool full_paren(const Cell* paren, Cell* out, uint32_t depth);
bool full_run(const Cell* c, const Cell* end, Cell* out, uint32_t depth);
bool run_value(const Cell* c, const Cell* end, Cell* out, uint32_t depth);

// A call at `c` of `fn` (the native number_operand met there), into `out`
// when the native answers a float for one number and raises nothing (see
// natives::pure_unary): as in any call, its argument is the value at c + 1
// with every operator after it, up to `end`.
bool math_call(const Cell* fn, const Cell* c, const Cell* end, Cell* out, uint32_t depth) {
	if (depth > 3 || c + 1 >= end || !run_value(c + 1, end, out, depth + 1)) return false;
	double r;
	if (!natives::pure_unary(fn->data1 + 1, number_value(out), r)) return false;
	cell::make_float(out, r);
	return true;
}

// A paren's operand: a plain value (see plain_value), a path's (see
// path_value), a nested paren's, or a native (a call: see math_call); null
// for any other.
inline const Cell* number_operand(const Cell* c, Cell* scratch, uint32_t depth, WordValues& words) {
	uint32_t t = cell::type_of(c);
	if (t == T_WORD) {
		const Cell* v = value_cell(const_cast<Cell*>(c));
		return v && (PLAIN_VALUE.at[cell::type_of(v)] || cell::is(v, T_NATIVE)) ? v : nullptr;
	}
	if (t == T_PATH) return path_value(c, words);
	if (t == T_PAREN) return paren_number(c, scratch, depth + 1) ? scratch : nullptr;
	return INERT.at[t] ? c : nullptr;
}

}  // namespace

// Parens of arithmetic are everywhere in number code ((dx * dx) + ...):
// one that holds only numbers (literals, words' values, paths' values,
// nested such parens) joined by the operators fast_op computes is worked
// out here into `out` without opening a block evaluation. Nothing is
// evaluated, so nothing runs and nothing can raise; false (out spoiled)
// sends the paren the general way, which then does all of it itself.
// `depth` bounds the nesting followed: code may hold itself.
// Literals and words are worked out here, making tail calls only so that
// no register is saved: the commonest parens ((dx * dx), (tr + ti)) hold
// nothing else. full_paren and full_run take over at any other operand.
[[gnu::noinline]] bool paren_walk(const Cell* paren, Cell* out, uint32_t depth) {
	Series* s = memory::series(paren->data2);
	const Cell* c = s->head_cell() + paren->data1;
	const Cell* end = s->tail_cell();
	if (c >= end) return false;
	WordValues operands;
	Walk why;
	const Cell* v = flat_number(c, operands, why);
	if (!v) return why == Walk::FULL && full_paren(paren, out, depth);
	stack::move_cell(out, v);
	while (++c < end) {
		if (c + 1 >= end || !cell::is(c, T_WORD)) return false;
		const Cell* op = context::indexed_value(c);
		if (!op) return full_run(c, end, out, depth);
		if (!cell::is(op, T_OP)) return false;
		NumberOp k = number_op_of(op);
		if (k == NumberOp::NONE) return false;
		const Cell* right = flat_number(c + 1, operands, why);
		if (!right) return why == Walk::FULL && full_run(c, end, out, depth);
		if (!number_op(k, out, right)) return false;
		c++;
	}
	return true;
}

// A path's paren may be read by a path of that paren (code may hold
// itself): the nesting is bounded as paren_walk bounds its own.
bool number_paren(const Cell* paren, Cell* out) {
	static uint32_t nesting = 0;
	if (nesting > 3) return false;
	nesting++;
	bool done = paren_number(paren, out);
	nesting--;
	return done;
}

namespace {

// paren_walk from the operator at `c` on, `out` holding its left operand.
[[gnu::noinline]] bool full_run(const Cell* c, const Cell* end, Cell* out, uint32_t depth) {
	if (depth > 3) return false;
	Cell scratch;
	WordValues words;
	for (; c < end; c += 2) {
		if (c + 1 >= end || !cell::is(c, T_WORD)) return false;
		const Cell* op = value_cell(const_cast<Cell*>(c));
		if (!op || !cell::is(op, T_OP)) return false;
		NumberOp k = number_op_of(op);
		if (k == NumberOp::NONE) return false;
		const Cell* right = number_operand(c + 1, &scratch, depth, words);
		if (!right) return false;
		if (cell::is(right, T_NATIVE))  // its argument takes the rest of the run
			return math_call(right, c + 1, end, &scratch, depth) && number_op(k, out, &scratch);
		if (!number_op(k, out, right)) return false;
	}
	return true;
}

// The value at `c` and the operators after it up to `end`, into `out`.
bool run_value(const Cell* c, const Cell* end, Cell* out, uint32_t depth) {
	Cell scratch;
	WordValues words;
	const Cell* v = number_operand(c, &scratch, depth, words);
	if (v && cell::is(v, T_NATIVE)) return math_call(v, c, end, out, depth);
	if (!v || !(cell::is(v, T_INTEGER) || cell::is(v, T_FLOAT))) return false;
	stack::move_cell(out, v);
	return full_run(c + 1, end, out, depth);
}

// paren_walk from a first operand it does not work out itself.
[[gnu::noinline]] bool full_paren(const Cell* paren, Cell* out, uint32_t depth) {
	if (depth > 3) return false;
	Series* s = memory::series(paren->data2);
	const Cell* c = s->head_cell() + paren->data1;
	return run_value(c, s->tail_cell(), out, depth);
}

}  // namespace

// A set-path reached as path_value reaches values whose last step names a
// field of an object without change handlers, or an item of a block that
// path_steps::item_to_set takes: the field or item is assigned as the path
// action would assign it. False (nothing done) for any other path.
bool set_field(const Cell* path, const Cell* value) {
	const Cell *e, *end;
	const Cell* parent = path_start(path, e, end);
	if (parent) parent = walk_fields(e, end - 1, parent);
	if (!parent) return false;
	e = end - 1;
	if (cell::is(parent, T_BLOCK)) {
		bool code;
		Cell* item = path_steps::item_to_set(parent, e, code);
		if (!item) return false;
		path_steps::set_item(item, value, code);
		return true;
	}
	// A port's fields are set as an object's (its path action is the object's).
	if (!has_fields(parent) || parent->data3) return false;
	if (!cell::is(e, T_WORD)) return false;
	Cell* slot = context::assigned_field(parent->data1, e->data2);
	if (!slot) return false;
	stack::move_cell(slot, value);
	return true;
}

namespace {

// The values of a path's steps are the cells from `base` up; step k was
// reached from step k - 1 by the path's element head + k. Stores each changed
// immediate value back into its container, and the first into its word.
void write_back(const Cell* path, int32_t head, int32_t last, Cell* base, Cell* first) {
	for (int32_t k = last - head - 1; k >= 0; k--) {
		Cell* value = base + k;
		if (!is_immediate(cell::type_of(value))) return;
		if (k == 0) {
			context::set(first, value);
			return;
		}
		Cell* at = memory::series(path->data2)->head_cell() + head + k;
		Cell element = cell::is(at, T_GET_WORD) ? *word_value(at) : *at;
		actions::eval_path(base + k - 1, &element, value, const_cast<Cell*>(path), nullptr, nullptr, head + k,
			false, false, true, false);
	}
}

}  // namespace

int32_t eval_path(const Cell* path_in, Code* code, bool set, bool get, bool push, bool case_sensitive) {
	Cell path = *path_in;
	Series* ps = memory::series(path.data2);
	int32_t len = int32_t(ps->used() / sizeof(Cell));
	int32_t head = int32_t(path.data1);
	if (head >= len) errors::fire(errors::id::script_empty_path);
	fire(EV_ENTER, code, code ? code->pos : -1, &path, nullptr);
	Cell* set_value = set ? stack::arguments : nullptr;  // a set-path's value: the frame's first cell
	Cell* base = stack::top;
	Cell first = *(memory::series(path.data2)->head_cell() + head);
	if (!cell::is(&first, T_WORD)) errors::fire(errors::id::script_word_first, &path);
	Cell* v = word_value(&first);
	Type vt = cell::type_of(v);
	if (is_function_type(vt)) {
		if (set) errors::fire(errors::id::script_invalid_path_set, &path);
		if (get) errors::fire(errors::id::script_invalid_path_get, &path);
		Cell fn = *v;
		Code here = code ? *code : Code{path.data2, len, len};
		here.sync();
		int32_t pos = eval_call(&fn, here, code ? code->pos : len, push, &first, &path, nullptr, 0, false);
		return pos;
	}
	if (vt == T_UNSET) errors::fire(errors::id::script_unset_path, &path, &first);
	stack::push(v);  // the current value
	Cell parent{T_NONE, 0, 0, 0};
	Cell previous = first;
	for (int32_t i = head + 1; i < len; i++) {
		Cell* at = memory::series(path.data2)->head_cell() + i;
		Cell element = *at;
		Cell selector = element;
		if (cell::is(&element, T_GET_WORD)) {
			selector = *word_value(at);  // the path's own cell keeps the index looked up
		} else if (cell::is(&element, T_PAREN)) {
			stack::mark_symbol(stack::body_symbol, stack::OPEN_INTERP_NATIVE);
			eval(&element, true);
			if (errors::pending) return code ? code->pos : 0;
			stack::unwind();
			selector = *(stack::top - 1);
			stack::pop(1);
		}
		if (cell::is(&selector, T_UNSET)) errors::fire(errors::id::script_invalid_path, &path, &element);
		bool last = i == len - 1;
		Cell* current = stack::top - 1;
		bool notify = false;
		if (set && last && len - head >= 3) {
			Type pt = cell::type_of(current);
			notify = pt == T_BLOCK || pt == T_PAREN || pt == T_HASH || (pt >= T_PATH && pt <= T_GET_PATH) ||
				(pt == T_OBJECT && current->data3 != 0 && cell::is(&previous, T_WORD));
		}
		Cell next;
		const Cell* field = nullptr;
		if (!(set && last)) {
			field = block_item(current, &selector);
			if (!field) field = object_field(current, &selector, case_sensitive);
		}
		if (field) {
			next = *field;
			parent = *current;
		} else {
			Cell parent_copy = *current;
			Cell* result = actions::eval_path(current, &selector, set && last ? set_value : nullptr, &path,
				&parent, &previous, i, case_sensitive, get, last, notify);
			parent = parent_copy;
			next = *result;
			stack::top = current + 1;  // a step that pushed its answer leaves one cell per step
			if (set && last && is_immediate(cell::type_of(current))) {
				write_back(&path, head, i, base, &first);
				stack::top = base;
				stack::push(&next);
				break;
			}
		}
		previous = selector;
		stack::push(&next);  // each step's value stays below the next one
		if (!set && !get && is_function_type(cell::type_of(&next)) && !last) {
			Cell fn = next;
			stack::top = base;
			Cell rest = path;
			rest.data1 = uint32_t(i);  // the function's element: the rest are its refinements
			Code here = code ? *code : Code{path.data2, len, len};
			here.sync();
			return eval_call(&fn, here, code ? code->pos : len, push, &selector, &rest, &parent, 0, false);
		}
		if (!set && !get && is_function_type(cell::type_of(&next)) && last) {
			Cell fn = next;
			stack::top = base;
			Code here = code ? *code : Code{path.data2, len, len};
			here.sync();
			return eval_call(&fn, here, code ? code->pos : len, push, &selector, nullptr, &parent, 0, false);
		}
	}
	Cell result = set ? *set_value : *(stack::top - 1);
	stack::top = base;
	fire(EV_EXIT, code, code ? code->pos : -1, &result, nullptr);
	store(&result, push);
	return code ? code->pos : len;
}

Node callbacks = 0;

}  // namespace vyn::interpreter
