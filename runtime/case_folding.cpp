#include "runtime/case_folding.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "runtime/datatypes/series.h"
#include "runtime/errors.h"
#include "runtime/memory.h"
#include "runtime/unicode.h"
#include "runtime/words.h"

namespace vyn::unicode {

namespace {

#include "runtime/case_tables.inc"

bool any_string(const Cell* value) {
	switch (cell::type_of(value)) {
	case T_STRING: case T_FILE: case T_URL: case T_TAG: case T_EMAIL: case T_REF: return true;
	default: return false;
	}
}

// Maps units [i, stop) of type T in place; stops at the first unit whose
// mapping does not fit T and answers its index (stop when all were done).
template <typename T>
uint32_t map_units(Series* s, uint32_t i, uint32_t stop, bool upper) {
	uint8_t* base = s->head_ptr();
	for (; i < stop; i++) {
		T u;
		std::memcpy(&u, base + size_t(i) * sizeof(T), sizeof u);
		uint32_t mapped = change_case(u, upper);
		if (mapped == u) continue;
		if (mapped > T(~T(0))) return i;
		T v = T(mapped);
		std::memcpy(base + size_t(i) * sizeof(T), &v, sizeof v);
	}
	return stop;
}

// Maps a word of ASCII units in place; false, with nothing changed, when
// one unit is not ASCII. Mapping twice maps once, so words may overlap.
template <typename W, bool Upper>
[[gnu::always_inline]] inline bool map_ascii_word(uint8_t* at) {
	constexpr W ONES = W(0x0101010101010101ull), HIGH = W(ONES * 0x80);
	constexpr uint32_t FIRST = Upper ? 'a' : 'A';
	// Added to a 7-bit unit, these set its high bit from the first letter on
	// and past the last one; no sum carries into the next unit.
	constexpr W FROM = W(ONES * (0x80 - FIRST)), PAST = W(ONES * (0x80 - FIRST - 26));
	W w;
	std::memcpy(&w, at, sizeof w);
	if (w & HIGH) return false;
	w ^= W(((w + FROM) & ~(w + PAST) & HIGH) >> 2);
	std::memcpy(at, &w, sizeof w);
	return true;
}

// Maps the ASCII run of width-1 units from i in place without the tables
// (whose ASCII mappings are the letters'); answers the first unit past it.
template <bool Upper>
uint32_t map_ascii(uint8_t* base, uint32_t i, uint32_t stop) {
	if (stop - i >= 8) {
		for (; stop - i >= 8; i += 8)
			if (!map_ascii_word<uint64_t, Upper>(base + i)) break;
		if (stop - i < 8 && (i == stop || map_ascii_word<uint64_t, Upper>(base + stop - 8))) return stop;
	} else if (stop - i >= 4) {
		if (map_ascii_word<uint32_t, Upper>(base + i) && map_ascii_word<uint32_t, Upper>(base + stop - 4))
			return stop;
	}
	constexpr uint32_t FIRST = Upper ? 'a' : 'A';
	for (; i < stop; i++) {
		uint32_t u = base[i];
		if (u >= 0x80) break;
		if (u - FIRST < 26) base[i] = uint8_t(u ^ 0x20);
	}
	return i;
}

uint32_t map_at_width(Series* s, uint32_t i, uint32_t stop, bool upper) {
	switch (s->unit()) {
	case 1:
		i = upper ? map_ascii<true>(s->head_ptr(), i, stop) : map_ascii<false>(s->head_ptr(), i, stop);
		return i < stop ? map_units<uint8_t>(s, i, stop, upper) : stop;
	case 2: return map_units<uint16_t>(s, i, stop, upper);
	case 4: return map_units<uint32_t>(s, i, stop, upper);
	default: bad_width(s->unit());
	}
}

// The units that /part selects from `head`, `left` units remaining.
uint32_t part_count(const Cell* value, const Cell* part, uint32_t head, uint32_t left) {
	int64_t count;
	if (cell::is(part, T_INTEGER))
		count = cell::get_integer(part);
	else if (cell::type_of(part) == cell::type_of(value) && part->data2 == value->data2)
		count = int64_t(part->data1) - head;
	else
		series::refine_error("part", part);
	return uint32_t(std::clamp<int64_t>(count, 0, left));
}

}  // namespace

const CaseList upper_bmp{upper_bmp_pairs, uint32_t(std::size(upper_bmp_pairs))};
const CaseList lower_bmp{lower_bmp_pairs, uint32_t(std::size(lower_bmp_pairs))};
const CaseList upper_supplement{upper_supplement_pairs, uint32_t(std::size(upper_supplement_pairs))};
const CaseList lower_supplement{lower_supplement_pairs, uint32_t(std::size(lower_supplement_pairs))};

int32_t upper_table[0x10000];
int32_t lower_table[0x10000];

void init_case_tables() {
	// Static tables are zero when the process starts, and the pairs never
	// change: setting the mapped entries alone leaves most of the 512 KB
	// untouched, which start-up would otherwise fault in page by page.
	for (const CasePair& p : upper_bmp_pairs) upper_table[p.code] = int32_t(p.mapped);
	for (const CasePair& p : lower_bmp_pairs) lower_table[p.code] = int32_t(p.mapped);
}

uint32_t supplement_case(uint32_t cp, bool upper) {
	const CaseList& list = upper ? upper_supplement : lower_supplement;
	const CasePair* end = list.pairs + list.count;
	const CasePair* found = std::lower_bound(list.pairs, end, cp,
		[](const CasePair& p, uint32_t code) { return p.code < code; });
	return found != end && found->code == cp ? found->mapped : cp;
}

Cell* change_case_part(Cell* value, const Cell* part, bool upper) {
	if (cell::is(value, T_CHAR)) {
		value->data2 = change_case(value->data2, upper);
		return value;
	}
	if (!any_string(value)) return value;
	uint32_t head = clamp_head(value);
	Series* s = memory::buffer_of(value);
	uint32_t left = unit_count(s) - head;
	uint32_t stop = head + (part ? part_count(value, part, head, left) : left);
	uint32_t i = head;
	while ((i = map_at_width(s, i, stop, upper)) < stop) {
		// The mapping needs a wider buffer: store it widened, go on at the new width.
		s = store(s, i, change_case(get_unit(unit_at(s, i), s->unit()), upper));
		i++;
	}
	series::notify(value, upper ? words::w_uppercase : words::w_lowercase, head, stop - head);
	return value;
}

int ascii_folded_equal(const uint8_t* a, const uint8_t* b, uint32_t n) {
	auto upper = [](uint32_t c) { return c >= 'a' && c <= 'z' ? c - 32 : c; };
	int answer = 1;
	for (uint32_t i = 0; i < n; i++) {
		uint32_t x = a[i], y = b[i];
		if (x == y) continue;
		if ((x | y) >= 0x80)
			answer = -1;  // folded by the case tables
		else if (upper(x) != upper(y))
			return 0;
	}
	return answer;
}

}  // namespace vyn::unicode
