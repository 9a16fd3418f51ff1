#include "runtime/evaluator/number_blocks.h"

// Runs the compiled forms of blocks: their steps (see
// number_blocks_internal.h), compiled by number_blocks_compile.cpp, found by
// block in a table of forms, or shared by copies of the code (see Alias).
//
//
// Code is data, so a compiled block is checked before it runs. Once anything
// may have changed code since its last run (memory::code_epoch moved: a
// native, action or routine that may write ran, or the evaluator changed a
// series in place) its cells, and those of every paren, path and branch it
// reads, are compared with the copies taken when it was compiled. Each run
// checks that every operator word still names its operation, and every
// callee word its function (an assignment can set one with no call). After
// a collection (handles may have moved) the block is compiled again.
//
// A step that meets anything else (a value of a type it does not take, an
// operation the fast form declines such as a division the action raises on, a
// key a put would add) stops the run, and what its statement stored is put
// back as it was (see Undo); so does a field of an
// object with change handlers, or one that is no field, and an item of a
// block an object's field owns or of the code the steps read. Evaluation goes on
// from that statement the general way, which works it out again or raises
// as it would have (a foreach goes on from the value met, see
// each_statement). A function body's expressions store nothing: it is
// evaluated again from its start.

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "runtime/collector.h"
#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/shared_bodies.h"
#include "runtime/evaluator/compiled/eval_counts.h"
#include "runtime/evaluator/compiled/path_steps.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/number_blocks_internal.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::number_blocks {

alignas(4096) interpreter::Places<8192> declined;
Resumed resumed;

using interpreter::number_op;

namespace {

const Cell NONE_CELL{T_NONE, 0, 0, 0};

// Blocks compiled, by their node and index.
constexpr uint32_t NUMBER_BLOCKS = 64;
// One more than the slots: a block is compiled into the spare one while its
// slot holds another block's compiled form, and takes its place when it
// compiles. `storage` names the storage of each slot, its own at first.
alignas(4096) NumberBlock number_blocks[NUMBER_BLOCKS + 1];
constexpr std::array<NumberBlock*, NUMBER_BLOCKS> own_storage() {
	std::array<NumberBlock*, NUMBER_BLOCKS> own{};
	for (uint32_t i = 0; i < NUMBER_BLOCKS; i++) own[i] = number_blocks + i;
	return own;
}
std::array<NumberBlock*, NUMBER_BLOCKS> storage = own_storage();
NumberBlock* spare = number_blocks + NUMBER_BLOCKS;
inline uint32_t slot_of(const Cell* block) { return (block->data2 * 0x9E3779B1u ^ block->data1) >> 26; }

// The run about to start: the block it runs (the cell as its caller holds
// it, unmoved while the steps run), and the contexts whose values it reads
// and writes, those of the compiled form's `bases` or of a copy's (see Alias).
struct Binding {
	const Cell* block;
	const Node* bases;
	bool copy;
};
Binding binding;

}  // namespace

bool NumberBlock::holds_operators(Node ctx) const {
	for (uint32_t i = 0; i < operators_used; i++)
		if (binding.bases[operators[i].base] == ctx) return true;
	return false;
}

namespace {

// The values of a function's context that is not the running one, or
// null when its function is not running; any other context's. A collection
// forgets the running context (its handle may move) and a function's return
// brings it back only when none ran meanwhile: a function's context found
// here becomes the running one again, so that its words, read the general
// way or by these steps, skip its header until the next collection.
[[gnu::noinline]] Cell* values_found(Node ctx) {
	Cell* h = context::header(ctx);
	if (!(h->header & context::FLAG_STACK)) return context::values(ctx);
	if (!h->data2) return nullptr;
	stack::running_context = ctx;
	return stack::running_values = stack::at(h->data2 - 1);
}

}  // namespace

[[gnu::always_inline]] inline bool NumberBlock::find_bases(Cell** values) const {
	for (uint32_t i = 0; i < bases_used; i++) {
		Node ctx = binding.bases[i];
		if (ctx == context::global)
			values[i] = context::global_values;
		else if (ctx == stack::running_context)
			values[i] = stack::running_values;
		else if (!(values[i] = values_found(ctx)))
			return false;
	}
	return true;
}

