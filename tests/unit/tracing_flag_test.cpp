#include <gtest/gtest.h>

#include "runtime/evaluator/interpreter.h"

namespace vyn::test {
namespace {

using interpreter::TracingFlag;

// Tracing turned on and off, saved and restored, in either mode of the fast
// paths: general_only() follows both, and neither write loses the other.
TEST(TracingFlag, GeneralOnlyFollowsTracingAndTheFastPathsSwitch) {
	TracingFlag& tracing = interpreter::tracing;
	const uint8_t kept = tracing.bits;
	for (bool fast : {true, false}) {
		tracing.bits = fast ? 0 : TracingFlag::GENERAL;
		const bool steps[] = {true, true, false, false, true, false};
		for (bool on : steps) {
			bool saved = tracing;
			tracing = on;
			EXPECT_EQ(bool(tracing), on) << "fast " << fast;
			EXPECT_EQ(interpreter::general_only(), on || !fast) << "fast " << fast << " on " << on;
			tracing = !on;
			tracing = saved;
			EXPECT_EQ(bool(tracing), saved);
			EXPECT_EQ(interpreter::general_only(), saved || !fast);
		}
	}
	tracing.bits = kept;
}

}  // namespace
}  // namespace vyn::test
