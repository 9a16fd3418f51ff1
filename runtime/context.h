// Contexts: word lists and the values they name.
//
// A context is a node whose buffer holds two cells:
//  1. the header cell, type context!: word 0 the type and flags (values on
//     the data stack, owner of series, kind in bits 11-12, maker flag);
//     word 1 the node of the word table, a kind 2 hash table whose key block
//     is the word list; word 2 the node of the values block or, for a
//     context whose values live on the data stack, 1 + the data index of
//     its first value while the function runs (0 when it does not);
//     word 3 its layout (see LayoutWord);
//  2. the owner cell (`self`): the object or function owning the context.
//
// Invariants:
//  - Word i of the word list (a word! cell: the context's node, its symbol,
//    its index) names value i. A heap context has as many used value cells
//    as words; a stack context's values are the function frame's.
//  - Lookups ignore letter case through the symbols' canonical ids; each
//    word keeps its spelling. In the global context, two spellings of one
//    name share one value slot: the later spelling's word-list cell carries
//    the earlier one's index (word 3), which lookups answer.
//  - A bound word carries the context node in word 1 and its index in word
//    3 (-1 until looked up; a `self` bound with the self flag stays -1 and
//    stands for the owner cell).
#pragma once

#include <cstdint>

#include "runtime/cell.h"
#include "runtime/evaluator/stack.h"
#include "runtime/hash_table.h"
#include "runtime/memory.h"

