#include "runtime/memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "runtime/errors.h"

namespace vyn::memory {

State state;
Series** node_table = nullptr;
NodeFrame* node_frames = nullptr;
uint32_t node_frame_count = 0;
bool collection_requested = false;
uint32_t collection_count = 0;
uint32_t handle_epoch = 0;
uint32_t code_epoch = 0;
uint32_t nodes_cycles = 0;
uint32_t keys_epoch = 0;
bool collecting = false;
bool node_compaction = true;
uint32_t fixed_count = 0;
uint64_t fixed_bytes = 0;
Cell* boot_base = nullptr;

namespace {

constexpr size_t PAGE = 4096;
// The node table is one reservation; frames commit their pages on first use.
constexpr uint32_t MAX_NODE_FRAMES = 6000;
constexpr size_t NODE_TABLE_SLOTS = size_t(MAX_NODE_FRAMES) * NODE_FRAME_NODES + 1;
constexpr size_t VIRTUAL_PREFIX = 16;  // the size word, padded to keep alignment
constexpr size_t HUGE_PAGE = size_t(2) << 20;

// C-heap buffers, kept for free_all; never destroyed, so they stay reachable at exit.
std::vector<void*>& fixed_blocks = *new std::vector<void*>;

[[noreturn]] void no_memory() { errors::fire(errors::id::internal_no_memory); }

// Bytes the page source mapped for a big frame, its prefix included.
uint64_t mapped_bytes(BigFrame* f) {
	return *reinterpret_cast<uint64_t*>(reinterpret_cast<uint8_t*>(f) - VIRTUAL_PREFIX);
}

void reserve_node_table() {
	size_t bytes = NODE_TABLE_SLOTS * sizeof(Series*);
	void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
	if (p == MAP_FAILED) no_memory();
	node_table = static_cast<Series**>(p);
	node_frames = static_cast<NodeFrame*>(std::calloc(MAX_NODE_FRAMES, sizeof(NodeFrame)));
	if (!node_frames) no_memory();
}

// Series frames are kept in increasing address order.
void link_series_frame(SeriesFrame* f) {
	SeriesFrame* head = state.series_head;
	if (!head) {
		f->next = f->prev = nullptr;
		state.series_head = state.series_tail = state.series_current = f;
		return;
	}
	if (f < head) {
		f->prev = nullptr;
		f->next = head;
		head->prev = f;
		state.series_head = f;
		return;
	}
	if (f > state.series_tail) {
		f->next = nullptr;
		f->prev = state.series_tail;
		state.series_tail->next = f;
		state.series_tail = f;
		return;
	}
	SeriesFrame* above = head;
	while (above < f) above = above->next;
	f->next = above;
	f->prev = above->prev;
	above->prev->next = f;
	above->prev = f;
}

}  // namespace

// Huge pages for the frames a running program fills: one fault and one TLB
// entry for 2 MB of buffers instead of 512 of each. But a frame backed by a
// huge page takes its 2 MB of memory as soon as it is touched: start-up's
// frames keep small pages (the last of them is mostly left empty), and so
// does the first frame made after start-up, which most programs fill only
// in part. A program that needs another allocates at a rate that fills it.
SeriesFrame* new_series_frame() {
	uint32_t planned = state.series_planned;
	if (planned < state.series_cap) state.series_planned = planned * 2;
	size_t bytes = planned + SeriesFrame::header_bytes;
	bool huge = state.huge_from && state.frames_made >= state.huge_from && planned == state.series_cap;
	auto* f = static_cast<SeriesFrame*>(huge ? alloc_virtual_huge(bytes) : alloc_virtual(bytes));
	f->size = bytes;
	f->bump = f->start();
	f->end = reinterpret_cast<uint8_t*>(f) + f->size;
	// A huge page comes whole at its first fault.
	f->mapped = huge ? f->end : reinterpret_cast<uint8_t*>(f);
	f->idle = 0;
	link_series_frame(f);
	state.frames_made++;
	return f;
}

void retire_series_frame(SeriesFrame* frame) {
	frame->next = state.retired;
	state.retired = frame;
	uint8_t* from = reinterpret_cast<uint8_t*>(frame) - VIRTUAL_PREFIX;
	uint64_t rounded = *reinterpret_cast<uint64_t*>(from);
	// The first page keeps the size word that the release reads: what data
	// it holds is overwritten instead.
	uint8_t* data = frame->start();
	if (data < from + PAGE) std::memset(data, 0xDB, size_t(from + PAGE - data));
	if (rounded > PAGE) mprotect(from + PAGE, rounded - PAGE, PROT_NONE);
}

void trim_series_frame(SeriesFrame* frame, uint64_t keep) {
	if (keep >= uint64_t(frame->end - frame->bump)) return;
	auto* from = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(frame->bump + keep) + PAGE - 1) & ~(PAGE - 1));
	// Pages from `mapped` on were given back already, or never touched.
	if (from >= frame->mapped) return;
	madvise(from, size_t(frame->mapped - from), MADV_DONTNEED);
	frame->mapped = from;
}

