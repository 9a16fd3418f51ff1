/*
 * Exercises the URL value type from its text up to its network actions. The first tests compare
 * molded, decoded, encoded and joined text against tables of expected strings, and check failures
 * by the error code that raised_code catches. The last two look up the read, write and open
 * actions of a URL cell and replace the layers beneath them with fakes: an HTTP hook, a URL parser
 * and a port action row. Those two hooks are global pointers, so each test sets its own and puts
 * it back to null at the end.
 */
#include "runtime/datatypes/url.h"

#include <gtest/gtest.h>

#include "tests/unit/string_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

class Url : public StringTest {};

// The cell holds plain text and molding adds the escapes, so a percent sign in the text becomes
// %25. Characters beyond ASCII are escaped byte by byte from their UTF-8 form: U+4E2D is E4 B8 AD
// and gives three escapes. Delimiters such as : / ? = & # stay as they are.
TEST_F(Url, MoldPercentEncodes) {
	struct Case {
		const char* text;
		const char* mold;
	} cases[] = {
		{"http://a.b/c?d=1&e=f#g", "http://a.b/c?d=1&e=f#g"},
		{"http://a.b/x y", "http://a.b/x%20y"},
		{"http://a.b/caf\xC3\xA9", "http://a.b/caf%C3%A9"},
		{"ftp://h/%\"<>{}", "ftp://h/%25%22%3C%3E%7B%7D"},
		{"x:\xE4\xB8\xAD", "x:%E4%B8%AD"},
	};
	for (const Case& c : cases) EXPECT_EQ(molded(str(c.text, T_URL)), c.mold) << c.text;
}

// The whole mold would be a%20b, five characters. A limit of 3 cuts inside the escape, which shows
// that the limit counts output characters and not source characters.
TEST_F(Url, MoldStopsAtTheLimit) {
	Cell u = str("a b", T_URL), out, flag = int_cell(3);
	string::make_at(&out, 8);
	int32_t left = actions::mold(&u, &out, false, false, false, &flag, 3, 0);
	EXPECT_EQ(utf8(out), "a%2");
	EXPECT_EQ(left, 0);
}

// An escape needs two hex digits, in either case; without them the percent sign stays as text.
// Decoded bytes are joined into UTF-8 characters where they form a complete sequence. %E4%B8 lacks
// its third byte, so each byte stands alone as U+00E4 and U+00B8.
TEST_F(Url, Decoding) {
	struct Case {
		const char* text;
		const char* decoded;
	} cases[] = {
		{"%41", "A"},
		{"%C3%A9", "\xC3\xA9"},
		{"%7E%7e", "~~"},
		{"%ZZ", "%ZZ"},
		{"%4", "%4"},
		{"a%", "a%"},
		{"%E9", "\xC3\xA9"},               // a lone byte stands for its Latin-1 character
		{"%C3", "\xC3\x83"},               // a lead byte without its follower, too
		{"%E4%B8%ADx", "\xE4\xB8\xADx"},
		{"%E4%B8", "\xC3\xA4\xC2\xB8"},
		{"caf\xC3\xA9%20ok", "caf\xC3\xA9 ok"},
	};
	for (const Case& c : cases) {
		Cell in = str(c.text), out;
		string::make_at(&out, 8);
		url::decode(&in, &out);
		EXPECT_EQ(utf8(out), c.decoded) << c.text;
	}
	// Here the lead byte C3 is followed by another escaped byte, 28, which cannot continue a UTF-8
	// sequence. That raises an error, whereas the unfinished sequences in the table fall back to
	// Latin-1.
	Cell bad = str("%C3%28"), out;
	string::make_at(&out, 8);
	EXPECT_EQ(raised_code([&] { url::decode(&bad, &out); }), code(errors::id::access_invalid_utf8));
}

// ENCODE_UNRESERVED escapes the slash and question mark as well, which suits a single component,
// while ENCODE_URL keeps them so that a whole address stays usable. The space is escaped in both
// modes.
TEST_F(Url, EncodingModes) {
	struct Case {
		const char* text;
		int32_t mode;
		const char* encoded;
	} cases[] = {
		{"a b/c?d", url::ENCODE_UNRESERVED, "a%20b%2Fc%3Fd"},
		{"a b/c?d", url::ENCODE_URL, "a%20b/c?d"},
		{"-._~\xC3\xA9", url::ENCODE_UNRESERVED, "-._~%C3%A9"},
	};
	for (const Case& c : cases) {
		Cell in = str(c.text), out;
		string::make_at(&out, 8);
		url::encode(&in, &out, c.mode);
		EXPECT_EQ(utf8(out), c.encoded) << c.text;
	}
	Cell out;
	// The length is given in bytes of the escaped text: x plus two escapes of three bytes makes 7.
	url::load_decoded(&out, reinterpret_cast<const uint8_t*>("x%C3%A9"), 7);
	EXPECT_EQ(utf8(out), "x\xC3\xA9");
}

