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

// Places of code that declined a fast path, as a count of declines in a
// row by a hash of the place (places that share one share the count): a
// place that declined STRIKES times in a row is passed over, but for one
// try in RETRY, so that a place that takes the path now and then, or does
// again after a word it reads was set anew, keeps it. A try taken clears
// the count.
template <uint32_t N>
struct Strikes {
	static_assert((N & (N - 1)) == 0, "a power of two");
	static constexpr uint8_t STRIKES = 4, RETRY = 64;
	uint8_t count[N];

	[[gnu::always_inline]] uint8_t& at(Node node, uint32_t index) {
		return count[(node * 0x9E3779B1u + index) & (N - 1)];
	}
	// Whether the place of count `c` is passed over now.
	[[gnu::always_inline]] static bool passed_over(uint8_t& c) {
		if (__builtin_expect(c < STRIKES, true)) return false;
		if (++c < STRIKES + RETRY) return true;
		c = STRIKES - 1;  // one try: a decline makes the count STRIKES again
		return false;
	}
	static void strike(uint8_t& c) {
		if (c < STRIKES) c++;
	}
};

}  // namespace vyn::interpreter