SeriesFrame* revive_series_frame() {
	SeriesFrame* f = state.retired;
	if (!f) return nullptr;
	state.retired = f->next;
	uint8_t* from = reinterpret_cast<uint8_t*>(f) - VIRTUAL_PREFIX;
	uint64_t rounded = *reinterpret_cast<uint64_t*>(from);
	if (rounded > PAGE) mprotect(from + PAGE, rounded - PAGE, PROT_READ | PROT_WRITE);
	f->bump = f->start();
	f->mapped = f->end;  // its pages stayed
	link_series_frame(f);
	return f;
}

// Spares beyond this are released at once.
constexpr uint64_t BIG_SPARE_LIMIT = uint64_t(64) << 20;

void spare_big_frame(BigFrame* frame) {
	uint64_t bytes = mapped_bytes(frame);
	if (state.big_spare_bytes + bytes > BIG_SPARE_LIMIT) return free_virtual(frame);
	frame->next = state.big_spare;
	frame->prev = nullptr;
	state.big_spare = frame;
	state.big_spare_bytes += bytes;
}

void release_spare_big_frames() {
	while (BigFrame* f = state.big_spare) {
		state.big_spare = f->next;
		free_virtual(f);
	}
	state.big_spare_bytes = 0;
}

void release_retired_frames() {
	while (SeriesFrame* f = state.retired) {
		state.retired = f->next;
		free_virtual(f);
	}
}

namespace {

inline bool fits(const SeriesFrame* f, size_t block) { return f->bump + block < f->end; }

// Maps the pages from `from` (rounded down) to `to` in one call; older
// kernels refuse it, and the pages then come by faults.
void map_range(void* from, void* to) {
#ifdef MADV_POPULATE_WRITE
	auto* start = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(from) & ~(PAGE - 1));
	if (static_cast<uint8_t*>(to) > start)
		madvise(start, size_t(static_cast<uint8_t*>(to) - start), MADV_POPULATE_WRITE);
#else
	(void)from;
	(void)to;
#endif
}

// The allocation paths bump up to `mapped`, and past it map the frame's next
// pages in one call rather than page by page as the bump reaches them: a
// fault costs far more than the page it brings (above all in a virtual
// machine), and start-up alone fills some 700 pages. A slice at a time, as
// a frame may stay mostly empty.
constexpr size_t MAPPED_SLICE = size_t(256) << 10;

inline bool fits_mapped(const SeriesFrame* f, size_t block) { return f->bump + block < f->mapped; }

void map_ahead(SeriesFrame* f, size_t block) {
	uint8_t* to = std::min(f->end, f->bump + block + MAPPED_SLICE);
	map_range(std::max(f->mapped, f->bump), to);
	f->mapped = to;
}

