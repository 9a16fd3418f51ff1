// find and select on blocks (a linear scan over records of /skip cells,
// matching one value, a datatype or typeset, or a sequence of cells), and
// sort with its two record comparators.
#include <cstring>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/block_internal.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/stack.h"
#include "runtime/hash_table.h"
#include "runtime/sorting.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::block {

namespace {

enum class Mode { value, type, typeset, sequence };

// Words that match one another by spelling (issues stand apart).
constexpr bool spelled_word(Type t) { return t >= T_WORD && t <= T_REFINEMENT; }

// The value searched for and the comparison code.
struct Key {
	const Cell* value = nullptr;
	CompareOp op = COMP_FIND_SELECT;
	Type type = T_NONE;  // the value's type
	bool word = false;   // a spelled word, for the default matching
	uint32_t name = 0;   // then its canonical symbol
	Key() = default;
	Key(const Cell* v, CompareOp code) : value(v), op(code), type(cell::type_of(v)), word(spelled_word(type)) {
		if (word) name = symbol::resolve(v->data2);
	}
};

struct Search {
	Mode mode = Mode::value;
	Key key;
	Cell sequence;        // the value's cells, for Mode::sequence
	uint32_t length = 1;  // cells one attempt compares
	int64_t step = 1;
	int64_t end = 0;      // last searchable cell
};

// Types whose comparison never finds a word equal under the default matching.
constexpr bool never_a_word(Type t) { return t == T_INTEGER || t == T_STRING || t == T_BLOCK || t == T_NONE; }

// What a word key's scan does at a cell of each type.
constexpr uint8_t SCAN_SKIP = 0, SCAN_WORD = 1, SCAN_OTHER = 2;
struct ScanKinds {
	uint8_t at[256];
	constexpr ScanKinds() : at() {
		for (uint32_t t = 0; t < 256; t++)
			at[t] = spelled_word(Type(t)) ? SCAN_WORD : never_a_word(Type(t)) ? SCAN_SKIP : SCAN_OTHER;
	}
};
constexpr ScanKinds SCAN_KINDS;

// One cell against the key under the default matching, without the type's
// compare where the answer is known from the two types.
inline bool matches_default(const Key& k, const Cell* c) {
	Type t = cell::type_of(c);
	if (spelled_word(t)) {
		if (!k.word) return false;
		return c->data2 == k.value->data2 || symbol::resolve(c->data2) == k.name;
	}
	if (k.word) return !never_a_word(t) && matches(c, k.value, k.op);
	if (t == T_INTEGER && k.type == T_INTEGER) return c->data2 == k.value->data2;
	return matches(c, k.value, k.op);
}

// Whether a word cell names the symbol `name` (canonical): its own symbol
// or that symbol's alias is `name`. `symbols` is the symbol block's first cell.
inline bool names(const Cell* symbols, const Cell* word, uint32_t name) {
	uint32_t id = word->data2;
	return id == name || symbols[id - 1].data1 == name;
}

// The first position from `from` to `stop` whose cell matches a word key
// under the default matching, or -1. Only a comparison of other types than
// words could move the symbol block or the series' buffer: both bases are
// taken again after one.
int64_t scan_word(const Key& k, const Cell* series, int64_t from, int64_t stop) {
	const Cell* symbols = symbol::cell_of(1);
	const Cell* cells = vs_abs_at(series, 0);
	for (int64_t pos = from; pos <= stop; pos++) {
		const Cell* c = cells + pos;
		Type t = cell::type_of(c);
		if (spelled_word(t)) {
			if (names(symbols, c, k.name)) return pos;
		} else if (!never_a_word(t)) {
			if (matches(c, k.value, k.op)) return pos;
			symbols = symbol::cell_of(1);
			cells = vs_abs_at(series, 0);
		}
	}
	return -1;
}

// The same for a string! key: other strings are settled by their bytes
// where that can be, words never match, other cells are compared.
// The key's bytes and the cells are read once; a comparison of its own may
// move buffers, so both are read again after one.
int64_t scan_text(const Key& k, const Cell* series, int64_t from, int64_t stop) {
	hash::ByteText key = hash::byte_text(k.value);
	const Cell* cells = vs_abs_at(series, 0);
	for (int64_t pos = from; pos <= stop; pos++) {
		const Cell* c = cells + pos;
		Type t = cell::type_of(c);
		if (t == T_STRING) {
			int same = hash::quick_text_equal(hash::byte_text(c), key);
			if (same >= 0) {
				if (same) return pos;
				continue;
			}
		} else if (spelled_word(t)) {
			continue;
		}
		if (matches(c, k.value, k.op)) return pos;
		key = hash::byte_text(k.value);
		cells = vs_abs_at(series, 0);
	}
	return -1;
}

// The first position from `from` to `stop` whose cell matches the key under
// the default matching, or -1.
int64_t scan_default(const Key& k, const Cell* series, int64_t from, int64_t stop) {
	if (k.word) return scan_word(k, series, from, stop);
	if (k.type == T_STRING) return scan_text(k, series, from, stop);
	for (int64_t pos = from; pos <= stop; pos++)
		if (matches_default(k, vs_abs_at(series, uint32_t(pos)))) return pos;
	return -1;
}

// Whether the cells at `pos` match; a sequence must end by `end`.
bool attempt(const Search& q, const Cell* b, int64_t pos) {
	const Cell* c = vs_abs_at(b, uint32_t(pos));
	switch (q.mode) {
	case Mode::type: return cell::type_of(c) == Type(q.key.value->data1);
	case Mode::typeset: return typeset_has(q.key.value, cell::type_of(c));
	case Mode::value:
		return q.key.op == COMP_FIND_SELECT ? matches_default(q.key, c) : matches(c, q.key.value, q.key.op);
	case Mode::sequence: break;
	}
	if (pos + q.length - 1 > q.end) return false;
	const Cell* s = vs_abs_at(&q.sequence, q.sequence.data1);
	for (uint32_t i = 0; i < q.length; i++)
		if (!matches(c + i, s + i, q.key.op)) return false;
	return true;
}

// The matching position, or -1, and the scan's direction.
struct Found {
	int64_t pos;
	bool backward;
	bool hashed = false;  // found through a hash! index
};

// Values a hash! index finds: keys hashed by content. Objects and blocks
// hash their node, so an equal but distinct one is looked for by a scan.
bool indexed_lookup(const Cell* value, bool same) {
	Type t = cell::type_of(value);
	return same || (t != T_OBJECT && !series::any_block(t));
}

Found search(Cell* series, Cell* value, const Cell* part, bool only, bool case_sensitive, bool same,
	const Cell* skip, bool last, bool reverse, bool match, Search& q) {
	uint32_t n = buffer_length_cells(series);
	int64_t h = series::clamp_head(series);
	Found none{-1, false};
	if (n == 0 || (h >= n && !reverse)) return none;
	if (skip) {
		if (!cell::is(skip, T_INTEGER)) series::refine_error("skip", skip);
		q.step = cell::get_integer(skip);
		if (q.step < 1) errors::fire(errors::id::script_out_of_range, skip);
	}
	q.end = n - 1;
	if (part) {
		if (cell::is(part, T_INTEGER)) {
			int64_t count = cell::get_integer(part);
			if (count < 1) return none;
			q.end = h + count - 1;
		} else if (series::same_series(series, part)) {
			q.end = series::head_of(part);
		} else {
			series::refine_error("part", part);
		}
		if (q.end > n - 1) q.end = n - 1;
		if (q.end < 0) return none;
	}
	CompareOp op = same ? COMP_SAME : case_sensitive ? COMP_STRICT_EQUAL : COMP_FIND_SELECT;
	q.key.value = value;
	q.key.op = op;
	Type vt = cell::type_of(value);
	if (!only && vt == T_DATATYPE) {
		q.mode = Mode::type;
	} else if (!only && vt == T_TYPESET) {
		q.mode = Mode::typeset;
	} else if (!only && series::any_block(vt)) {
		q.mode = Mode::sequence;
		q.sequence = *value;
		q.length = length(&q.sequence);
		if (q.length == 0) return none;
	} else {
		q.mode = Mode::value;
		q.key = Key(value, op);
	}
	bool backward = last || reverse;
	if (cell::is(series, T_HASH) && series->data3 && q.mode == Mode::value && !match && indexed_lookup(value, same)) {
		Cell* hit = hash::get(series->data3, value, int32_t(h), int32_t(q.step), op, last, reverse);
		int64_t pos = hit ? hit - vs_abs_at(series, 0) : -1;
		if (pos < 0 || pos > q.end) return none;
		return {pos, backward, true};
	}
	int64_t start;
	int64_t stop;
	if (!backward) {
		start = h;
		stop = q.end;
	} else {
		int64_t from = last ? int64_t(n) : h;
		start = part ? q.end : from - q.length;
		if (start > int64_t(n) - 1) start = n - 1;
		// Records start at head + k x step in both directions: a backward
		// scan begins on the last record start at or before `start`.
		int64_t offset = start - h;
		int64_t records = offset >= 0 ? offset / q.step : -((-offset + q.step - 1) / q.step);
		start = h + records * q.step;
		stop = 0;
		if (start < 0) return none;
	}
	auto scan = [&](auto hit) -> Found {
		if (backward) {
			for (int64_t pos = start; pos >= stop; pos -= q.step) {
				if (hit(pos)) return {pos, true};
				if (match) break;
			}
		} else {
			for (int64_t pos = start; pos <= stop; pos += q.step) {
				if (hit(pos)) return {pos, false};
				if (match) break;
			}
		}
		return none;
	};
	if (q.mode == Mode::value && op == COMP_FIND_SELECT) {
		if (!backward && !match && q.step == 1) {
			int64_t pos = scan_default(q.key, series, start, stop);
			return pos < 0 ? none : Found{pos, false};
		}
		return scan([&](int64_t pos) { return matches_default(q.key, vs_abs_at(series, uint32_t(pos))); });
	}
	return scan([&](int64_t pos) { return attempt(q, series, pos); });
}

// Keys that are types or cell sequences have their own modes.
inline bool plain_key(const Cell* value) {
	Type vt = cell::type_of(value);
	return vt != T_DATATYPE && vt != T_TYPESET && !series::any_block(vt);
}

// Whether a call's refinements leave the plain search: a forward scan of
// single cells from the head under the default matching. A hash! keeps its
// indexed lookup.
inline bool plain_call(const Cell* series, const Cell* value, const Cell* part, bool only, bool case_sensitive,
	bool same, const Cell* skip, bool last, bool reverse) {
	if (part || only || case_sensitive || same || skip || last || reverse || cell::is(series, T_HASH)) return false;
	return plain_key(value);
}

// The plain search (see plain_call): the position found, or -1. A word key
// runs through words and the cells that never equal one in place, and
// leaves the rest of the block to scan_word at the first other cell.
int64_t search_plain(Cell* series, const Cell* value) {
	uint32_t h = series::clamp_head(series);
	Series* s = buffer(series);
	uint32_t n = s->used() / uint32_t(sizeof(Cell));
	if (h >= n) return -1;
	if (!spelled_word(cell::type_of(value)))
		return scan_default(Key(value, COMP_FIND_SELECT), series, h, int64_t(n) - 1);
	uint32_t name = symbol::resolve(value->data2);
	// A key no other spelling shares is named by its own id alone.
	bool aliased = !symbol::unaliased(name);
	const Cell* symbols = symbol::cell_of(1);
	const Cell* cells = s->head_cell();
	for (const Cell *c = cells + h, *end = cells + n; c < end; c++) {
		uint8_t kind = SCAN_KINDS.at[cell::type_of(c)];
		if (kind == SCAN_SKIP) continue;
		if (kind == SCAN_OTHER) return scan_word(Key(value, COMP_FIND_SELECT), series, c - cells, int64_t(n) - 1);
		if (c->data2 == name || (aliased && names(symbols, c, name))) return c - cells;
	}
	return -1;
}

Cell* answer_none(Cell* series) {
	cell::copy_as(series, series, T_NONE);  // one store: callers copy the cell whole
	return series;
}

// The plain answers of find and select at a found position.
Cell* found_at(Cell* series, int64_t pos, bool tail) {
	if (pos < 0) return answer_none(series);
	cell::set(series, series->header, uint32_t(pos + (tail ? 1 : 0)), series->data2, series->data3);
	return series;
}

Cell* selected_at(Cell* series, int64_t pos) {
	if (pos < 0 || pos + 1 >= buffer_length_cells(series)) return answer_none(series);
	return vs_abs_at(series, uint32_t(pos + 1));
}

}  // namespace

