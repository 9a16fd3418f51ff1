#include "runtime/evaluator/compiled/leaf_calls.h"

#include "runtime/datatypes/native.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::leaf_calls {

bool is_leaf(const Cell* fn) {
	routine::Entry entry;
	routine::Guard guard;
	return routine::leaf_entry(fn, entry, guard);
}

bool find(const Cell* fn, Leaf& leaf) {
	if (!cell::is(fn, T_FUNCTION) || !routine::leaf_entry(fn, leaf.entry, leaf.guard)) return false;
	const Cell* cache = interpreter::more_cell(fn, function::MORE_CACHE);
	if (!cell::is(cache, T_BLOCK) || (cache->header & interpreter::CACHE_INCOMPLETE) ||
		!(cache->header & interpreter::CACHE_PLAIN))
		return false;
	leaf.count = cache->data3 & 0xFF;
	if (leaf.count == 0 || leaf.count > MOST_ARGUMENTS) return false;
	const Cell* e = memory::series(cache->data2)->head_cell();
	for (uint32_t i = 0; i < leaf.count; i++) {
		if ((e[i].header & interpreter::ARG_MODE_MASK) != interpreter::ARG_EVALUATED) return false;
		leaf.types[i] = interpreter::entry_types(e + i);
	}
	return true;
}

bool find_operator(const Cell* op, Leaf& leaf) {
	if (native::source_type(op) != T_FUNCTION) return false;
	Cell fn = *op;
	native::op_function(&fn);
	return find(&fn, leaf) && leaf.count == 2;
}

bool run(const Leaf& leaf, const Cell* args, Cell* out) {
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

bool operate(const Cell* op, Cell* left, const Cell* right) {
	Leaf leaf;
	if (!interpreter::PLAIN_VALUE.at[cell::type_of(right)] || !find_operator(op, leaf)) return false;
	Cell operands[2] = {*left, *right};
	return run(leaf, operands, left);
}

}  // namespace vyn::leaf_calls
