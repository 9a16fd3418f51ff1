#include "runtime/collector.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/error.h"
#include "runtime/datatypes/native.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/stack.h"
#include "runtime/externals.h"
#include "runtime/hash_table.h"
#include "runtime/ownership.h"
#include "runtime/roots.h"
#include "runtime/slots.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::collector {

bool active = false;
bool stress = false;
int32_t console_base = -1;
bool console_running = false;
void (*image_hook)(Node node) = nullptr;

namespace {

constexpr uint32_t MAX_MARKERS = 100;
constexpr uint32_t HISTORY_DEPTH = 5;
constexpr uint32_t EVACUATE_BELOW = NODE_FRAME_NODES / 2;  // nodes in use
// A previous frame's free tail takes moved runs only while it has this much room.
constexpr size_t TARGET_ROOM = SERIES_FRAME_MIN_ROOM + 1;

TypeMarker type_markers[256];
// How mark_cells takes a cell of each type: the commonest markers run in
// its loop, without a call through the table.
enum CellKind : uint8_t { CELL_INERT, CELL_WORD, CELL_BLOCK, CELL_MARKER };
CellKind cell_kinds[256];
Marker markers[MAX_MARKERS];
uint32_t marker_count = 0;

// The stress mode VYN_GC_STRESS asked to start once the library is loaded.
bool stress_after_boot = false;
// Safe points the stress mode still lets pass on a deep stack, and the state
// of the fixed-seed sequence the gaps come from: gaps of varying length keep a
// loop of regular length from always missing the same safe points, and a
// failure repeats from run to run.
uint32_t stress_skip = 0;
uint32_t stress_seed = 0x9E3779B9u;
// The least mean gap between stress collections (VYN_GC_STRESS_GAP, default
// 1: every safe point): a small machine runs the stress suite sparser.
uint32_t stress_least_mean = 1;

// A gap of 0 .. 2 * mean - 2 safe points: one collection in `mean` on average.
uint32_t stress_gap(uint32_t mean) {
	stress_seed ^= stress_seed << 13;
	stress_seed ^= stress_seed >> 17;
	stress_seed ^= stress_seed << 5;
	return stress_seed % (2 * mean - 1);
}

// Buffers whose cells still have to be marked: a stack whose room is kept
// from one collection to the next.
struct WorkStack {
	std::unique_ptr<Node[]> items;
	size_t count = 0, room = 0;