// Allocations only shrink a frame's room: once a walk found no frame with
// room for a block, none has room for one as large until the next
// collection, and the walk (one step per frame) is skipped.
struct NoRoom {
	size_t from = SIZE_MAX;
	uint32_t cycle = 0;
} no_room;

// A frame is taken up only with some room beyond the block: one whose last
// few bytes are free is passed over for the next, not for a new frame.
SeriesFrame* frame_with_room(size_t block) {
	size_t need = std::max<size_t>(block, SERIES_FRAME_MIN_ROOM);
	bool known = no_room.cycle == collection_count;
	if (known && need >= no_room.from) return nullptr;
	for (SeriesFrame* f = state.series_head; f; f = f->next)
		if (fits(f, need)) return f;
	no_room.from = known ? std::min(no_room.from, need) : need;
	no_room.cycle = collection_count;
	return nullptr;
}

// Room taken since the last collection. A collection is asked for once it
// amounts to what the buffers held after the last one (and to a floor):
// each collection costs as much as the live data, so collecting more often
// while the data grows would cost the square of its size, and a program
// whose live data stays small collects every few megabytes, in frames whose
// pages stay mapped. The floor is 6 MB for a program that keeps no more
// than start-up's data: it collects a little more often (each collection
// marks little more than start-up's data) and its heap stays small. It
// reaches 8 MB once the program keeps a quarter of a megabyte more: then
// each collection costs more, and it collects as seldom as with the larger
// floor alone. The first cycle, which start-up's own buffers take part of,
// has the larger one.
constexpr uint64_t GROWTH_FLOOR_LEAST = 6u << 20;
constexpr uint64_t GROWTH_FLOOR_MOST = 8u << 20;
uint64_t grown = 0;
uint64_t growth_budget = GROWTH_FLOOR_MOST;

void note_growth(uint64_t bytes) {
	grown += bytes;
	// No collection can run here: ask for one at the next safe point.
	if (grown >= growth_budget) collection_requested = true;
}

// Takes up another frame for a block the current one has no room for, or
// maps more of the current one.
[[gnu::noinline]] SeriesFrame* next_frame(size_t block) {
	SeriesFrame* f = state.series_current;
	if (f && fits(f, block)) {
		map_ahead(f, block);
		return f;
	}
	f = frame_with_room(block);
	if (!f) {
		if (block >= state.series_planned) state.series_planned = state.series_cap;
		f = new_series_frame();
	}
	// Counted when taken, so the hot path stays one compare.
	note_growth(size_t(f->end - f->bump));
	state.series_current = f;
	return f;
}

// Allocation is inlined down to the bump and the node list; every way off
// that path is a call, so the common one saves no registers.
[[gnu::always_inline]] inline uint8_t* bump_block(size_t block) {
	SeriesFrame* f = state.series_current;
	if (__builtin_expect(!f || !fits_mapped(f, block), false)) f = next_frame(block);
	uint8_t* p = f->bump;
	f->bump += block;
	return p;
}

// The smallest spare frame that holds the block without wasting more than
// the block's size; unlinked from the spares.
BigFrame* take_spare(size_t block) {
	uint64_t need = block + BigFrame::header_bytes + VIRTUAL_PREFIX;
	BigFrame** best = nullptr;
	for (BigFrame** at = &state.big_spare; *at; at = &(*at)->next) {
		uint64_t room = mapped_bytes(*at);
		if (room >= need && room <= 2 * need && (!best || room < mapped_bytes(*best))) best = at;
	}
	if (!best) return nullptr;
	BigFrame* f = *best;
	*best = f->next;
	state.big_spare_bytes -= mapped_bytes(f);
	return f;
}

