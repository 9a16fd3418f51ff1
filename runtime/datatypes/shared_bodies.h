// Method bodies shared by an object's copies.
//
// A method that make gives a new object (see object.cpp) gets its own
// context and more block at once, but its body cell points at a private
// snapshot of the prototype's body, flagged SHARED, until something needs
// a body of its own: then `materialize` makes the deep copy bound to the
// object that make used to make at once. Only a compiled run reads the
// snapshot, with the copy's contexts in place of the prototype's (see
// number_blocks::run_first_shared); every other reader goes through `body`.
//
// While shared, the copy's more block holds the prototype's function in its
// op cell (whose context the snapshot is bound to) and the object in its
// owner cell (kept alive: no word of the snapshot refers to it).
// The prototype's function keeps the snapshot in cells after its own five:
// the snapshot bound to the prototype, an unbound copy of its body as it was
// then (to tell a change made in place), the code epoch it was last found
// unchanged at, and the prototype object it was bound to.
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/datatypes/function.h"
#include "runtime/memory.h"

namespace vyn::shared_bodies {

constexpr uint32_t SHARED = 0x20000000u;  // on the body cell of a copy's more block

// Whether a body cell is a block of the function's own (the same test as
// for a block!, the flag in its mask).
inline bool own_block(const Cell* body) { return (body->header & (TYPE_MASK | SHARED)) == T_BLOCK; }

// The contexts a shared body's run reads in place of the snapshot's.
struct Redirect {
	Node from[2];
	Node to[2];
};
inline Redirect redirect_of(const Cell* fn) {
	const Cell* m = memory::series(fn->data3)->head_cell();
	return Redirect{{m[function::MORE_OWNER].data3, m[function::MORE_OP].data1}, {m[function::MORE_OWNER].data1, fn->data1}};
}

// Gives the function `fn`, just given its own context and more block by
// make from the prototype object's context `proto_ctx` (its fields the same
// words as `obj_ctx`'s), the snapshot of the body of `proto_fn`. False,
// nothing done, when the body cannot be shared.
bool share(Cell* fn, const Cell* proto_fn, Node proto_ctx, Node obj_ctx);

// Gives a function sharing its body one of its own; nothing for another.
void materialize(const Cell* fn);

// The function's body, its own (materialized when shared).
Cell body(const Cell* fn);

}  // namespace vyn::shared_bodies