	bool empty() const { return count == 0; }
	Node pop() { return items[--count]; }
	[[gnu::always_inline]] void push(Node n) {
		if (__builtin_expect(count == room, false)) grow();
		items[count++] = n;
	}
	[[gnu::noinline]] void grow() {
		size_t more = room ? room * 2 : 4096;
		auto fresh = std::make_unique<Node[]>(more);
		if (count) std::memcpy(fresh.get(), items.get(), count * sizeof(Node));
		items = std::move(fresh);
		room = more;
	}
};
WorkStack work;
// The marks, one bit per node handle, beside the buffers: a buffer already
// reached is told without touching it, and no buffer carries a mark to clear.
std::vector<uint64_t> mark_bits;
// The series frames in address order, with the bytes of the buffers marked in
// each: a frame whose buffers are all dead, or all live, is settled without a
// walk through its buffers.
struct Span {
	const uint8_t* from;
	const uint8_t* to;
	uint64_t live;
	bool emptied;  // all dead: its bump pointer went back to the start unwalked
};
std::vector<Span> spans;
Span* last_span = nullptr;  // the span found last; spans is not changed while marking
// Old node -> new node, while a collection evacuates node frames.
hash::HeapMap* relocation = nullptr;

// ------------------------------------------------------------ handles

inline bool valid_node(Node n) {
	uint32_t frame = memory::node_frame_of(n);
	return n && frame < memory::node_frame_count && memory::node_frames[frame].live;
}

// Rewrites a handle whose node was evacuated.
inline void follow(Node* slot) {
	if (!relocation || !*slot) return;
	if (uint32_t* moved = hash::heap_map_get(relocation, *slot)) *slot = *moved;
}

inline Series* live_buffer(Node n) {
	if (!valid_node(n)) return nullptr;
	Series* s = memory::node_table[n];
	return s && !memory::node_is_free_slot(s) ? s : nullptr;
}

// Handles below this have their bit in mark_bits: those of every node frame
// made before marking began.
Node marks_limit = 0;

inline bool node_marked(Node n) { return n < marks_limit && ((mark_bits[n >> 6] >> (n & 63)) & 1); }

inline bool is_marked(Node n) { return live_buffer(n) && node_marked(n); }

// A buffer found in a frame is live when its node is marked (so valid) and
// still names it.
inline bool is_live(const Series* s) { return node_marked(s->node) && memory::node_table[s->node] == s; }

void start_marks() {
	mark_bits.assign((size_t(memory::node_frame_count) * NODE_FRAME_NODES + 1 + 63) / 64, 0);
	marks_limit = Node(mark_bits.size() * 64);
	spans.clear();
	for (SeriesFrame* f = memory::state.series_head; f; f = f->next) spans.push_back({f->start(), f->end, 0, false});
	last_span = nullptr;
}

inline uint32_t block_bytes(const Series* s) { return s->size + SERIES_BLOCK_EXTRA; }

Span* find_span(const uint8_t* p);

// The span holding an address, or null outside every series frame. Buffers
// marked one after the other mostly share a frame: the last one found is
// tried first.
inline Span* span_of(const void* address) {
	auto* p = static_cast<const uint8_t*>(address);
	if (Span* last = last_span; last && p >= last->from && p < last->to) return last;
	return find_span(p);
}

Span* find_span(const uint8_t* p) {
	auto at = std::upper_bound(spans.begin(), spans.end(), p, [](const uint8_t* q, const Span& sp) { return q < sp.from; });
	if (at == spans.begin()) return nullptr;
	--at;
	if (p >= at->to) return nullptr;
	last_span = &*at;
	return last_span;
}

// A handle beyond the bits: a node of a frame made while marking (a marker
// that allocates), or no node at all.
[[gnu::noinline]] Series* mark_new_node(Node n) {
	Series* s = live_buffer(n);
	if (!s) return nullptr;
	mark_bits.resize((n >> 6) + 1, 0);
	marks_limit = Node(mark_bits.size() * 64);
	mark_bits[n >> 6] |= uint64_t(1) << (n & 63);
	return s;
}

// Sets the mark of the buffer a slot names, without touching the buffer;
// answers it when it was not marked yet. Below marks_limit a slot that is
// neither null nor free holds a buffer: released node frames leave their
// slots null (release_node_frame), and frames never made were never
// written. So a stale handle is told without looking up its frame.
// `Moving` is whether node frames were evacuated (relocation is set): the
// walks of cells are compiled for each case, so that the common one does
// not test it at every handle.
template <bool Moving = true>
[[gnu::always_inline]] inline Series* mark_node(Node* slot) {
	if (Moving && __builtin_expect(relocation != nullptr, false)) follow(slot);
	Node n = *slot;
	if (__builtin_expect(n >= marks_limit, false)) return mark_new_node(n);
	uint64_t& word = mark_bits[n >> 6];
	uint64_t bit = uint64_t(1) << (n & 63);
	if (word & bit) return nullptr;
	Series* s = memory::node_table[n];
	if (!s || memory::node_is_free_slot(s)) return nullptr;
	word |= bit;
	return s;
}

inline void count_live(const Series* s) {
	if (!(s->flags & (SERIES_BIG | SERIES_FIXED)))
		if (Span* span = span_of(s)) span->live += block_bytes(s);
}

// Queues a buffer for drain to count and scan.
template <bool Moving = true>
[[gnu::always_inline]] inline void reach(Node* slot) {
	if (mark_node<Moving>(slot)) work.push(*slot);
}

// ------------------------------------------------------------ per type

// A buffer reached from a cell is marked with mark_block, never mark_buffer
// alone: a data-stack slot taken but not written yet may hold a stale cell
// whose node now belongs to a block or a context, and marking that buffer
// without scanning it would leave its contents to be freed.
void mark_series_pair(Cell* c) {
	reach(&c->data2);
	if (c->data3) reach(&c->data3);
}

void mark_symbol(Cell* c) {
	reach(&c->data3);
	if (c->data2) reach(&c->data2);
}

// A hash table reached from a cell. A data-stack slot that was taken but
// not written yet may hold a stale cell: its node is only followed when it
// still holds a table record.
void mark_table(Node* slot) {
	follow(slot);
	Series* s = live_buffer(*slot);
	if (!s || s->unit() != 1 || s->used() != sizeof(hash::Table)) return;
	if (reinterpret_cast<hash::Table*>(s->data())->kind > hash::KIND_OWNERSHIP) return;
	// Another cell's stale node may have marked the record as a plain
	// buffer already: its arrays are marked all the same.
	mark_buffer(slot);
	hash::mark_parts(*slot, hash::Marker{mark_buffer, mark_block});
}

void mark_context_cell(Cell* c) {
	mark_table(&c->data1);
	if (!(c->header & context::FLAG_STACK)) reach(&c->data2);
}

void mark_word(Cell* c) {
	if (c->data1) reach(&c->data1);
}

void mark_native(Cell* c) {
	reach(&c->data2);
	reach(&c->data3);
	if (cell::is(c, T_OP)) {
		Type source = native::source_type(c);
		if (source == T_FUNCTION || source == T_ROUTINE) reach(&c->data1);
	}
}

void mark_function(Cell* c) {
	reach(&c->data1);
	reach(&c->data2);
	reach(&c->data3);
}

void mark_object(Cell* c) {
	reach(&c->data1);
	if (c->data3) reach(&c->data3);
}

void mark_indexed_block(Cell* c) {
	reach(&c->data2);
	if (c->data3) mark_table(&c->data3);
}

void mark_handle(Cell* c) {
	int32_t slot = int32_t(c->data2) - 1;
	if (slot >= 0 && externals::is_current(slot, c->data3)) externals::mark(slot, nullptr);
}

void mark_image(Cell* c) {
	if (!c->data2) return;
	reach(&c->data2);
	if (image_hook) image_hook(c->data2);
}

void mark_event(Cell* c) {
	if ((c->header & 0x1000) && c->data2) reach(&c->data2);
}

void mark_block_cell(Cell* c) { reach(&c->data2); }

void sort_kind(Type t) {
	TypeMarker m = type_markers[t];
	cell_kinds[t] = !m ? CELL_INERT : m == mark_word ? CELL_WORD : m == mark_block_cell ? CELL_BLOCK : CELL_MARKER;
}

void install_type_markers() {
	for (TypeMarker& m : type_markers) m = nullptr;
	for (Type t : {T_BLOCK, T_PAREN, T_PATH, T_LIT_PATH, T_SET_PATH, T_GET_PATH}) type_markers[t] = mark_block_cell;
	for (Type t : {T_STRING, T_FILE, T_URL, T_TAG, T_EMAIL, T_REF}) type_markers[t] = mark_series_pair;
	type_markers[T_SYMBOL] = mark_symbol;
	type_markers[T_CONTEXT] = mark_context_cell;
	for (Type t : {T_WORD, T_SET_WORD, T_LIT_WORD, T_GET_WORD, T_REFINEMENT}) type_markers[t] = mark_word;
	for (Type t : {T_NATIVE, T_ACTION, T_OP}) type_markers[t] = mark_native;
	for (Type t : {T_FUNCTION, T_ROUTINE}) type_markers[t] = mark_function;
	for (Type t : {T_BITSET, T_VECTOR, T_BINARY}) type_markers[t] = mark_block_cell;
	for (Type t : {T_OBJECT, T_ERROR, T_PORT}) type_markers[t] = mark_object;
	for (Type t : {T_HASH, T_MAP}) type_markers[t] = mark_indexed_block;
	type_markers[T_HANDLE] = mark_handle;
	type_markers[T_IMAGE] = mark_image;
	type_markers[T_EVENT] = mark_event;
	for (int t = 0; t < 256; t++) sort_kind(Type(t));
}

// Marks what each cell holds; drain takes it inline, once per buffer.
// Words in a row are mostly bound to one context (a body's locals, the
// global context): once reached, the same handle is not looked up again
// until another comes. Evacuated handles are rewritten in every cell, so
// then each is followed.
template <bool Moving>
[[gnu::always_inline]] inline void scan_cells_as(Cell* first, Cell* end) {
	Node seen = 0;
	for (Cell* c = first; c < end; c++) {
		uint32_t t = c->header & TYPE_MASK;
		CellKind kind = cell_kinds[t];
		// Inert cells (numbers, none, logic...) are the commonest: told first.
		if (kind == CELL_INERT) continue;
		if (kind == CELL_WORD) {
			if (c->data1 != seen) {
				if (!Moving) seen = c->data1;
				reach<Moving>(&c->data1);
			}
		} else if (kind == CELL_BLOCK) {
			reach<Moving>(&c->data2);
		} else {
			type_markers[t](c);
		}
	}
}

inline void scan_cells(Cell* first, Cell* end) {
	if (relocation)
		scan_cells_as<true>(first, end);
	else
		scan_cells_as<false>(first, end);
}

// Takes the buffers mark_block queued until none is left: each is counted,
// and its cells are marked when it holds cells. They pass through a short
// queue whose headers are fetched ahead, so that the cache misses of a walk
// through scattered buffers overlap instead of following one another.
template <bool Moving>
void drain_as() {
	constexpr uint32_t AHEAD = 8;
	Node ahead[AHEAD];
	uint32_t first = 0, queued = 0;
	for (;;) {
		while (queued < AHEAD && !work.empty()) {
			Node n = work.pop();
			__builtin_prefetch(memory::node_table[n]);
			ahead[(first + queued++) % AHEAD] = n;
		}
		if (!queued) return;
		Series* s = memory::node_table[ahead[first]];
		first = (first + 1) % AHEAD;
		queued--;
		count_live(s);
		if (s->unit() == sizeof(Cell)) scan_cells_as<Moving>(s->head_cell(), s->tail_cell());
	}
}

void drain() {
	if (relocation)
		drain_as<true>();
	else
		drain_as<false>();
}

// ------------------------------------------------------------ roots

void mark_frames() {
	for (stack::Frame* f = stack::frames_bottom; f < stack::frames_top; f++) {
		if (f->word_context) mark_context(&f->word_context);
		if (!f->callee_context) continue;
		mark_context(&f->callee_context);
		Series* ctx = live_buffer(f->callee_context);
		bool on_stack = ctx && (ctx->head_cell()->header & context::FLAG_STACK);
		if (!on_stack && f->saved_values) mark_block(&f->saved_values);
	}
}

void mark_guards() {
	for (uint32_t i = 0; i < roots::count; i++) {
		const roots::Entry& e = roots::entries[i];
		if (e.count) {
			mark_cells(static_cast<Cell*>(e.at), static_cast<Cell*>(e.at) + e.count);
			continue;
		}
		// A bare handle: its buffer, and its cells when it holds cells.
		mark_block(static_cast<Node*>(e.at));
	}
}

void mark_roots() {
	if (context::root) mark_cell(context::root);
	mark_cell(&block::root);
	mark_cells(stack::bottom, stack::top);
	mark_frames();
	if (context::global) mark_context(&context::global);
	if (symbol::table) hash::mark(&symbol::table, hash::Marker{mark_buffer, mark_block});
	if (words::block) mark_block(&words::block);
	if (error::state) mark_context(&error::state);
	if (error::catalog_owner) mark_context(&error::catalog_owner);
	if (interpreter::callbacks) mark_context(&interpreter::callbacks);
	mark_cell(&interpreter::current_code);
	for (interpreter::SavedCode* s = interpreter::saved_code; s; s = s->below) mark_cell(&s->cell);
	mark_cell(&interpreter::tracer);
	mark_cell(&natives::print_buffer);
	lexer::mark_buffers([](Cell* c, void*) { mark_cell(c); }, nullptr);
	if (Cell* table = slots::root()) mark_cell(table);
	for (uint32_t i = 0; i < cycles::count; i++) follow(&cycles::entries[i]);
	mark_guards();
	for (uint32_t i = 0; i < marker_count; i++)
		if (markers[i]) markers[i]();
	drain();
}

// ------------------------------------------------------------ ownership

// The ownership table is weak: an entry's cells (the owned value, the owner
// object, the field word) are marked only once its series and its owner are
// reached otherwise, and that marking may reach further entries, so it runs
// to a fixed point. Answers the entries left unreached.
std::vector<Cell*> mark_ownership(uint32_t& live) {
	std::vector<Cell*> pending;
	live = 0;
	Node& table = ownership::table;
	if (!table) return pending;
	mark_buffer(&table);
	hash::Table* t = hash::table_of(table);
	mark_buffer(&t->flags);
	mark_buffer(&t->keys);
	mark_buffer(&t->block);
	hash::for_each_entry(table, [&](Cell* key) { pending.push_back(key); });
	for (bool changed = true; changed;) {
		changed = false;
		size_t kept = 0;
		for (Cell* key : pending) {
			follow(&key->data1);
			Cell* owner = key + 2;
			if (cell::is(owner, T_OBJECT)) follow(&owner->data1);
			bool owner_alive = !cell::is(owner, T_OBJECT) || is_marked(owner->data1);
			if (is_marked(key->data1) && owner_alive) {
				mark_cells(key + 1, key + 4);
				live++;
				changed = true;
			} else {
				pending[kept++] = key;
			}
		}
		pending.resize(kept);
		drain();
	}
	return pending;
}

// Drops the unreached entries; a series that lives on is no longer owned.
// The table is re-indexed after the collection (its buckets hash handles).
bool sweep_ownership(const std::vector<Cell*>& dead) {
	for (Cell* key : dead) {
		if (Series* s = live_buffer(key->data1); s && node_marked(key->data1)) s->flags &= ~SERIES_OWNED;
		key->header = 0;
		key->data1 = 0;
		for (int i = 1; i <= 3; i++) cell::make_unset(key + i);
	}
	return !dead.empty();
}

// ------------------------------------------------------------ node frames

// A free node of a frame other than `except` that is not evacuated.
Node take_node(int32_t except) {
	for (int32_t k = memory::state.node_head; k >= 0; k = memory::node_frames[k].next) {
		NodeFrame& f = memory::node_frames[k];
		if (k == except || f.evacuated || !f.free_head) continue;
		memory::state.node_current = k;
		return memory::alloc_node();
	}
	return 0;
}

void evacuate(int32_t k) {
	NodeFrame& f = memory::node_frames[k];
	Node first = Node(k) * NODE_FRAME_NODES + 1;
	for (Node n = first; n < first + f.capacity; n++) {
		Series* s = memory::node_table[n];
		// Free slots carry their link tagged in bit 0, the list's end too.
		if (memory::node_is_free_slot(s)) continue;
		Node fresh = take_node(k);
		if (!fresh) return;  // counted room ran out: the frame stays as it is
		memory::node_table[fresh] = s;
		if (s) s->node = fresh;
		if (!relocation) relocation = hash::heap_map_make(20000);
		hash::heap_map_put(relocation, n, fresh);
		f.used--;
	}
	f.evacuated = 1;
}

void compact_nodes() {
	int32_t current = -1;
	uint64_t free = 0;
	for (int32_t k = memory::state.node_head; k >= 0; k = memory::node_frames[k].next) {
		NodeFrame& f = memory::node_frames[k];
		if (f.evacuated || !f.free_head) continue;
		if (current < 0) current = k;
		free += f.capacity - f.used;
	}
	if (current < 0) return;
	memory::state.node_current = current;
	uint32_t stable = (1u << (HISTORY_DEPTH + 1)) - 1;
	bool moved = false;
	for (int32_t k = memory::state.node_tail; k >= 0; k = memory::node_frames[k].prev) {
		NodeFrame& f = memory::node_frames[k];
		bool forced = stress && f.used < EVACUATE_BELOW;
		if (k == current || f.evacuated) continue;
		if (!forced && (f.stability & stable) != stable) continue;
		uint64_t elsewhere = free - (f.capacity - f.used);
		if (f.used >= EVACUATE_BELOW || elsewhere <= f.used || (!forced && elsewhere <= NODE_FRAME_NODES)) continue;
		uint32_t used = f.used;
		evacuate(k);
		if (!f.evacuated) break;
		free = elsewhere - used;
		moved = true;
		memory::state.node_current = current;
	}
	if (moved) memory::nodes_cycles++;
}

void release_node_frame(int32_t k) {
	NodeFrame& f = memory::node_frames[k];
	if (f.prev >= 0)
		memory::node_frames[f.prev].next = f.next;
	else
		memory::state.node_head = f.next;
	if (f.next >= 0)
		memory::node_frames[f.next].prev = f.prev;
	else
		memory::state.node_tail = f.prev;
	f.live = false;
	memory::state.bytes_obtained -= 36 + 4 * uint64_t(f.capacity);
	// The slots' pages go back to the system, to read as null until
	// new_node_frame fills them again; the slots on pages shared with the
	// neighbouring frames are cleared by hand, so that marking can tell a
	// stale handle by its slot alone.
	auto* first = reinterpret_cast<uint8_t*>(memory::node_table + Node(k) * NODE_FRAME_NODES + 1);
	auto* last = reinterpret_cast<uint8_t*>(memory::node_table + (Node(k) + 1) * NODE_FRAME_NODES + 1);
	memory::zero_giving_back(first, size_t(last - first));
}

// Empty node frames are kept while their slots amount to no more than the
// nodes this collection freed: a program that keeps allocating at that rate
// takes them again at once, and releasing them would hand their pages back
// to the system only to fault them in again.
void node_housekeeping(uint64_t churn) {
	uint64_t kept = 0;
	for (int32_t k = memory::state.node_head; k >= 0;) {
		NodeFrame& f = memory::node_frames[k];
		int32_t next = f.next;
		bool only = memory::state.node_head == k && f.next < 0;
		if (!only && f.used == 0 && !f.evacuated && kept < churn)
			kept += f.capacity;
		else if (!only && (f.used == 0 || f.evacuated))
			release_node_frame(k);
		k = next;
	}
	memory::state.node_current = -1;
	for (int32_t k = memory::state.node_head; k >= 0; k = memory::node_frames[k].next) {
		NodeFrame& f = memory::node_frames[k];
		if (memory::state.node_current < 0 && f.free_head) memory::state.node_current = k;
		f.stability = (f.stability << 1) | (f.used == f.used_last_gc ? 1u : 0u);
		f.used_last_gc = f.used;
	}
	if (memory::state.node_current < 0) memory::state.node_current = memory::state.node_head;
}

// Nodes the running collection handed back.
uint64_t nodes_released = 0;

// Hands nodes back to their frames' free lists. Nodes released one after
// the other mostly share a frame, whose list head and count are held here
// until a node of another frame comes: a count written back at every node
// would be read back at once, before the write has settled. Each walk has
// its own, so that they can stay in registers.
class NodeRelease {
public:
	NodeRelease() = default;
	NodeRelease(const NodeRelease&) = delete;
	NodeRelease& operator=(const NodeRelease&) = delete;
	~NodeRelease() {
		settle();
		nodes_released += total;
	}
	void release(Node n) {
		NodeFrame* f = &memory::node_frames[memory::node_frame_of(n)];
		if (f != frame) {
			settle();
			frame = f;
			head = f->free_head;
		}
		memory::node_table[n] = memory::free_link(head);
		head = n;
		count++;
	}

private:
	void settle() {
		if (!frame) return;
		frame->free_head = head;
		frame->used -= uint32_t(count);
		total += count;
		count = 0;
	}
	NodeFrame* frame = nullptr;
	Node head = 0;
	// 64 bits wide: stored beside the 32-bit head, a 32-bit count would be
	// written with it as one 8-byte store that the next node's read of
	// either cannot be served from.
	uint64_t count = 0;
	uint64_t total = 0;
};

// ------------------------------------------------------------ series frames

// A dead buffer's node is released, unless growth abandoned the buffer.
inline void drop(Series* s, NodeRelease& dead) {
	if (s->node && valid_node(s->node) && memory::node_table[s->node] == s) dead.release(s->node);
}

// Moves a run of live buffers; every node follows its buffer.
void move_run(uint8_t* from, size_t length, uint8_t* to) {
	if (from == to) return;
	std::memmove(to, from, length);
	for (uint8_t* p = to; p < to + length;) {
		auto* s = reinterpret_cast<Series*>(p);
		if (s->node) memory::node_table[s->node] = s;
		p += block_bytes(s);
	}
}

// How far ahead of a walk through a frame its headers are fetched.
constexpr size_t WALK_AHEAD = 512;

// Slides the live buffers of a frame together, moving runs into the free
// tail of the previous frame while that has room. Answers the frame's new
// bump pointer.
uint8_t* compact_frame(SeriesFrame* f, SeriesFrame* prev, NodeRelease& dead) {
	size_t room = prev ? size_t(prev->end - prev->bump) : 0;
	bool target = room >= TARGET_ROOM;
	uint8_t* slide = nullptr;  // where the next run slides to, once a gap opened
	uint8_t* p = f->start();
	while (p < f->bump) {
		__builtin_prefetch(p + WALK_AHEAD);
		auto* s = reinterpret_cast<Series*>(p);
		if (!is_live(s)) {
			drop(s, dead);
			if (!slide) slide = p;
			p += block_bytes(s);
			continue;
		}
		uint8_t* run = p;
		size_t length = 0;
		while (p < f->bump) {
			__builtin_prefetch(p + WALK_AHEAD);
			auto* b = reinterpret_cast<Series*>(p);
			if (!is_live(b)) break;
			size_t bytes = block_bytes(b);
			if (target && length && length + bytes > room) break;
			length += bytes;
			p += bytes;
		}
		if (target && length <= room) {
			move_run(run, length, prev->bump);
			prev->bump += length;
			room -= length;
			if (room < TARGET_ROOM) target = false;
			if (!slide) slide = run;
		} else if (slide) {
			move_run(run, length, slide);
			slide += length;
		} else {
			target = false;
		}
	}
	return slide ? slide : f->bump;
}

void release_series_frame(SeriesFrame* f) {
	if (f->prev) f->prev->next = f->next;
	if (f->next) f->next->prev = f->prev;
	if (memory::state.series_head == f) memory::state.series_head = f->next;
	if (memory::state.series_tail == f) memory::state.series_tail = f->prev;
	memory::free_virtual(f);
}

// Collections in a row that must find a frame empty and unused before it
// goes back to the system: frames that the allocation rate fills again
// between collections stay mapped.
constexpr uint32_t IDLE_RELEASE = 2;

// The pages a frame's bump passed are in memory: `mapped` is kept at or
// past them before the bump goes back, so that giving back room
// (trim_series_frame) knows what the frame holds without asking the system.
inline void note_touched(SeriesFrame* f) {
	if (f->mapped < f->bump) f->mapped = f->bump;
}

void compact_series() {
	NodeRelease dead;
	for (SeriesFrame* f = memory::state.series_head; f;) {
		SeriesFrame* next = f->next;
		bool used = f->bump != f->start();
		// A frame made while marking has no span: it is walked.
		Span* span = span_of(f->start());
		bool room_before = f->prev && size_t(f->prev->end - f->prev->bump) >= TARGET_ROOM;
		note_touched(f);
		if (span && span->live == 0) {
			// Its nodes are released by release_emptied_nodes.
			span->emptied = used;
			f->bump = f->start();
		} else if (!span || span->live != uint64_t(f->bump - f->start()) || room_before) {
			uint8_t* fresh_from = f->prev ? f->prev->mapped : nullptr;
			f->bump = compact_frame(f, f->prev, dead);
			// Runs moved into room of the frame below that was never
			// touched took pages; as many of those they left go back, so
			// that a collection (the first above all, which moves start-up's
			// buffers down into the first frame's fresh room) does not leave
			// the process holding more pages than before.
			if (f->prev && f->prev->bump > fresh_from) {
				uint64_t fresh = uint64_t(f->prev->bump - fresh_from);
				note_touched(f->prev);
				uint64_t held = uint64_t(f->mapped - f->bump);
				memory::trim_series_frame(f, held > fresh ? held - fresh : 0);
			}
		}
		bool empty = f->bump == f->start();
		f->idle = used || !empty ? 0 : f->idle + 1;
		if (empty && f->prev && f->next && f->idle >= IDLE_RELEASE) release_series_frame(f);
		f = next;
	}
	memory::state.series_current = memory::state.series_head;
}

// Releases the unmarked nodes whose buffers were in frames emptied unwalked:
// the node table is read in order, a dead buffer is never touched. Only the
// unmarked slots of each mark word are read.
void release_emptied_nodes() {
	bool any = false;
	for (const Span& span : spans) any |= span.emptied;
	if (!any) return;
	NodeRelease dead;
	for (int32_t k = memory::state.node_head; k >= 0; k = memory::node_frames[k].next) {
		const NodeFrame& frame = memory::node_frames[k];
		// A slot evacuate moved still names its buffer: the moved-to node is the live one.
		if (frame.evacuated) continue;
		Node first = Node(k) * NODE_FRAME_NODES + 1;
		Node end = first + frame.capacity;
		// The unmarked nodes of each mark word in the frame, lowest first.
		for (Node base = first & ~Node(63); base < end; base += 64) {
			uint64_t unmarked = base < marks_limit ? ~mark_bits[base >> 6] : ~uint64_t(0);
			if (base < first) unmarked &= ~uint64_t(0) << (first - base);
			if (end - base < 64) unmarked &= (uint64_t(1) << (end - base)) - 1;
			for (; unmarked; unmarked &= unmarked - 1) {
				Node n = base + Node(__builtin_ctzll(unmarked));
				Series* s = memory::node_table[n];
				if (!s || memory::node_is_free_slot(s)) continue;
				if (relocation && hash::heap_map_get(relocation, n)) continue;
				Span* span = span_of(s);
				if (span && span->emptied) dead.release(n);
			}
		}
	}
}

// Stress mode: every live buffer moves into other frames; the old frames
// stay mapped without access until the next collection, so an address kept
// across a safe point faults at once. The frames retired by the previous
// collection take the live buffers first (their pages stay resident).
void move_all_series() {
	SeriesFrame* old = memory::state.series_head;
	memory::state.series_head = memory::state.series_tail = memory::state.series_current = nullptr;
	SeriesFrame* spare = memory::state.retired;
	memory::state.retired = nullptr;
	auto next_target = [&]() {
		memory::state.retired = spare;
		SeriesFrame* f = memory::revive_series_frame();
		spare = memory::state.retired;
		memory::state.retired = nullptr;
		return f ? f : memory::new_series_frame();
	};
	SeriesFrame* to = next_target();
	std::vector<SeriesFrame*> emptied;
	NodeRelease dead;
	for (SeriesFrame* f = old; f; f = f->next) {
		for (uint8_t* p = f->start(); p < f->bump;) {
			auto* s = reinterpret_cast<Series*>(p);
			uint32_t bytes = block_bytes(s);
			if (is_live(s)) {
				while (to->bump + bytes >= to->end) {
					if (bytes >= memory::state.series_planned) memory::state.series_planned = memory::state.series_cap;
					to = next_target();
				}
				move_run(p, bytes, to->bump);
				to->bump += bytes;
				note_touched(to);
			} else {
				drop(s, dead);
			}
			p += bytes;
		}
		emptied.push_back(f);
	}
	memory::state.retired = spare;
	memory::release_retired_frames();
	for (SeriesFrame* f : emptied) memory::retire_series_frame(f);
	memory::state.series_current = memory::state.series_head;
}

// Free room past what the next cycle will take (its growth budget) goes
// back to the system now: a heap whose live data shrank returns what it no
// longer needs at once, not after collections that may not come. Empty
// frames are released; the first and the last frame stay, as the idle rule
// of compact_series keeps them, and so do frames that hold buffers: the
// pages of their room are given back instead. Allocation takes the room of the
// frames in order from the first: the room kept is the first the next cycle
// reuses, before any frame is made, and the room given back lies past it,
// where a cycle that stays within its budget never faults it in again.
void release_surplus_frames() {
	uint64_t free = 0;
	for (SeriesFrame* f = memory::state.series_head; f; f = f->next) free += uint64_t(f->end - f->bump);
	uint64_t reserve = memory::growth_budget_for(memory::heap_in_use());
	for (SeriesFrame* f = memory::state.series_tail; f && free > reserve;) {
		SeriesFrame* prev = f->prev;
		uint64_t room = uint64_t(f->end - f->bump);
		if (f->bump == f->start() && prev && f->next && free - room >= reserve) {
			free -= room;
			release_series_frame(f);
		}
		f = prev;
	}
	for (SeriesFrame* f = memory::state.series_tail; f && free > reserve; f = f->prev) {
		uint64_t room = uint64_t(f->end - f->bump);
		uint64_t keep = free - room >= reserve ? 0 : room - (free - reserve);
		memory::trim_series_frame(f, keep);
		free -= room - keep;
	}
	memory::state.series_current = memory::state.series_head;
}

void sweep_big() {
	NodeRelease dead;
	for (BigFrame* f = memory::state.big_head; f;) {
		BigFrame* next = f->next;
		Series* s = f->buffer();
		if (!is_live(s)) {
			drop(s, dead);
			if (f->prev) f->prev->next = f->next;
			if (f->next) f->next->prev = f->prev;
			if (memory::state.big_head == f) memory::state.big_head = f->next;
			if (memory::state.big_tail == f) memory::state.big_tail = f->prev;
			// Stress mode unmaps at once, so that a stale address faults.
			if (stress)
				memory::free_virtual(f);
			else
				memory::spare_big_frame(f);
		}
		f = next;
	}
}

}  // namespace

