/*
 * Builds function! values from a spec and a body, and reflects, molds and compares them.
 * make_function clones the spec, has collect_local_words add the names the body sets as locals,
 * and hands it to make_func, which runs validate_spec and then make_at; make skips the gathering
 * step. make_at creates the context, binds a clone of the body to it and joins the parts: the
 * function cell holds the nodes of the context, the spec and an extra series with the body in cell
 * 0. Validation comes before make_at because call_shape reports no errors of its own.
 */
#include "runtime/datatypes/function.h"

#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/shared_bodies.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"
#include "runtime/registry.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::function {

namespace {

constexpr int MORE_CELLS = 5;
constexpr int CONTEXT_KIND_FUNCTION = 1;

inline uint32_t canon(uint32_t symbol) { return symbol::resolve(symbol); }
// Relies on the word types lying next to each other in Type, from T_WORD to T_REFINEMENT.
// is_arg_word is the narrower test, for the three forms in which a spec can declare an argument.
inline bool is_any_word(Type t) { return t >= T_WORD && t <= T_REFINEMENT; }
inline bool is_arg_word(Type t) { return t == T_WORD || t == T_LIT_WORD || t == T_GET_WORD; }

struct Cells {
	Cell* head;
	Cell* tail;
};

// An index beyond the tail yields an empty range, never a negative length. The pointers lead
// straight into the series buffer, so look them up again after anything that may change or move
// it.
Cells cells_of(const Cell* block) {
	Series* s = memory::buffer_of(block);
	Cell* head = s->head_cell() + block->data1;
	Cell* tail = s->tail_cell();
	return {head < tail ? head : tail, tail};
}

[[noreturn]] void bad_def(const Cell* spec) { errors::fire(errors::id::script_bad_func_def, spec); }

// The type words stay in the spec as written (help and source show them);
// the argument check reads their values when it builds its cache.
void check_type_block(const Cell* types) {
	Cells c = cells_of(types);
	for (Cell* e = c.head; e < c.tail; e++) {
		if (!cell::is(e, T_WORD)) continue;
		// What counts is the value the word has now: a datatype, a typeset or another word. Items
		// that are not words are passed over.
		Type t = cell::type_of(context::get(e));
		if (t != T_DATATYPE && t != T_TYPESET && t != T_WORD)
			errors::fire(errors::id::script_invalid_type_spec, e);
	}
}

// Names are compared by canonical symbol whatever their kind, so an argument a and a refinement /a
// clash. The error names the later of the two. Strings, blocks and return: are left out.
void check_duplicates(const Cell* spec) {
	Cells c = cells_of(spec);
	for (Cell* a = c.head; a < c.tail; a++) {
		Type ta = cell::type_of(a);
		if (!is_arg_word(ta) && ta != T_REFINEMENT) continue;
		for (Cell* b = c.head; b < a; b++) {
			Type tb = cell::type_of(b);
			if ((is_arg_word(tb) || tb == T_REFINEMENT) && canon(a->data2) == canon(b->data2))
				errors::fire(errors::id::script_dup_vars, a);
		}
	}
}

bool is_symbol(const Cell* c, uint32_t symbol) { return canon(c->data2) == canon(symbol); }

void make_block_at(Cell* out, uint32_t capacity) { block::make_at(out, int32_t(capacity)); }

// Gathers the locals of `function`'s body into `found`, skipping taken names.
void gather(const Cell* body, Cell* taken, Cell* found);

bool has_name(Cell* list, uint32_t symbol) {
	Cells c = cells_of(list);
	for (Cell* e = c.head; e < c.tail; e++)
		if (canon(e->data2) == canon(symbol)) return true;
	return false;
}

void take_name(Cell* taken, Cell* found, const Cell* word) {
	// A new name goes into both lists, so its next appearance in the body is dropped here, as are
	// the names the spec already has.
	if (has_name(taken, word->data2)) return;
	Cell w = *word;
	cell::set_type(&w, T_WORD);
	// The word's line break belongs to the layout of the body and is not carried into the spec.
	w.header &= ~FLAG_NEW_LINE;
	block::append_value(taken, &w);
	block::append_value(found, &w);
}

// Walks the body depth first through blocks and parens, nested function bodies included. Set-words
// count, and so do the loop words of foreach, remove-each and repeat, which are set without a
// set-word. The body x: 1 foreach [k v] m [n: k] yields x, k, v and n.
void gather(const Cell* body, Cell* taken, Cell* found) {
	uint32_t n = uint32_t(cells_of(body).tail - cells_of(body).head);
	for (uint32_t i = 0; i < n; i++) {
		// The item is copied and the head looked up on each pass, so this loop keeps no pointer
		// into the body across the appends made by take_name.
		Cell e = *(cells_of(body).head + i);
		Type t = cell::type_of(&e);
		if (t == T_SET_WORD) {
			take_name(taken, found, &e);
		} else if (t == T_BLOCK || t == T_PAREN) {
			gather(&e, taken, found);
		} else if (t == T_WORD && i + 1 < n) {
			bool each = is_symbol(&e, words::sym_foreach) || is_symbol(&e, words::sym_remove_each);
			bool repeat = is_symbol(&e, words::sym_repeat);
			if (!each && !repeat) continue;
			Cell next = *(cells_of(body).head + i + 1);
			Type nt = cell::type_of(&next);
			if (nt == T_WORD || nt == T_SET_WORD) {
				take_name(taken, found, &next);
			} else if (each && nt == T_BLOCK) {
				Cells words = cells_of(&next);
				for (Cell* w = words.head; w < words.tail; w++) {
					Type wt = cell::type_of(w);
					if (wt == T_WORD || wt == T_GET_WORD || wt == T_LIT_WORD) {
						Cell copy = *w;
						take_name(taken, found, &copy);
						words = cells_of(&next);
					}
				}
			}
		}
	}
}

// ---------------------------------------------------------------- actions

Cell* make(Cell* proto, Cell* spec, Type) {
	Cells c = cells_of(spec);
	// Only the first two items matter, the spec and the body; further ones are ignored.
	if (!cell::is(spec, T_BLOCK) || c.tail - c.head < 2 || !cell::is(c.head, T_BLOCK) || !cell::is(c.head + 1, T_BLOCK))
		bad_def(spec);
	Cell s = c.head[0];
	Cell b = c.head[1];
	uint32_t flags = validate_spec(&s);
	make_at(proto, &s, &b, 0, flags);
	return proto;
}

Cell* reflect(Cell* fn, uint32_t field) {
	uint32_t f = canon(field);
	if (f == canon(words::sym_spec)) {
		// Index 0 is right because make_at clones a spec that starts further in.
		cell::set(fn, T_BLOCK, 0, fn->data2, 0);
		return fn;
	}
	if (f == canon(words::sym_body)) {
		*fn = shared_bodies::body(fn);
		return fn;
	}
	if (f == canon(words::sym_words)) {
		Node ctx = fn->data1;
		uint32_t n = context::word_count(ctx);
		Cell* out = stack::alloc_slot();
		block::make_at(out, int32_t(n));
		for (uint32_t i = 0; i < n; i++) {
			Cell w = *context::word_cell(ctx, i);
			// Binds each word to the function's context at its own index, so it refers to the slot
			// it names.
			cell::set(&w, T_WORD, ctx, w.data2, i);
			block::append_value(out, &w);
		}
		*fn = *out;
		return fn;
	}
	errors::fire(errors::id::internal_not_done);
}

int32_t form(const Cell* fn, Cell* buffer, const Cell*, int32_t part) {
	const char* text = cell::is(fn, T_ROUTINE) ? "?routine?" : "?function?";
	string::append_literal(buffer, text);
	return part - int32_t(std::strlen(text));
}

int32_t mold(const Cell* fn, Cell* buffer, bool only, bool all, bool flat, const Cell* arg, int32_t part,
	int32_t indent) {
	bool routine = cell::is(fn, T_ROUTINE);
	string::append_literal(buffer, routine ? "routine " : "func ");
	// The lengths of "routine " and "func ", space included.
	part -= routine ? 8 : 5;
	Cell spec{T_BLOCK, 0, fn->data2, 0};
	part = actions::mold(&spec, buffer, false, all, flat, arg, part, indent);
	Cell body = shared_bodies::body(fn);
	// A block brings its own brackets and can follow the spec directly; any other body needs the
	// space, which costs one more character of part.
	if (cell::is(&body, T_BLOCK)) return actions::mold(&body, buffer, false, all, flat, arg, part, indent);
	string::append_literal(buffer, " ");
	(void)only;
	return actions::mold(&body, buffer, false, all, flat, arg, part - 1, indent);
}

int32_t compare(const Cell* a, const Cell* b, CompareOp op) {
	if (cell::type_of(a) != cell::type_of(b)) return COMPARE_UNRELATED;
	switch (op) {
	case COMP_EQUAL: case COMP_NOT_EQUAL: case COMP_STRICT_EQUAL: case COMP_SORT: case COMP_CASE_SORT:
	case COMP_SAME: case COMP_FIND_SELECT:
		// data3 is the node of the extra series, which make_at allocates anew for each function.
		// Two functions are thus equal only when they are copies of one value, however alike their
		// text is. The order among different ones is only a consistent one for sorting.
		if (a->data3 == b->data3) return 0;
		return a->data3 < b->data3 ? -1 : 1;
	default: return COMPARE_UNRELATED;
	}
}

}  // namespace

