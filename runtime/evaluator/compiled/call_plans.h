// Call flags: what a call of a native, action or function may skip or do
// at once, worked out as its argument cache is built (see build_cache) and
// kept in that cache cell's header beside the cache's own flags. A call
// reads them where it reads its argument count and types, so nothing else
// is looked up, and they last as long as the cache: a function made anew
// has a cache of its own, built at its first call.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/datatypes/function.h"
#include "runtime/memory.h"

namespace vyn::call_plans {

// Header bits of the cache cell (bits 8-13; the cache's own flags sit above).
constexpr uint32_t KEEPS_CODE = 0x0100;   // a native or action that writes no series
constexpr uint32_t WRITES_TEXT = 0x0200;  // append or insert: writes its first argument alone; to a number: nothing
constexpr uint32_t NUMBER_CALL = 0x0400;  // worked out at once on two integers when it can
constexpr uint32_t PICK_POKE = 0x0800;    // pick or poke, done in place on a block when it can
// A function given a leaf entry (see leaf_calls) whose cache is complete
// and plain with one to three evaluated arguments.
constexpr uint32_t LEAF = 0x1000;
// A native that runs no code and reads no frame, its cache complete and
// plain with one to three evaluated arguments: a call whose arguments need
// no code run may run it with no frame (see leaf_calls::run_native).
constexpr uint32_t FRAMELESS = 0x2000;
constexpr uint32_t ALL = KEEPS_CODE | WRITES_TEXT | NUMBER_CALL | PICK_POKE | LEAF | FRAMELESS;

// Whether a cache of `count` required arguments, entries from `entries`,
// takes a leaf or frameless call: one to three arguments, all evaluated.
bool frameless_shape(int32_t count, const Cell* entries);

// LEAF or 0 for `fn` as its cache is built: `plain_count`, the cache's count
// of required arguments when it is complete and plain, else -1; `entries`,
// its argument entries. (A native's or action's flags are the evaluator's.)
uint32_t leaf_flag(const Cell* fn, int32_t plain_count, const Cell* entries);

// The argument cache cell of `fn` (any function type), built or not.
[[gnu::always_inline]] inline const Cell* cache_cell(const Cell* fn) {
	return memory::series(fn->data3)->head_cell() + function::MORE_CACHE;
}

// Whether `fn` takes a leaf call (LEAF) or a frameless one (FRAMELESS): its
// cache is built and says so.
[[gnu::always_inline]] inline bool takes(const Cell* fn, uint32_t flag) {
	const Cell* cache = cache_cell(fn);
	return cell::is(cache, T_BLOCK) && (cache->header & flag);
}

}  // namespace vyn::call_plans
