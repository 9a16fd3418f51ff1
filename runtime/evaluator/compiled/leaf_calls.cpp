#include "runtime/evaluator/compiled/leaf_calls.h"

#include "runtime/evaluator/compiled/call_plans.h"

#include "runtime/datatypes/native.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::leaf_calls {

bool find(const Cell* fn, Leaf& leaf) {
	if (!cell::is(fn, T_FUNCTION)) return false;
	const call_plans::Plan* p = call_plans::of(fn);
	if (!p || !(p->flags & call_plans::LEAF)) return false;
	leaf.entry = p->entry;
	leaf.guard = p->guard;
	leaf.count = p->count;
	for (uint32_t i = 0; i < leaf.count; i++) leaf.types[i] = p->types[i];
	return true;
}

namespace {

// run on a Leaf, or on a call plan read at once (nothing runs in between).
template <typename Shape>
[[gnu::always_inline]] inline bool run_shape(const Shape& leaf, const Cell* args, Cell* out) {
	for (uint32_t i = 0; i < leaf.count; i++)
		if (!(leaf.types[i] >> cell::type_of(args + i) & 1)) return false;
	Cell* caller = stack::arguments;
	Cell* base = stack::top;
	for (uint32_t i = 0; i < leaf.count; i++) stack::push(args + i);
	stack::arguments = base;
	bool taken = leaf.guard();
	if (taken) {
		leaf.entry();
		stack::move_cell(out, base);
	}
	stack::arguments = caller;
	stack::top = base;
	return taken;
}

}  // namespace

bool run(const Leaf& leaf, const Cell* args, Cell* out) { return run_shape(leaf, args, out); }

bool operate(const Cell* op, Cell* left, const Cell* right) {
	if (!interpreter::PLAIN_VALUE.at[cell::type_of(right)] || native::source_type(op) != T_FUNCTION) return false;
	Cell fn = *op;
	native::op_function(&fn);
	const call_plans::Plan* p = call_plans::of(&fn);
	if (!p || !(p->flags & call_plans::LEAF) || p->count != 2) return false;
	Cell operands[2] = {*left, *right};
	return run_shape(*p, operands, left);
}

}  // namespace vyn::leaf_calls