namespace {

// Copies of a block (a function body in each object made from a
// prototype, a copy/deep of code) share its compiled form: a copy is found
// by the shape of its code (see shape_of), then compared cell by cell with
// the cells the form was compiled from. Its words must be bound alike but
// for the contexts the steps find their values in, each of which may be
// another one of the same kind (a function's or an object's); the blocks
// and parens the steps read must be its own copies of theirs, and any other
// value the same one. The copy is then run with its own contexts, and
// remembered with them, until a collection, a new compiling of the form's
// storage, or a change of code (after which it is compared again).
struct Alias {
	Node node;
	uint32_t at;
	uint32_t epoch;
	uint32_t stamp;       // the code epoch when it was last found a copy
	uint32_t generation;  // that of the form's storage
	uint8_t storage;
	Mode mode;
	Node bases[NUMBER_BASES];
};
// Four ways a set: the copies of one prototype's methods are thousands.
// Their nodes come at a fixed stride: the hash mixes every bit. Each copy
// has two sets to go in, and goes in the one with room: with one, the
// copies of 4,000 objects' two methods overflow dozens of sets, whose
// copies then push each other out at every call and are compared again.
constexpr uint32_t ALIASES = 16384;
constexpr uint32_t ALIAS_WAYS = 4;
constexpr uint32_t ALIAS_SETS = ALIASES / ALIAS_WAYS;
alignas(4096) Alias aliases[ALIASES];
bool aliases_made = false;  // none to keep through a collection before
inline uint32_t alias_hash(const Cell* block) {
	uint32_t h = (block->data2 ^ block->data1 << 24) * 0x9E3779B1u;
	h = (h ^ h >> 16) * 0x85EBCA6Bu;
	return h ^ h >> 13;
}
inline Alias* alias_set(uint32_t h) { return aliases + (h % ALIAS_SETS) * ALIAS_WAYS; }
// The second set: other bits of the hash, never the first set (a set count
// of a power of two: an odd mask of the first's bits).
static_assert((ALIAS_SETS & (ALIAS_SETS - 1)) == 0);
inline Alias* other_alias_set(uint32_t h) {
	return aliases + ((h % ALIAS_SETS) ^ ((h >> 20) % ALIAS_SETS | 1)) * ALIAS_WAYS;
}
// Whether an entry holds no copy that can still be found.
inline bool alias_free(const Alias& a) { return !a.node || a.epoch != memory::handle_epoch; }

// The compiled forms by the shapes of their code.
struct Shape {
	uint32_t shape;
	uint32_t generation;
	uint8_t storage;
	Mode mode;
};
constexpr uint32_t SHAPES = 256;
Shape shapes[SHAPES];

// A hash of a block's cells as a copy keeps them: types, symbols and
// numbers, not the contexts or series they refer to. paren_shape_of hashes
// those of the parens in it too (two levels down, so many cells at most):
// two bodies alike but for a paren's words are then told apart.
constexpr uint32_t SHAPE_DEPTH = 2;
constexpr uint32_t SHAPE_CELLS = 256;
uint32_t shape_hash(const Cell* block, uint32_t h, uint32_t depth, uint32_t& left) {
	Series* s = memory::series(block->data2);
	for (const Cell* c = s->head_cell() + block->data1; c < s->tail_cell() && left; c++, left--) {
		Type t = cell::type_of(c);
		h = (h ^ (c->header & TYPE_MASK)) * 0x01000193u;
		if (t >= T_WORD && t <= T_GET_WORD) h = (h ^ c->data2) * 0x01000193u;
		if (t == T_INTEGER) h = (h ^ c->data1) * 0x01000193u;
		if (depth < SHAPE_DEPTH && t == T_PAREN) h = shape_hash(c, h, depth + 1, left);
	}
	return h;
}
uint32_t shape_of(const Cell* block) {
	Series* s = memory::series(block->data2);
	uint32_t h = block->data1 * 0x9E3779B1u;
	for (const Cell* c = s->head_cell() + block->data1; c < s->tail_cell(); c++) {
		h = (h ^ (c->header & TYPE_MASK)) * 0x01000193u;
		if (cell::type_of(c) >= T_WORD && cell::type_of(c) <= T_GET_WORD) h = (h ^ c->data2) * 0x01000193u;
		if (cell::is(c, T_INTEGER)) h = (h ^ c->data1) * 0x01000193u;
	}
	return h;
}
[[gnu::noinline]] uint32_t paren_shape_of(const Cell* block) {
	uint32_t left = SHAPE_CELLS;
	return shape_hash(block, block->data1 * 0x9E3779B1u, 0, left);
}

void note_shape(const Cell* block, uint32_t storage, Mode mode) {
	const NumberBlock& b = number_blocks[storage];
	if (b.lone) return;
	uint32_t h = shape_of(block);
	shapes[h % SHAPES] = Shape{h, b.generation, uint8_t(storage), mode};
}

// Whether the form's steps hold a literal value the same as `o`.
bool holds_literal(const NumberBlock& b, const Cell* o) {
	for (uint32_t i = 0; i < b.steps_used; i++)
		if ((b.steps[i].kind == NumberStep::LITERAL || b.steps[i].kind == NumberStep::OPERATOR_LITERAL) &&
			std::memcmp(&b.steps[i].literal, o, sizeof(Cell)) == 0)
			return true;
	return false;
}

// How a copy's cell is compared with the compiled cell `o` at `index` of
// the form's cells (of a path's elements: `path`): below NUMBER_BASES, a
// word the steps read in that base, its context the copy's for the base.
enum Compare : uint8_t {
	WORD_UNREAD = NUMBER_BASES,  // a word no step reads: the general way reads the copy's own cell
	WORD_BOUND,                  // a lit-word step's is pushed as it is
	OWN_SPAN,                    // the copy's own copy of a span, compared as a span
	SAME_VALUE,                  // a value a step holds, or a path's element
	ANY_VALUE,                   // of a statement the general way runs: may be another
};
uint8_t compare_of(const NumberBlock& b, const Cell* o, uint32_t index, bool path) {
	Type t = cell::type_of(o);
	if (t >= T_WORD && t <= T_GET_WORD) {
		if (t == T_LIT_WORD) return WORD_BOUND;
		uint32_t k = 0;
		while (k < b.bases_used && b.bases[k] != o->data1) k++;
		return k == b.bases_used ? uint8_t(WORD_UNREAD) : uint8_t(k);
	}
	for (uint32_t i = 1; i < b.spans_used; i++)
		if (b.span_cell[i] == index) return OWN_SPAN;
	return path || holds_literal(b, o) ? SAME_VALUE : ANY_VALUE;
}

// The form's compares, worked out when its code or generation changed.
const uint8_t* compares_of(const NumberBlock& b) {
	uint64_t key = uint64_t(b.generation) << 32 | b.cells_used;
	NumberBlock& f = const_cast<NumberBlock&>(b);
	if (f.compares_for == key) return f.compares;
	for (uint32_t i = 0; i < b.spans_used; i++) {
		const CodeSpan& k = b.spans[i];
		Type t = i ? cell::type_of(b.cells + b.span_cell[i]) : T_BLOCK;
		bool path = t == T_PATH || t == T_SET_PATH || t == T_GET_PATH || t == T_LIT_PATH;
		for (uint32_t j = 0; j < k.count; j++) f.compares[k.from + j] = compare_of(b, b.cells + k.from + j, k.from + j, path);
	}
	f.compares_for = key;
	return f.compares;
}

// Whether the copy's cell `c` is as the compiled cell `o`, compared as
// `how` says; the copy's contexts go into `bases`. Its words are resolved
// first (see context::resolve_code), as the form's were when it compiled.
inline bool same_cell(const Cell* o, const Cell* c, uint8_t how, Node* bases) {
	if (o->header != c->header) return false;
	switch (how) {
	case WORD_UNREAD: return o->data2 == c->data2 && (context::resolve(c), c->data3 == o->data3);
	case WORD_BOUND: return o->data2 == c->data2 && o->data3 == c->data3 && o->data1 == c->data1;
	case OWN_SPAN: return o->data3 == c->data3;
	case SAME_VALUE: return std::memcmp(o, c, sizeof(Cell)) == 0;
	case ANY_VALUE: return true;
	default:
		if (o->data2 != c->data2 || (context::resolve(c), c->data3 != o->data3)) return false;
		if (!bases[how]) bases[how] = c->data1;
		return bases[how] == c->data1;
	}
}

// Whether `block` is a copy of the code `b` was compiled from (see Alias):
// its contexts into `bases`.
bool same_shape(const NumberBlock& b, const Cell* block, Node* bases) {
	if (b.lone || !b.ok || b.epoch != memory::handle_epoch || block->data1 != b.at || block->data2 == b.node)
		return false;
	Node nodes[NUMBER_SPANS];
	for (uint32_t k = 0; k < NUMBER_BASES; k++) bases[k] = 0;
	const uint8_t* compares = compares_of(b);
	for (uint32_t i = 0; i < b.spans_used; i++) {
		const CodeSpan& k = b.spans[i];
		Node n = block->data2;
		if (i) {
			const CodeSpan& parent = b.spans[b.span_parent[i]];
			const Cell* ref = memory::series(nodes[b.span_parent[i]])->head_cell() + parent.at +
				(b.span_cell[i] - parent.from);
			n = ref->data2;
			if (ref->data1 != k.at) return false;
		}
		nodes[i] = n;
		Series* s = memory::series(n);
		if (s->used() / sizeof(Cell) != k.at + k.count) return false;
		const Cell* c = s->head_cell() + k.at;
		for (uint32_t j = 0; j < k.count; j++)
			if (!same_cell(b.cells + k.from + j, c + j, compares[k.from + j], bases)) return false;
	}
	for (uint32_t k = 0; k < b.bases_used; k++) {
		if (!bases[k]) bases[k] = b.bases[k];
		if (context::is_object_quick(bases[k]) != context::is_object_quick(b.bases[k])) return false;
		for (uint32_t j = 0; j < k; j++)
			if (bases[j] == bases[k]) return false;
	}
	// The copy's code runs compiled from now on: a write to it must step the epoch.
	for (uint32_t i = 0; i < b.spans_used; i++) memory::series(nodes[i])->flags |= SERIES_CODE;
	return true;
}

// The entry of a copy remembered (see Alias), or null: one at most for a
// block and mode, in either of its sets (see share).
[[gnu::always_inline]] inline Alias* alias_of(const Cell* block, Mode mode) {
	uint32_t h = alias_hash(block);
	Alias* set = alias_set(h);
	for (uint32_t pass = 0;; pass++, set = other_alias_set(h)) {
		for (uint32_t way = 0; way < ALIAS_WAYS; way++) {
			Alias& a = set[way];
			if (a.node == block->data2 && a.at == block->data1 && a.mode == mode && a.epoch == memory::handle_epoch)
				return &a;
		}
		if (pass) return nullptr;
	}
}

// The compiled form the copy `block` remembered in `a` (see alias_of)
// shares, its binding made the copy's; null when there is none. `again`: the
// copy is compared with the form's code again when code may have changed
// since it last was; without it, such a copy finds none.
template <bool again>
[[gnu::always_inline]] inline NumberBlock* alias_form(Alias* a, const Cell* block) {
	if (!a || (!again && a->stamp != memory::code_epoch)) return nullptr;
	NumberBlock& b = number_blocks[a->storage];
	if (b.generation != a->generation || !b.ok || b.epoch != memory::handle_epoch ||
		(a->stamp != memory::code_epoch && !same_shape(b, block, a->bases)))
		return nullptr;
	a->stamp = memory::code_epoch;
	binding = Binding{block, a->bases, true};
	return &b;
}

[[gnu::noinline]] NumberBlock* aliased(Alias* a, const Cell* block) { return alias_form<true>(a, block); }

// Storage `f` taken for `block`'s form in `mode`: whatever it held before
// is stale to the aliases and shapes of its generation.
inline void claim(NumberBlock& f, const Cell* block, Mode mode) {
	f.node = block->data2;
	f.at = block->data1;
	f.epoch = memory::handle_epoch;
	f.mode = mode;
	f.generation++;
}

// The compiled form a copy not remembered shares, found by its shape, its
// binding made the copy's; null when there is none, `unlike` set when there
// is one of its shape that it cannot share.
[[gnu::noinline]] NumberBlock* share(const Cell* block, Mode mode, bool& unlike) {
	unlike = false;
	uint32_t h = shape_of(block);
	const Shape& found = shapes[h % SHAPES];
	if (found.shape != h || found.mode != mode) return nullptr;
	NumberBlock& b = number_blocks[found.storage];
	if (b.generation != found.generation || b.mode != mode || (b.node == block->data2 && b.at == block->data1))
		return nullptr;
	Alias made{block->data2, block->data1, memory::handle_epoch, memory::code_epoch, b.generation, found.storage, mode, {}};
	if (!same_shape(b, block, made.bases)) {
		// One whose parens differ from the form's code, which outlived the
		// last collection, is no copy: it is compiled on its own.
		unlike = true;
		if (b.ok && b.epoch == memory::handle_epoch) {
			Cell form{T_BLOCK, b.at, b.node, 0};
			unlike = paren_shape_of(block) == paren_shape_of(&form);
		}
		return nullptr;
	}
	// A copy's entry the form no longer takes goes: the copy keeps one entry.
	if (Alias* old = alias_of(block, mode)) old->node = 0;
	uint32_t hash = alias_hash(block);
	Alias* set = alias_set(hash);
	Alias* other = other_alias_set(hash);
	// The set with a free way takes it; the newer ones go on to the next
	// ways, the oldest dropped when both sets are full.
	if (!alias_free(set[ALIAS_WAYS - 1]) && alias_free(other[ALIAS_WAYS - 1])) set = other;
	uint32_t moved = ALIAS_WAYS - 1;
	for (uint32_t way = 0; way < ALIAS_WAYS - 1; way++)
		if (alias_free(set[way])) {
			moved = way;
			break;
		}
	std::memmove(set + 1, set, moved * sizeof(Alias));
	set[0] = made;
	aliases_made = true;
	binding = Binding{block, set[0].bases, true};
	return &b;
}

// Compiles the block again, or checks its code again once anything may have
// changed it (see memory::code_epoch). `a`: the block's entry as a copy when
// it is not the one its slot holds (see alias_of), found by the caller.
[[gnu::noinline]] NumberBlock* refresh(uint32_t slot, const Cell* block, Mode mode, Alias* a) {
	NumberBlock& b = *storage[slot];
	bool same = b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.mode == mode;
	if (same && b.ok && b.same_code()) {
		b.stamp = memory::code_epoch;
		binding = Binding{block, b.bases, false};
		return &b;
	}
	// A function body found to be no expressions is noted by its function's
	// argument cache: its statements may still compile.
	bool noted = mode != Mode::VALUE;
	if (!same)
		if (NumberBlock* shared = aliased(a, block)) return shared;
	if (!same && noted && declined.has(block->data2, block->data1)) return nullptr;
	// A copy that cannot share its original's form runs the general way:
	// many copies would take each other's places in the table.
	bool unlike = false;
	if (!same)
		if (NumberBlock* shared = share(block, mode, unlike)) return shared;
	if (unlike) {
		if (noted) declined.add(block->data2, block->data1);
		return nullptr;
	}
	bool other = !same && b.ok && b.epoch == memory::handle_epoch;
	// The block compiles into the spare storage, which takes the slot's
	// place when it compiles: another block's form stays unless this one
	// compiles, and a block that declines leaves the slot's pages
	// untouched when `declined` remembers it.
	NumberBlock& into = *spare;
	claim(into, block, mode);
	into.ok = compile_number_block(into, block, mode);
	if (!into.ok && !other && (same || !noted)) {
		// The slot remembers a function body's decline, and the block's
		// own form goes once its code no longer compiles.
		claim(b, block, mode);
		b.ok = false;
	}
	if (!into.ok) {
		if (noted) declined.add(block->data2, block->data1);
		return nullptr;
	}
	std::swap(storage[slot], spare);
	into.stamp = memory::code_epoch;
	declined.forget(block->data2, block->data1);
	binding = Binding{block, into.bases, false};
	note_shape(block, uint32_t(&into - number_blocks), mode);
	return &into;
}

// The compiled form of a block, or null when it has none.
[[gnu::always_inline]] inline NumberBlock* number_block(const Cell* block, Mode mode) {
	uint32_t slot = slot_of(block);
	NumberBlock& b = *storage[slot];
	if (b.node == block->data2 && b.at == block->data1 && b.epoch == memory::handle_epoch && b.mode == mode) {
		if (!b.ok) return nullptr;
		if (b.stamp == memory::code_epoch) {
			binding = Binding{block, b.bases, false};
			return &b;
		}
		return refresh(slot, block, mode, nullptr);
	}
	// A block no slot holds (a copy, one that declined) probes its alias
	// sets once: no entry can be there before the first copy is made.
	Alias* a = aliases_made ? alias_of(block, mode) : nullptr;
	if (NumberBlock* shared = alias_form<false>(a, block)) return shared;
	return refresh(slot, block, mode, a);
}

// The values of a run's contexts (see NumberBlock::bases).
using Bases = Cell* [NUMBER_BASES];

// The object a path step's word holds, or null.
[[gnu::always_inline]] inline const Cell* object_of(const NumberStep& p, Cell* const* bases) {
	const Cell* v = bases[p.base] + p.index;
	return cell::is(v, T_OBJECT) ? v : nullptr;
}

// The cell a STORE_FIELD step assigns, its word marked assigned as a
// set-path marks it; null when it is no field, or its object has change
// handlers or holds an operator or callee word.
inline Cell* field_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	const Cell* o = object_of(p, bases);
	if (!o || o->data3 || b.holds_operators(o->data1)) return nullptr;
	return context::assigned_field(o->data1, p.literal.data2);
}