[[gnu::noinline]] Series* big_block(size_t block) {
	note_growth(block);
	BigFrame* f = take_spare(block);
	if (!f) {
		f = static_cast<BigFrame*>(alloc_virtual(block + BigFrame::header_bytes));
		// Huge pages: filling a fresh buffer of tens of megabytes (a decoded
		// image, a whole file) otherwise takes a page fault every 4 KB, which
		// costs more than the filling itself.
		madvise(reinterpret_cast<uint8_t*>(f) - VIRTUAL_PREFIX, block + BigFrame::header_bytes + VIRTUAL_PREFIX,
			MADV_HUGEPAGE);
	}
	f->size = block;
	f->next = nullptr;
	f->prev = state.big_tail;
	if (state.big_tail)
		state.big_tail->next = f;
	else
		state.big_head = f;
	state.big_tail = f;
	return f->buffer();
}

inline uint32_t rounded_bytes(uint64_t count, uint32_t unit) {
	uint64_t bytes = (count * unit + 15) & ~uint64_t(15);
	if (bytes > 0xFFFFFF00u - SERIES_BLOCK_EXTRA) no_memory();
	return uint32_t(bytes);
}

inline void init_header(Series* s, uint32_t bytes, uint32_t unit, int32_t offset, uint32_t extra_flags) {
	s->size = bytes;
	s->flags = unit | SERIES_USED | SERIES_MADE | extra_flags;
	uint32_t at = 0;
	if (offset == -1) {
		at = bytes / 2;
		s->flags |= SERIES_MIDDLE;
	} else if (offset > 0) {
		at = uint32_t(offset);
	}
	s->head = s->tail = at;
}

// Allocates the buffer alone (no node).
[[gnu::always_inline]] inline Series* alloc_buffer(uint32_t count, uint32_t unit, int32_t offset) {
	uint32_t bytes = rounded_bytes(count, unit);
	size_t block = size_t(bytes) + SERIES_BLOCK_EXTRA;
	Series* s;
	uint32_t big = 0;
	if (__builtin_expect(block >= state.series_cap, false)) {
		s = big_block(block);
		big = SERIES_BIG;
	} else {
		s = reinterpret_cast<Series*>(bump_block(block));
	}
	init_header(s, bytes, unit, offset, big);
	return s;
}

// A node frame with a free node, made current.
[[gnu::noinline]] int32_t next_node_frame() {
	int32_t k = state.node_head;
	while (k >= 0 && (node_frames[k].free_head == 0 || node_frames[k].evacuated)) k = node_frames[k].next;
	if (k < 0) k = new_node_frame(NODE_FRAME_NODES);
	state.node_current = k;
	return k;
}

// Takes the first free node of a frame that has one and points it at `s`;
// the table is read once (stores into a header might alias it otherwise).
[[gnu::always_inline]] inline Node pop_node(NodeFrame& f, Series* s = nullptr) {
	Series** table = node_table;
	Node n = f.free_head;
	f.free_head = free_next(table[n]);
	table[n] = s;
	f.used++;
	return n;
}

[[gnu::always_inline]] inline Node take_node() {
	int32_t k = state.node_current;
	if (__builtin_expect(k < 0 || node_frames[k].free_head == 0, false)) k = next_node_frame();
	return pop_node(node_frames[k]);
}

[[gnu::always_inline]] inline Node attach_node(Series* s) {
	Node n = take_node();
	node_table[n] = s;
	s->node = n;
	return n;
}

}  // namespace

uint64_t heap_in_use() {
	uint64_t bytes = 0;
	for (SeriesFrame* f = state.series_head; f; f = f->next) bytes += uint64_t(f->bump - f->start());
	for (BigFrame* f = state.big_head; f; f = f->next) bytes += f->size;
	return bytes;
}

uint64_t startup_bytes = 0;

uint64_t growth_budget_for(uint64_t live) {
	uint64_t own = live > startup_bytes ? live - startup_bytes : 0;
	uint64_t floor = std::min(GROWTH_FLOOR_LEAST + 8 * own, GROWTH_FLOOR_MOST);
	return std::max(floor, live);
}

void collection_done() {
	handle_epoch++;
	// The current frame's room is taken without a walk to count it: it
	// counts from here, or the cycle outruns the room kept for it.
	SeriesFrame* f = state.series_current;
	grown = f ? uint64_t(f->end - f->bump) : 0;
	growth_budget = growth_budget_for(heap_in_use());
}

