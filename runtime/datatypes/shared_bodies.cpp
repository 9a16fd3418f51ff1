#include "runtime/datatypes/shared_bodies.h"

#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/series.h"

namespace vyn::shared_bodies {

namespace {

using function::MORE_BODY;
using function::MORE_ENTRY;
using function::MORE_OP;
using function::MORE_OWNER;

// The prototype function's cells after its own five (see shared_bodies.h).
enum Kept : uint32_t { SNAPSHOT = 5, ORIGINAL = 6, CHECKED = 7, PROTOTYPE = 8, KEPT_CELLS = 9 };

inline Cell* more_of(Node more) { return memory::series(more)->head_cell(); }
inline uint32_t cells_of(Node more) { return memory::series(more)->used() / sizeof(Cell); }

inline bool nested(const Cell* c) { return series::any_block(cell::type_of(c)) && !cell::is(c, T_HASH); }

// Whether the code `a` is still what `b` copied (clone copies the nested
// blocks, parens and paths and nothing else).
bool same_code(const Cell* a, const Cell* b) {
	if (a->header != b->header || a->data1 != b->data1) return false;
	Series* sa = memory::series(a->data2);
	Series* sb = memory::series(b->data2);
	if (sa->used() != sb->used()) return false;
	uint32_t n = sa->used() / sizeof(Cell);
	for (uint32_t i = 0; i < n; i++) {
		const Cell* x = memory::series(a->data2)->head_cell() + i;
		const Cell* y = memory::series(b->data2)->head_cell() + i;
		if (nested(x) && x->data2 != y->data2) {
			if (!same_code(x, y)) return false;
		} else if (std::memcmp(x, y, sizeof(Cell)) != 0) {
			return false;
		}
	}
	return true;
}

// Marks the code's buffers (it holds no cycle: it was cloned): a change made
// in place to one steps the code epoch, so an unchanged epoch tells that the
// snapshot is still the body.
void mark_code(const Cell* block) {
	Series* s = memory::series(block->data2);
	s->flags |= SERIES_CODE;
	uint32_t n = s->used() / sizeof(Cell);
	for (uint32_t i = 0; i < n; i++) {
		const Cell* c = memory::series(block->data2)->head_cell() + i;
		if (nested(c)) mark_code(c);
	}
}

// The snapshot of the prototype function's body, bound to the prototype
// object's context and the function's, made again when the body changed
// in place or the function is another object's.
Cell snapshot_of(const Cell* proto_fn, Node proto_ctx) {
	Node more = proto_fn->data3;
	if (cells_of(more) >= KEPT_CELLS) {
		Cell* m = more_of(more);
		if (m[PROTOTYPE].data1 == proto_ctx &&
			(m[CHECKED].data2 == memory::code_epoch || same_code(m + MORE_BODY, m + ORIGINAL))) {
			m[CHECKED].data2 = memory::code_epoch;
			return m[SNAPSHOT];
		}
	}
	Cell body = more_of(more)[MORE_BODY];
	Cell original, snapshot;
	block::clone(&body, &original, true, true);
	block::clone(&body, &snapshot, true, true);
	mark_code(&body);
	context::bind_block_within(&snapshot, proto_ctx, proto_fn->data1);
	while (cells_of(more) < KEPT_CELLS) cell::make_unset(memory::alloc_at_tail(memory::series(more)));
	Cell* m = more_of(more);
	m[SNAPSHOT] = snapshot;
	m[ORIGINAL] = original;
	cell::make_integer(m + CHECKED, int32_t(memory::code_epoch));
	cell::set(m + PROTOTYPE, T_OBJECT, proto_ctx, 0, 0);
	return snapshot;
}

}  // namespace

bool share(Cell* fn, const Cell* proto_fn, Node proto_ctx, Node obj_ctx) {
	// The library's prototypes have a copy or two each: a snapshot would
	// cost more than it saves, and start-up's memory is every program's.
	if (function::boot_no_trace) return false;
	const Cell* p = more_of(proto_fn->data3);
	if (!cell::is(p + MORE_BODY, T_BLOCK) || (p[MORE_BODY].header & SHARED) || !cell::is(p + MORE_ENTRY, T_UNSET) ||
		!cell::is(proto_fn, T_FUNCTION))
		return false;
	Cell snapshot = snapshot_of(proto_fn, proto_ctx);
	Cell* m = more_of(fn->data3);
	m[MORE_BODY] = snapshot;
	m[MORE_BODY].header |= SHARED;
	m[MORE_OP] = *proto_fn;
	// The object's context is kept by the owner cell, the prototype's
	// (which the snapshot's words name) rides along for the redirect.
	cell::set(m + MORE_OWNER, T_OBJECT, obj_ctx, 0, proto_ctx);
	return true;
}

void materialize(const Cell* fn) {
	Cell* m = more_of(fn->data3);
	if (!(m[MORE_BODY].header & SHARED)) return;
	Cell snapshot = m[MORE_BODY];
	snapshot.header &= ~SHARED;
	Node obj_ctx = m[MORE_OWNER].data1;
	Cell copied;
	block::clone(&snapshot, &copied, true, true);
	context::bind_block_within(&copied, obj_ctx, fn->data1);
	m = more_of(fn->data3);
	m[MORE_BODY] = copied;
	cell::make_unset(m + MORE_OP);
	cell::make_unset(m + MORE_OWNER);
}

Cell body(const Cell* fn) {
	materialize(fn);
	return more_of(fn->data3)[MORE_BODY];
}

}  // namespace vyn::shared_bodies