// While set, validate_spec adds FLAG_NO_TRACE to the flags of each spec it accepts.
bool boot_no_trace = false;

// Enforces the order of a spec: an optional attribute block, arguments, refinements with their
// arguments, return: with its types, then /local. [a [integer!] "doc" /ref b return: [logic!]
// /local x] passes; a type block placed after the doc string does not. The answer holds only the
// trace flags; a bad spec raises an error.
uint32_t validate_spec(const Cell* spec_in) {
	Cell spec = *spec_in;
	Cells c = cells_of(&spec);
	uint32_t flags = boot_no_trace ? FLAG_NO_TRACE : 0;
	Cell* e = c.head;
	if (e < c.tail && cell::is(e, T_BLOCK)) {
		Cells attrs = cells_of(e);
		for (Cell* a = attrs.head; a < attrs.tail; a++) {
			if (!cell::is(a, T_WORD)) bad_def(&spec);
			// Other attribute words are accepted and have no effect.
			if (is_symbol(a, words::sym_trace)) flags |= FLAG_TRACE;
			if (is_symbol(a, words::sym_no_trace)) flags |= FLAG_NO_TRACE;
		}
		e++;
	}
	bool locals = false, returned = false;
	for (; e < c.tail; e++) {
		Type t = cell::type_of(e);
		Cell* next = e + 1 < c.tail ? e + 1 : nullptr;
		if (is_arg_word(t)) {
			// After /local only plain words may stand, and after return: a word is allowed only
			// once /local has been seen.
			if (locals && t != T_WORD) bad_def(&spec);
			if (returned && !locals) bad_def(&spec);
			if (next && cell::is(next, T_BLOCK)) {
				check_type_block(next);
				e++;
				next = e + 1 < c.tail ? e + 1 : nullptr;
			}
			if (next && cell::is(next, T_STRING) && next + 1 < c.tail && cell::is(next + 1, T_BLOCK)) bad_def(&spec);
		} else if (t == T_STRING) {
			if (next && cell::is(next, T_BLOCK)) bad_def(&spec);
		} else if (t == T_SET_WORD) {
			// return: may appear once, before /local, and must be followed by a type block.
			if (!is_symbol(e, words::sym_return) || returned || locals) bad_def(&spec);
			returned = true;
			if (!next || !cell::is(next, T_BLOCK)) bad_def(&spec);
			check_type_block(next);
			e++;
			Cell* after = e + 1 < c.tail ? e + 1 : nullptr;
			if (after && !cell::is(after, T_REFINEMENT) && !cell::is(after, T_STRING)) bad_def(&spec);
		} else if (t == T_REFINEMENT) {
			if (is_symbol(e, words::sym_local)) {
				locals = true;
			} else if (locals || returned) {
				bad_def(&spec);
			}
			if (next) {
				Type nt = cell::type_of(next);
				if (!is_any_word(nt) && nt != T_STRING) bad_def(&spec);
			}
		} else {
			bad_def(&spec);
		}
		c = cells_of(&spec);
	}
	check_duplicates(&spec);
	return flags;
}