// The selector a path's element at `at` in the block's cells gives (see
// path_steps::selector), a get-word's value read through the run's bases.
[[gnu::always_inline]] inline const Cell* selector(const NumberBlock& b, uint32_t at, Cell* const* bases,
	Cell* scratch) {
	uint8_t base = b.element_base[at];
	return base ? bases[base - 1] + b.cells[at].data3 : path_steps::selector(b.cells + at, scratch);
}

// What the elements of a path step from its second up to `count` reach, from
// its word's value; null when a step declines (see path_steps::step).
[[gnu::always_inline]] inline const Cell* walk(const NumberBlock& b, const NumberStep& p, uint32_t count,
	Cell* const* bases) {
	const Cell* v = bases[p.base] + p.index;
	for (uint32_t i = 1; v && i < count; i++) {
		uint32_t at = p.literal.data1 + i;
		if (path_steps::has_fields(v) && cell::is(b.cells + at, T_WORD)) {
			v = path_steps::step(v, b.cells + at);
		} else {
			Cell scratch;
			const Cell* s = selector(b, at, bases, &scratch);
			v = s ? interpreter::block_item(v, s) : nullptr;
		}
	}
	return v;
}

// The value a PATH step reaches, or null when a step declines or the value
// is one a path's evaluation would call.
[[gnu::always_inline]] inline const Cell* path_value(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	const Cell* v = walk(b, p, p.literal.data2, bases);
	return v && interpreter::PLAIN_VALUE.at[cell::type_of(v)] ? v : nullptr;
}

