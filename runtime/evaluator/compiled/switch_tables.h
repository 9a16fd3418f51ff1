// Tables of the word cases of switch blocks written in code: each case of
// a word type (word, lit-word, get-word, refinement...) with its resolved
// name, and the block that follows it. A value of a word type is then found
// by name at once instead of comparing the block's cells one by one.
// A table holds while its block is unchanged (see code_tables).
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/evaluator/compiled/code_tables.h"
#include "runtime/memory.h"
#include "runtime/symbol.h"

namespace vyn::switch_tables {

constexpr uint32_t MOST_CASES = 16;  // word cases a table holds
constexpr uint32_t TABLES = code_tables::TABLES;
constexpr uint32_t NO_BODY = ~0u;    // no block follows the case: the switch gives none

struct Table {
	code_tables::Made made;
	uint32_t count;  // cases held; MOST_CASES + 1 when the block has too many
	uint32_t names[MOST_CASES];
	uint8_t types[MOST_CASES];
	uint32_t bodies[MOST_CASES];  // cell index of each case's block, or NO_BODY
};

inline Table tables[TABLES];

inline bool is_word_type(Type t) { return t >= T_WORD && t <= T_REFINEMENT; }

// The table of the cases block `cases`, built when none holds; null when
// the block has more word cases than a table holds.
inline const Table* table_of(const Cell* cases) {
	Table& t = code_tables::slot_of(tables, cases);
	if (code_tables::holds(t.made, cases)) return t.count <= MOST_CASES ? &t : nullptr;
	Series* s = code_tables::claim(t.made, cases);
	const Cell* head = s->head_cell();
	uint32_t tail = s->used() / sizeof(Cell);
	t.count = 0;
	uint32_t count = 0;
	for (uint32_t i = cases->data1; i < tail; i++) count += is_word_type(cell::type_of(head + i));
	if (count > MOST_CASES) {
		t.count = MOST_CASES + 1;
		return nullptr;
	}
	// Filled in order: the first case that matches wins.
	for (uint32_t i = cases->data1; i < tail; i++) {
		Type type = cell::type_of(head + i);
		if (!is_word_type(type)) continue;
		uint32_t body = NO_BODY;
		for (uint32_t j = i + 1; j < tail && body == NO_BODY; j++)
			if (cell::is(head + j, T_BLOCK)) body = j;
		t.names[t.count] = symbol::resolve(head[i].data2);
		t.types[t.count] = uint8_t(type);
		t.bodies[t.count++] = body;
	}
	return &t;
}

// The cell index of the block a value of a word type selects, or NO_BODY
// when no case names it or none follows the one that does.
inline uint32_t body_of(const Table* t, const Cell* value) {
	uint32_t name = symbol::resolve(value->data2);
	uint8_t type = uint8_t(cell::type_of(value));
	for (uint32_t k = 0; k < t->count; k++)
		if (t->names[k] == name && t->types[k] == type) return t->bodies[k];
	return NO_BODY;
}

}  // namespace vyn::switch_tables