// Packs the argument counts of a plain spec into header bits, or answers 0 if the spec does not
// qualify: typed arguments, lit-words, get-words and refinements other than /local all rule it
// out. The local count includes /local itself, so [a b /local x] gives 2 and 2, that is
// FLAG_SIMPLE with 0x2000 and 0x20000.
uint32_t call_shape(const Cell* spec) {
	Cells c = cells_of(spec);
	Cell* e = c.head;
	if (e < c.tail && cell::is(e, T_BLOCK)) e++;  // attributes
	uint32_t args = 0, locals = 0;
	for (; e < c.tail; e++) {
		Cell* next = e + 1 < c.tail ? e + 1 : nullptr;
		switch (cell::type_of(e)) {
		case T_STRING:
			if (locals) return 0;  // the argument cache counts it as a local slot
			break;
		case T_WORD:
			if (locals) {
				locals++;
			} else {
				if (next && cell::is(next, T_BLOCK)) return 0;  // typed
				args++;
			}
			break;
		case T_SET_WORD:  // return: and its type block
			if (locals || !next) return 0;
			e++;
			break;
		case T_REFINEMENT:
			if (locals || !is_symbol(e, words::sym_local)) return 0;
			locals = 1;
			break;
		default: return 0;
		}
	}
	// The argument count has four bits from bit 12 and the local count eight from bit 16; a larger
	// number would spill into neighbouring bits.
	if (args > 15 || locals > 255) return 0;
	return FLAG_SIMPLE | (args << 12) | (locals << 16);
}