// ------------------------------------------------------------ marking entries

bool mark_buffer(Node* slot) {
	Series* s = mark_node(slot);
	if (!s) return false;
	count_live(s);
	return true;
}

void mark_block(Node* slot) { reach(slot); }

// A context is two cells (header and owner): marking its cells marks its
// word table, its values and its owner.
void mark_context(Node* slot) { mark_block(slot); }

void mark_cells(Cell* first, Cell* end) { scan_cells(first, end); }

void set_type_marker(Type type, TypeMarker marker) {
	type_markers[type] = marker;
	sort_kind(type);
}

void register_marker(Marker marker) {
	// Modules register from their init, which tests may run again.
	for (uint32_t i = 0; i < marker_count; i++)
		if (markers[i] == marker) return;
	for (uint32_t i = 0; i < marker_count; i++)
		if (!markers[i]) {
			markers[i] = marker;
			return;
		}
	if (marker_count == MAX_MARKERS) errors::fire(errors::id::internal_limit_hit);
	markers[marker_count++] = marker;
}

void unregister_marker(Marker marker) {
	for (uint32_t i = 0; i < marker_count; i++)
		if (markers[i] == marker) markers[i] = nullptr;
}

// ------------------------------------------------------------ the collection

void init() {
	install_type_markers();
	memory::collection_count = 0;
	memory::nodes_cycles = 0;
	const char* s = std::getenv("VYN_GC_STRESS");
	stress = s && std::strcmp(s, "1") == 0;
	stress_after_boot = s && std::strcmp(s, "after-boot") == 0;
	stress_skip = 0;
	stress_seed = 0x9E3779B9u;
	const char* gap = std::getenv("VYN_GC_STRESS_GAP");
	stress_least_mean = gap ? uint32_t(std::clamp(std::atoi(gap), 1, 1000)) : 1;
	if (stress) memory::collection_requested = true;
}

