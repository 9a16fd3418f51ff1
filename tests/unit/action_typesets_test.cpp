#include <gtest/gtest.h>

#include <string>

#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/registry.h"
#include "runtime/symbol.h"
#include "tests/unit/object_support.h"

namespace vyn::test::objects {
namespace {

using ActionTypesets = ObjectScript;

// Types whose row has the action but whose values the action's first
// argument refuses, as "action type" lines: such an entry can never run.
// Types no script value has (any-type! leaves them out) do not count.
std::string refused_entries() {
	std::string refused;
	Cell any_type = *context::global_value(symbol::make("any-type!"));
	for (uint32_t n = 0; n < context::word_count(context::global); n++) {
		Cell fn = context::global_values[n];
		if (!cell::is(&fn, T_ACTION)) continue;
		std::string name(symbol::name(context::word_cell(context::global, n)->data2));
		Slot slot = Slot(fn.data1 + 1);
		const Cell* first = memory::series(interpreter::argument_cache(&fn)->data2)->head_cell();
		uint64_t types = first->data2 | uint64_t(first->data3) << 32;
		for (int t = 1; t <= registry::type_count; t++)
			if (block::typeset_has(&any_type, Type(t)) && registry::entry(Type(t), slot) && !((types >> t) & 1))
				refused += name + " " + registry::names[t].name + "\n";
	}
	return refused;
}

TEST_F(ActionTypesets, EveryTypeWhoseRowHasAnActionIsTakenByIt) { EXPECT_EQ(refused_entries(), ""); }

}  // namespace
}  // namespace vyn::test::objects
