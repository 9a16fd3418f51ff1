#include "runtime/evaluator/compiled/call_plans.h"

#include "runtime/evaluator/interpreter_internal.h"

namespace vyn::call_plans {

Plan table[TABLE_SIZE];

namespace {

const Plan* keep(const Cell* fn, const Plan& plan) {
	Plan& p = slot_of(fn);
	p = plan;
	p.more = fn->data3;
	p.spec = fn->data2;
	p.epoch = memory::handle_epoch;
	return &p;
}

// A leaf entry takes evaluated arguments only, one to three of them.
bool leaf_shape(const Plan& plan) {
	if (plan.count == 0 || plan.count > 3) return false;
	for (uint32_t i = 0; i < plan.count; i++)
		if (plan.modes[i] != interpreter::ARG_EVALUATED) return false;
	return true;
}

}  // namespace

const Plan* build(const Cell* fn) {
	using namespace interpreter;
	Plan plan{};
	bool function = cell::is(fn, T_FUNCTION);
	bool entry = function && cell::is(more_cell(fn, MORE_ENTRY), T_INTEGER);
	const Cell* cache = more_cell(fn, MORE_CACHE);
	if (!cell::is(cache, T_BLOCK) || (cache->header & CACHE_INCOMPLETE)) {
		if (entry) return nullptr;
		plan.flags = GENERAL | NO_CACHE;
		return keep(fn, plan);
	}
	uint32_t count = cache->data3 & 0xFF;
	if (!(cache->header & CACHE_PLAIN) || count > MOST_ARGUMENTS) {
		plan.flags = GENERAL;
		return keep(fn, plan);
	}
	plan.info = cache->data3;
	plan.count = count;
	const Cell* e = memory::series(cache->data2)->head_cell();
	for (uint32_t i = 0; i < count; i++) {
		plan.modes[i] = e[i].header & ARG_MODE_MASK;
		plan.types[i] = entry_types(e + i);
	}
	if (!function) plan.flags = native_flags(fn);
	if (entry && leaf_shape(plan) && routine::leaf_entry(fn, plan.entry, plan.guard)) plan.flags |= LEAF;
	return keep(fn, plan);
}

}  // namespace vyn::call_plans
