/*
 * Keeps the table of C++ entries behind routine! values and runs them. An entry is registered
 * first, and push then stores its index in the routine's more block, where call, takes and
 * leaf_entry find it through entry_of. An index outside the table makes call raise an error, while
 * takes answers true and leaf_entry false.
 */
#include "runtime/datatypes/routine.h"

#include <vector>

#include "runtime/context.h"
#include "runtime/errors.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::routine {

std::vector<Registered> registry;

namespace {

constexpr int MORE_CELLS = 5;
constexpr uint32_t CONTEXT_KIND_FUNCTION = 1;
constexpr int ENTRY_CELL = 2;

// Counting stops at the first refinement, and the cap of 31 is the most that the five header bits
// from bit 25 can hold.
uint32_t count_word_arguments(const Cell* spec) {
	Series* s = memory::buffer_of(spec);
	uint32_t n = 0;
	for (Cell* e = s->head_cell() + spec->data1; e < s->tail_cell(); e++) {
		if (cell::is(e, T_REFINEMENT)) break;
		if (cell::is(e, T_WORD)) n++;
	}
	return n > 31 ? 31 : n;
}

}  // namespace

uint32_t register_entry(Entry entry, Guard guard, bool leaf, bool keeps_code, bool takes_every_call, Test test) {
	// Without a guard the leaf flag and the test are dropped; with one, a leaf also counts as
	// keeping code.
	registry.push_back(
		{entry, guard, leaf && guard, keeps_code || (leaf && guard), takes_every_call, leaf && guard ? test : nullptr});
	return uint32_t(registry.size() - 1);
}

uint32_t entry_of(const Cell* routine) {
	const Cell* slot = memory::series(routine->data3)->head_cell() + ENTRY_CELL;
	// UINT32_MAX fails the callers' check against the registry size, so they need no separate
	// test.
	return cell::is(slot, T_INTEGER) ? uint32_t(cell::get_integer(slot)) : UINT32_MAX;
}

bool takes(const Cell* fn) {
	uint32_t index = entry_of(fn);
	if (index >= registry.size() || registry[index].takes_every_call) return true;
	Guard guard = registry[index].guard;
	return !guard || guard();
}

bool leaf_entry(const Cell* fn, Entry& entry, Guard& guard) {
	uint32_t index = entry_of(fn);
	if (index >= registry.size() || !registry[index].leaf) return false;
	entry = registry[index].entry;
	guard = registry[index].guard;
	return true;
}

void push(const Cell* spec_in, const Cell* body, uint32_t entry, int32_t return_type, bool variant, Cell* out) {
	Cell spec = *spec_in;
	// Spec and body are pushed one after the other, so keep[1] below is the body.
	Cell* keep = stack::push(&spec);
	stack::push(body);
	Node ctx = context::make_from_spec(&spec, true, false, CONTEXT_KIND_FUNCTION);
	Node more = memory::alloc_unset_cells(MORE_CELLS);
	Series* m = memory::series(more);
	m->tail = MORE_CELLS * sizeof(Cell);
	Cell* cells = m->head_cell();
	cells[0] = keep[1];
	cell::make_integer(cells + ENTRY_CELL, int32_t(entry));
	cell::make_integer(cells + 4, return_type);
	uint32_t header = T_ROUTINE | (variant ? FLAG_VARIANT : 0) | (count_word_arguments(&spec) << 25);
	Cell fn;
	cell::set(&fn, header, ctx, spec.data2, more);
	memory::series(ctx)->head_cell()[1] = fn;  // the self cell
	*out = fn;
	stack::top = keep;
}

uint32_t get_flags(const Cell* routine) { return (routine->header >> 25) & 31; }

void call(const Cell* routine) {
	uint32_t index = entry_of(routine);
	if (index >= registry.size()) {
		memory::code_epoch++;
		errors::fire(errors::id::internal_routines);
	}
	// The epoch steps before the entry runs, unless the entry was registered as keeping code.
	if (!registry[index].keeps_code) memory::code_epoch++;
	registry[index].entry();
}

}  // namespace vyn::routine
