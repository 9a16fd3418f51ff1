// Test support: cells of simple values, built by hand.
#pragma once

#include <cstdint>

#include "runtime/cell.h"

namespace vyn::test {

inline Cell int_cell(int32_t n) {
	Cell c;
	cell::make_integer(&c, n);
	return c;
}

}  // namespace vyn::test
