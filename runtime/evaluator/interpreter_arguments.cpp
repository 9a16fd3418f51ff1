// Fetching a call's arguments the general way: by the argument cache's
// entries, with refinements named by a path, under apply's modes, and the
// errors a missing or mistyped argument raises.
#include <algorithm>
#include <cstring>

#include "runtime/evaluator/compiled/refined_calls.h"
#include "runtime/evaluator/interpreter_arguments.h"
#include "runtime/symbol.h"

namespace vyn::interpreter {

namespace {

// The word of argument n of a function's spec, for errors.
void argument_word(const Cell* fn, int32_t n, Cell* out) {
	Series* spec = memory::series(fn->data2);
	for (Cell* c = spec->head_cell(); c < spec->tail_cell(); c++) {
		Type t = cell::type_of(c);
		if (t == T_WORD || t == T_LIT_WORD || t == T_GET_WORD || t == T_REFINEMENT) {
			if (n-- == 0) {
				*out = *c;
				return;
			}
		}
	}
	cell::make_none(out);
}

// Which argument of the spec a cache entry stands for (for errors).
int32_t argument_number(const Cell* cache_head, const Cell* entry) {
	int32_t n = 0;
	for (const Cell* c = cache_head; c < entry; c++)
		if (cell::is(c, T_TYPESET) || cell::is(c, T_REFINEMENT)) n++;
	return n;
}

}  // namespace

[[noreturn]] void expect_arg(const Cell* fn, const Cell* name, const Cell* value, int32_t arg) {
	Cell type, word;
	datatype_cell(cell::type_of(value), &type);
	argument_word(fn, arg, &word);
	errors::fire(errors::id::script_expect_arg, name, &type, &word);
}

[[noreturn]] void no_arg(const Cell* fn, const Cell* name, int32_t arg) {
	Cell word;
	argument_word(fn, arg, &word);
	errors::fire(errors::id::script_no_arg, name, &word);
}

int32_t fetch_unevaluated(Code& code, int32_t pos, uint32_t mode) {
	Cell value = *code.at(pos);
	pos++;
	if (mode == ARG_ESCAPABLE) {
		switch (cell::type_of(&value)) {
		case T_PAREN: {
			stack::mark_symbol(stack::body_symbol, stack::OPEN_INTERP_NATIVE);
			eval(&value, true);
			code.sync();
			if (errors::pending) return pos;
			stack::unwind();
			return pos;
		}
		case T_GET_WORD: stack::push(word_value(code.at(pos - 1))); return pos;
		case T_GET_PATH:
			eval_path(&value, nullptr, false, true, true, false);
			code.sync();
			return pos;
		default: break;
		}
	}
	stack::push(&value);
	return pos;
}

namespace {

// Pushes the evaluated arguments of one run of typesets of the cache (the
// required arguments, or one refinement's), from entry `i`; answers the
// position after them and leaves `i` past the run. Entries are re-read by
// index: evaluating an argument may move the cache's buffer.
int32_t fetch_run(Fetch& f, Code& code, int32_t pos, Node cache, uint32_t& i, uint32_t len, bool& infix,
	uint32_t apply_mode, bool active) {
	for (; i < len; i++) {
		Cell* entry = memory::series(cache)->head_cell() + i;
		if (!cell::is(entry, T_TYPESET)) break;
		uint32_t mode = entry->header & ARG_MODE_MASK;
		if (mode == ARG_NOT_ARGUMENT) continue;
		if (infix) {  // the left operand is already on the stack
			infix = false;
			Cell* left = stack::top - 1;
			if (!accepts(entry, cell::type_of(left)))
				expect_arg(f.fn, f.name, left, argument_number(memory::series(cache)->head_cell(), entry));
			continue;
		}
		if (!active) {
			stack::push(&NONE_CELL);
			continue;
		}
		Cell* at = code.cell_at(pos);
		if (!at) {
			if (apply_mode & MODE_ALL) {
				stack::push(&NONE_CELL);
				continue;
			}
			if (mode == ARG_ESCAPABLE && accepts(entry, T_UNSET)) {
				stack::push(&UNSET_CELL);
				continue;
			}
			no_arg(f.fn, f.name, argument_number(memory::series(cache)->head_cell(), entry));
		}
		Cell* slot = stack::top;
		int32_t simple = mode == ARG_EVALUATED ? eval_simple(code, pos, at, f.infix) : -1;
		pos = simple >= 0 ? simple : fetch_argument(code, pos, mode, f.infix);
		if (errors::pending) return pos;
		entry = memory::series(cache)->head_cell() + i;
		if (!accepts(entry, cell::type_of(slot)))
			expect_arg(f.fn, f.name, slot, argument_number(memory::series(cache)->head_cell(), entry));
	}
	return pos;
}

// Path element p of a call's path as a refinement! into `element`; answers
// whether it is on (a get-word element: when its word's value is true).
bool refinement_element(const Cell* path, int32_t p, Cell* element) {
	*element = *(memory::series(path->data2)->head_cell() + p);
	bool on = true;
	if (cell::is(element, T_GET_WORD)) {
		on = truthy(word_value(element));
		cell::set_type(element, T_REFINEMENT);
	}
	// The lexer gives path elements as words: a word names a refinement too.
	if (cell::is(element, T_WORD)) cell::set_type(element, T_REFINEMENT);
	if (!cell::is(element, T_REFINEMENT)) errors::fire(errors::id::script_bad_refine, element);
	return on;
}

// Refinements, their arguments and locals: the slots after the required
// arguments, filled in spec order, then the refinements named by the path.
int32_t eval_refinements(Fetch& f, Code& code, int32_t pos, const Cell* path, Node cache, uint32_t i, uint32_t len,
	uint32_t apply_mode) {
	auto entry_at = [&](uint32_t k) { return memory::series(cache)->head_cell() + k; };
	Cell* base_frame = stack::arguments;
	struct RefSlot {
		uint32_t cache_index;  // of the refinement! entry
		int32_t cell;          // frame cell of the refinement (functions) or of its first argument
		int32_t args;
	};
	RefSlot slots[32];
	int nslots = 0;
	int32_t locals = -1;
	const Cell* entries = entry_at(0);  // nothing is evaluated until the slots are laid out
	for (uint32_t k = i; k < len; k++) {
		const Cell* e = entries + k;
		if (cell::is(e, T_REFINEMENT)) {
			int32_t args = 0;
			while (k + 1 + args < len && cell::is(entries + k + 1 + args, T_TYPESET) &&
				   (entries[k + 1 + args].header & ARG_MODE_MASK) != ARG_NOT_ARGUMENT)
				args++;
			if (nslots < 32) slots[nslots++] = {k, int32_t(stack::top - base_frame), args};
			if (!f.native) stack::push(&FALSE_CELL);
			for (int32_t a = 0; a < args; a++) stack::push(&NONE_CELL);
			k += uint32_t(args);
		} else if (cell::is(e, T_INTEGER) && locals < 0 && !f.native) {
			locals = cell::get_integer(e);
		}
	}
	f.refinement_count = nslots;
	for (int r = 0; r < nslots; r++) f.refinements[r] = -1;
	// Fetches the arguments of refinement `found` into their slots. An unused
	// one keeps none there: its values are evaluated for their effects, or
	// with /safer passed over, and not type-checked.
	auto take = [&](int found, bool on) {
		RefSlot& rs = slots[found];
		int32_t first = f.native ? rs.cell : rs.cell + 1;
		if (!f.native) cell::make_logic(base_frame + rs.cell, on);
		if (!on) {
			Cell* top_before = stack::top;
			for (int32_t a = 0; a < rs.args && pos < code.limit(); a++) {
				if (apply_mode & MODE_SAFER) {
					pos++;
					continue;
				}
				uint32_t mode = entry_at(rs.cache_index + 1 + uint32_t(a))->header & ARG_MODE_MASK;
				pos = fetch_argument(code, pos, mode, f.infix);
				if (errors::pending) return;
				stack::top = top_before;
			}
			return;
		}
		// The arguments are evaluated on top, then moved into their slots.
		Cell* top_before = stack::top;
		uint32_t e = rs.cache_index + 1;
		bool no_infix = false;
		pos = fetch_run(f, code, pos, cache, e, len, no_infix, apply_mode, true);
		if (errors::pending) return;
		if (on) {
			for (int32_t a = 0; a < rs.args; a++) base_frame[first + a] = top_before[a];
			f.refinements[found] = f.native ? (rs.args ? first : 0) : first;
			f.refined = true;
		}
		stack::top = top_before;
	};
	if (apply_mode & MODE_ALL) {
		// Every refinement in spec order, as a logic! value of the block.
		for (int k = 0; k < nslots && pos < code.limit(); k++) {
			Cell* flag = stack::top;
			pos = fetch_argument(code, pos, ARG_EVALUATED, f.infix);
			if (errors::pending) return pos;
			if (!cell::is(flag, T_LOGIC))
				expect_arg(f.fn, f.name, flag, argument_number(entry_at(0), entry_at(slots[k].cache_index)));
			bool on = flag->data1 != 0;
			stack::top = flag;
			take(k, on);
			if (errors::pending) return pos;
		}
	} else if (path) {
		Series* ps = memory::series(path->data2);
		int32_t plen = int32_t(ps->used() / sizeof(Cell));
		uint32_t used = 0;  // a bit per refinement slot
		for (int32_t p = int32_t(path->data1) + 1; p < plen; p++) {
			Cell element;
			bool on = refinement_element(path, p, &element);
			// Spelled as in the function's spec block, a refinement is found without resolving names.
			int found = -1;
			for (int k = 0; k < nslots && found < 0; k++)
				if (entry_at(slots[k].cache_index)->data2 == element.data2) found = k;
			uint32_t name = found < 0 ? symbol::resolve(element.data2) : 0;
			for (int k = 0; k < nslots && found < 0; k++)
				if (symbol::resolve(entry_at(slots[k].cache_index)->data2) == name) found = k;
			if (found < 0) errors::fire(errors::id::script_no_refine, f.name, &element);
			if (used & (1u << found)) errors::fire(errors::id::script_dup_refine, path);
			used |= 1u << found;
			take(found, on);
			if (errors::pending) return pos;
		}
	}
	if (locals > 0) push_locals(locals);
	return pos;
}

// A function called without refinements: from the cache entry `e` on, each
// refinement's slot is false and its arguments' none, then come the locals
// (as eval_refinements fills them, without a path).
void fill_unused_refinements(const Cell* e, const Cell* end) {
	int32_t locals = -1;
	for (; e < end; e++) {
		if (cell::is(e, T_REFINEMENT)) {
			stack::push(&FALSE_CELL);
			while (e + 1 < end && cell::is(e + 1, T_TYPESET) && (e[1].header & ARG_MODE_MASK) != ARG_NOT_ARGUMENT) {
				stack::push(&NONE_CELL);
				e++;
			}
		} else if (cell::is(e, T_INTEGER) && locals < 0) {
			locals = cell::get_integer(e);
		}
	}
	if (locals > 0) push_locals(locals);
}

}  // namespace

// Pushes the arguments and refinements of a call by the argument cache.
int32_t eval_arguments(Fetch& f, Code& code, int32_t pos, const Cell* path, bool infix, uint32_t apply_mode) {
	Node cache = argument_cache(f.fn)->data2;
	uint32_t len = memory::series(cache)->used() / sizeof(Cell);
	uint32_t i = 0;
	pos = fetch_run(f, code, pos, cache, i, len, infix, apply_mode, true);
	// A path's refinements are checked even when the spec has none.
	if (errors::pending || (i == len && !path)) return pos;
	// Common case: only locals follow.
	Cell* e = memory::series(cache)->head_cell() + i;
	if (!path && i + 1 == len && cell::is(e, T_INTEGER)) {
		if (!f.native) push_locals(cell::get_integer(e));
		return pos;
	}
	if (!path && !apply_mode && !f.native) {
		fill_unused_refinements(e, memory::series(cache)->head_cell() + len);
		return pos;
	}
	return eval_refinements(f, code, pos, path, cache, i, len, apply_mode);
}

namespace {

// The refinement entry of a laid-out cache (node) that a refinement names,
// or null; its entries from `from` on are searched. Spelled as in the spec
// block, it is found without resolving names.
const Cell* find_refinement(Node node, uint32_t from, const Cell* refinement) {
	Series* s = memory::series(node);
	for (const Cell* e = s->head_cell() + from; e < s->tail_cell(); e++)
		if (cell::is(e, T_REFINEMENT) && e->data2 == refinement->data2) return e;
	uint32_t name = symbol::resolve(refinement->data2);
	for (const Cell* e = s->head_cell() + from; e < s->tail_cell(); e++)
		if (cell::is(e, T_REFINEMENT) && symbol::resolve(e->data2) == name) return e;
	return nullptr;
}

// Fetches the `count` arguments of a refinement, cache entries `i` on, into
// the frame cells from `first`, checking their types.
int32_t fetch_into(Fetch& f, Code& code, int32_t pos, Node node, uint32_t i, uint32_t first, uint32_t count) {
	for (uint32_t a = 0; a < count; a++, i++) {
		Cell* slot = stack::top;
		uint32_t mode = memory::series(node)->head_cell()[i].header & ARG_MODE_MASK;
		Cell* at = code.cell_at(pos);
		if (!at) {
			const Cell* entry = memory::series(node)->head_cell() + i;
			if (mode == ARG_ESCAPABLE && accepts(entry, T_UNSET)) {
				stack::push(&UNSET_CELL);
			} else {
				no_arg(f.fn, f.name, argument_number(memory::series(node)->head_cell(), entry));
			}
		} else {
			int32_t simple = mode == ARG_EVALUATED ? eval_simple(code, pos, at, f.infix) : -1;
			pos = simple >= 0 ? simple : fetch_argument(code, pos, mode, f.infix);
			if (errors::pending) return pos;
			const Cell* entry = memory::series(node)->head_cell() + i;
			if (!accepts(entry, cell::type_of(slot)))
				expect_arg(f.fn, f.name, slot, argument_number(memory::series(node)->head_cell(), entry));
		}
		stack::move_cell(stack::arguments + first + a, slot);
		stack::top = slot;
	}
	return pos;
}

// Evaluates the arguments of a refinement that is off for their effects
// alone, as far as the code goes: they are not type-checked.
int32_t skip_arguments(Fetch& f, Code& code, int32_t pos, Node node, uint32_t i, uint32_t count) {
	for (uint32_t a = 0; a < count && pos < code.limit(); a++, i++) {
		Cell* slot = stack::top;
		pos = fetch_argument(code, pos, memory::series(node)->head_cell()[i].header & ARG_MODE_MASK, f.infix);
		if (errors::pending) return pos;
		stack::top = slot;
	}
	return pos;
}

}  // namespace

// Pushes the arguments of a function called through a path, its cache laid
// out: the required ones, none in every refinement argument's cell (and, for
// a function, false in each refinement's cell, then its locals), then the
// arguments of each refinement the path names, in its order, straight into
// their cells. The entry of each refinement is the one the
// call site remembered when the element is as it was (see refined_calls).
int32_t fetch_refined(Fetch& f, Code& code, int32_t pos, const Cell* cache, const Cell* path) {
	Node node = cache->data2;
	uint32_t info = cache->data3;
	uint32_t count = info & 0xFF;
	pos = fetch_range(f, code, pos, node, 0, count);
	if (errors::pending) return pos;
	if (f.native) {
		finish_plain(f, info);
	} else {
		f.refinement_count = int32_t(info >> 24);
		Series* cs = memory::series(node);
		fill_unused_refinements(cs->head_cell() + count, cs->tail_cell());
	}
	// Most natives have few refinements: their cells are set in two stores
	// rather than a call to fill them.
	static constexpr int32_t UNUSED[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
	if (f.refinement_count <= 8)
		std::memcpy(f.refinements, UNUSED, sizeof UNUSED);
	else
		std::fill_n(f.refinements, f.refinement_count, -1);
	bool fast = !general_only();
	refined_calls::Site* site = fast ? refined_calls::find(path, node) : nullptr;
	refined_calls::Learning learning;
	uint32_t used = 0;  // a bit per refinement named
	uint32_t k = 0;     // elements met
	// The path is read again at each element: an argument's code may change it.
	for (int32_t p = int32_t(path->data1) + 1; p < int32_t(memory::series(path->data2)->used() / sizeof(Cell)); p++, k++) {
		const Cell* at = memory::series(path->data2)->head_cell() + p;
		const Cell* entry;
		bool on = true;
		if (refined_calls::same(site, k, at)) {
			entry = memory::series(node)->head_cell() + site->entries[k];
		} else {
			if (site) site->path = 0;  // the path changed: learnt again at the next call
			site = nullptr;
			Cell element;
			on = refinement_element(path, p, &element);
			entry = find_refinement(node, count, &element);
			if (!entry) errors::fire(errors::id::script_no_refine, f.name, &element);
			learning.note(k, at, uint32_t(entry - memory::series(node)->head_cell()));
		}
		uint32_t i = uint32_t(entry - memory::series(node)->head_cell()) + 1;
		uint32_t layout = entry->data3;
		uint32_t first = layout & 0xFFFF, args = (layout >> 16) & 0xFF, number = layout >> 24;
		if (used & (1u << number)) errors::fire(errors::id::script_dup_refine, path);
		used |= 1u << number;
		if (!on) {
			pos = skip_arguments(f, code, pos, node, i, args);
			if (errors::pending) return pos;
			continue;
		}
		if (!f.native) cell::make_logic(stack::arguments + first++, true);  // a function's refinement cell
		pos = fetch_into(f, code, pos, node, i, first, args);
		if (errors::pending) return pos;
		f.refinements[number] = args ? int32_t(first) : 0;
	}
	if (fast && !site) learning.keep(path, node, k);
	f.refined = true;
	return pos;
}

}  // namespace vyn::interpreter