Cell* find(Cell* series, Cell* value, const Cell* part, bool only, bool case_sensitive, bool same, bool,
	const Cell*, const Cell* skip, bool last, bool reverse, bool tail, bool match) {
	if (plain_call(series, value, part, only, case_sensitive, same, skip, last, reverse) && !match)
		return found_at(series, search_plain(series, value), tail);
	Search q;
	Found f = search(series, value, part, only, case_sensitive, same, skip, last, reverse, match, q);
	if (f.pos < 0) return answer_none(series);
	int64_t pos = f.pos;
	if (tail) pos += q.mode == Mode::sequence ? q.length : f.backward || f.hashed ? 1 : q.step;
	int64_t n = buffer_length_cells(series);
	series->data1 = uint32_t(pos > n ? n : pos);
	return series;
}

Cell* select(Cell* series, Cell* value, const Cell* part, bool only, bool case_sensitive, bool same, bool,
	const Cell*, const Cell* skip, bool last, bool reverse) {
	if (plain_call(series, value, part, only, case_sensitive, same, skip, last, reverse))
		return selected_at(series, search_plain(series, value));
	Search q;
	Found f = search(series, value, part, only, case_sensitive, same, skip, last, reverse, false, q);
	if (f.pos < 0) return answer_none(series);
	int64_t after = f.pos + (q.mode == Mode::sequence ? q.length : 1);
	if (after >= buffer_length_cells(series)) return answer_none(series);
	return vs_abs_at(series, uint32_t(after));
}

