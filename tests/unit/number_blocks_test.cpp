#include <gtest/gtest.h>

#include <string>

#include "runtime/evaluator/number_blocks.h"
#include "tests/unit/object_support.h"

namespace vyn::test::objects {
namespace {

using NumberBlocks = ObjectScript;

// Code the compiled forms run: loop bodies, copies of a prototype's method
// body (which share their original's form), a function body of
// expressions, a scanned block and a case block.
struct Case {
	const char* source;
	const char* answer;
};
const Case compiled_code[] = {
	{"s: 0 repeat i 100 [s: s + (i * i)] s", "338350"},
	{"p: make object! [n: 0 step: func [k] [repeat i k [n: n + i] n]] a: make p [] b: make p []"
	 " a/step 10 b/step 20 a/step 1 reduce [a/n b/n]",
	 "[56 210]"},
	{"f: func [x] [x * x + 1] g: 0 repeat i 5 [g: g + f i] g", "60"},
	{"t: 0 repeat i 20 [if all [i > 3 i < 9] [t: t + i]] t", "30"},
	{"c: 0 repeat i 9 [case [i < 3 [c: c + 1] i < 6 [c: c + 10] true [c: c + 100]]] c", "432"},
};

TEST_F(NumberBlocks, CodeCompiledBeforeTheTablesAreForgottenRunsAlikeAfter) {
	for (const Case& c : compiled_code) {
		EXPECT_EQ(molded(c.source), c.answer) << c.source;
		EXPECT_EQ(molded(c.source), c.answer) << c.source;
		number_blocks::forget_all();
		EXPECT_EQ(molded(c.source), c.answer) << c.source;
	}
}

// More loop bodies than the table has slots: each compiles, takes the
// place of another's form, and finds its own gone when it runs again,
// before and after the tables are forgotten.
TEST_F(NumberBlocks, ManyBodiesEvictingEachOtherAnswerTheirOwnSums) {
	const char* source =
		"fs: copy [] repeat k 130 [append fs func [n] compose/deep [s: 0 repeat i n [s: i * (k) + s] s]]"
		" total: 0 foreach f fs [total: total + f 10] total";
	// The sum over k of 55 * k.
	const std::string answer = std::to_string(55 * (130 * 131 / 2));
	EXPECT_EQ(molded(source), answer);
	number_blocks::forget_all();
	EXPECT_EQ(molded("total: 0 foreach f fs [total: total + f 10] total"), answer);
	EXPECT_EQ(molded(source), answer);
}

// A body whose code changes so that it no longer compiles runs the general
// way, never its old form; changed back, it compiles again.
TEST_F(NumberBlocks, ABodyChangedPastCompilingRunsAsWritten) {
	EXPECT_EQ(molded("body: [s: s + i] s: 0 repeat i 10 body s"), "55");
	EXPECT_EQ(molded("change body [s: append s i] s: copy \"\" repeat i 4 body s"), "\"1234\"");
	EXPECT_EQ(molded("s: copy \"\" repeat i 3 body s"), "\"123\"");
	EXPECT_EQ(molded("change body [s: s + i] s: 0 repeat i 4 body s"), "10");
}

}  // namespace
}  // namespace vyn::test::objects
