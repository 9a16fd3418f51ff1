/*
 * Calls natives and function-backed operators without opening a call frame: the arguments go above
 * the caller's cells and the shared argument base is pointed at them. A native is dispatched here
 * through the natives table, while an operator is turned into its function and goes through the
 * header's find and run. A false answer leaves both stacks as they were, so the caller can still
 * make the general call.
 */
#include "runtime/evaluator/compiled/leaf_calls.h"

#include "runtime/evaluator/compiled/call_plans.h"
#include "runtime/evaluator/compiled/code_writes.h"

#include "runtime/datatypes/native.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::leaf_calls {

bool run_native(const Cell* fn, const Cell* name, const Cell* args, Cell* out) {
	const Cell* cache = call_plans::cache_cell(fn);
	uint32_t info = cache->data3, flags = cache->header;
	// The low byte counts the required arguments and the next 16 bits the filler cells: 0x0203
	// gives 3 arguments and 2 fillers.
	uint32_t count = info & 0xFF, tail = (info >> 8) & 0xFFFF;
	const Cell* e = memory::series(cache->data2)->head_cell();
	for (uint32_t i = 0; i < count; i++)
		if (!(interpreter::entry_types(e + i) >> cell::type_of(args + i) & 1)) return false;
	Cell word = *name;
	Cell* caller = stack::arguments;
	Cell* base = stack::top;
	for (uint32_t i = 0; i < count; i++) stack::push(args + i);
	if (tail) stack::push_copies(&interpreter::NONE_CELL, tail);  // unused refinements' arguments
	if (!(flags & call_plans::KEEPS_CODE)) code_writes::calling(fn, base);
	stack::arguments = base;
	{
		// Let go however the native ends, a throw included.
		struct Pending {
			~Pending() { stack::pending_frame.word = nullptr; }
		} pending;
		// pending_frame points at the local `word`, so the guard above must clear it before this
		// function is left.
		stack::pending_frame = {&word, base, caller};
		natives::table[fn->data1](false, interpreter::NO_REFINEMENTS);
	}
	stack::move_cell(out, base);
	stack::arguments = caller;
	stack::top = base;
	return true;
}

bool operate(const Cell* op, Cell* left, const Cell* right) {
	if (!interpreter::PLAIN_VALUE.at[cell::type_of(right)] || native::source_type(op) != T_FUNCTION) return false;
	Cell fn = *op;
	native::op_function(&fn);
	Leaf leaf;
	if (!find(&fn, leaf) || leaf.count != 2) return false;
	// Copied side by side because run indexes its arguments from one pointer; `left` itself
	// receives the result.
	Cell operands[2] = {*left, *right};
	return run(leaf, operands, left);
}

}  // namespace vyn::leaf_calls
