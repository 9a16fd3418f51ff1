// Calls of natives and actions through a path of refinements (trim/with,
// copy/part, uppercase/part): each call site remembers, for the argument
// cache of the function it last called, the cache entry each refinement of
// the path names. A call finds an element's entry there when the element's
// cell is still the one remembered, and looks it up by name otherwise; the
// path is still read at each element, since an argument's code may change
// it. Sites are forgotten at each collection (handles may be taken again).
#pragma once

#include <cstdint>
#include <cstring>

#include "runtime/cell.h"
#include "runtime/memory.h"

namespace vyn::refined_calls {

constexpr uint32_t MOST_ELEMENTS = 3;  // refinements a remembered path names
constexpr uint32_t SITES = 256;

struct Site {
	Node path;      // the path's node and index
	uint32_t at;
	Node cache;     // the function's argument cache
	uint32_t epoch;  // memory::handle_epoch when remembered
	uint32_t count;  // elements remembered
	Cell elements[MOST_ELEMENTS];
	uint32_t entries[MOST_ELEMENTS];  // each one's entry index in the cache
};

inline Site sites[SITES];

inline Site& slot_of(const Cell* path) { return sites[(path->data2 * 0x9E3779B1u ^ path->data1) >> 24]; }

// The site of a path calling the function whose argument cache is `cache`,
// or null when none is remembered.
[[gnu::always_inline]] inline Site* find(const Cell* path, Node cache) {
	Site& s = slot_of(path);
	return s.path == path->data2 && s.at == path->data1 && s.cache == cache && s.epoch == memory::handle_epoch ? &s
																											: nullptr;
}

// Whether the element cell `c`, the path's `k`th after its function, is the
// one the site remembered.
[[gnu::always_inline]] inline bool same(const Site* s, uint32_t k, const Cell* c) {
	return s && k < s->count && std::memcmp(c, s->elements + k, sizeof(Cell)) == 0;
}

// What a call learns of its site: the elements it looked up by name, in
// order from the first, each a word or refinement (whose cell alone tells
// which entry it names).
struct Learning {
	uint32_t count = 0;
	bool plain = true;
	Cell elements[MOST_ELEMENTS];
	uint32_t entries[MOST_ELEMENTS];

	void note(uint32_t k, const Cell* c, uint32_t entry) {
		if (k != count || count == MOST_ELEMENTS || !(cell::is(c, T_WORD) || cell::is(c, T_REFINEMENT))) {
			plain = false;
			return;
		}
		elements[count] = *c;
		entries[count++] = entry;
	}
	// Remembers the site when every element of the path was noted.
	void keep(const Cell* path, Node cache, uint32_t elements_met) {
		if (!plain || count != elements_met || !count) return;
		Site& s = slot_of(path);
		s.path = path->data2;
		s.at = path->data1;
		s.cache = cache;
		s.epoch = memory::handle_epoch;
		s.count = count;
		std::memcpy(s.elements, elements, sizeof elements);
		std::memcpy(s.entries, entries, sizeof entries);
	}
};

}  // namespace vyn::refined_calls