void boot_done() {
	// The slice mapped ahead of start-up's last buffers holds nothing yet: a
	// script that allocates little never needs it.
	for (SeriesFrame* f = memory::state.series_head; f; f = f->next) memory::trim_series_frame(f);
	memory::startup_bytes = memory::heap_in_use();
	// A program's first frame's worth of room keeps small pages: when
	// start-up's last frame leaves little of it, the next frame does too.
	SeriesFrame* last = memory::state.series_current;
	bool room_left = last && uint64_t(last->end - last->bump) >= memory::state.series_cap / 2;
	memory::state.huge_from = memory::state.frames_made + (room_left ? 1 : 2);
	if (!stress_after_boot) return;
	stress = true;
	// The console takes over from here: its own steps are the library's code.
	console_running = true;
	memory::collection_requested = true;
}

bool survived(Node n) { return is_marked(n); }

uint32_t cycles() { return memory::collection_count; }
uint32_t nodes_cycles() { return memory::nodes_cycles; }

void run(bool handles_may_move) {
	if (memory::collecting) return;
	if (!type_markers[T_BLOCK]) install_type_markers();
	memory::collecting = true;
	memory::collection_requested = false;
	stack::running_context = 0;  // node handles may move
	if (!stress) memory::release_retired_frames();
	memory::release_spare_big_frames();
	uint32_t nodes_before = memory::nodes_cycles;
	if (handles_may_move && memory::node_compaction) compact_nodes();
	start_marks();
	mark_roots();
	uint32_t owned = 0;
	std::vector<Cell*> dead_owned = mark_ownership(owned);
	externals::sweep();
	bool reindex = sweep_ownership(dead_owned) || memory::nodes_cycles != nodes_before;
	nodes_released = 0;
	if (stress) {
		move_all_series();
	} else {
		compact_series();
		release_emptied_nodes();
	}
	sweep_big();
	if (!stress) release_surplus_frames();
	node_housekeeping(nodes_released);
	if (relocation) {
		hash::heap_map_free(relocation);
		relocation = nullptr;
	}
	memory::collection_count++;
	uint32_t old_epoch = memory::handle_epoch;
	memory::collection_done();
	// Moved handles leave every compiled form's nodes stale.
	if (memory::nodes_cycles == nodes_before) number_blocks::keep_survivors(old_epoch);
	context::derive_global_values();  // its values may have moved
	memory::collecting = false;
	if (stress) memory::collection_requested = true;
	// Buckets of the ownership table hash handles: rebuilt from the live entries.
	if (reindex && ownership::table) hash::rebuild(ownership::table, owned);
}

void run_requested() {
	if (!active) {
		memory::collection_requested = false;
		return;
	}
	if (stress) {
		uint32_t depth = stack::depth();
		uint32_t mean = depth / STRESS_DEPTH_STEP;
		if (console_base >= 0)
			mean = (depth > uint32_t(console_base) ? depth - uint32_t(console_base) : 0) / STRESS_DEPTH_STEP;
		else if (console_running)
			mean = CONSOLE_STRESS_MEAN;
		if (mean < stress_least_mean) mean = stress_least_mean;
		if (mean < 2) {
			stress_skip = 0;
		} else if (stress_skip) {
			stress_skip--;
			return;  // the request stands for the next safe point
		} else {
			stress_skip = stress_gap(mean);
		}
	}
	run();
}

}  // namespace vyn::collector