// The item an ITEM or STORE_ITEM step picks in its word's block, by an
// integer or a get-word's value, in place; null as block_item answers (the
// path's walk would then decline as well).
[[gnu::always_inline]] inline Cell* picked_item(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	uint32_t at = p.literal.data1 + 1;
	uint8_t base = b.element_base[at];
	const Cell* selected = base ? bases[base - 1] + b.cells[at].data3 : b.cells + at;
	return const_cast<Cell*>(interpreter::block_item(bases[p.base] + p.index, selected));
}

// The cell a STORE_ITEM step assigns, as path_slot answers it (the code
// epoch stepped for a store into code). In the step: a call costs what it does.
[[gnu::always_inline]] inline Cell* item_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases) {
	Cell* slot = picked_item(b, p, bases);
	if (!slot) return nullptr;
	const Cell* parent = bases[p.base] + p.index;
	uint32_t flags = memory::buffer_of(parent)->flags;
	if (flags & (SERIES_OWNED | SERIES_CODE)) {
		if ((flags & SERIES_OWNED) || binding.copy || b.reads(parent->data2)) return nullptr;
		memory::code_epoch++;
	}
	return slot;
}

// The cell a STORE_PATH step assigns: a field of an object as field_slot
// takes it, or a block's item as path_steps::item_to_set takes it when the
// block is no code the steps read (the steps after the store would be
// stale), `item` set, and `code` when the block is code (see
// path_steps::item_to_set). Null otherwise.
[[gnu::noinline]] Cell* path_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases, bool& item,
	bool& code) {
	uint32_t at = p.literal.data1 + p.literal.data2 - 1;
	const Cell* last = b.cells + at;
	const Cell* parent = walk(b, p, p.literal.data2 - 1, bases);
	if (!parent) return nullptr;
	item = !cell::is(parent, T_OBJECT);
	code = false;
	if (!item) {
		if (parent->data3 || !cell::is(last, T_WORD) || b.holds_operators(parent->data1)) return nullptr;
		return context::assigned_field(parent->data1, last->data2);
	}
	// As path_steps::item_to_set.
	if (!cell::is(parent, T_BLOCK)) return nullptr;
	Series* s = memory::buffer_of(parent);
	if (s->flags & SERIES_OWNED) return nullptr;
	Cell scratch;
	const Cell* selected = selector(b, at, bases, &scratch);
	code = (s->flags & SERIES_CODE) != 0;
	Cell* slot = selected ? const_cast<Cell*>(interpreter::block_item(parent, selected)) : nullptr;
	// A copy's run knows its code blocks only as code; the blocks the steps
	// read are code (see keep).
	return slot && !(code && (binding.copy || b.reads(parent->data2))) ? slot : nullptr;
}

// A FIELD step's value pushed at `sp`: the stack's top after it, or null
// when the step declines.
[[gnu::always_inline]] inline Cell* field_value(const NumberStep& p, Cell* sp, Cell* const* bases) {
	const Cell* v = object_of(p, bases);
	if (!v || !(v = context::field(v->data1, p.literal.data2))) return nullptr;
	if (!cell::is(v, T_INTEGER) && !cell::is(v, T_FLOAT)) return nullptr;
	stack::move_cell(sp, v);
	return sp + 1;
}

// The entry a select of a map found (null: none) in the steps' run: a put
// of the same key to the same map finds it there, since no step moves a
// map's entries.
struct MapEntry {
	bool known = false;
	Node map;
	Cell key;
	Cell* entry;
};

// select of a map by such a key, as the action answers it: the value, or
// none.
const Cell* select_entry(Cell* map, const Cell* key, MapEntry& found) {
	Cell* entry = map::find_entry(map, key, COMP_EQUAL);
	found = MapEntry{true, map->data2, *key, entry};
	return entry ? entry + 1 : &NONE_CELL;
}

// The state of a foreach's steps (see each_statement) while its body runs,
// by depth of nesting: `running` for the outermost.
struct EachLoop {
	bool running = false;
	Cell series[EACH_DEPTH];  // at the value the body runs for
};

// What the statement being run has stored (the outermost foreach's body for
// the value it runs for), each cell and its value before, to put back when a
// step declines: the general way then runs the statement (or that value)
// from its start. A store past the log's room declines first. Only the
// stores a later step of their statement may decline after are noted (a
// LOG step before each, see log_stores), and the statements that note any
// start with a CLEAR; a decline in another puts nothing back.
struct Undo {
	Cell* slot;
	Cell old;
};
constexpr uint32_t UNDO_CELLS = 512;
Undo undo_log[UNDO_CELLS];
uint32_t undo_used;

[[gnu::always_inline]] inline bool note_store(Cell* slot) {
	if (__builtin_expect(undo_used == UNDO_CELLS, false)) return false;
	Undo& u = undo_log[undo_used++];
	u.slot = slot;
	stack::move_cell(&u.old, slot);
	return true;
}

[[gnu::noinline]] void undo_stores() {
	while (undo_used) {
		Undo& u = undo_log[--undo_used];
		stack::move_cell(u.slot, &u.old);
	}
}

// A SELECT step on the map or block and the key below the stack's top
// `sp`: the top after it, or null when the step declines.
[[gnu::noinline]] Cell* select_step(Cell* sp, MapEntry& found) {
	// A function found is a value a word set to it would call.
	const Cell* v;
	Cell key = sp[-1];
	Type kt = cell::type_of(&key);
	if (cell::is(sp - 2, T_MAP) && interpreter::quick_key(kt))
		v = select_entry(sp - 2, &key, found);
	else if (cell::is(sp - 2, T_BLOCK) && (interpreter::quick_key(kt) || kt == T_INTEGER))
		v = block::select_plain(sp - 2, &key);  // a none answer goes into the block's cell
	else
		return nullptr;
	if (!v || !interpreter::PLAIN_VALUE.at[cell::type_of(v)]) return nullptr;
	stack::move_cell(sp - 2, v);
	return sp - 1;
}

// A CALL step, from the stack's top `sp`: the top after it, or null when
// the step declines.
[[gnu::noinline]] Cell* call_step(const NumberStep& p, Cell* sp) {
	double r;
	Cell* x = sp - 1;
	if (!cell::is(x, T_INTEGER) && !cell::is(x, T_FLOAT)) return nullptr;
	natives::pure_unary(p.literal.data1, interpreter::number_value(x), r);
	cell::make_float(x, r);
	return sp;
}

// A LEAF step: the call, with no frame, of the function given a leaf entry
// that its word names, on the arguments below the stack's top `sp`; the top
// after it, or null when the call is not one its guard takes (the general
// call raises or answers) or answers a value the steps do not hold.
[[gnu::noinline]] Cell* leaf_step(const NumberStep& p, Cell* sp, Cell* const* bases) {
	leaf_calls::Leaf leaf;
	Cell* args = sp - p.literal.data1;
	if (!leaf_calls::find(bases[p.base] + p.index, leaf) || leaf.count != p.literal.data1 ||
		!leaf_calls::run(leaf, args, args) || !interpreter::PLAIN_VALUE.at[cell::type_of(args)])
		return nullptr;
	return args + 1;
}

// Whether a change of the block `a` is one the steps decline: code they read
// (the steps after it would be stale) or, for a copy's run, any code.
inline bool changes_read_code(const NumberBlock& b, const Cell* a) {
	return (memory::buffer_of(a)->flags & SERIES_CODE) && (binding.copy || b.reads(a->data2));
}