// The four rows cover a slash on both sides, on one side or on neither; each must end with exactly
// one. The null third argument makes the call a read of the path.
TEST_F(Url, PathJoinsWithOneSlash) {
	struct Case {
		const char* url;
		const char* element;
		const char* joined;
	} cases[] = {
		{"http://a/", "b", "http://a/b"},
		{"http://a", "b", "http://a/b"},
		{"http://a/", "/b", "http://a/b"},
		{"http://a", "/b", "http://a/b"},
	};
	for (const Case& c : cases) {
		// The copy is taken before the call, so the check on the original text does not depend on
		// what eval_path leaves in u.
		Cell u = str(c.url, T_URL), keep = u, e = str(c.element);
		Cell* r = actions::eval_path(&u, &e, nullptr, nullptr, nullptr, nullptr, -1, false, true, true, false);
		EXPECT_EQ(cell::type_of(r), T_URL);
		EXPECT_EQ(utf8(*r), c.joined);
		EXPECT_EQ(utf8(keep), c.url) << "the url itself is not changed";
	}
	// A get-word element gives its value first; other words are formed.
	Cell name = word_of("name"), value = str("/page");
	// The value starts with a slash and the base ends with one, so the get-word case also passes
	// through the slash merging.
	context::set(&name, &value);
	Cell get = word_of("name", T_GET_WORD), plain = word_of("name"), base = str("http://a/", T_URL);
	// A second starting cell lets the plain word be joined to the same base whatever the first
	// call does to its own argument.
	Cell base2 = base;
	EXPECT_EQ(utf8(*actions::eval_path(&base, &get, nullptr, nullptr, nullptr, nullptr, -1, false, true, true, false)),
		"http://a/page");
	EXPECT_EQ(utf8(*actions::eval_path(&base2, &plain, nullptr, nullptr, nullptr, nullptr, -1, false, true, true,
				  false)),
		"http://a/name");
	// A non-null third argument turns the call into an assignment through the path, which a URL
	// refuses.
	Cell u = str("http://a", T_URL), e = str("b"), v = str("c");
	EXPECT_EQ(raised_code([&] { actions::eval_path(&u, &e, &v, nullptr, nullptr, nullptr, -1, false, false, true, false); }),
		code(errors::id::script_bad_path_set));
}

// The block gives scheme, host, port and path in that order, and make supplies the punctuation
// between them: ://, a colon before the integer and a slash before the path.
TEST_F(Url, MakeFromABlock) {
	Node n = memory::alloc_cells(4);
	Series* s = memory::series(n);
	Cell* cells = s->head_cell();
	cells[0] = str("http");
	cells[1] = str("host");
	cells[2] = int_cell(8080);
	cells[3] = str("path");
	// The tail is an offset in bytes, not a count of cells. The cells were written directly, so
	// the series does not know of them until this is set.
	s->tail = 4 * sizeof(Cell);
	Cell block, proto;
	cell::set(&block, T_BLOCK, 0, n, 0);
	cell::set(&proto, T_DATATYPE, T_URL);
	Cell* r = url::make(&proto, &block, T_URL);
	EXPECT_EQ(cell::type_of(r), T_URL);
	EXPECT_EQ(utf8(*r), "http://host:8080/path");
	Cell empty;
	// This cell shares the node but has its head at 4, the number of cells, so the block is empty
	// as seen from there.
	cell::set(&empty, T_BLOCK, 4, n, 0);
	EXPECT_EQ(raised_code([&] { url::to(&proto, &empty, T_URL); }), code(errors::id::script_bad_to_arg));
	Cell spec = str("a b");
	EXPECT_EQ(utf8(*url::to(&proto, &spec, T_URL)), "a b") << "other specs are converted as by string!";
}