// Counts the slots from /local on, the refinement's own included: [a /local x y] gives 3, and a
// spec without /local gives 0. Strings are not counted.
int32_t count_locals(const Cell* spec) {
	Cells c = cells_of(spec);
	for (Cell* e = c.head; e < c.tail; e++) {
		if (!cell::is(e, T_REFINEMENT) || !is_symbol(e, words::sym_local)) continue;
		int32_t n = 1;
		for (Cell* w = e + 1; w < c.tail; w++)
			if (cell::is(w, T_WORD)) n++;
		return n;
	}
	return 0;
}

// Fills the slots of an unused refinement: false for the refinement itself and none for the other
// n - 1, so n = 3 pushes false, none, none.
void push_inactive_refinement(int32_t n) {
	Cell f{T_LOGIC, 0, 0, 0}, none{T_NONE, 0, 0, 0};
	stack::push(&f);
	for (int32_t i = 1; i < n; i++) stack::push(&none);
}

// Changes spec in place: cuts off /extern and what follows, then adds the names found in the body
// after /local. The spec [a /extern total] with the body [n: 1 total: n] becomes [a /local n].
// Names of the spec and of /extern go into taken first, which keeps them from being added as
// locals.
void collect_local_words(Cell* spec, const Cell* body) {
	// `spec` is already a copy the caller owns.
	Cell* taken = stack::alloc_slot();
	make_block_at(taken, 8);
	Cell* found = stack::alloc_slot();
	make_block_at(found, 8);
	Cells c = cells_of(spec);
	bool has_local = false;
	int32_t extern_at = -1;
	// The spec's own names are taken; `found` gets only what the body adds.
	for (Cell* e = c.head; e < c.tail; e++) {
		if (cell::is(e, T_REFINEMENT) && is_symbol(e, words::r_extern->data2)) {
			extern_at = int32_t(e - c.head);
			break;
		}
	}
	if (extern_at >= 0) {
		for (Cell* e = c.head; e < c.tail; e++) {
			Type t = cell::type_of(e);
			if (!is_any_word(t) && t != T_BLOCK && t != T_STRING) errors::fire(errors::id::script_bad_func_extern, e);
		}
		uint32_t n = uint32_t(c.tail - c.head);
		for (uint32_t i = uint32_t(extern_at) + 1; i < n; i++) {
			Cell w = *(cells_of(spec).head + i);
			if (!is_any_word(cell::type_of(&w)) || has_name(taken, w.data2)) continue;
			cell::set_type(&w, T_WORD);
			block::append_value(taken, &w);
		}
		// The position was counted from the block's head, so the block's own index is added. The
		// names after /extern were saved in taken above and can be cut off now.
		block::set_tail_at(spec, uint32_t(spec->data1) + uint32_t(extern_at));
	}
	c = cells_of(spec);
	for (Cell* e = c.head; e < c.tail; e++) {
		Type t = cell::type_of(e);
		if (t == T_REFINEMENT && is_symbol(e, words::sym_local)) has_local = true;
		if (is_any_word(t) && !has_name(taken, e->data2)) {
			Cell w = *e;
			cell::set_type(&w, T_WORD);
			block::append_value(taken, &w);
		}
	}
	gather(body, taken, found);
	Cells got = cells_of(found);
	if (got.head == got.tail) {
		stack::pop(2);
		return;
	}
	if (!has_local) {
		Cell local;
		cell::set(&local, T_REFINEMENT, 0, words::sym_local, 0xFFFFFFFFu);
		block::append_value(spec, &local);
	}
	got = cells_of(found);
	uint32_t n = uint32_t(got.tail - got.head);
	for (uint32_t i = 0; i < n; i++) {
		Cell w = *(cells_of(found).head + i);
		// /local is in the spec by now, so adding a word local as well would make check_duplicates
		// raise an error.
		if (is_symbol(&w, words::sym_local)) continue;
		block::append_value(spec, &w);
	}
	stack::pop(2);
}

