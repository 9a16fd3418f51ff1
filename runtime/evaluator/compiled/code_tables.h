// What tables made from a block of code (switch_tables, case_tables) share:
// where a block's table lives, and whether it still holds. A table holds
// while its block is unchanged: the block's buffer is marked as code
// (SERIES_CODE), so a change in place steps memory::code_epoch; and while
// node handles hold (memory::handle_epoch).
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/memory.h"

namespace vyn::code_tables {

// The block a table was made from, and the epochs it was made at.
struct Made {
	Node node;
	uint32_t at;
	uint32_t handle_epoch;
	uint32_t code_epoch;
};

constexpr uint32_t TABLES = 64;  // slots of a kind of table

// The slot of the block `block` in `tables`.
template <typename T>
inline T& slot_of(T (&tables)[TABLES], const Cell* block) {
	return tables[(block->data2 * 0x9E3779B1u ^ block->data1) >> 26];
}

inline bool holds(const Made& m, const Cell* block) {
	return m.node == block->data2 && m.at == block->data1 && m.handle_epoch == memory::handle_epoch &&
		m.code_epoch == memory::code_epoch;
}

// Takes the slot for `block`, its buffer marked as code: the buffer.
inline Series* claim(Made& m, const Cell* block) {
	Series* s = memory::series(block->data2);
	s->flags |= SERIES_CODE;
	m = Made{block->data2, block->data1, memory::handle_epoch, memory::code_epoch};
	return s;
}

}  // namespace vyn::code_tables
