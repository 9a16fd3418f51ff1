/*
 * Checks how file paths are written as text, turned into system paths and read back, and how
 * actions on them are dispatched. The first three tests run tables of inputs through the file
 * functions, and the last looks into the action registry. The I/O test puts its own functions into
 * the shared file::io table, calls the actions and clears the table before its last check.
 */
#include "runtime/datatypes/file.h"

#include <gtest/gtest.h>

#include "runtime/platform.h"
#include "tests/unit/string_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class File : public StringTest {};

TEST_F(File, Mold) {
	struct Case {
		const char* path;
		const char* mold;
	} cases[] = {
		{"dir/x1.txt", "%dir/x1.txt"},
		{"", "%\"\""},
		{"my file.txt", "%\"my file.txt\""},
		{"caf\xC3\xA9/x", "%caf\xC3\xA9/x"},
		{"100%", "%\"100%\""},
		{"a\"b", "%\"a^(22)b\""},
		{"a^b", "%\"a^^b\""},
		{"a\nb", "%\"a^/b\""},
		{"C:\\x", "%\"C:\\x\""},
	};
	// An empty path, or one with a space, percent sign, quote, caret, newline or backslash, gets
	// quotes; others stand bare after the percent sign. Inside quotes a" becomes a^(22), while a
	// backslash stays as it is.
	for (const Case& c : cases) EXPECT_EQ(molded(str(c.path, T_FILE)), c.mold) << c.path;
	EXPECT_EQ(formed(str("my file", T_FILE)), "my file");
}

TEST_F(File, LocalFormIsThePosixPath) {
	// The slash is added only when absent: for the root directory a second one would make the
	// expected path "//a/b".
	std::string cwd = platform::get_current_dir();
	if (cwd.back() != '/') cwd += '/';
	struct Case {
		const char* path;
		bool absolute;
		std::string local;
	} cases[] = {
		{"/c/windows/x.txt", false, "/c/windows/x.txt"},
		{"/server/share/a", true, "/server/share/a"},
		{"a/b", false, "a/b"},
		{"a/b", true, cwd + "a/b"},
		{"a\\b", false, "a\\b"},
		{"", true, cwd},
	};
	// A path that starts with a slash is left alone even when an absolute one is asked for. With
	// the flag set, "a/b" gets the current directory in front, and an empty path gives that
	// directory with its final slash.
	for (const Case& c : cases) {
		Cell f = str(c.path, T_FILE), out;
		string::make_at(&out, 8);
		file::path_to_local(&f, &out, c.absolute);
		EXPECT_EQ(utf8(out), c.local) << c.path;
	}
	Cell f = str("d/caf\xC3\xA9", T_FILE);
	EXPECT_EQ(file::to_os_path(&f), "d/caf\xC3\xA9");
}

// Every name the system may give comes back as the same bytes; what is not
// UTF-8 (bad bytes, overlong forms, encoded surrogates, cut sequences) is
// kept byte by byte as U+DC80-U+DCFF, and valid text stays text.
TEST_F(File, NamesThatAreNotUtf8KeepTheirBytes) {
	struct Case {
		std::string name;
		std::vector<uint32_t> chars;
	} cases[] = {
		{"a\x80", {'a', 0xDC80}},
		{"\xFF\xFE", {0xDCFF, 0xDCFE}},
		{"c\xC3(", {'c', 0xDCC3, '('}},
		{"\xC0\x80", {0xDCC0, 0xDC80}},
		{"\xED\xB2\x80", {0xDCED, 0xDCB2, 0xDC80}},
		{"\xE2\x82", {0xDCE2, 0xDC82}},
		{"\xEF\xBF\xBD", {0xFFFD}},
		{"caf\xC3\xA9 \xF0\x9F\x98\x80", {'c', 'a', 'f', 0xE9, ' ', 0x1F600}},
	};
	for (const Case& c : cases) {
		Cell name;
		string::make_at(&name, 8);
		// In "c\xC3(" the byte C3 opens a two-byte sequence that "(" can't complete, so C3 alone
		// becomes U+DCC3. ED B2 80 would decode to U+DC80, the very mark for a lone byte 80;
		// keeping it as three marks lets both names come back unchanged.
		file::append_os_name(&name, c.name);
		string::Text t = string::text_of(&name);
		std::vector<uint32_t> chars;
		for (uint32_t i = 0; i < t.length; i++) chars.push_back(t.unit(i));
		EXPECT_EQ(chars, c.chars) << c.name;
		cell::set_type(&name, T_FILE);
		EXPECT_EQ(file::to_os_path(&name), c.name);
	}
}

TEST_F(File, ActionsForwardToTheIoLayer) {
	// Static, so that the lambda below can write to it without a capture.
	static std::string log;
	file::io.read = [](Cell* f, const Cell*, const Cell* seek, bool binary, bool, Cell* out) {
		log = "read " + utf8(*f) + (seek ? " seek" : "") + (binary ? " binary" : "");
		string::load_at(out, "content");
	};
	file::io.delete_ = [](Cell* f) { return utf8(*f) == "gone"; };
	Cell f = str("a.txt", T_FILE), seek = int_cell(2);
	Cell* r = actions::get<action::ReadFn>(&f, A_READ)(&f, nullptr, &seek, true, false, false, nullptr);
	EXPECT_EQ(utf8(*r), "content");
	EXPECT_EQ(log, "read a.txt seek binary");
	Cell g = str("gone", T_FILE), h = str("kept", T_FILE);
	EXPECT_EQ(actions::get<action::UnaryFn>(&g, A_DELETE)(&g)->data1, 1u);
	EXPECT_EQ(actions::get<action::UnaryFn>(&h, A_DELETE)(&h)->data1, 0u);
	// The read stub is still in place here, so the error comes from the last argument being
	// non-null, not from an absent reader.
	Cell as = int_cell(1), k = str("x", T_FILE);
	EXPECT_EQ(raised_code([&] { actions::get<action::ReadFn>(&k, A_READ)(&k, nullptr, nullptr, false, false, false, &as); }),
		code(errors::id::internal_not_done));
	// Removes the stubs, whose effect would otherwise reach later tests. With no query function
	// set, the action raises an error.
	file::io = {};
	Cell q = str("x", T_FILE);
	EXPECT_EQ(raised_code([&] { actions::get<action::UnaryFn>(&q, A_QUERY)(&q); }), code(errors::id::internal_not_done));
}

TEST_F(File, RowInheritsFromUrlAndString) {
	EXPECT_EQ(registry::entry(T_FILE, A_MAKE), registry::entry(T_URL, A_MAKE));
	EXPECT_EQ(registry::entry(T_FILE, A_FIND), registry::entry(T_STRING, A_FIND));
	EXPECT_EQ(registry::entry(T_FILE, A_OPEN), nullptr);
	EXPECT_EQ(registry::entry(T_URL, A_QUERY), nullptr);
	Cell proto, spec = str("a b");
	cell::set(&proto, T_DATATYPE, T_FILE);
	Cell* r = actions::get_for_type<action::MakeFn>(T_FILE, &spec, A_TO)(&proto, &spec, T_FILE);
	EXPECT_EQ(cell::type_of(r), T_FILE);
	EXPECT_EQ(molded(*r), "%\"a b\"");
}

}  // namespace
