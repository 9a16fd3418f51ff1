// Fetching a call's arguments: the frame a call fills, the hot fetch by a
// plain cache that calls inline, and the general fetches of
// interpreter_arguments.cpp (refinements, apply modes, errors).
// Private to runtime/evaluator/interpreter*.cpp.
#pragma once

#include "runtime/evaluator/interpreter_internal.h"

namespace vyn::interpreter {

struct Fetch {
	const Cell* fn;
	const Cell* name;
	bool native;  // native or action: refinements as positions
	bool infix;   // an operator call: its right argument takes no operator
	int32_t refinements[32];  // read only when `refined`
	int32_t refinement_count;
	bool refined;  // a refinement was used: `refinements` holds each one's cell or -1
};

[[noreturn]] void expect_arg(const Cell* fn, const Cell* name, const Cell* value, int32_t arg);
[[noreturn]] void no_arg(const Cell* fn, const Cell* name, int32_t arg);
// Fetches an argument taken as written (a lit-word's or get-word's) into a
// pushed cell; answers the position after it.
int32_t fetch_unevaluated(Code& code, int32_t pos, uint32_t mode);
// Fetches one argument by its mode into a pushed cell; answers the position after it.
inline int32_t fetch_argument(Code& code, int32_t pos, uint32_t mode, bool infix) {
	if (mode != ARG_EVALUATED) return fetch_unevaluated(code, pos, mode);
	code.pos = pos;
	return eval_expression(code, infix, true, false);
}
// Pushes the arguments and refinements of a call by the argument cache.
int32_t eval_arguments(Fetch& f, Code& code, int32_t pos, const Cell* path, bool infix, uint32_t apply_mode);
// Pushes the arguments of a function called through a path, its cache laid
// out: the required ones, none in every refinement argument's cell (and, for
// a function, false in each refinement's cell, then its locals), then the
// arguments of each refinement the path names, in its order, straight into
// their cells. The entry of each refinement is the one the
// call site remembered when the element is as it was (see refined_calls).
int32_t fetch_refined(Fetch& f, Code& code, int32_t pos, const Cell* cache, const Cell* path);

// Pushes false then none for the locals of a function.
inline void push_locals(int32_t locals) {
	stack::push(&FALSE_CELL);
	for (int32_t l = 1; l < locals; l++) stack::push(&NONE_CELL);
}

// Pushes required arguments i .. count - 1, checking their types; answers
// the position after them. `entry_of(i)` answers argument i's mode and
// types, read before the argument is evaluated (which may move a cache).
template <typename EntryOf>
[[gnu::always_inline]] inline int32_t fetch_each(Fetch& f, Code& code, int32_t pos, uint32_t i, uint32_t count,
	EntryOf entry_of) {
	for (; i < count; i++) {
		Cell* slot = stack::top;
		auto [mode, types] = entry_of(i);
		Cell* at = code.cell_at(pos);
		if (!at) {
			if (mode == ARG_ESCAPABLE && (types >> T_UNSET & 1)) {
				stack::push(&UNSET_CELL);
				continue;
			}
			no_arg(f.fn, f.name, int32_t(i));
		}
		int32_t simple = mode == ARG_EVALUATED ? eval_simple(code, pos, at, f.infix) : -1;
		pos = simple >= 0 ? simple : fetch_argument(code, pos, mode, f.infix);
		if (errors::pending) return pos;
		if (!(types >> cell::type_of(slot) & 1)) expect_arg(f.fn, f.name, slot, int32_t(i));
	}
	return pos;
}

struct EntryShape {
	uint32_t mode;
	uint64_t types;
};

// The same for required arguments of a plain cache (node).
[[gnu::always_inline]] inline int32_t fetch_range(Fetch& f, Code& code, int32_t pos, Node node, uint32_t i,
	uint32_t count) {
	return fetch_each(f, code, pos, i, count, [node](uint32_t k) {
		const Cell* e = memory::series(node)->head_cell() + k;
		return EntryShape{e->header & ARG_MODE_MASK, entry_types(e)};
	});
}

// Pushes what follows the required arguments of a plain cache: a native's
// unused refinement arguments (none) or a function's locals.
inline void finish_plain(Fetch& f, uint32_t info) {
	uint32_t tail = (info >> 8) & 0xFFFF;
	if (f.native) {
		if (tail) stack::push_copies(&NONE_CELL, tail);
		f.refinement_count = int32_t(info >> 24);
	} else if (tail) {
		push_locals(int32_t(tail));
	}
}

}  // namespace vyn::interpreter