void init() {
	handle_epoch++;
	state = State{};
	no_room = NoRoom{};
	grown = 0;
	growth_budget = GROWTH_FLOOR_MOST;
	startup_bytes = 0;
	state.node_head = state.node_tail = state.node_current = -1;
	state.series_initial = SERIES_FRAME_INITIAL;
	state.series_planned = SERIES_FRAME_INITIAL;
	state.series_cap = SERIES_FRAME_CAP;
	if (!node_table) reserve_node_table();
	node_frame_count = 0;
	collection_requested = false;
}

void free_all() {
	release_retired_frames();
	release_spare_big_frames();
	for (uint32_t k = 0; k < node_frame_count; k++) node_frames[k].live = false;
	if (node_table) madvise(node_table, NODE_TABLE_SLOTS * sizeof(Series*), MADV_DONTNEED);
	node_frame_count = 0;
	for (SeriesFrame* f = state.series_head; f;) {
		SeriesFrame* next = f->next;
		free_virtual(f);
		f = next;
	}
	for (BigFrame* f = state.big_head; f;) {
		BigFrame* next = f->next;
		free_virtual(f);
		f = next;
	}
	for (void* p : fixed_blocks) std::free(p);
	fixed_blocks.clear();
	fixed_count = 0;
	fixed_bytes = 0;
	uint64_t left = state.bytes_obtained;
	init();
	state.bytes_obtained = left;
}

namespace {

inline size_t mapped_size(size_t bytes) { return (bytes + VIRTUAL_PREFIX + PAGE - 1) & ~(PAGE - 1); }

void* map_pages(size_t rounded) {
	void* p = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
	if (p == MAP_FAILED) no_memory();
	return p;
}

// Counts a mapping and writes its size word ahead of what it answers.
void* take_mapping(void* p, size_t rounded) {
	state.bytes_obtained += rounded;
	*static_cast<uint64_t*>(p) = rounded;
	return static_cast<uint8_t*>(p) + VIRTUAL_PREFIX;
}

}  // namespace

void zero_giving_back(void* at, size_t bytes) {
	constexpr uintptr_t PAGE = 4096;
	auto from = reinterpret_cast<uintptr_t>(at);
	uintptr_t to = from + bytes;
	uintptr_t first = (from + PAGE - 1) & ~(PAGE - 1), last = to & ~(PAGE - 1);
	if (last <= first || madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
		std::memset(at, 0, bytes);
		return;
	}
	std::memset(at, 0, first - from);
	std::memset(reinterpret_cast<void*>(last), 0, to - last);
}

void* alloc_virtual(size_t bytes) {
	size_t rounded = mapped_size(bytes);
	return take_mapping(map_pages(rounded), rounded);
}

void* alloc_virtual_huge(size_t bytes) {
	size_t rounded = mapped_size(bytes);
	// A huge page's worth more is mapped, and what lies outside the
	// boundary-aligned range is handed back at once.
	auto* p = static_cast<uint8_t*>(map_pages(rounded + HUGE_PAGE));
	auto* base = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(p) + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1));
	if (base > p) munmap(p, size_t(base - p));
	munmap(base + rounded, size_t(p + HUGE_PAGE - base));
	// Refused where huge pages are off: the frame then has small ones.
	madvise(base, rounded, MADV_HUGEPAGE);
	return take_mapping(base, rounded);
}

void free_virtual(void* address) {
	uint8_t* base = static_cast<uint8_t*>(address) - VIRTUAL_PREFIX;
	uint64_t rounded = *reinterpret_cast<uint64_t*>(base);
	state.bytes_obtained -= rounded;
	if (munmap(base, rounded) != 0) errors::fire(errors::id::internal_wrong_mem);
}

