/*
 * Checks that a tag's text gains its angle brackets on output, and that a tag equals a string
 * regardless of case but has no order against it.
 */
#include "runtime/datatypes/tag.h"

#include <gtest/gtest.h>

#include "tests/unit/string_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class Tag : public StringTest {};

TEST_F(Tag, FormAndMoldAddTheBrackets) {
	struct Case {
		const char* text;
		const char* out;
	} cases[] = {{"a href", "<a href>"}, {"", "<>"}, {"b \"x\"", "<b \"x\">"}};
	for (const Case& c : cases) {
		EXPECT_EQ(formed(str(c.text, T_TAG)), c.out);
		EXPECT_EQ(molded(str(c.text, T_TAG)), c.out);
	}
	Cell t = str("abc", T_TAG), out, flag = int_cell(3);
	string::make_at(&out, 8);
	// With a limit of 3, the four characters written leave 3 - 4 = -1.
	EXPECT_EQ(actions::form(&t, &out, &flag, 3), -1);
	EXPECT_EQ(utf8(out), "<ab>") << "the caller cuts the output to the limit";
}

TEST_F(Tag, ComparesWithStringsForEqualityOnly) {
	Cell t = str("ABC", T_TAG), s = str("abc");
	EXPECT_TRUE(actions::compare(&t, &s, COMP_EQUAL));
	EXPECT_FALSE(actions::compare(&t, &s, COMP_NOT_EQUAL));
	EXPECT_EQ(raised_code([&] { actions::compare(&t, &s, COMP_LESSER); }), code(errors::id::script_invalid_compare));
	// An unrelated type is simply unequal; equality raises no error for it.
	Cell n = int_cell(1);
	EXPECT_FALSE(actions::compare(&t, &n, COMP_EQUAL));
}

}  // namespace