TEST_F(Url, ReadAndWriteGoThroughTheHttpService) {
	// The lambda below captures nothing, so the record it writes has to have static storage.
	static std::string seen;
	file::io.request_http = [](const Cell* method, Cell* u, const Cell* headers, const Cell* body, bool, bool, bool,
								Cell* out) {
		EXPECT_TRUE(cell::is(method, T_WORD));
		// The record reads method, URL, the word headers if there are any, then the body. A plain
		// read leaves just the first two.
		seen = formed(*method) + " " + utf8(*u) + (headers ? " headers" : "") + (body ? " " + utf8(*body) : "");
		string::load_at(out, "answer");
		// Answering false reports a failed request, which the read action turns into
		// access_no_connect. The out cell is filled in either case.
		return !string::starts_with_ascii(u, "http://down");
	};
	Cell u = str("http://x/y", T_URL);
	Cell* r = actions::get<action::ReadFn>(&u, A_READ)(&u, nullptr, nullptr, false, false, false, nullptr);
	EXPECT_EQ(utf8(*r), "answer");
	EXPECT_EQ(seen, "get http://x/y");
	Cell w = str("https://x/y", T_URL), data = str("payload");
	actions::get<action::WriteFn>(&w, A_WRITE)(&w, &data, false, false, false, false, nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(seen, "post https://x/y payload");
	Cell down = str("http://down", T_URL);
	EXPECT_EQ(raised_code([&] { actions::get<action::ReadFn>(&down, A_READ)(&down, nullptr, nullptr, false, false, false,
							   nullptr); }),
		code(errors::id::access_no_connect));
	// A seek position is not supported for HTTP and raises internal_not_done.
	Cell seek = int_cell(1);
	Cell v = str("http://x", T_URL);
	EXPECT_EQ(raised_code([&] { actions::get<action::ReadFn>(&v, A_READ)(&v, nullptr, &seek, false, false, false, nullptr); }),
		code(errors::id::internal_not_done));
	// The data to write is an integer here, which is refused as an invalid argument.
	Cell bad = int_cell(5);
	Cell v2 = str("http://x", T_URL);
	EXPECT_EQ(raised_code([&] {
		actions::get<action::WriteFn>(&v2, A_WRITE)(&v2, &bad, false, false, false, false, nullptr, nullptr, nullptr,
			nullptr);
	}),
		code(errors::id::script_invalid_arg));
	file::io.request_http = nullptr;
}

// For schemes other than HTTP the action hands the URL to the parser, makes a port from the object
// it answers, and runs the same action on that port. Without a parser the read stops with
// internal_not_done.
TEST_F(Url, OtherSchemesGoThroughAPort) {
	Cell u = str("ftp://h/x", T_URL);
	EXPECT_EQ(raised_code([&] { actions::get<action::ReadFn>(&u, A_READ)(&u, nullptr, nullptr, false, false, false, nullptr); }),
		code(errors::id::internal_not_done)) << "no URL parser yet";
	// The parser reports through its out cell: an object for ftp, none for a URL it cannot parse.
	// The number 77 is a tag that can be followed through the fakes.
	url::parse_url = [](Cell* v, Cell* out) {
		if (string::starts_with_ascii(v, "ftp"))
			cell::set(out, T_OBJECT, 77);
		else
			cell::make_none(out);
	};
	ActionRow port{};
	port.make = [](Cell* proto, Cell* spec, Type) {
		// Carries the tag from the parser's object into the port, where the fake read finds it.
		cell::set(proto, T_PORT, spec->data1);
		return proto;
	};
	port.read = [](Cell* p, const Cell*, const Cell*, bool binary, bool, bool, const Cell*) {
		// Adding 1000 for the binary flag lets one number prove two things: 77 came from the
		// object and the flag was passed on, giving 1077.
		cell::make_integer(p, int32_t(p->data1) + (binary ? 1000 : 0));
		return p;
	};
	port.open = [](Cell* p, bool, bool, bool, bool, bool, const Cell*) {
		p->data2 = 1;
		return p;
	};
	ScopedRow ports(T_PORT, port);
	Cell* read = actions::get<action::ReadFn>(&u, A_READ)(&u, nullptr, nullptr, true, false, false, nullptr);
	EXPECT_EQ(cell::get_integer(read), 1077) << "the port made from the parser's object was read";
	Cell v = str("ftp://h/y", T_URL);
	Cell* opened = actions::get<action::OpenFn>(&v, A_OPEN)(&v, false, false, false, false, false, nullptr);
	EXPECT_EQ(cell::type_of(opened), T_PORT);
	EXPECT_EQ(opened->data2, 1u);
	// The parser answers none for this scheme, and the action raises script_invalid_arg instead of
	// making a port.
	Cell bad = str("zz:q", T_URL);
	EXPECT_EQ(raised_code([&] { actions::get<action::ReadFn>(&bad, A_READ)(&bad, nullptr, nullptr, false, false, false,
							   nullptr); }),
		code(errors::id::script_invalid_arg));
	url::parse_url = nullptr;
}

}  // namespace