int32_t new_node_frame(uint32_t capacity) {
	if (capacity == 0 || capacity > NODE_FRAME_NODES) capacity = NODE_FRAME_NODES;
	// Reuse a released frame number before taking a new one.
	uint32_t k = 0;
	while (k < node_frame_count && node_frames[k].live) k++;
	if (k == MAX_NODE_FRAMES) no_memory();
	if (k == node_frame_count) node_frame_count++;
	NodeFrame& f = node_frames[k];
	f = NodeFrame{};
	f.live = true;
	f.capacity = capacity;
	f.stamp = collection_count;
	Node first = k * NODE_FRAME_NODES + 1;
	map_range(node_table + first, node_table + first + capacity);
	for (uint32_t i = 0; i < capacity; i++)
		node_table[first + i] = free_link(i + 1 < capacity ? first + i + 1 : 0);
	f.free_head = first;
	state.bytes_obtained += 36 + 4 * uint64_t(capacity);
	f.next = -1;
	f.prev = state.node_tail;
	if (state.node_tail >= 0)
		node_frames[state.node_tail].next = int32_t(k);
	else
		state.node_head = state.node_current = int32_t(k);
	state.node_tail = int32_t(k);
	return int32_t(k);
}

Node alloc_node() { return take_node(); }

void release_node(Node node) {
	NodeFrame& f = node_frames[node_frame_of(node)];
	node_table[node] = free_link(f.free_head);
	f.free_head = node;
	f.used--;
}

Node alloc_series(uint32_t count, uint32_t unit, int32_t offset) {
	return attach_node(alloc_buffer(count, unit, offset));
}

namespace {

// Cell counts the quick path takes: their blocks are far below the
// big-buffer threshold, and their byte counts cannot overflow.
constexpr uint32_t QUICK_CELLS = 1024;

// A cell buffer when the current series frame has room for it and the
// current node frame a free node, else null. It calls nothing, so the
// common allocation saves no registers; every other case takes the
// general path.
[[gnu::always_inline]] inline Series* quick_cells(uint32_t count) {
	size_t block = size_t(count) * sizeof(Cell) + SERIES_BLOCK_EXTRA;
	SeriesFrame* f = state.series_current;
	int32_t k = state.node_current;
	if (__builtin_expect(count > QUICK_CELLS || !f || !fits_mapped(f, block) || k < 0, false)) return nullptr;
	NodeFrame& nodes = node_frames[k];
	if (__builtin_expect(nodes.free_head == 0, false)) return nullptr;
	auto* s = reinterpret_cast<Series*>(f->bump);
	f->bump += block;
	init_header(s, count * uint32_t(sizeof(Cell)), sizeof(Cell), 0, 0);
	s->node = pop_node(nodes, s);
	return s;
}

// Cell counts copied inline into a quick buffer, without a call.
constexpr uint32_t INLINE_COPY_CELLS = 4;

// Fills a fresh buffer (head at the data start) with `count` cells, at
// most INLINE_COPY_CELLS.
[[gnu::always_inline]] inline void fill_fresh(Series* s, const Cell* from, uint32_t count) {
	Cell* to = reinterpret_cast<Cell*>(s->data());
	for (uint32_t i = 0; i < count; i++) std::memcpy(to + i, from + i, sizeof(Cell));
	s->tail = count * uint32_t(sizeof(Cell));
}

[[gnu::noinline]] Node alloc_cells_general(uint32_t count) {
	return attach_node(alloc_buffer(count, sizeof(Cell), 0));
}

[[gnu::noinline]] Node alloc_cells_from_general(const Cell* from, uint32_t count) {
	Series* s = alloc_buffer(count ? count : 1, sizeof(Cell), 0);
	std::memcpy(s->head_cell(), from, size_t(count) * sizeof(Cell));
	s->tail = count * uint32_t(sizeof(Cell));
	return attach_node(s);
}

}  // namespace

// Blocks are most of what programs allocate: this path is compiled for them.
Node alloc_cells(uint32_t count) {
	Series* s = quick_cells(count);
	return s ? s->node : alloc_cells_general(count);
}