// A SERIES step on the arguments below the stack's top `sp`, as the action
// answers them with no frame: the top after it, or null when it declines
// (pick and poke of an item that is no block's by an integer, skip of
// anything but a block or string by an integer, see change_series).
[[gnu::noinline]] Cell* series_step(const NumberBlock& b, const NumberStep& p, Cell* sp) {
	uint32_t slot = p.literal.data1;
	bool part = p.literal.data2;
	switch (slot) {
	case A_PICK: {
		const Cell* v = interpreter::block_item(sp - 2, sp - 1);
		if (!v || !interpreter::PLAIN_VALUE.at[cell::type_of(v)]) return nullptr;
		stack::move_cell(sp - 2, v);
		return sp - 1;
	}
	case A_SKIP: {
		Cell* a = sp - 2;
		if ((!cell::is(a, T_BLOCK) && !cell::is(a, T_STRING)) || !cell::is(a + 1, T_INTEGER)) return nullptr;
		a->data1 = series::index_arg(a, a + 1, false);
		return sp - 1;
	}
	case A_POKE: {
		Cell* a = sp - 3;
		if (!cell::is(a, T_BLOCK) || changes_read_code(b, a) || !interpreter::pick_poke_item(A_POKE, a)) return nullptr;
		return sp - 2;
	}
	default: {  // remove, insert, reverse
		Cell* a = sp - 1 - (slot == A_INSERT || part);
		if (!cell::is(a, T_BLOCK) || changes_read_code(b, a) || (part && !cell::is(a + 1, T_INTEGER))) return nullptr;
		Cell changed;
		if (!interpreter::change_series(slot, a, part ? a + 1 : nullptr, &changed)) return nullptr;
		stack::move_cell(a, &changed);
		return a + 1;
	}
	}
}

// An operator whose number form declined: a comparison of chars, or of
// strings (see interpreter::text_equality and text_ordering).
[[gnu::noinline]] bool text_op(const NumberStep& p, Cell* left, const Cell* right) {
	if (interpreter::char_op(p.op, left, right)) return true;
	if (p.op == NumberOp::EQUAL || p.op == NumberOp::NOT_EQUAL) {
		CompareOp c = p.op == NumberOp::NOT_EQUAL ? COMP_NOT_EQUAL : p.flag ? COMP_STRICT_EQUAL : COMP_EQUAL;
		return interpreter::text_equality(c, left, right);
	}
	CompareOp c = p.op == NumberOp::LESSER ? COMP_LESSER
		: p.op == NumberOp::GREATER        ? COMP_GREATER
		: p.op == NumberOp::LESSER_OR_EQUAL ? COMP_LESSER_EQUAL
		: p.op == NumberOp::GREATER_OR_EQUAL ? COMP_GREATER_EQUAL
											 : COMP_SAME;
	return c != COMP_SAME && interpreter::text_ordering(c, left, right);
}

// The entry of the key a put sets (the map, key and value the top three
// cells below `sp`) when the map holds it and the put is taken; else null:
// a new key grows the map the general way.
[[gnu::always_inline]] inline Cell* put_entry(Cell* sp, const MapEntry& found) {
	Cell* map = sp - 3;
	if (!cell::is(map, T_MAP) || !interpreter::quick_key(cell::type_of(sp - 2)) ||
		(memory::buffer_of(map)->flags & SERIES_OWNED))
		return nullptr;
	return found.known && found.map == map->data2 && std::memcmp(&found.key, sp - 2, sizeof(Cell)) == 0
		? found.entry
		: map::find_entry(map, sp - 2, COMP_EQUAL);
}

// put of a key the map holds, as the action answers it; false, nothing
// done, for anything else (see put_entry).
[[gnu::noinline]] bool put_step(Cell* sp, const MapEntry& found) {
	Cell* entry = put_entry(sp, found);
	if (!entry) return false;
	entry[1] = sp[-1];
	cell::clear_new_line(entry + 1);
	return true;
}

// The cell the store step `p` writes (see path_slot and put_entry), the
// stack's top `sp`; null when it will decline.
[[gnu::noinline]] Cell* store_slot(const NumberBlock& b, const NumberStep& p, Cell* const* bases, Cell* sp,
	const MapEntry& found) {
	bool item, is_code;
	switch (p.kind) {
	case NumberStep::STORE_FIELD:
		return field_slot(b, p, bases);
	case NumberStep::STORE_PATH:
	case NumberStep::STORE_ITEM:
	case NumberStep::KEEP_PATH:
		return path_slot(b, p, bases, item, is_code);
	case NumberStep::PUT: {
		Cell* entry = put_entry(sp, found);
		return entry ? entry + 1 : nullptr;
	}
	default:  // KEEP, STORE, STORE_OWN
		return bases[p.base] + p.index;
	}
}

bool call_value(const Cell* fn, Cell* args);