Cell* find_plain(Cell* block, Cell* value) {
	if (!plain_key(value))
		return find(block, value, nullptr, false, false, false, false, nullptr, nullptr, false, false, false, false);
	return found_at(block, search_plain(block, value), false);
}

Cell* select_plain(Cell* block, Cell* value) {
	if (!plain_key(value))
		return select(block, value, nullptr, false, false, false, false, nullptr, nullptr, false, false);
	return selected_at(block, search_plain(block, value));
}

// Sorting.

void (*call_comparator)(const Cell* function, const Cell* first, const Cell* second, Cell* out) = nullptr;

int32_t compare_records(const void* a, const void* b, uint32_t code, uint32_t flags) {
	return sorting::compare_record(a, b, flags, sizeof(Cell), [code](const void* x, const void* y) {
		auto* cx = static_cast<const Cell*>(x);
		auto* cy = static_cast<const Cell*>(y);
		if (cell::is(cx, T_INTEGER) && cell::is(cy, T_INTEGER)) {
			int32_t a = cell::get_integer(cx), b = cell::get_integer(cy);
			return int32_t(a > b) - int32_t(a < b);
		}
		int32_t r = actions::compare_raw(cx, cy, CompareOp(code));
		return r == COMPARE_UNRELATED ? int32_t(cell::type_of(cx)) - int32_t(cell::type_of(cy)) : r;
	});
}

