// The steps of a path that run nothing and raise nothing, shared by the
// evaluator's quick paths and the compiled statements: an object's (or
// port's) field named by a word, a block's item picked by an integer, written
// as such, as a get-word's value or as a paren of number code.
//
// Each step reads in place through the slot the element names: a bound
// word's value cell by its index in its context, a field's cell through the
// context's table of found words, a block item by its offset from the
// block's head. A null answer means a step the general path evaluation must
// take (another type, an unset value, an index out of range, an element of
// another kind): nothing was changed, so it can start over.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/context.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory.h"

namespace vyn::path_steps {

// The value cell of a bound word, or null (unbound, or a context whose
// values are not there now). A word whose index is not known yet keeps the
// index once it is found.
[[gnu::always_inline]] inline const Cell* word_cell(const Cell* word) {
	Node ctx = word->data1;
	if (!ctx) return nullptr;
	int32_t index = int32_t(word->data3);
	if (__builtin_expect(index < 0, false)) {
		if ((index = context::find_word(ctx, word->data2, true)) < 0) return nullptr;
		const_cast<Cell*>(word)->data3 = uint32_t(index);
	}
	Cell* values = context::values(ctx);
	return values ? values + index : nullptr;
}

// The selector element `e` gives: itself, a get-word's value, or a number
// paren's value worked out into `scratch`; null when it would take an
// evaluation (a get-word with no value cell, a paren of other code).
[[gnu::always_inline]] inline const Cell* selector(const Cell* e, Cell* scratch) {
	Type t = cell::type_of(e);
	if (t == T_GET_WORD) return word_cell(e);
	if (t == T_PAREN) return interpreter::number_paren(e, scratch) ? scratch : nullptr;
	return e;
}

inline bool has_fields(const Cell* v) { return cell::is(v, T_OBJECT) || cell::is(v, T_PORT); }

// One step from `v` by element `e`; null as above.
[[gnu::always_inline]] inline const Cell* step(const Cell* v, const Cell* e) {
	if (has_fields(v) && cell::is(e, T_WORD)) {
		const Cell* f = context::field(v->data1, e->data2);
		return f && !cell::is(f, T_UNSET) ? f : nullptr;
	}
	Cell scratch;
	const Cell* s = selector(e, &scratch);
	return s ? interpreter::block_item(v, s) : nullptr;
}

// The steps of the elements from `e` to `end` from `v`.
[[gnu::always_inline]] inline const Cell* walk(const Cell* e, const Cell* end, const Cell* v) {
	for (; v && e < end; e++) v = step(v, e);
	return v;
}

// The item of block `parent` that the last element `e` of a set-path
// assigns, when the block is one no object's field owns (such a block tells
// its owner of each change): null otherwise. `code` is set when compiled
// code was made from the block: a store there must step the code epoch,
// after which that code is checked again.
[[gnu::always_inline]] inline Cell* item_to_set(const Cell* parent, const Cell* e, bool& code) {
	if (!cell::is(parent, T_BLOCK)) return nullptr;
	Series* s = memory::buffer_of(parent);
	if (s->flags & SERIES_OWNED) return nullptr;
	Cell scratch;
	const Cell* selected = selector(e, &scratch);
	code = (s->flags & SERIES_CODE) != 0;
	return selected ? const_cast<Cell*>(interpreter::block_item(parent, selected)) : nullptr;
}

// Stores `value` into such an item as the block's path action pokes it.
inline void set_item(Cell* item, const Cell* value, bool code) {
	if (code) memory::code_epoch++;
	*item = *value;
}

}  // namespace vyn::path_steps
