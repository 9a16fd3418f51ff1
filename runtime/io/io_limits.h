// Limits on what untrusted input may cost: how long an HTTP read may take,
// how many bytes its body may bring, how many pixels a decoded image may
// have. Each is a field of system/options, read on every use so a script
// can change it at any time:
//   http-timeout      seconds (integer!, float! or time!) a whole request may take
//   http-max-body     bytes a response body may hold
//   image-max-pixels  width x height an image read from bytes or a file may declare
// `none` in a field (or a field that is gone) lifts that limit; any other
// value that is not a number raises script invalid-arg.
#pragma once

#include <cstdint>

namespace vyn::io_limits {

constexpr uint64_t NO_LIMIT = UINT64_MAX;

// The field as a count (negative numbers count as 0), or NO_LIMIT.
uint64_t count(const char* field);
// The field as seconds, or a negative number for no limit.
double seconds(const char* field);

// Raises script size-limit naming the field's path, system/options/<field>.
[[noreturn]] void exceeded(const char* field);

}  // namespace vyn::io_limits