namespace {

// What a comparator function's answer means for the order of a and b.
int32_t order_of(const Cell* r) {
	switch (cell::type_of(r)) {
	case T_LOGIC: return r->data1 ? 1 : -1;
	case T_INTEGER: return cell::get_integer(r);
	case T_FLOAT: {
		double d = cell::get_double(r);
		return d > 0.0 ? 1 : d < 0.0 ? -1 : 0;
	}
	case T_NONE: return -1;
	default: return 1;
	}
}

}  // namespace

namespace {

// The block a comparator's sort is moving records of (0: unknown). Only code
// compiled from it goes stale as they move.
Node sorted_block = 0;

}  // namespace

// u1 is the data-stack index of the function; with whole records the two
// blocks the records are copied into follow it on the stack.
int32_t compare_call(const void* a, const void* b, uint32_t function_index, uint32_t flags) {
	Cell* function = stack::at(function_index);
	Cell x = *static_cast<const Cell*>(a);
	Cell y = *static_cast<const Cell*>(b);
	if (sorting::whole(flags)) {
		uint32_t cells = sorting::amount(flags);
		Cell* blocks = function + 1;
		const void* records[2] = {a, b};
		for (int i = 0; i < 2; i++) {
			Series* s = buffer(&blocks[i]);
			std::memcpy(s->head_cell(), records[i], size_t(cells) * sizeof(Cell));
			s->tail = s->head + cells * uint32_t(sizeof(Cell));
			memory::code_written(s);  // the comparator may run code compiled from the last records
		}
		x = blocks[0];
		y = blocks[1];
	}
	Cell result;
	// The comparator may run code compiled from the records, which moved.
	if (!sorted_block || (memory::series(sorted_block)->flags & SERIES_CODE)) memory::code_epoch++;
	if (sorting::reversed(flags))
		call_comparator(function, &x, &y, &result);
	else
		call_comparator(function, &y, &x, &result);
	return order_of(&result);
}