// Runs the steps from `step`. An expression's END leaves its value in `out`
// and `step` after it. A statement's end stores, then goes on with the next
// statement while the statements follow one another; the last one's value
// goes into `out`, and its index into `statement`. False when a step
// declines, its index in `step`: what its statement stored is in the notes
// (see Undo), or stored again by its run from its start.
// `loop`: a foreach's state when a step of its body declines.
[[gnu::noinline]] bool number_steps(const NumberBlock& b, uint32_t& step, uint32_t& statement, Cell* out,
	Cell* const* bases, EachLoop& loop) {
	// Each step goes to the next one's code directly, one indirect jump a
	// step, in the order of NumberStep::Kind.
	static constexpr void* const code[] = {&&word, &&literal, &&field, &&path, &&item, &&op, &&op_word, &&op_literal, &&call,
		&&select, &&remainder, &&integer_call, &&keep, &&negate, &&function, &&leaf, &&series, &&log, &&clear, &&check_path, &&keep_path, &&jump_false, &&jump, &&jump_true_keep, &&each, &&each_next, &&each,
		&&inner_each_next, &&declined, &&put, &&brk, &&no_value,
		&&value, &&store, &&store_own, &&store_field, &&store_path, &&store_item, &&test, &&end};
	static_assert(sizeof(code) / sizeof(code[0]) == NumberStep::END + 1);
	Cell values[NUMBER_STEPS];
	Cell* sp = values;
	const NumberStep* p = &b.steps[step];
	const Cell* result;
	MapEntry found;
#define NEXT_STEP goto* code[(++p)->kind]
	goto* code[p->kind];
word: {
	const Cell* v = bases[p->base] + p->index;
	if (!interpreter::PLAIN_VALUE.at[cell::type_of(v)]) goto declined;
	stack::move_cell(sp++, v);
	NEXT_STEP;
}
op_word: {
	const Cell* right = bases[p->base] + p->index;
	if (!number_op<true>(p->op, sp - 1, right) && !text_op(*p, sp - 1, right)) goto declined;
	NEXT_STEP;
}
op_literal:
	if (!number_op<true>(p->op, sp - 1, &p->literal) && !text_op(*p, sp - 1, &p->literal)) goto declined;
	NEXT_STEP;
op:
	sp--;
	if (!number_op<true>(p->op, sp - 1, sp) && !text_op(*p, sp - 1, sp)) goto declined;
	NEXT_STEP;
literal:
	stack::move_cell(sp++, &p->literal);
	NEXT_STEP;
field:
	if (!(sp = field_value(*p, sp, bases))) goto declined;
	NEXT_STEP;
path: {
	const Cell* v = path_value(b, *p, bases);
	if (!v) goto declined;
	stack::move_cell(sp++, v);
	NEXT_STEP;
}
item: {
	// As path_value for a path of a word and its block's item.
	const Cell* v = picked_item(b, *p, bases);
	if (!v || !interpreter::PLAIN_VALUE.at[cell::type_of(v)]) goto declined;
	stack::move_cell(sp++, v);
	NEXT_STEP;
}
check_path: {
	bool item, is_code;
	if (!path_slot(b, *p, bases, item, is_code) || !item) goto declined;
	NEXT_STEP;
}
keep_path: {
	bool item, is_code;
	Cell* slot = path_slot(b, *p, bases, item, is_code);
	if (!slot) goto declined;
	if (is_code) memory::code_epoch++;
	stack::move_cell(slot, sp - 1);
	NEXT_STEP;
}
log: {
	// A word's store, the one a loop's body notes most, is found here.
	const NumberStep& store = p[1];
	Cell* slot = store.kind == NumberStep::STORE ? bases[store.base] + store.index : store_slot(b, store, bases, sp, found);
	if (slot && !note_store(slot)) goto declined;
	NEXT_STEP;
}
clear:
	undo_used = 0;
	NEXT_STEP;
jump_false:
	if (interpreter::truthy(--sp) == p->flag) p = &b.steps[p->index] - 1;
	NEXT_STEP;
jump:
	p = &b.steps[p->index] - 1;
	NEXT_STEP;
jump_true_keep:
	if (interpreter::truthy(sp - 1))
		p = &b.steps[p->index] - 1;
	else
		sp--;
	NEXT_STEP;
call:
	if (!(sp = call_step(*p, sp))) goto declined;
	NEXT_STEP;
keep:
	stack::move_cell(bases[p->base] + p->index, sp - 1);
	NEXT_STEP;
select:
	if (!(sp = select_step(sp, found))) goto declined;
	NEXT_STEP;
series:
	if (!(sp = series_step(b, *p, sp))) goto declined;
	NEXT_STEP;
negate: {
	// As the action: the integer past the range declines (it raises).
	Cell* x = sp - 1;
	if (cell::is(x, T_INTEGER) && cell::get_integer(x) != INT32_MIN)
		x->data2 = uint32_t(-cell::get_integer(x));
	else if (cell::is(x, T_FLOAT))
		cell::put_double(x, -cell::get_double(x));
	else
		goto declined;
	NEXT_STEP;
}
function:
	sp -= p->literal.data1;
	if (!call_value(bases[p->base] + p->index, sp)) goto declined;
	sp++;
	NEXT_STEP;
leaf:
	if (!(sp = leaf_step(*p, sp, bases))) goto declined;
	NEXT_STEP;
integer_call: {
	// Other types, refinements' forms and errors are the native's.
	if (!cell::is(sp - 2, T_INTEGER) || !cell::is(sp - 1, T_INTEGER)) goto declined;
	if (p->literal.data1 == MODULO) {
		if (!interpreter::integer_modulo(sp - 2, sp - 1)) goto declined;
	} else {
		int32_t x = cell::get_integer(sp - 2), y = cell::get_integer(sp - 1);
		int32_t r = p->literal.data1 == natives::N_SHIFT ? natives::shift(x, y, natives::Shift::right)
			: p->literal.data1 == natives::N_MAX        ? std::max(x, y)
														: std::min(x, y);
		cell::make_integer(sp - 2, r);
	}
	sp--;
	NEXT_STEP;
}
remainder:
	if (!cell::is(sp - 2, T_INTEGER) || !cell::is(sp - 1, T_INTEGER) || !interpreter::integer_remainder(sp - 2, sp - 1))
		goto declined;
	sp--;
	NEXT_STEP;
each: {
	Cell* series = --sp;
	if (!cell::is(series, T_BLOCK)) goto declined;
	Series* s = memory::buffer_of(series);
	if (series->data1 >= s->used() / sizeof(Cell)) {
		p = &b.steps[p->literal.data1] - 1;
		NEXT_STEP;
	}
	Cell* word = bases[p->base] + p->index;
	if (p->kind == NumberStep::INNER_EACH) {
		if (!note_store(word)) goto declined;
		loop.series[1] = *series;
	} else {
		loop.running = true;
		loop.series[0] = *series;
	}
	stack::move_cell(word, s->head_cell() + series->data1);
	NEXT_STEP;
}
each_next: {
	Series* s = memory::buffer_of(&loop.series[0]);
	uint32_t at = ++loop.series[0].data1;
	if (at < s->used() / sizeof(Cell)) {
		stack::move_cell(bases[p->base] + p->index, s->head_cell() + at);
		p = &b.steps[p->literal.data1] - 1;
	} else {
		loop.running = false;
	}
	NEXT_STEP;
}
inner_each_next: {
	Series* s = memory::buffer_of(&loop.series[1]);
	uint32_t at = ++loop.series[1].data1;
	if (at < s->used() / sizeof(Cell)) {
		Cell* word = bases[p->base] + p->index;
		if (!note_store(word)) goto declined;
		stack::move_cell(word, s->head_cell() + at);
		p = &b.steps[p->literal.data1] - 1;
	}
	NEXT_STEP;
}
test:
	if (interpreter::truthy(sp - 1) == p->flag) goto end;
	sp = values;
	NEXT_STEP;
end:
	stack::move_cell(out, sp - 1);
	step = uint32_t(p - b.steps) + 1;
	return true;
// A statement's end with its value: the run goes on (see NumberStep::flag),
// or ends. Written out at each end, so that a step goes on with one jump.
#define STATEMENT_END(value)           \
	do {                               \
		result = (value);              \
		if (p->flag) {                 \
			p = &b.steps[p->next];     \
			sp = values;               \
			goto* code[p->kind];       \
		}                              \
		goto last;                     \
	} while (0)
store:
	stack::move_cell(bases[p->base] + p->index, sp - 1);
	STATEMENT_END(sp - 1);
store_own: {
	Node ctx = binding.bases[p->base];
	Cell* slot = bases[p->base] + p->index;
	if (!context::sets_quietly(ctx)) goto declined;
	Cell* word = context::word_cell(ctx, uint32_t(p->index));
	if (!(word->header & context::WORD_ASSIGNED)) word->header |= context::WORD_ASSIGNED;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
store_field: {
	Cell* slot = field_slot(b, *p, bases);
	if (!slot) goto declined;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
store_path: {
	bool item, is_code;
	Cell* slot = path_slot(b, *p, bases, item, is_code);
	if (!slot) goto declined;
	if (is_code) memory::code_epoch++;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
store_item: {
	Cell* slot = item_slot(b, *p, bases);
	if (!slot) goto declined;
	stack::move_cell(slot, sp - 1);
	STATEMENT_END(sp - 1);
}
put:
	if (!put_step(sp, found)) goto declined;
	STATEMENT_END(sp - 1);
brk:
	if (!stack::break_top_loop(p->literal.data1)) goto declined;
	statement = p->statement;
	return true;
value:
	STATEMENT_END(sp - 1);
no_value:
	STATEMENT_END(&NONE_CELL);
last:
	stack::move_cell(out, result);
	statement = p->statement;
	return true;
declined:
	step = uint32_t(p - b.steps);
	return false;
#undef STATEMENT_END
#undef NEXT_STEP
}

// The function whose shared body runs (see run_first_shared), until a step
// declines: what the general way then reads is the function's own body.
struct SharedRun {
	const Cell* fn;
	const Cell* block;  // the snapshot's cell the run was given
};
SharedRun shared_run{};
Cell own_body_cell;

// The block the general way goes on in after a run of `block` declined.
[[gnu::noinline]] const Cell* general_block(const Cell* block) {
	if (!shared_run.fn || block != shared_run.block) return block;
	shared_bodies::materialize(shared_run.fn);
	own_body_cell = *interpreter::more_cell(shared_run.fn, function::MORE_BODY);
	shared_run = SharedRun{};
	return &own_body_cell;
}

// A statement of a body whose steps took a branch they leave to the
// general way (see NumberStep::DECLINE): the positions in the block of its
// start (the if, unless or either), of the branch, and after it.
struct Handover {
	int32_t name, branch, next;
};
Handover handover;
int32_t hand_over(const Cell* at);

// The statements of a compiled body from statement `first` on, as run_fresh
// answers.
[[gnu::noinline]] int32_t run_statements(const NumberBlock& b, uint32_t first) {
	Bases bases;
	if (!b.find_bases(bases)) return b.starts[first];
	if (!b.same_operators(bases, b.checks[first])) {
		return b.starts[first] | CALLEE_CHANGED;
	}
	Cell value;
	uint32_t step = first ? b.ends[first - 1] : 0;
	uint32_t i = first;
	EachLoop loop;
	if (!number_steps(b, step, i, &value, bases, loop)) {
		while (b.ends[i] <= step) i++;
		if (b.steps[step].kind == NumberStep::DECLINE && b.steps[step].flag) {
			// Its stores are the general way's too: they stay.
			handover = Handover{b.starts[i], b.starts[i] + int32_t(b.steps[step].literal.data1), b.stops[i]};
			VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, i - first + 1));
			return hand_over(binding.block);
		}
		if (b.logging >> i & 1) undo_stores();
		if (loop.running) resumed = Resumed{general_block(binding.block)->data2, b.starts[i], b.stops[i] - 1, loop.series[0]};
		VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, i - first));
		return b.starts[i];
	}
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, i - first + 1));
	if (errors::pending) return -1;  // a break left the loop: the frames are as it left them
	if (b.follows[i] == NumberBlock::GENERAL) return b.stops[i];
	stack::push(&value);
	return -1;
}