// Small counts are the rule (a pair, a record): their cells are copied
// inline, without a call.
Node alloc_cells_from(const Cell* from, uint32_t count) {
	Series* s = count <= INLINE_COPY_CELLS ? quick_cells(count ? count : 1) : nullptr;
	if (!s) return alloc_cells_from_general(from, count);
	Node n = s->node;
	fill_fresh(s, from, count);
	return n;
}

Node alloc_unset_cells(uint32_t count) {
	Node n = alloc_cells(count);
	Series* s = node_table[n];
	for (Cell* c = reinterpret_cast<Cell*>(s->data()); c < s->end_cell(); c++) cell::make_unset(c);
	return n;
}

Node alloc_bytes(uint32_t count) { return alloc_series(count ? count : 16, 1, 0); }

Node alloc_by_unit(uint32_t count, uint32_t unit) {
	if (count == 0) count = 16 / unit;
	return alloc_series(count, unit, 0);
}

Node alloc_filled_bytes(uint32_t count, uint8_t byte) {
	Node n = alloc_bytes(count);
	Series* s = node_table[n];
	fill(s->data(), s->end_ptr(), byte);
	return n;
}

Node alloc_fixed(uint32_t count, uint32_t unit, int32_t offset) {
	uint32_t bytes = rounded_bytes(count, unit);
	// 4 bytes ahead of the header put the data area on 8 bytes.
	size_t block = size_t(bytes) + SERIES_BLOCK_EXTRA + 4;
	auto* raw = static_cast<uint8_t*>(std::calloc(1, block));
	if (!raw) no_memory();
	fixed_blocks.push_back(raw);
	fixed_count++;
	fixed_bytes += block;
	auto* s = reinterpret_cast<Series*>(raw + 4);
	init_header(s, bytes, unit, offset, SERIES_FIXED);
	return attach_node(s);
}

void set_flags(Node node, uint32_t bits) { node_table[node]->flags |= bits; }

Series* expand_buffer(Series* buffer, uint32_t new_size) {
	uint64_t size = new_size ? new_size : uint64_t(buffer->size) * 2;
	if (size < 1) no_memory();
	uint32_t unit = buffer->unit();
	uint64_t units = (size + unit - 1) / unit;
	if (units > 0xFFFFFFFFu) no_memory();
	Series* fresh = alloc_buffer(uint32_t(units), unit, 0);
	Node node = buffer->node;
	uint32_t big = fresh->flags & SERIES_BIG;
	fresh->flags = (buffer->flags & ~SERIES_PLACEMENT) | big;
	fresh->node = node;
	fresh->head = 0;
	fresh->tail = buffer->used();
	if (node) node_table[node] = fresh;
	buffer->node = 0;
	buffer->flags &= ~SERIES_USED;
	return fresh;
}

Series* expand_copy(Series* buffer, uint32_t new_size) {
	uint8_t* from = buffer->head_ptr();
	size_t length = buffer->end_ptr() - from;
	Series* fresh = expand_buffer(buffer, new_size);
	// Never copy past the new capacity (a shrinking growth).
	if (length > fresh->size) length = fresh->size;
	std::memcpy(fresh->head_ptr(), from, length);
	return fresh;
}

Series* expand_fill(Series* buffer, uint32_t new_size, uint8_t byte) {
	size_t copied = buffer->end_ptr() - buffer->head_ptr();
	Series* fresh = expand_copy(buffer, new_size);
	uint8_t* from = fresh->head_ptr() + copied;
	if (from < fresh->end_ptr()) fill(from, fresh->end_ptr(), byte);
	return fresh;
}

Node copy_series(Series* buffer) {
	Node old_node = buffer->node;
	Series* fresh = alloc_buffer(buffer->size, 1, 0);
	if (old_node) buffer = node_table[old_node];
	fresh->flags = (buffer->flags & ~(SERIES_KEYED | SERIES_PLACEMENT)) | (fresh->flags & SERIES_BIG) | SERIES_USED;
	fresh->tail = buffer->used();
	std::memcpy(fresh->data(), buffer->head_ptr(), buffer->size - buffer->head);
	return attach_node(fresh);
}

