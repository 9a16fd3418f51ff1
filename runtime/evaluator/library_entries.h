// C++ entries for the hot library functions. Each function stays the
// function! its library source defines (spec and body shown by reflection,
// the body still the definition of what it does); the interpreter runs the
// entry instead of the body.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/cell.h"
#include "runtime/datatypes/routine.h"

namespace vyn::library_entries {

// The global words a library function's body reads, each with the value it
// had when the entry was given. The entry answers only while every one keeps
// it (and, as its guard has it, no tracer runs): once the program sets one,
// the body takes the call and calls what the word then names.
struct BodyReads {
	struct Read {
		int32_t index;
		Cell value;
	};
	std::vector<Read> reads;  // empty when a word is missing: the body runs

	void note(std::initializer_list<const char*> names);
	bool kept() const;
};

// Gives each function its entry; run once the library's sources have run.
void install();

// Gives the global function `name` an entry (with a guard that may send a
// call to the body instead); a name the library does not define is skipped.
void give(const char* name, routine::Entry entry, routine::Guard guard = nullptr);
// The same for a function value found elsewhere.
void give_value(Cell* fn, routine::Entry entry, routine::Guard guard = nullptr);

// Whether an op! is made from a function given the integer modulo as its
// entry (the library's mod and modulo, and so the // operator): on two
// integers, a divisor other than 0 and -1, it answers interpreter::integer_modulo.
bool modulo_op(const Cell* op);
// Whether `fn` is the library's to-integer, given its leaf entry.
bool to_integer_function(const Cell* fn);

}  // namespace vyn::library_entries