// The expressions of a compiled scan, as scan answers.
[[gnu::noinline]] int32_t run_scan(const NumberBlock& b, bool all, Cell* out) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases)) return -1;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	Cell v;
	if (!number_steps(b, step, statement, &v, bases, loop)) return -1;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, b.steps[step - 1].index + 1));
	// Ended early by a value of the truth sought, or at the last expression.
	if (interpreter::truthy(&v) != all)
		*out = all ? NONE_CELL : v;
	else
		*out = all ? v : NONE_CELL;
	return 1;
}

// The conditions of a compiled case block, as case_branch answers.
[[gnu::noinline]] int32_t run_case(const NumberBlock& b) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases)) return -1;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	Cell v;
	if (!number_steps(b, step, statement, &v, bases, loop)) return -1;
	int32_t k = b.steps[step - 1].index;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, uint64_t(k) + 1));
	return interpreter::truthy(&v) ? b.stops[k] : NO_BRANCH;
}

// The expressions of a compiled function body, as value answers.
[[gnu::noinline]] bool run_value(const NumberBlock& b, Cell* out) {
	Bases bases;
	if (!b.find_bases(bases) || !b.same_operators(bases)) return false;
	Cell last = NONE_CELL;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	while (step < b.steps_used)
		if (!number_steps(b, step, statement, &last, bases, loop)) return false;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, statement + 1));
	stack::move_cell(out, &last);
	return true;
}

// The compiled form of a function body found for it now, none compiled
// here (the step running may be in the storage a compiling would take): a
// body the general way has not yet run compiled is called by it.
[[gnu::always_inline]] inline NumberBlock* value_form(const Cell* body) {
	NumberBlock& b = *storage[slot_of(body)];
	if (b.node == body->data2 && b.at == body->data1 && b.epoch == memory::handle_epoch && b.mode == Mode::VALUE) {
		if (!b.ok || b.stamp != memory::code_epoch) return nullptr;
		binding = Binding{body, b.bases, false};
		return &b;
	}
	return alias_form<false>(aliases_made ? alias_of(body, Mode::VALUE) : nullptr, body);
}

// The room a FUNCTION step leaves on the stacks: a call the general way
// makes near their ends is its to make (it may raise).
constexpr ptrdiff_t CALL_FRAMES = 4;
constexpr ptrdiff_t CALL_DATA = 64;
constexpr uintptr_t CALL_NATIVE_ROOM = 64u << 10;

// Runs the compiled value form `b` with the values of the context `ctx`
// in `frame`: its value into `last`, or false when a step declined (a
// value form changes nothing, so the general way may run it again).
[[gnu::always_inline]] inline bool run_value_form(const NumberBlock& b, Node ctx, Cell* frame, Cell* last) {
	Bases bases;
	for (uint32_t i = 0; i < b.bases_used; i++) {
		Node base = binding.bases[i];
		if (!(bases[i] = base == ctx ? frame : context::values(base))) return false;
	}
	if (!b.same_operators(bases)) return false;
	*last = NONE_CELL;
	uint32_t step = 0, statement = 0;
	EachLoop loop;
	while (step < b.steps_used)
		if (!number_steps(b, step, statement, last, bases, loop)) return false;
	VYN_COUNT(add(eval_counts::NUMBER_BLOCKS, statement + 1));
	return true;
}

// A FUNCTION step's call of `fn` on the arguments from `args`: its body's
// value, run compiled (see value_in_frame) with its arguments and locals in
// a frame of its own, into args[0]. Such a body changes nothing, so a call
// the general way makes again is the same call. False, nothing done, when
// the call is not one the steps make now.
[[gnu::noinline]] bool call_value(const Cell* fn, Cell* args) {
	uint32_t arity;
	char probe;
	if (!frameless_function(fn, arity) || stack::frames_end - stack::frames_top < CALL_FRAMES ||
		stack::end - stack::top < CALL_DATA ||
		(stack::native_stack_limit && reinterpret_cast<uintptr_t>(&probe) < stack::native_stack_limit + CALL_NATIVE_ROOM))
		return false;
	Cell body = *interpreter::more_cell(fn, function::MORE_BODY);
	Binding caller = binding;
	const NumberBlock* b = value_form(&body);
	Cell frame[CALL_CELLS];
	Cell last;
	bool done = b != nullptr;
	if (done) {
		uint32_t cells = arity + function::simple_locals(fn->header);
		std::memcpy(frame, args, arity * sizeof(Cell));
		for (uint32_t i = arity; i < cells; i++) frame[i] = i == arity ? Cell{T_LOGIC, 0, 0, 0} : NONE_CELL;
		done = run_value_form(*b, fn->data1, frame, &last);
	}
	binding = caller;
	if (!done) return false;
	stack::move_cell(args, &last);
	return true;
}

// run_at with the block's compiled form `b`, found for it now.
[[gnu::always_inline]] inline int32_t run_form_at(NumberBlock* b, const Cell* block, int32_t pos) {
	uint32_t from = uint32_t(pos) - block->data1;
	if (from >= 64) return pos;
	uint32_t i = b->statement_at[from];
	if (i == NO_STATEMENT) {
		// Statements after one the general way ran are sought once, in the
		// code the form was compiled from.
		if ((b->sought >> from & 1) || binding.copy) return pos;
		b->sought |= 1ull << from;
		i = b->statements;
		if (!segment(*b, block, uint32_t(pos))) return pos;
		// Copies sharing the form are compared again with the code it now reads.
		b->generation++;
		note_shape(block, uint32_t(b - number_blocks), Mode::BODY);
	}
	return run_statements(*b, i);
}

