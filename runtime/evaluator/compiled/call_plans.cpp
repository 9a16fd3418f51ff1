/*
 * Decides, while a function's argument cache is being built, whether its calls may take the leaf
 * form: the argument shape is tested first, then the function's own leaf entry.
 */
#include "runtime/evaluator/compiled/call_plans.h"

#include "runtime/datatypes/routine.h"
#include "runtime/evaluator/compiled/leaf_calls.h"
#include "runtime/evaluator/interpreter_internal.h"

namespace vyn::call_plans {

bool frameless_shape(int32_t count, const Cell* entries) {
	// A count of -1, given for a cache that is not complete and plain, stops here before any entry
	// is read.
	if (count <= 0 || count > int32_t(leaf_calls::MOST_ARGUMENTS)) return false;
	for (int32_t i = 0; i < count; i++)
		if ((entries[i].header & interpreter::ARG_MODE_MASK) != interpreter::ARG_EVALUATED) return false;
	return true;
}

uint32_t leaf_flag(const Cell* fn, int32_t plain_count, const Cell* entries) {
	if (!cell::is(fn, T_FUNCTION) || !cell::is(interpreter::more_cell(fn, function::MORE_ENTRY), T_INTEGER)) return 0;
	routine::Entry entry;
	routine::Guard guard;
	return frameless_shape(plain_count, entries) && routine::leaf_entry(fn, entry, guard) ? LEAF : 0;
}

}  // namespace vyn::call_plans
