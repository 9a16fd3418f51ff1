// Tables of the clauses of case blocks written in code whose conditions are
// each one value (a word, a path or a literal) or two such values and an
// operator word between them, and whose branches are block literals:
// `key < t/1 [...]`, `true [...]`. The table holds where each clause's
// cells stand, so that a call reads the values at once instead of scanning
// the block. What the cells hold is checked at each call (a word may name
// anything by then): a table is a guess about the block's shape, which the
// caller confirms or declines, never a result.
// A table holds while its block is unchanged (see code_tables).
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/evaluator/compiled/code_tables.h"
#include "runtime/memory.h"

namespace vyn::case_tables {

constexpr uint32_t MOST_CLAUSES = 8;
constexpr uint32_t TABLES = code_tables::TABLES;
constexpr uint16_t NO_OPERATOR = 0xFFFF;

// Cell offsets from the block's index.
struct Clause {
	uint16_t left;
	uint16_t op;     // the operator word, or NO_OPERATOR for a condition of one value
	uint16_t right;
	uint16_t branch;
};

struct Table {
	code_tables::Made made;
	uint32_t count;  // clauses; MOST_CLAUSES + 1 when the block takes no table
	Clause clauses[MOST_CLAUSES];
};

inline Table tables[TABLES];

// A cell that may stand for one value with nothing run: a word, a path or
// a literal.
inline bool value_shape(const Cell* c) {
	Type t = cell::type_of(c);
	return t == T_WORD || t == T_PATH || !(t == T_PAREN || t == T_SET_WORD || t == T_SET_PATH || t == T_GET_WORD ||
		t == T_LIT_WORD || t == T_GET_PATH || t == T_LIT_PATH || t == T_ISSUE || any_function_type(t));
}

// The clauses of `cells` (`count` of them) into `t`: false when they are
// not all of the shape the table holds.
inline bool fill(Table& t, const Cell* cells, uint32_t count) {
	uint32_t i = 0;
	while (i < count) {
		if (t.count == MOST_CLAUSES || !value_shape(cells + i) || i + 1 >= count) return false;
		Clause c{uint16_t(i), NO_OPERATOR, 0, 0};
		if (cell::is(cells + i + 1, T_BLOCK)) {
			c.branch = uint16_t(i + 1);
		} else {
			if (!cell::is(cells + i + 1, T_WORD) || i + 3 >= count || !value_shape(cells + i + 2) ||
				!cell::is(cells + i + 3, T_BLOCK))
				return false;
			c.op = uint16_t(i + 1);
			c.right = uint16_t(i + 2);
			c.branch = uint16_t(i + 3);
		}
		t.clauses[t.count++] = c;
		i = c.branch + 1u;
	}
	return true;
}

// The table of the case block `block`, built when none holds; null when
// its clauses are not all of that shape.
inline const Table* table_of(const Cell* block) {
	Table& t = code_tables::slot_of(tables, block);
	if (code_tables::holds(t.made, block)) return t.count <= MOST_CLAUSES ? &t : nullptr;
	Series* s = code_tables::claim(t.made, block);
	uint32_t tail = s->used() / sizeof(Cell);
	t.count = 0;
	uint32_t count = tail > block->data1 ? tail - block->data1 : 0;
	if (count > 0xFFF0 || !fill(t, s->head_cell() + block->data1, count)) {
		t.count = MOST_CLAUSES + 1;
		return nullptr;
	}
	return &t;
}

}  // namespace vyn::case_tables