// The rest of the body `at` from the branch its steps handed over (see
// handover), as run_at leaves it: the branch run as the native runs a block
// literal once its condition is known, the operators after the statement
// applied (the branch may have made the word after it one), and the
// statements after it run as the evaluation loop runs them, compiled where
// they can, up to the tail the body had when the run began. Always -1: the
// caller's code may be stale once the branch ran.
[[gnu::noinline]] int32_t hand_over(const Cell* at) {
	Handover h = handover;
	Cell block = *general_block(at);  // `at` may be in a buffer the branch moves
	Cell* mark = stack::top;
	interpreter::CodeSaver saver;
	interpreter::Code code(&block);
	interpreter::current_code = block;
	interpreter::current_code.data1 = uint32_t(h.name);
	int32_t pos = interpreter::take_branch(code.at(h.branch), code, h.next, true, code.at(h.name));
	if (!errors::pending) pos = interpreter::eval_operators(code, pos, mark, true);
	if (!errors::pending && pos < code.limit()) {
		stack::top = mark;
		pos = run_at(&block, pos, code.end);
		if (pos >= 0) {
			stack::guard_native_stack();
			code.pos = pos;
			interpreter::run_expressions<true, true, true>(code, &block, mark);
		}
	}
	// A function's caller may move the run's value to its result even when
	// a return ended it: the value it moves is then that result.
	if (errors::pending && mark >= stack::top) stack::move_cell(mark, stack::arguments);
	return -1;
}

}  // namespace

bool compiles(const Cell* block) { return number_block(block, Mode::BODY) != nullptr; }

int32_t run_first(const Cell* block) {
	NumberBlock* b = number_block(block, Mode::BODY);
	if (!b) return NOT_COMPILED;
	if (memory::collection_requested) return int32_t(block->data1);  // the general way collects first
	return run_statements(*b, 0);
}

namespace {

// The form a copy of `block` was compiled into, found for the shared body
// `block`: none is compiled from it.
NumberBlock* shared_form(const Cell* block, Mode mode) {
	Alias* a = aliases_made ? alias_of(block, mode) : nullptr;
	if (NumberBlock* b = aliased(a, block)) return b;
	bool unlike;
	return share(block, mode, unlike);
}

// The run's contexts with the function's in place of the snapshot's.
void redirect(const NumberBlock& b, const Cell* fn, Node* bases) {
	shared_bodies::Redirect r = shared_bodies::redirect_of(fn);
	for (uint32_t i = 0; i < b.bases_used; i++) {
		Node n = binding.bases[i];
		bases[i] = n == r.from[0] ? r.to[0] : n == r.from[1] ? r.to[1] : n;
	}
	binding.bases = bases;
}

struct SharedRunGuard {
	SharedRun outer = shared_run;
	SharedRunGuard(const Cell* fn, const Cell* block) { shared_run = SharedRun{fn, block}; }
	~SharedRunGuard() { shared_run = outer; }
};

}  // namespace

int32_t run_first_shared(const Cell* block, const Cell* fn) {
	NumberBlock* b = shared_form(block, Mode::BODY);
	if (!b) return NOT_COMPILED;
	if (memory::collection_requested) return int32_t(block->data1);
	Node bases[NUMBER_BASES];
	redirect(*b, fn, bases);
	SharedRunGuard run(fn, block);
	return run_statements(*b, 0);
}

int32_t run_at(const Cell* block, int32_t pos, int32_t end) {
	if (memory::collection_requested) return pos;  // the general way collects first
	NumberBlock* b = number_block(block, Mode::BODY);
	// The form matches the code as it now is: its tail is the block's.
	if (!b || b->spans[0].at + b->spans[0].count != uint32_t(end)) return pos;
	return run_form_at(b, block, pos) & ~CALLEE_CHANGED;  // keeps a negative answer negative
}

int32_t run_fresh(const Cell* block, int32_t pos) {
	if (memory::collection_requested) return pos;  // the general way collects first
	NumberBlock* b = number_block(block, Mode::BODY);
	return b ? run_form_at(b, block, pos) : pos;
}

namespace {

// A function named by an operator or callee is told by its value's first
// half: a node there (not a native's slot) must outlive the collection, or
// a new function could take it.
bool function_survived(uint64_t function) {
	Type t = Type(uint32_t(function) & TYPE_MASK);
	return t == T_NATIVE || t == T_ACTION || collector::survived(Node(function >> 32));
}

// Whether everything a compiled form refers to by node outlived the
// collection. Unchanged code keeps what it refers to; the contexts of
// its words and the functions they name are checked too.
bool survived(const NumberBlock& b) {
	if (!collector::survived(b.node)) return false;
	for (uint32_t i = 0; i < b.spans_used; i++)
		if (!collector::survived(b.spans[i].node)) return false;
	for (uint32_t i = 0; i < b.bases_used; i++)
		if (!collector::survived(b.bases[i])) return false;
	for (uint32_t i = 0; i < b.plain_used; i++)
		if (!collector::survived(b.plain[i].ctx)) return false;
	for (uint32_t i = 0; i < b.operators_used; i++)
		if (!collector::survived(b.operators[i].ctx) || !function_survived(b.operators[i].function)) return false;
	return true;
}

}  // namespace

// A form whose nodes outlived the collection and whose code is still what
// it compiled, or a copy last found to match its code at this code epoch,
// stays: the code keeps alive all it refers to, so no other buffer can
// have taken those nodes.
void keep_survivors(uint32_t old_epoch) {
	for (NumberBlock& b : number_blocks)
		if (b.ok && b.epoch == old_epoch && survived(b) && (b.stamp == memory::code_epoch || b.same_code())) {
			b.epoch = memory::handle_epoch;
			b.stamp = memory::code_epoch;
		}
	if (!aliases_made) return;
	for (Alias& a : aliases) {
		if (a.epoch != old_epoch || a.stamp != memory::code_epoch || !collector::survived(a.node)) continue;
		const NumberBlock& b = number_blocks[a.storage];
		if (b.generation != a.generation || b.epoch != memory::handle_epoch) continue;
		bool kept = true;
		for (uint32_t i = 0; i < b.bases_used; i++)
			if (a.bases[i] && !collector::survived(a.bases[i])) kept = false;
		if (kept) a.epoch = memory::handle_epoch;
	}
}

void forget_all() {
	memory::zero_giving_back(number_blocks, sizeof number_blocks);
	storage = own_storage();
	spare = number_blocks + NUMBER_BLOCKS;
	if (aliases_made) memory::zero_giving_back(aliases, sizeof aliases);
	aliases_made = false;
	std::memset(shapes, 0, sizeof shapes);
	memory::zero_giving_back(&declined, sizeof declined);
}

int32_t scan(bool all, const Cell* block, Cell* out) {
	const NumberBlock* b = number_block(block, all ? Mode::ALL : Mode::ANY);
	return b ? run_scan(*b, all, out) : -1;
}

interpreter::Places<256> once_not_condition, not_condition;

void condition_declined(const Cell* block) {
	interpreter::note_decline(once_not_condition, not_condition, block->data2, block->data1);
}

int32_t case_branch(const Cell* block) {
	const NumberBlock* b = number_block(block, Mode::CASE);
	return b ? run_case(*b) : -1;
}

int32_t value(const Cell* block, Cell* out) {
	if (memory::collection_requested) return 0;
	const NumberBlock* b = number_block(block, Mode::VALUE);
	if (!b) return -1;
	return run_value(*b, out) ? 1 : 0;
}

}  // namespace vyn::number_blocks

namespace vyn::number_blocks {

int32_t value_in_frame(const Cell* block, Node ctx, Cell* frame) {
	if (memory::collection_requested) return 0;
	const NumberBlock* b = number_block(block, Mode::VALUE);
	if (!b) return -1;
	Cell last;
	if (!run_value_form(*b, ctx, frame, &last)) return 0;
	stack::move_cell(frame, stack::push(&last));  // where the general way leaves it too
	return 1;
}

int32_t value_in_frame_shared(const Cell* block, const Cell* fn, Cell* frame) {
	if (memory::collection_requested) return 0;
	NumberBlock* b = shared_form(block, Mode::VALUE);
	if (!b) return -1;
	Node bases[NUMBER_BASES];
	redirect(*b, fn, bases);
	Cell last;
	if (!run_value_form(*b, fn->data1, frame, &last)) return 0;
	stack::move_cell(frame, stack::push(&last));
	return 1;
}

}  // namespace vyn::number_blocks