namespace {

[[gnu::noinline]] Node copy_part_general(Node node, uint32_t start, uint32_t length) {
	Series* src = node_table[node];
	uint32_t unit = src->unit();
	Series* fresh = alloc_buffer(length, unit, 0);
	src = node_table[node];
	uint32_t big = fresh->flags & SERIES_BIG;
	fresh->flags = (src->flags & ~(SERIES_WATCHED | SERIES_PLACEMENT)) | big | SERIES_USED;
	std::memcpy(fresh->data(), src->data() + size_t(start) * unit, size_t(length) * unit);
	fresh->tail = length * unit;
	return attach_node(fresh);
}

}  // namespace

// A short run of cells (the copy of a pair, a record) takes the quick path.
Node copy_part(Node node, uint32_t start, uint32_t length) {
	Series* src = node_table[node];
	Series* s = src->unit() == sizeof(Cell) && length <= INLINE_COPY_CELLS ? quick_cells(length) : nullptr;
	if (!s) return copy_part_general(node, start, length);
	Node n = s->node;
	s->flags = (src->flags & ~(SERIES_WATCHED | SERIES_PLACEMENT)) | SERIES_USED;
	fill_fresh(s, reinterpret_cast<const Cell*>(src->data()) + start, length);
	return n;
}

uint8_t* repeat_copy(uint8_t* area, size_t length, size_t count) {
	size_t total = length * count;
	if (total == 0) return area;
	size_t run = length;
	while (run * 2 <= total) {
		std::memcpy(area + run, area, run);
		run *= 2;
	}
	if (run < total) std::memcpy(area + run, area, total - run);
	return area + total;
}

void fill(uint8_t* start, uint8_t* end, uint8_t byte) {
	if (end > start) std::memset(start, byte, size_t(end - start));
}

void zero_words(uint32_t* start, uint32_t* end) {
	if (end > start) std::memset(start, 0, size_t(end - start) * 4);
}

Cell* alloc_at_tail(Series* buffer) {
	// An empty buffer has no capacity to double: give it room for a few cells.
	if (buffer->tail + sizeof(Cell) > buffer->size)
		buffer = expand_copy(buffer, buffer->size ? 0 : 4 * sizeof(Cell));
	Cell* c = buffer->tail_cell();
	cell::make_unset(c);
	buffer->tail += sizeof(Cell);
	return c;
}

Cell* alloc_tail(const Cell* block) { return alloc_at_tail(buffer_of(block)); }

uint8_t* alloc_tail_bytes(Series* buffer, uint32_t count) {
	if (uint64_t(buffer->tail) + count > buffer->size) {
		uint64_t grown = buffer->size < count ? uint64_t(count) * 2 : uint64_t(buffer->size) * 2;
		if (grown > 0xFFFFFF00u) no_memory();
		buffer = expand_copy(buffer, uint32_t(grown));
	}
	uint8_t* p = buffer->tail_ptr();
	buffer->tail += count;
	return p;
}

const int64_t* build_date() {
	// Seconds since the epoch at which this file was compiled, read once.
	static int64_t stamp = [] {
		struct tm t {};
		const char* months = "JanFebMarAprMayJunJulAugSepOctNovDec";
		const char* d = __DATE__;  // "Mmm dd yyyy"
		for (int m = 0; m < 12; m++)
			if (std::memcmp(d, months + 3 * m, 3) == 0) t.tm_mon = m;
		t.tm_mday = std::atoi(d + 4);
		t.tm_year = std::atoi(d + 7) - 1900;
		const char* tm = __TIME__;  // "hh:mm:ss"
		t.tm_hour = std::atoi(tm);
		t.tm_min = std::atoi(tm + 3);
		t.tm_sec = std::atoi(tm + 6);
		return int64_t(timegm(&t));
	}();
	return &stamp;
}

}  // namespace vyn::memory
