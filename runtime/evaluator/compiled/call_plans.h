// Call plans: what a call of a function without a path needs, read once
// from its argument cache (see build_cache) rather than at every call: how
// many arguments, each one's mode and types, what follows them in the
// frame, what a native's or action's call may skip, and a library
// function's leaf entry (see leaf_calls). Plans are kept in a direct-mapped
// table by the function's node, checked against its spec node and the
// collector's epoch: a function made anew, or any collection, takes a plan
// built again. A function whose cache is not plain (refinements, a return:
// before an argument, more than MOST_ARGUMENTS arguments) has a plan that
// says so, and is called the general way.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/datatypes/routine.h"
#include "runtime/memory.h"

namespace vyn::call_plans {

constexpr uint32_t MOST_ARGUMENTS = 4;

// Plan flags.
constexpr uint32_t GENERAL = 1;       // no plan: the call fetches by the cache
constexpr uint32_t NO_CACHE = 2;      // (with GENERAL) no complete cache was built yet
constexpr uint32_t KEEPS_CODE = 4;    // a native or action that writes no series
constexpr uint32_t WRITES_TEXT = 8;   // append or insert: writes its first argument alone; to a number: nothing
constexpr uint32_t NUMBER_CALL = 16;  // worked out at once on two integers when it can
constexpr uint32_t PICK_POKE = 32;    // pick or poke, done in place on a block when it can
constexpr uint32_t LEAF = 64;         // a function given a leaf entry (see leaf_calls)

struct Plan {
	Node more;        // the function's node and spec: the plan's key
	Node spec;
	uint32_t epoch;   // memory::handle_epoch when it was built
	uint32_t flags;
	uint32_t info;    // the cache's word 3 (see CACHE_PLAIN)
	uint32_t count;   // required arguments
	uint32_t modes[MOST_ARGUMENTS];
	uint64_t types[MOST_ARGUMENTS];
	routine::Entry entry;  // with LEAF
	routine::Guard guard;
};

constexpr uint32_t TABLE_SIZE = 512;
extern Plan table[TABLE_SIZE];

[[gnu::always_inline]] inline Plan& slot_of(const Cell* fn) { return table[fn->data3 & (TABLE_SIZE - 1)]; }

// The plan kept for `fn`, or null when none is kept.
[[gnu::always_inline]] inline const Plan* kept(const Cell* fn) {
	const Plan& p = slot_of(fn);
	return p.more == fn->data3 && p.spec == fn->data2 && p.epoch == memory::handle_epoch ? &p : nullptr;
}

// Builds and keeps the plan of a native, action or function from its cache
// as it stands (nothing is allocated); null, nothing kept, for a function
// given an entry whose cache is not built yet.
[[gnu::noinline]] const Plan* build(const Cell* fn);

// The plan of `fn`, built when none is kept.
[[gnu::always_inline]] inline const Plan* of(const Cell* fn) {
	const Plan* p = kept(fn);
	return p ? p : build(fn);
}

// What a call of the native or action `fn` may skip or do at once: flags
// above (the evaluator's calls know).
uint32_t native_flags(const Cell* fn);

}  // namespace vyn::call_plans
