/*
 * Measures the argument caches that the interpreter keeps for functions and expects each to be
 * exactly as large as its contents. One test walks the values of the global context, the other
 * evaluates a list of specs. Both leave the measuring to slack_of, which answers an empty text for
 * a cache of the right size and a description otherwise.
 */
#include <gtest/gtest.h>

#include <string>

#include "runtime/context.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/symbol.h"
#include "tests/unit/object_support.h"

namespace vyn::test::objects {
namespace {

using ArgumentCaches = ObjectScript;

// A cache lives as long as its function (every copy of a method has one):
// its buffer holds its entries and no room beyond them.
std::string slack_of(const Cell* fn) {
	Series* s = memory::series(interpreter::argument_cache(fn)->data2);
	uint32_t used = s->used() / sizeof(Cell), room = s->size / sizeof(Cell);
	// An empty cache may still have one cell of room: 0 used in 1 passes, while 2 used in 4 gives
	// "2 entries in 4 cells".
	if (room == (used ? used : 1)) return "";
	return std::to_string(used) + " entries in " + std::to_string(room) + " cells";
}

TEST_F(ArgumentCaches, EveryLibraryFunctionsCacheIsMadeToSize) {
	std::string wrong;
	for (uint32_t n = 0; n < context::word_count(context::global); n++) {
		Cell fn = context::global_values[n];
		Type t = cell::type_of(&fn);
		if (t != T_FUNCTION && t != T_NATIVE && t != T_ACTION) continue;
		std::string slack = slack_of(&fn);
		// Misfits are gathered by name, so one failing run lists them all.
		if (!slack.empty()) wrong += std::string(symbol::name(context::word_cell(context::global, n)->data2)) + ": " + slack + "\n";
	}
	EXPECT_EQ(wrong, "");
}

TEST_F(ArgumentCaches, SpecsOfEveryShapeGetCachesMadeToSize) {
	const char* specs[] = {
		"func [] []",
		"func [a] [a]",
		"func [\"doc\" a [integer!] \"arg doc\" b [string! block!]] [a]",
		"func [a :b 'c] [a]",
		"func [a /only /part n [integer!] /deep] [a]",
		"func [a /local x y z] [a]",
		"func [/local] [1]",
		"func [a /ref b /local c d] [a]",
		"func [a return: [integer!]] [a]",
		"func [a /ref b return: [integer!]] [a]",
		"function [a] [b: a c: b]",
		"has [x y] [x]",
	};
	for (const char* spec : specs) {
		Cell fn = run(spec);
		ASSERT_TRUE(cell::is(&fn, T_FUNCTION)) << spec;
		EXPECT_EQ(slack_of(&fn), "") << spec;
	}
}

}  // namespace
}  // namespace vyn::test::objects