namespace vyn::context {

constexpr uint32_t FLAG_OWNER = 0x00010000u;    // the object owns series
constexpr uint32_t FLAG_STACK = 0x00400000u;    // values on the data stack
constexpr uint32_t FLAG_MAKER = 0x01000000u;    // passed through by the maker
constexpr uint32_t KIND_SHIFT = 11;
constexpr uint32_t KIND_MASK = 0x3u << KIND_SHIFT;
constexpr uint32_t KIND_OBJECT = 2;
constexpr uint32_t WORD_ASSIGNED = 0x2000u;     // on an object's word-list cell
constexpr uint32_t GLOBAL_WORDS = 4000;

extern Node global;

// Start-up state, set by the boot sequence: the root block's cell (null
// before it exists), the start-up flag, and the boot-data decoding flag.
extern Cell* root;
extern bool starting;
extern bool decoding_boot;

// Called when a field of an object with change handlers is assigned, with
// cells on the data stack: the owner object, the word, the old and the new
// value. Installed by the object datatype; null calls nothing.
extern void (*on_change)(Cell* owner, Cell* word, Cell* old_value, Cell* new_value);

// Contexts are passed by node; these reach the two cells.
inline Cell* header(Node ctx) { return memory::series(ctx)->head_cell(); }
inline Cell* owner(Node ctx) { return header(ctx) + 1; }
inline uint32_t kind_of(Node ctx) { return (header(ctx)->header & KIND_MASK) >> KIND_SHIFT; }
inline bool on_stack(Node ctx) { return (header(ctx)->header & FLAG_STACK) != 0; }
inline bool is_object(Node ctx) { return kind_of(ctx) == KIND_OBJECT; }
// The same, answered without reading the header for the global context and
// the running function's, which are never objects.
inline bool is_object_quick(Node ctx) {
	return ctx != global && ctx != stack::running_context && is_object(ctx);
}

// Word list and values.
inline Node word_table(Node ctx) { return header(ctx)->data1; }
inline Series* words_buffer(Node ctx) { return memory::series(hash::table_of(word_table(ctx))->block); }
inline uint32_t word_count(Node ctx) { return words_buffer(ctx)->used() / sizeof(Cell); }
inline Cell* word_cell(Node ctx, uint32_t n) { return words_buffer(ctx)->head_cell() + n; }
// The first value cell, or null when the context has no values (a stack
// context whose function is not running). Every word read goes through it:
// always inlined, whatever the size of the caller.
// The global context's first value cell, derived again wherever its values
// can move: when the context grows and after every collection.
extern Cell* global_values;
void derive_global_values();
[[gnu::always_inline]] inline Cell* values(Node ctx) {
	if (ctx == global) return global_values;
	if (ctx == stack::running_context) return stack::running_values;
	Cell* h = header(ctx);
	if (h->header & FLAG_STACK) return h->data2 ? stack::at(h->data2 - 1) : nullptr;
	return memory::series(h->data2)->head_cell();
}
// The value cell of a word bound with a known index; null when it is
// unbound, its index is not known yet, or its context has no values now.
[[gnu::always_inline]] inline Cell* indexed_value(const Cell* word) {
	Node ctx = word->data1;
	int32_t index = int32_t(word->data3);
	if (!ctx || index < 0) return nullptr;
	Cell* v = values(ctx);
	if (!v) return nullptr;
	Cell* c = v + index;
	if (!c) __builtin_unreachable();  // callers test for null only when it is
	return c;
}
// The index of a bound word. A word is made with index -1 and looks it up
// at its first use, keeping it (so evaluation reads the value in one step
// from then on); -1 when the word is unbound, its context lacks it, or it
// is a `self` standing for its context's owner.
int32_t resolve_slow(Cell* word);
[[gnu::always_inline]] inline int32_t resolve(const Cell* word) {
	int32_t index = int32_t(word->data3);
	return index >= 0 ? index : resolve_slow(const_cast<Cell*>(word));
}
// resolve for every word, set-word and get-word of a block of code from
// its index on (not nested ones): code compiled ahead of its run relies on
// their indexes.
void resolve_code(const Cell* block);
// The header word of the context a word or context value refers to.
uint32_t flags(const Cell* value);

// Makes the global context (start-up).
void init_global(uint32_t words = GLOBAL_WORDS);

// A new context for `slots` words (0 counts as 1). A heap context gets a
// values block with room for them (none used) and a new word table, or a
// copy of `source`'s (0: none) word table and word list.
Node create(uint32_t slots, bool stack, bool maker, Node source, uint32_t kind);

// Field lookups repeat the same few (context, name) pairs: b/vx in a loop,
// select on records. A word list only ever grows at its tail, so the place
// a context gives a name never changes while the context lives, and its
// node names it until the handle epoch moves on. The value index found for
// a pair is kept here for that long: a path or a binding changed since
// does not matter (the pair is looked up again), nor a word added since
// (only found names are kept).
// A heap context's values block keeps its node as it grows, so the pair
// also keeps that node (0 for a context whose values are on the stack).
// A place's two entries fill one cache line.
struct alignas(32) FoundWord {
	Node ctx;
	uint32_t symbol;
	uint32_t epoch;
	int32_t index;
	Node values;
	bool self;        // the symbol is a spelling of `self`
	uint32_t marked;  // assigned_epoch when its word was last marked assigned
};
constexpr uint32_t FOUND_WORDS = 1024;
extern FoundWord found_words[FOUND_WORDS];
// Moves on whenever any object's assigned marks are cleared: a pair marked
// before then is marked again at its next assignment.
extern uint32_t assigned_epoch;
inline void assigned_marks_cleared() {
	if (++assigned_epoch == 0) assigned_epoch = 1;  // 0 is never a mark
}

// Two places for each pair: a few pairs that share a place (five objects
// of seven fields fill dozens) would otherwise take turns there and be
// looked up again at each use. The newer pair is kept first.
inline FoundWord* found_set(Node ctx, uint32_t symbol) {
	return found_words + ((((ctx * 0x9E3779B1u) ^ (symbol * 0x85EBCA77u)) >> 23) << 1);
}
// The entry kept for the pair, or null (its epoch is the caller's to check).
inline FoundWord* found_word(Node ctx, uint32_t symbol) {
	FoundWord* set = found_set(ctx, symbol);
	if (set[0].ctx == ctx && set[0].symbol == symbol) return set;
	if (set[1].ctx == ctx && set[1].symbol == symbol) return set + 1;
	return nullptr;
}
// Keeps the entry for its pair, in place of an older one for the same pair.
void keep_found(const FoundWord& entry);

// Objects made from one prototype have word lists alike: each starts as a
// copy of the prototype's and only grows at its tail. A context's layout,
// word 3 of its header cell (0 until asked for), names the content of its
// word list: a context made from another's word list takes its layout, and
// a word added leaves the context without one (a new one when next asked).
// The index a name has in a layout is kept here, so that the fields of
// thousands of objects of one layout are found without a search, where
// the pairs above would take turns.
struct LayoutWord {
	uint32_t layout;
	uint32_t symbol;
	int32_t index;
	bool self;  // the symbol is a spelling of `self`
};
constexpr uint32_t LAYOUT_WORDS = 1024;
extern LayoutWord layout_words[LAYOUT_WORDS];
inline LayoutWord& layout_word(uint32_t layout, uint32_t symbol) {
	return layout_words[((layout * 0x9E3779B1u) ^ (symbol * 0x85EBCA77u)) >> 22];
}
// The layout of a heap context (made when it has none yet).
uint32_t layout_of(Node ctx);
// The entry kept for a heap context's name, or null (see LayoutWord).
[[gnu::always_inline]] inline const LayoutWord* layout_found(const Cell* h, uint32_t symbol) {
	uint32_t layout = h->data3;
	if (!layout || (h->header & FLAG_STACK)) return nullptr;
	const LayoutWord& l = layout_word(layout, symbol);
	return l.layout == layout && l.symbol == symbol ? &l : nullptr;
}

int32_t find_word_slow(Node ctx, uint32_t symbol, bool case_insensitive);
// Index of the symbol in the word list, -1 when absent.
inline int32_t find_word(Node ctx, uint32_t symbol, bool case_insensitive) {
	if (case_insensitive) {
		const FoundWord* f = found_word(ctx, symbol);
		if (f && f->epoch == memory::handle_epoch) return f->index;
	}
	return find_word_slow(ctx, symbol, case_insensitive);
}
// The value cell of the word that `symbol` names in a context whose
// values are its own (an object's or port's), or null when it names none.
// `index` receives its index.
Cell* field_slow(Node ctx, uint32_t symbol, int32_t& index);
inline Cell* field(Node ctx, uint32_t symbol, int32_t& index) {
	const FoundWord* f = found_word(ctx, symbol);
	if (f && f->epoch == memory::handle_epoch && f->values) {
		index = f->index;
		return memory::series(f->values)->head_cell() + f->index;
	}
	const Cell* h = header(ctx);
	if (const LayoutWord* l = layout_found(h, symbol)) {
		index = l->index;
		return memory::series(h->data2)->head_cell() + l->index;
	}
	return field_slow(ctx, symbol, index);
}
inline Cell* field(Node ctx, uint32_t symbol) {
	int32_t index;
	return field(ctx, symbol, index);
}
// The value cell of an object's (or port's) field about to be assigned,
// its word marked assigned; null when the symbol names no word of the
// context, or names `self`.
Cell* assigned_field_slow(Node ctx, uint32_t symbol);
inline Cell* assigned_field(Node ctx, uint32_t symbol) {
	FoundWord* f = found_word(ctx, symbol);
	if (f && f->epoch == memory::handle_epoch && f->values) {
		if (f->self) return nullptr;
		if (f->marked != assigned_epoch) {
			word_cell(ctx, uint32_t(f->index))->header |= WORD_ASSIGNED;
			f->marked = assigned_epoch;
		}
		return memory::series(f->values)->head_cell() + f->index;
	}
	const Cell* h = header(ctx);
	if (const LayoutWord* l = layout_found(h, symbol)) {
		if (l->self) return nullptr;
		word_cell(ctx, uint32_t(l->index))->header |= WORD_ASSIGNED;
		return memory::series(h->data2)->head_cell() + l->index;
	}
	return assigned_field_slow(ctx, symbol);
}
// The same, adding the word when absent: then answers -1 and writes the
// new index to *out.
int32_t find_symbol(Node ctx, uint32_t symbol, bool case_insensitive, int32_t* out);
// Adds the word's symbol when absent (with an unset! value slot for a heap
// context); answers its index.
int32_t add_word(Node ctx, const Cell* word);
// Adds the word with the value; null when the word was already there.
Cell* add_with_value(Node ctx, const Cell* word, const Cell* value);
// Sets the word's value, adding the word when absent.
void put(Node ctx, const Cell* word, const Cell* value);
// Adds every set-word! of the block from its index; true when the context grew.
bool collect_set_words(Node ctx, Cell* block);

// Global context.
Cell* find_or_add_global(uint32_t symbol, bool case_insensitive, bool copy);
inline Cell* add_global(uint32_t symbol) { return find_or_add_global(symbol, false, false); }
// Copies the global value of the symbol (found exactly, added when absent).
void get_global(uint32_t symbol, Cell* out);
// The global value cell of the symbol, found ignoring case; null when absent.
Cell* global_value(uint32_t symbol);
// The symbol's value cell in the context, or in the global context when
// the context's values live on the data stack; null when absent.
Cell* get_value_or_global(Node ctx, uint32_t symbol);

// Get and set.
Cell* get_in(Node ctx, Cell* word);
Cell* get(Cell* word);
Cell* set_in(Cell* word, const Cell* value, Node ctx, bool notify);
Cell* set(Cell* word, const Cell* value);
// set for a word that knows its index: in a context that is no object (an
// object's words run its change handlers) the value goes straight into the
// slot; any other word goes through set, with its errors.
inline void assign(Cell* word, const Cell* value) {
	Node ctx = word->data1;
	if (ctx && int32_t(word->data3) >= 0 && !is_object_quick(ctx)) {
		if (Cell* slot = values(ctx)) {
			slot[word->data3] = *value;
			return;
		}
	}
	set(word, value);
}
void set_integer(Node ctx, Cell* word, int32_t n);
// Whether setting a word of an object's context `ctx` runs no change
// handler (its owner has none): set then only marks the word assigned and
// stores the value.
inline bool sets_quietly(Node ctx) {
	const Cell* own = owner(ctx);
	return !cell::is(own, T_OBJECT) || !own->data3;
}

// Making, copying and binding.
// A context like the value's (word 1), with a copy of its word table whose
// word list points at the new context; its values are unset!. The value's
// word 1 receives the new node.
Node copy(Cell* value, uint32_t kind);
// A context for the words, get-words, lit-words and refinements of a spec
// block (each name once, case-insensitively).
Node make_from_spec(Cell* spec, bool stack, bool maker, uint32_t kind);
// Binds the word when the context has it (ignoring case); its index or -1.
int32_t bind_word(Node ctx, Cell* word);
// Binds every word of the block and of its nested blocks, parens, paths and
// hash! values; with `self`, the word! `self` stands for the owner.
void bind_block(Cell* block, Node ctx, bool self);
// bind_block to `outer` with `self`, then to `inner` without, in one walk:
// a word of both contexts is bound to `inner`.
void bind_block_within(Cell* block, Node outer, Node inner);

// Registers context! (no actions).
void init_type();

}  // namespace vyn::context
