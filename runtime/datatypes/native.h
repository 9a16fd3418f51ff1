// native!, action! and op! values.
#pragma once

#include "runtime/cell.h"
#include "runtime/evaluator/natives.h"
#include "runtime/registry.h"

namespace vyn::native {

// The functions computed in place on two numbers: add, subtract, multiply
// and divide, the comparisons. Their specs take two evaluated arguments,
// each accepting every number. An op! made from one carries its operation,
// so an operator dispatches once.
enum class NumberOp : uint8_t {
	NONE, ADD, SUBTRACT, MULTIPLY, DIVIDE, EQUAL, NOT_EQUAL, LESSER, GREATER, LESSER_OR_EQUAL, GREATER_OR_EQUAL
};

// NumberOp by slot (index + 1) of the actions and natives it names.
struct NumberOpTable {
	static constexpr uint32_t SLOTS = 32;
	NumberOp action[SLOTS] = {};
	NumberOp native[SLOTS] = {};
	constexpr NumberOpTable() {
		action[A_ADD] = NumberOp::ADD;
		action[A_SUBTRACT] = NumberOp::SUBTRACT;
		action[A_MULTIPLY] = NumberOp::MULTIPLY;
		action[A_DIVIDE] = NumberOp::DIVIDE;
		native[natives::N_EQUAL_Q] = native[natives::N_STRICT_EQUAL_Q] = NumberOp::EQUAL;
		native[natives::N_NOT_EQUAL_Q] = NumberOp::NOT_EQUAL;
		native[natives::N_LESSER_Q] = NumberOp::LESSER;
		native[natives::N_GREATER_Q] = NumberOp::GREATER;
		native[natives::N_LESSER_OR_EQUAL_Q] = NumberOp::LESSER_OR_EQUAL;
		native[natives::N_GREATER_OR_EQUAL_Q] = NumberOp::GREATER_OR_EQUAL;
	}
};
constexpr NumberOpTable NUMBER_OPS;
static_assert(A_SUBTRACT < NumberOpTable::SLOTS && natives::N_GREATER_OR_EQUAL_Q < NumberOpTable::SLOTS);

inline NumberOp number_op_of(Type type, uint32_t index) {
	uint32_t slot = index + 1;
	if (slot >= NumberOpTable::SLOTS) return NumberOp::NONE;
	if (type == T_ACTION) return NUMBER_OPS.action[slot];
	return type == T_NATIVE ? NUMBER_OPS.native[slot] : NumberOp::NONE;
}

// An op!'s header: the type of the function it is made from in bits 16-23,
// that function's NumberOp in bits 24-27.
constexpr uint32_t OP_NUMBER_SHIFT = 24;
constexpr uint32_t OP_BITS = 0x0FFF0000u;

inline uint32_t op_header(Type wrapped, uint32_t index) {
	return T_OP | uint32_t(wrapped) << 16 | uint32_t(number_op_of(wrapped, index)) << OP_NUMBER_SHIFT;
}

// The type of the function an op! is made from.
inline Type source_type(const Cell* op) { return Type((op->header >> 16) & 0xFF); }

// The number operation an op! carries.
inline NumberOp number_op_of(const Cell* op) { return NumberOp((op->header >> OP_NUMBER_SHIFT) & 0xF); }

// Turns an op! into the function value it is made from.
inline void op_function(Cell* fn) {
	cell::set_type(fn, source_type(fn));
	fn->header &= ~OP_BITS;
}

// Builds a native! or action! for table slot `index` (0-based) from its spec.
void make_entry(Cell* out, Type type, const Cell* spec, uint32_t index);

// The first value made for a table slot (0-based), null when none was made.
const Cell* registered_entry(Type type, uint32_t index);

void init_types();

}  // namespace vyn::native
