// Frameless calls of library functions whose C++ entry is a leaf (see
// routine::register_entry): empty?, last, mod and the like. The quick forms
// of the evaluator work such a call out as they work out an action's: the
// argument values are pushed above the caller's cells, the guard and then
// the entry run on them as on a frame of their own, and both stacks are put
// back. No call frame is opened: a leaf entry raises nothing and runs no
// code on the calls its guard takes, so none would be seen.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/datatypes/constants.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/routine.h"
#include "runtime/evaluator/compiled/call_plans.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::leaf_calls {

constexpr uint32_t MOST_ARGUMENTS = 3;

// What a frameless call of a function needs, read from it at the call.
struct Leaf {
	routine::Entry entry;
	routine::Guard guard;
	routine::Test test;               // or null
	uint32_t count;                   // arguments, 1 to MOST_ARGUMENTS
	uint64_t types[MOST_ARGUMENTS];   // the types each takes, a bit per type
};

// Whether `fn` is a function given a leaf entry that takes a frameless
// call (see find), by the flags of its argument cache.
[[gnu::always_inline]] inline bool callable(const Cell* fn) {
	return cell::is(fn, T_FUNCTION) && call_plans::takes(fn, call_plans::LEAF);
}

// The call shape of `fn` into `leaf`, read from its argument cache; false when
// it takes no frameless call: no leaf entry, a spec with refinements or an
// argument that is not evaluated, or no argument cache built yet (the first
// call is a general one). Inline: it runs at every such call.
[[gnu::always_inline]] inline bool find(const Cell* fn, Leaf& leaf) {
	if (!cell::is(fn, T_FUNCTION)) return false;
	const Cell* more = memory::series(fn->data3)->head_cell();
	const Cell* cache = more + function::MORE_CACHE;
	if (!cell::is(cache, T_BLOCK) || !(cache->header & call_plans::LEAF)) return false;
	// The flag is set only when the entry cell held a leaf entry, and an
	// entry given later clears the cache (see give_function).
	const routine::Registered& r = routine::registry[more[function::MORE_ENTRY].data2];
	leaf.entry = r.entry;
	leaf.guard = r.guard;
	leaf.test = r.test;
	leaf.count = cache->data3 & 0xFF;
	const Cell* e = memory::series(cache->data2)->head_cell();
	for (uint32_t i = 0; i < leaf.count; i++) leaf.types[i] = e[i].data2 | uint64_t(e[i].data3) << 32;
	return true;
}

// Runs the call on its argument values: the result into `out` and true, or
// false with nothing done when a value's type is not one the spec takes or
// the guard declines. The general call then raises or runs the body.
[[gnu::always_inline]] inline bool run(const Leaf& leaf, const Cell* args, Cell* out) {
	for (uint32_t i = 0; i < leaf.count; i++)
		if (!(leaf.types[i] >> cell::type_of(args + i) & 1)) return false;
	if (leaf.test) {
		if (int32_t truth = leaf.test(args[0]); truth >= 0) {
			*out = *constants::logic_cell(truth != 0);
			return true;
		}
	}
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

// Whether `fn` is a native that takes a frameless call (see run_native).
[[gnu::always_inline]] inline bool native_callable(const Cell* fn) {
	return cell::is(fn, T_NATIVE) && call_plans::takes(fn, call_plans::FRAMELESS);
}

// Runs such a native, named by the word `name`, on its argument values (as
// many as its spec requires): the result into `out` and true, or false with
// nothing done when a value's type is not one the spec takes (the general
// call then raises). The native runs on the cells above the caller's with no
// frame; one raising an error has the frame opened first, so the error
// reads as the general call's.
bool run_native(const Cell* fn, const Cell* name, const Cell* args, Cell* out);

// An operator, on a left operand and a right one that needs no evaluation
// (see PLAIN_VALUE), when it is made from a function given a leaf entry: the
// result in place of the left one and true, or false with nothing done, as
// run answers and for any other operator.
bool operate(const Cell* op, Cell* left, const Cell* right);

}  // namespace vyn::leaf_calls
