#pragma once
// Places of code (a node and an index) remembered until the next collection,
// in a direct-mapped table of N entries: a place that shares its entry with
// a newer one is forgotten, which costs only a lookup of it again.
#include <cstdint>

#include "runtime/cell.h"
#include "runtime/memory.h"

namespace vyn::interpreter {

template <uint32_t N>
struct Places {
	static_assert((N & (N - 1)) == 0, "a power of two");
	struct Place {
		Node node;
		uint32_t index;
		uint32_t epoch;
	};
	Place at[N];

	[[gnu::always_inline]] bool has(Node node, uint32_t index) const {
		const Place& p = at[(node ^ index) & (N - 1)];
		return p.node == node && p.index == index && p.epoch == memory::handle_epoch;
	}
	[[gnu::always_inline]] void add(Node node, uint32_t index) {
		at[(node ^ index) & (N - 1)] = Place{node, index, memory::handle_epoch};
	}
	void forget(Node node, uint32_t index) {
		Place& p = at[(node ^ index) & (N - 1)];
		if (p.node == node && p.index == index) p = Place{0, 0, 0};
	}
};

// Notes a place that declined: in `twice` when `once` holds it already (it
// is then true), else in `once`. Places that decline at every run are told
// by the second decline: a word met for the first time has no index yet.
template <uint32_t N>
bool note_decline(Places<N>& once, Places<N>& twice, Node node, uint32_t index) {
	if (!once.has(node, index)) {
		once.add(node, index);
		return false;
	}
	twice.add(node, index);
	return true;
}

}  // namespace vyn::interpreter
