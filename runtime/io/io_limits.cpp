/*
 * Reads limits from system/options at each call and raises the error for one that was passed.
 * number() turns a missing or none field into NAN, which count() and seconds() each map to their
 * own value for no limit.
 */
#include "runtime/io/io_limits.h"

#include <algorithm>
#include <cmath>

#include "runtime/datatypes/block.h"
#include "runtime/errors.h"
#include "runtime/evaluator/system_routines.h"
#include "runtime/symbol.h"

namespace vyn::io_limits {

namespace {

// The field's number, NAN when it holds none or is missing.
double number(const char* field) {
	const Cell* v = system_routines::setting("options", field);
	if (!v || cell::is(v, T_NONE)) return NAN;
	if (cell::is(v, T_INTEGER)) return double(cell::get_integer(v));
	if (cell::is(v, T_FLOAT) || cell::is(v, T_TIME)) return cell::get_double(v);
	errors::fire(errors::id::script_invalid_arg, v);
}

}  // namespace

uint64_t count(const char* field) {
	double n = number(field);
	if (std::isnan(n)) return NO_LIMIT;
	if (n <= 0) return 0;
	// Fractions are cut, so 2.9 gives 2; infinity ends as no limit.
	return n >= 0x1p63 ? NO_LIMIT : uint64_t(n);
}

double seconds(const char* field) {
	double n = number(field);
	// A negative field becomes 0, since a negative answer would mean no limit: -5 gives 0.
	return std::isnan(n) ? -1 : std::max(n, 0.0);
}

void exceeded(const char* field) {
	Cell path;
	block::make_at(&path, 3);
	for (const char* name : {"system", "options", field}) {
		Cell word;
		cell::set(&word, T_WORD, 0, symbol::make(name), 0xFFFFFFFFu);
		block::append_value(&path, &word);
	}
	cell::set_type(&path, T_PATH);
	errors::fire(errors::id::script_size_limit, &path);
}

}  // namespace vyn::io_limits