namespace {

struct Place {
	Node node;
	uint32_t head;
	Node scratch;
};

void* records_of(void* context) {
	auto* p = static_cast<Place*>(context);
	return memory::series(p->node)->head_cell() + p->head;
}

void* scratch_of(void* context) { return memory::series(static_cast<Place*>(context)->scratch)->data(); }

// A block of `cells` cells (filled, tail at the end) pushed on the data stack.
Cell* push_filled(uint32_t cells) {
	Cell* b = push_only(int32_t(cells));
	Series* s = buffer(b);
	for (uint32_t i = 0; i < cells; i++) cell::make_none(s->head_cell() + i);
	s->tail = s->head + cells * uint32_t(sizeof(Cell));
	return b;
}

// Sorts `records` records of `size` cells from the head by a function.
void sort_by_function(Cell* series, uint32_t records, uint32_t size, const Cell* function, uint32_t flags,
	bool stable) {
	if (!call_comparator) errors::fire(errors::id::internal_not_done);
	Cell* base = stack::top;
	uint32_t function_index = stack::index_of(stack::push(function));
	if (sorting::whole(flags)) {
		push_filled(size);
		push_filled(size);
	}
	// Records waiting in the merge scratch stay visible to the collector.
	Place place{series->data2, uint32_t(series::clamp_head(series)), 0};
	if (stable) place.scratch = push_filled(records / 2 * size + 1)->data2;
	sorting::Moving moving{records_of, stable ? scratch_of : nullptr, &place};
	int32_t bytes = int32_t(size * sizeof(Cell));
	struct Sorting {  // a comparator may sort too, or throw
		Node outer = sorted_block;
		explicit Sorting(Node n) { sorted_block = n; }
		~Sorting() { sorted_block = outer; }
	} sorting_now(series->data2);
	if (stable)
		sorting::merge_sort(records_of(&place), int32_t(records), bytes, function_index, flags, compare_call, &moving);
	else
		sorting::quick_sort(records_of(&place), int32_t(records), bytes, function_index, flags, compare_call, &moving);
	memory::code_written(memory::series(series->data2));  // moved since the comparator's last run
	stack::top = base;
}

}  // namespace

Cell* sort(Cell* series, bool case_sensitive, const Cell* skip, const Cell* compare, const Cell* part, bool all,
	bool reverse, bool stable) {
	series::SortSpan span = series::sort_span(series, skip, compare, part, all, reverse);
	if (span.count == 0) return series;
	int64_t h = span.head, count = span.count;
	uint32_t code = case_sensitive ? COMP_CASE_SORT : COMP_SORT;
	bool owned = series::notify(series, words::w_sort, h, count);
	if (owned && (series::clamp_head(series) != h || buffer_length_cells(series) < h + count)) return series;
	uint32_t records = span.records();
	int32_t bytes = int32_t(span.size * int64_t(sizeof(Cell)));
	Cell* first = vs_abs_at(series, uint32_t(h));
	if (span.by_function) {
		sort_by_function(series, records, span.size, compare, span.flags, stable);
	} else if (span.size == 1 && string::sort_text_cells(first, records, CompareOp(code), reverse)) {
		// Texts sorted on cached keys, away from their scattered buffers.
	} else if (stable) {
		sorting::merge_sort(first, int32_t(records), bytes, code, span.flags, compare_records);
	} else {
		sorting::quick_sort(first, int32_t(records), bytes, code, span.flags, compare_records);
	}
	if (owned && !errors::unwinding()) series::notify(series, words::w_sorted, h, count);
	return series;
}

}  // namespace vyn::block