// The caller passes a checked spec together with its flags. With ctx 0 a context is made from the
// spec and the body is bound to it; with a given ctx the cloned body keeps the bindings it has.
// The answer is the context used.
Node make_at(Cell* out, const Cell* spec_in, const Cell* body_in, Node ctx, uint32_t flags) {
	Cell spec = *spec_in;
	Cell body = *body_in;
	// The function cell stores only the spec's node, without an index, so a spec that does not
	// start at its head is cloned first.
	if (spec.data1 != 0) {
		Cell copy;
		block::clone(&spec, &copy, false, false);
		spec = copy;
	}
	// Spec and body stay on the stack during the allocations below; resetting stack::top to keep
	// at the end drops them along with body_copy.
	Cell* keep = stack::push(&spec);
	stack::push(&body);
	bool made = ctx == 0;
	if (made) ctx = context::make_from_spec(&spec, true, false, CONTEXT_KIND_FUNCTION);
	Node more = memory::alloc_unset_cells(MORE_CELLS);
	// The tail is a byte offset. Setting it makes all the cells part of the series, though only
	// cell 0 is filled here.
	memory::series(more)->tail = MORE_CELLS * sizeof(Cell);
	Cell fn;
	cell::set(&fn, T_FUNCTION | flags | call_shape(&spec), ctx, spec.data2, more);
	Cell* body_copy = stack::alloc_slot();
	if (cell::is(&body, T_BLOCK)) {
		// The clone comes before the binding, so the binding lands in the function's own copy of
		// the body.
		block::clone(&body, body_copy, true, true);
		if (made) context::bind_block(body_copy, ctx, false);
	} else {
		cell::make_none(body_copy);
	}
	memory::series(more)->head_cell()[0] = *body_copy;
	memory::series(ctx)->head_cell()[1] = fn;  // the self cell
	*out = fn;
	stack::top = keep;
	return ctx;
}

// Takes the spec as it is, without looking for locals in the body. A spec that starts at its head
// is not cloned, so the function shares that series with the caller.
void make_func(const Cell* spec_in, const Cell* body_in, Cell* out) {
	Cell spec = *spec_in;
	Cell body = *body_in;
	uint32_t flags = validate_spec(&spec);
	make_at(out, &spec, &body, 0, flags);
}

void make_function(const Cell* spec_in, const Cell* body_in, Cell* out) {
	Cell* spec = stack::alloc_slot();
	// collect_local_words cuts and extends the spec, so it must work on a clone and not on the
	// caller's block.
	block::clone(spec_in, spec, true, true);
	Cell body = *body_in;
	collect_local_words(spec, &body);
	Cell s = *spec;
	make_func(&s, &body, out);
}

void empty_spec(Cell* out) { make_block_at(out, 1); }

// Turns a list of names into a spec that has only locals: [x y] becomes [/local x y]. vars itself
// is not changed, as the refinement goes into the clone.
void local_spec(const Cell* vars, Cell* out) {
	block::clone(vars, out, false, false);
	Cell local;
	cell::set(&local, T_REFINEMENT, 0, words::sym_local, 0xFFFFFFFFu);
	block::insert_value(out, &local, false, false);
}

void init_type() {
	ActionRow row{};
	row.make = make;
	row.reflect = reflect;
	row.form = form;
	row.mold = mold;
	row.compare = compare;
	// function! is registered first because routine! names it as its parent.
	registry::register_type(T_FUNCTION, T_CONTEXT, "function!", row, 0);
	row.make = nullptr;
	row.reflect = nullptr;
	registry::register_type(T_ROUTINE, T_FUNCTION, "routine!", row, registry::slot_bit(A_REFLECT));
}

}  // namespace vyn::function
