/*
 * Checks how text is stored in units of 1, 2 or 4 bytes and converted to and from UTF-8, UTF-16
 * and code page 1251. A string cell keeps its head in data1, its text node in data2 and the node
 * of its scratch buffer, where encoders put their output, in data3. Loaders create a node or
 * refill the one of a given cell. The table checked_cases drives both the single-character decoder
 * and the UTF-8 loader, which holds the two to the same rules. raised_code turns an error into its
 * code, with 0 when nothing was raised.
 */
#include "runtime/unicode.h"

#include <gtest/gtest.h>

#include "runtime/utf16.h"
#include "runtime/utf8.h"
#include "tests/unit/text_support.h"

using namespace vyn;
using namespace vyn::test;

namespace {

const uint32_t INVALID_UTF8 = errors::id::access_invalid_utf8.code();
const uint32_t INVALID_CHAR = errors::id::script_invalid_char.code();

std::u32string counting_text(uint32_t n, char32_t base) {
	std::u32string t;
	// The text cycles through 128 codepoints, so base 0x80 stays within 0x80 to 0xFF and fits one
	// byte, while base 0x4E00 needs two.
	for (uint32_t i = 0; i < n; i++) t += char32_t(base + i % 0x80);
	return t;
}

// Uses the runtime's own encoder, so tests that build input here depend on Utf8Encode, which
// compares that encoder with literal bytes.
Bytes utf8_bytes(const std::u32string& text) {
	Bytes out;
	for (char32_t c : text) {
		uint8_t b[4];
		uint32_t n = unicode::encode_utf8(uint32_t(c), b);
		out.insert(out.end(), b, b + n);
	}
	return out;
}

// A deterministic mix of ASCII, Latin-1, CJK and astral codepoints.
std::u32string mixed_text(uint32_t n) {
	std::u32string t;
	// The fixed seed makes each call with the same length return the same text, so a test can call
	// again for the expected value. Unsigned overflow wraps, which keeps the sequence well
	// defined.
	uint32_t x = 12345;
	for (uint32_t i = 0; i < n; i++) {
		x = x * 1103515245u + 12345u;
		// The low bits of such a generator repeat after a few steps, so the upper half is used to
		// pick the kind and the codepoint.
		uint32_t r = x >> 16;
		switch (r % 4) {
		// The ranges are 0x20 to 0x7E, 0xA0 to 0xFF, 0x4E00 to 0x9DFF and 0x1F300 to 0x1F5FF. None
		// contains CR or LF, so line-end handling cannot alter this text.
		case 0: t += char32_t(0x20 + r % 0x5F); break;
		case 1: t += char32_t(0xA0 + r % 0x60); break;
		case 2: t += char32_t(0x4E00 + r % 0x5000); break;
		default: t += char32_t(0x1F300 + r % 0x300); break;
		}
	}
	return t;
}

// Bytes decoded with or without CR handling, and the text and width wanted.
struct TextCase {
	Bytes in;
	bool cr;
	std::u32string text;
	uint32_t width;
};

// Differs from -1, which the decoder itself returns for a cut sequence, and neither value can be a
// codepoint.
constexpr int64_t ERROR = -2;

// The checked decoder's rules: codepoint, or ERROR, or -1 for a cut.
struct CheckedCase {
	// Overlong forms decode to their value here, so C0 80 gives 0. Surrogates such as U+D800 and
	// U+DD00 pass too, while U+DC00 and U+DCFF raise.
	Bytes in;
	int64_t cp;
	// Bytes the sequence took, or the untouched input size for a cut one; rows that raise leave it
	// unused.
	uint32_t length;
} const checked_cases[] = {
	{{0x41}, 0x41, 1},
	{{0xC0, 0x80}, 0, 2},
	{{0xE0, 0x80, 0x80}, 0, 3},
	{{0xF0, 0x80, 0x80, 0x80}, 0, 4},
	{{0xED, 0xA0, 0x80}, 0xD800, 3},
	{{0xED, 0xB4, 0x80}, 0xDD00, 3},
	{{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
	{{0xED, 0xB0, 0x80}, ERROR, 0},  // U+DC00
	{{0xED, 0xB3, 0xBF}, ERROR, 0},  // U+DCFF
	{{0xC3, 0x28}, ERROR, 0},
	{{0x80, 0x41}, ERROR, 0},
	{{0xF8, 0x88, 0x80, 0x80, 0x80}, ERROR, 0},
	{{0xF4, 0x90, 0x80, 0x80}, ERROR, 0},
	{{0xE4, 0x41}, ERROR, 0},  // cut, but already malformed
	{{0xE4, 0xB8}, -1, 2},     // cut: remaining left alone
	{{0xF0, 0x9F}, -1, 2},
};

}  // namespace

using UnicodeStorage = TextTest;

TEST_F(UnicodeStorage, StoreWidensOnlyWhenTheCodepointDoesNotFit) {
	struct Case {
		std::u32string text;
		uint32_t width;
		uint32_t index;
		char32_t cp;
		// The width must hold the new codepoint: 0xFF still fits one byte, 0x100 needs two, and
		// 0x1F600 takes a one-byte string straight to four.
		uint32_t want_width;
	} cases[] = {
		{U"abc", 1, 0, 0x0100, 2},
		{U"abc", 1, 2, 0x1F600, 4},
		{U"abc", 1, 1, 0x00FF, 1},
		{U"a\u4E2Dc", 2, 0, 0x10000, 4},
		{U"a\u4E2Dc", 2, 1, 'b', 2},  // never narrowed
		{U"a\U0001F600c", 4, 1, 'b', 4},
	};
	for (const Case& c : cases) {
		Cell v = make_string(c.text, c.width);
		// Widening may replace the buffer, so the returned series is the one to read afterwards,
		// and the node in the cell has to lead to that same series.
		Series* s = unicode::store(memory::buffer_of(&v), c.index, c.cp);
		EXPECT_EQ(s, memory::buffer_of(&v)) << "the node follows the buffer";
		std::u32string want = c.text;
		want[c.index] = c.cp;
		EXPECT_EQ(s->unit(), c.want_width);
		EXPECT_EQ(text_of(v.data2), want);
	}
}

TEST_F(UnicodeStorage, WideningKeepsEveryUnitAtAnyLength) {
	using Widen = Series* (*)(Series*);
	struct Case {
		Widen widen;
		uint32_t from, to;
		char32_t base;
	} cases[] = {
		{unicode::widen_1_to_2, 1, 2, 0x80},
		{unicode::widen_1_to_4, 1, 4, 0x80},
		{unicode::widen_2_to_4, 2, 4, 0x4E00},
	};
	// The lengths cover an empty text, both sides of 16 and one past 32, where a conversion
	// working in blocks has to handle leftover units.
	for (const Case& c : cases)
		for (uint32_t n : {0u, 1u, 15u, 16u, 17u, 33u, 1000u}) {
			std::u32string text = counting_text(n, c.base);
			Cell v = make_string(text, c.from);
			Series* s = c.widen(memory::buffer_of(&v));
			EXPECT_EQ(s->unit(), c.to);
			// used() counts bytes, not units: 17 units widened from 1 to 2 use 34 bytes, and the
			// next check wants at least 36 from the head on.
			EXPECT_EQ(s->used(), n * c.to);
			EXPECT_GE(s->size - s->head, n * c.to + c.to) << "room for one more unit";
			EXPECT_EQ(text_of(v.data2), text) << "length " << n;
		}
}

TEST_F(UnicodeStorage, WideningWithRoomStaysInPlace) {
	Node node = memory::alloc_series(64, 1, 0);
	Series* s = memory::series(node);
	std::memcpy(s->data(), "xyz", 3);
	// Copying the bytes does not move the tail, so it is set by hand. Three units at width 4 need
	// 12 bytes, well within the 64 allocated, and the series pointer must stay the same.
	s->tail = 3;
	EXPECT_EQ(unicode::widen_1_to_4(s), s);
	EXPECT_EQ(text_of(node), U"xyz");
}

TEST_F(UnicodeStorage, ScratchBufferIsReusedAndGrown) {
	Cell v = make_string(U"abc", 1);
	// The first request creates the buffer and records its node in data3. A later request that
	// fits gets the same address, but growth may move the data, so the node is what stays valid
	// and not the pointer.
	uint8_t* first = unicode::scratch_buffer(&v, 10);
	Node scratch = v.data3;
	ASSERT_NE(scratch, 0u);
	EXPECT_EQ(unicode::scratch_buffer(&v, 16), first);
	unicode::scratch_buffer(&v, 5000);
	EXPECT_EQ(v.data3, scratch) << "grown under the same node";
	EXPECT_GE(memory::series(scratch)->size, 5000u);
}

using Utf8Decode = TextTest;

TEST_F(Utf8Decode, FastDecoderAcceptsOnlyShortestFormsAndConsumesTheRejectingByte) {
	struct Case {
		Bytes in;
		int32_t cp;
		// The byte that causes the rejection is counted: C2 41 consumes 2 although 41 cannot
		// continue a sequence, and C0 consumes 1 because it is refused as a lead byte.
		size_t consumed;
	} cases[] = {
		{{0x41}, 0x41, 1},
		{{0xC3, 0xA9}, 0xE9, 2},
		{{0xE4, 0xB8, 0xAD}, 0x4E2D, 3},
		{{0xF0, 0x9F, 0x98, 0x80}, 0x1F600, 4},
		{{0xF4, 0x8F, 0xBF, 0xBF}, 0x10FFFF, 4},
		{{0xC2, 0x41}, -1, 2},
		{{0xC0, 0x80}, -1, 1},              // overlong NUL
		{{0xE0, 0x80, 0x80}, -1, 2},        // overlong
		{{0xF0, 0x80, 0x80, 0x80}, -1, 2},  // overlong
		{{0xED, 0xA0, 0x80}, -1, 2},        // surrogate
		{{0xF4, 0x90, 0x80, 0x80}, -1, 2},  // above U+10FFFF
		{{0x80}, -1, 1},
		{{0xFF}, -1, 1},
		{{0xF0, 0x9F, 0x98}, -1, 4},        // cut: the terminator rejects
	};
	for (const Case& c : cases) {
		Bytes in = c.in;
		// The fast decoder is given no end or length, so a cut sequence must meet a byte that
		// stops it. For F0 9F 98 that is this zero, which makes 4 bytes consumed.
		in.push_back(0);
		int32_t cp = 0;
		const uint8_t* after = unicode::fast_decode_utf8_char(in.data(), &cp);
		EXPECT_EQ(cp, c.cp) << "first byte " << int(c.in[0]);
		EXPECT_EQ(size_t(after - in.data()), c.consumed) << "first byte " << int(c.in[0]);
	}
}

TEST_F(Utf8Decode, CheckedDecoderAcceptsOverlongFormsAndRejectsMalformedOnes) {
	for (const CheckedCase& c : checked_cases) {
		// Goes in as the number of bytes available and comes out as the length of the decoded
		// sequence. For E4 B8 the result is -1 and the value stays 2.
		uint32_t remaining = uint32_t(c.in.size());
		int32_t cp = 0;
		uint32_t code = raised_code([&] { cp = unicode::decode_utf8_checked(c.in.data(), &remaining); });
		if (c.cp == ERROR) {
			EXPECT_EQ(code, INVALID_UTF8) << "first byte " << int(c.in[0]);
			continue;
		}
		EXPECT_EQ(code, 0u);
		EXPECT_EQ(cp, c.cp) << "first byte " << int(c.in[0]);
		EXPECT_EQ(remaining, c.length);
	}
}

TEST_F(Utf8Decode, CountingAndSkippingNeverReadPastTheEnd) {
	// The lead byte decides how far counting steps, without a look at the bytes after it: C2 41
	// counts as one. A sequence cut by the end also counts as one, so 41 E4 B8 gives 2.
	struct Case {
		Bytes in;
		uint32_t count;
	} cases[] = {
		{utf8_bytes(U"A\u00E9\u4E2D\U0001F600"), 4},
		{utf8_bytes(U"plain ascii text, long enough for words"), 39},
		{{0xC2, 0x41}, 1},
		{{0x41, 0xE4, 0xB8}, 2},
		{{0xF0, 0x9F, 0x98}, 1},
		{{}, 0},
	};
	for (const Case& c : cases) {
		// An exact-size heap copy lets the address sanitizer see any over-read.
		auto* in = new uint8_t[c.in.size()];
		std::copy(c.in.begin(), c.in.end(), in);
		const uint8_t* end = in + c.in.size();
		EXPECT_EQ(unicode::count_codepoints(in, end), c.count);
		// A request for more codepoints than the input holds stops exactly at the end, also when
		// the last sequence is cut.
		EXPECT_EQ(unicode::skip_codepoints(in, end, 1000), end);
		delete[] in;
	}
	Bytes text = utf8_bytes(U"A\u00E9\u4E2D\U0001F600");
	// Two codepoints are skipped, one byte for A and two for the next, so the pointer lands at
	// offset 3.
	EXPECT_EQ(unicode::skip_codepoints(text.data(), text.data() + text.size(), 2), text.data() + 3);
}

TEST_F(Utf8Decode, LeadByteAnnouncesTheSequenceLength) {
	// Zero covers both ASCII and continuation bytes, so a caller cannot use the result as a step
	// without handling zero. 0xFF answers 4, which shows that the lead is not validated here.
	struct Case {
		uint8_t lead;
		uint32_t length;
	} cases[] = {{0x41, 0}, {0x80, 0}, {0xBF, 0}, {0xC3, 2}, {0xE4, 3}, {0xF0, 4}, {0xFF, 4}};
	for (const Case& c : cases) EXPECT_EQ(unicode::utf8_length(c.lead), c.length) << int(c.lead);
}

using Utf8Load = TextTest;

// Runs of ASCII longer than the decoder's 32-byte blocks, with line ends.
const char32_t LONG_LINES[] = U"0123456789012345678901234567890123456789\r\n0123456789012345678901234567890123456789\rX";

TEST_F(Utf8Load, DecodesAtTheNarrowestWidth) {
	// The widest codepoint sets the unit width, and empty text gets width 1. The last row reaches
	// its first four-byte character only after long ASCII runs, so text before it must survive at
	// the final width.
	struct Case {
		Bytes in;
		// When set, both CR LF and a lone CR become one LF, also for a CR that ends the input.
		bool line_ends;
		std::u32string text;
		uint32_t width;
		// Bytes of an incomplete sequence at the end, which are not decoded: 41 E4 B8 gives "A"
		// and 2. A complete byte order mark is dropped, while its first two bytes alone count as a
		// cut sequence.
		uint32_t remainder;
	} cases[] = {
		{utf8_bytes(U"A\u00E9\u4E2D\U0001F600"), false, U"A\u00E9\u4E2D\U0001F600", 4, 0},
		{utf8_bytes(U"A\u00E9"), false, U"A\u00E9", 1, 0},
		{utf8_bytes(U"\u00E9\u4E2D"), false, U"\u00E9\u4E2D", 2, 0},
		{{0xEF, 0xBB, 0xBF}, false, U"", 1, 0},
		{{0xEF, 0xBB, 0xBF, 0x41}, false, U"A", 1, 0},
		{{0xEF, 0xBB}, false, U"", 1, 2},
		{{'a', '\r', '\n', 'b', '\r', 'c'}, true, U"a\nb\nc", 1, 0},
		{{'a', '\r', '\n', 'b', '\r', 'c'}, false, U"a\r\nb\rc", 1, 0},
		{{'a', '\r'}, true, U"a\n", 1, 0},
		{{0x41, 0xE4, 0xB8}, false, U"A", 1, 2},
		{{0xC0, 0x80}, false, std::u32string(1, U'\0'), 1, 0},
		{{0xED, 0xA0, 0x80}, false, U"\xD800", 2, 0},
		{{}, false, U"", 1, 0},
		{utf8_bytes(LONG_LINES), true, U"0123456789012345678901234567890123456789\n"
			U"0123456789012345678901234567890123456789\nX", 1, 0},
		{utf8_bytes(U"\u4E2D" + std::u32string(LONG_LINES) + U"\U0001F600" + LONG_LINES), false,
			U"\u4E2D" + std::u32string(LONG_LINES) + U"\U0001F600" + LONG_LINES, 4, 0},
	};
	for (const Case& c : cases) {
		// Starts at a value no row expects, so the check also proves that the loader writes a
		// zero.
		uint32_t remainder = 99;
		unicode::Loaded got = unicode::load_utf8_buffer(c.in.data(), uint32_t(c.in.size()), 0, &remainder, c.line_ends);
		Series* s = memory::series(got.node);
		EXPECT_EQ(text_of(got.node), c.text);
		EXPECT_EQ(s->unit(), c.width);
		EXPECT_EQ(got.tail, s->tail);
		EXPECT_EQ(remainder, c.remainder);
	}
}

TEST_F(Utf8Load, LoaderAppliesTheCheckedRulesWhateverFollows) {
	// Each sequence is loaded once at the very end of the input and once with four ASCII bytes
	// after it, since the outcome must not depend on how much input is left, except for cut
	// sequences.
	for (const CheckedCase& c : checked_cases)
		for (const Bytes& after : {Bytes{}, Bytes{'x', 'y', 'z', 'w'}}) {
			Bytes in = c.in;
			in.insert(in.end(), after.begin(), after.end());
			Node node = 0;
			uint32_t remainder = 0;
			uint32_t code = raised_code([&] { node = unicode::load_utf8_buffer(in.data(), uint32_t(in.size()), 0, &remainder, false).node; });
			// A cut sequence is only excusable at the end. E4 B8 alone leaves a remainder of 2,
			// but followed by 'x' it can no longer be completed and raises.
			if (c.cp == ERROR || (c.cp == -1 && !after.empty())) {
				EXPECT_EQ(code, INVALID_UTF8) << "first byte " << int(c.in[0]) << ", " << after.size() << " after";
				continue;
			}
			ASSERT_EQ(code, 0u) << "first byte " << int(c.in[0]);
			if (c.cp == -1) {
				EXPECT_EQ(text_of(node), U"");
				EXPECT_EQ(remainder, c.in.size());
				continue;
			}
			std::u32string want(1, char32_t(c.cp));
			for (uint32_t i = c.length; i < c.in.size(); i++) want += char32_t(c.in[i]);  // an ASCII tail
			for (uint8_t b : after) want += char32_t(b);
			EXPECT_EQ(text_of(node), want) << "first byte " << int(c.in[0]);
		}
}

TEST_F(Utf8Load, LongMixedTextRoundTrips) {
	// The Latin-1 start fits one byte per unit, and the mixed part then forces the whole text to
	// width 4.
	std::u32string text = U"Latin-1 first: \u00E9\u00E8 then " + mixed_text(20000);
	Bytes in = utf8_bytes(text);
	Node node = unicode::load_utf8(in.data(), uint32_t(in.size()));
	EXPECT_EQ(memory::series(node)->unit(), 4u);
	EXPECT_EQ(text_of(node), text);
	Cell v;
	cell::set(&v, T_STRING, 0, node, 0);
	// Goes in as the most units to encode, with -1 for no limit, and comes out as the number of
	// bytes written. The zero terminator follows them and is not counted.
	int32_t count = -1;
	uint8_t* out = unicode::to_utf8(&v, &count);
	EXPECT_EQ(Bytes(out, out + count), in);
	EXPECT_EQ(out[count], 0);
}

TEST_F(Utf8Load, TargetBufferKeepsItsWidthAndLosesItsContent) {
	// The input would fit width 1, but a buffer handed in at width 2 or 4 stays that wide. The
	// shorter new text must also end where it should, with nothing left of the old one.
	for (uint32_t width : {1u, 2u, 4u}) {
		Cell v = make_string(U"old content that is longer", width);
		Bytes in = utf8_bytes(U"ab\u00E9");
		uint32_t remainder = 7;
		unicode::load_utf8_into(in.data(), uint32_t(in.size()), &v, &remainder);
		EXPECT_EQ(text_of(v.data2), U"ab\u00E9");
		EXPECT_EQ(memory::buffer_of(&v)->unit(), width);
		EXPECT_EQ(remainder, 0u);
	}
	// Room for two one-byte units is far too little, so the buffer has to become both longer and
	// wider while data2 still leads to it. The remainder pointer may be null.
	Cell v = make_string(U"xy", 1);
	Bytes in = utf8_bytes(mixed_text(500));
	unicode::load_utf8_into(in.data(), uint32_t(in.size()), &v, nullptr);
	EXPECT_EQ(text_of(v.data2), mixed_text(500)) << "grown to hold the input";
}

TEST_F(Utf8Load, MalformedInputRaisesWithTheOffendingBytesAndKeepsWhatWasStored) {
	struct Case {
		Bytes in;
		// The error carries the bytes from the offending lead on, four at most: FF C D E leaves
		// out the F, and C3 28 is shorter because the input ends.
		Bytes arg;
		// Text decoded before the bad sequence stays in the target with its tail set, so a caller
		// that catches the error sees a valid, shorter string.
		std::u32string kept;
	} cases[] = {
		{{0xC3, 0x28}, {0xC3, 0x28}, U""},
		{{'A', 'B', 0xFF, 'C', 'D', 'E', 'F'}, {0xFF, 'C', 'D', 'E'}, U"AB"},
		{{'A', 0xE4, 0xB8, 0xAD, 0xED, 0xB0, 0x80}, {0xED, 0xB0, 0x80}, U"A\u4E2D"},
	};
	for (const Case& c : cases) {
		Cell v = make_string(U"", 1);
		uint32_t code = raised_code([&] { unicode::load_utf8_into(c.in.data(), uint32_t(c.in.size()), &v, nullptr); });
		EXPECT_EQ(code, INVALID_UTF8);
		ASSERT_TRUE(last_error_has_arg);
		EXPECT_EQ(cell::type_of(&last_error_arg), T_BINARY);
		EXPECT_EQ(bytes_of(last_error_arg.data2), c.arg);
		EXPECT_EQ(text_of(v.data2), c.kept);
	}
}

using Utf8Encode = TextTest;

TEST_F(Utf8Encode, EncodesEachLengthAndRefusesAboveTheLastCodepoint) {
	// The rows take both sides of each change in length, such as 0x7FF with two bytes and 0x800
	// with three. The surrogate U+D800 is encoded like any three-byte codepoint.
	struct Case {
		uint32_t cp;
		Bytes bytes;
	} cases[] = {
		{0x00, {0x00}},
		{0x7F, {0x7F}},
		{0x80, {0xC2, 0x80}},
		{0x7FF, {0xDF, 0xBF}},
		{0x800, {0xE0, 0xA0, 0x80}},
		{0xD800, {0xED, 0xA0, 0x80}},
		{0xFFFF, {0xEF, 0xBF, 0xBF}},
		{0x10000, {0xF0, 0x90, 0x80, 0x80}},
		{0x10FFFF, {0xF4, 0x8F, 0xBF, 0xBF}},
	};
	for (const Case& c : cases) {
		uint8_t out[4];
		uint32_t n = unicode::encode_utf8(c.cp, out);
		EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.cp;
		// The length function must agree with the encoder, because a buffer sized by one is filled
		// by the other.
		EXPECT_EQ(unicode::codepoint_utf8_length(c.cp), n);
	}
	for (uint32_t bad : {0x110000u, 0xFFFFFFFFu}) {
		uint8_t out[4];
		EXPECT_EQ(raised_code([&] { unicode::encode_utf8(bad, out); }), INVALID_CHAR);
		EXPECT_EQ(raised_code([&] { unicode::codepoint_utf8_length(bad); }), INVALID_CHAR);
		EXPECT_EQ(raised_code([&] { unicode::encode_utf8_bounded(bad, out, 4); }), INVALID_CHAR);
	}
}

TEST_F(Utf8Encode, BoundedEncodingWritesOnlyWhatFits) {
	// The character is cut in the middle when room runs out: U+20AC with room 2 writes E2 82 and
	// returns 2. Negative room counts as none, and room 9 still writes just three bytes.
	struct Case {
		int32_t room;
		Bytes bytes;
	} cases[] = {{-1, {}}, {0, {}}, {1, {0xE2}}, {2, {0xE2, 0x82}}, {3, {0xE2, 0x82, 0xAC}}, {9, {0xE2, 0x82, 0xAC}}};
	for (const Case& c : cases) {
		uint8_t out[4] = {};
		uint32_t n = unicode::encode_utf8_bounded(0x20AC, out, c.room);
		EXPECT_EQ(Bytes(out, out + n), c.bytes) << c.room;
	}
}

TEST_F(Utf8Encode, ValueEncodesFromItsHeadIntoItsScratchBuffer) {
	struct Case {
		std::u32string text;
		uint32_t width;
		uint32_t head;
		// Counts source units from the head, not bytes: head 2 with limit 2 takes "cd" from
		// "abcdef". Here 0 means nothing and -1 means no limit.
		int32_t max_units;
		// Each LF grows to CR LF, so three one-byte units become six bytes and the output size
		// cannot be taken from the text length.
		bool crlf;
		Bytes bytes;
	} cases[] = {
		{U"A\u00E9\n", 1, 0, -1, false, {0x41, 0xC3, 0xA9, 0x0A}},
		{U"A\u00E9\n", 1, 0, -1, true, {0x41, 0xC3, 0xA9, 0x0D, 0x0A}},
		{U"\n\n\n", 1, 0, -1, true, {0x0D, 0x0A, 0x0D, 0x0A, 0x0D, 0x0A}},
		{U"\u4E2D\n", 2, 0, -1, true, {0xE4, 0xB8, 0xAD, 0x0D, 0x0A}},
		{U"x\U0001F600y", 4, 1, -1, false, {0xF0, 0x9F, 0x98, 0x80, 'y'}},
		{U"abcdef", 1, 2, 2, false, {'c', 'd'}},
		{U"abcdef", 1, 0, 0, false, {}},
		{U"abc", 1, 9, -1, false, {}},  // head past the tail
		{std::u32string(U"a\0b", 3), 1, 0, -1, false, {'a', 0, 'b'}},
	};
	for (const Case& c : cases) {
		Cell v = make_string(c.text, c.width);
		// The head is an index in units whatever the width, so 1 skips the "x" of a four-byte
		// string. A head beyond the tail gives an empty result.
		v.data1 = c.head;
		int32_t count = c.max_units;
		uint8_t* out = unicode::to_utf8_crlf(&v, &count, c.crlf);
		ASSERT_NE(v.data3, 0u);
		EXPECT_EQ(out, memory::series(v.data3)->data());
		EXPECT_EQ(Bytes(out, out + count), c.bytes);
		EXPECT_EQ(out[count], 0);
		// The scratch buffer has to hold the terminator as well as the counted bytes.
		EXPECT_LE(uint32_t(count) + 1, memory::series(v.data3)->size);
	}
}

TEST_F(Utf8Encode, UnitAboveTheLastCodepointRaisesInvalidChar) {
	Cell v = make_string(U"a", 4);
	// Writes the raw unit straight into the buffer, which puts a value in the string that no
	// codepoint has. Both the size pass and the encoding pass must raise on it.
	unicode::put_unit(memory::buffer_of(&v)->data(), 4, 0x110000);
	Series* s = memory::buffer_of(&v);
	EXPECT_EQ(raised_code([&] { unicode::utf8_size(s->head_ptr(), s->tail_ptr(), 4); }), INVALID_CHAR);
	int32_t count = -1;
	EXPECT_EQ(raised_code([&] { unicode::to_utf8(&v, &count); }), INVALID_CHAR);
}

TEST_F(Utf8Encode, SizeMatchesWhatIntoWrites) {
	Cell v = make_string(U"A\u00E9\u4E2D\U0001F600", 4);
	Series* s = memory::buffer_of(&v);
	uint32_t size = unicode::utf8_size(s->head_ptr(), s->tail_ptr(), 4);
	EXPECT_EQ(size, 10u);
	// The size excludes the terminator, hence one more byte. The 0xEE filling makes a terminator
	// that was not written show up.
	Bytes out(size + 1, 0xEE);
	EXPECT_EQ(unicode::to_utf8_into(&v, out.data(), -1, true), size);
	EXPECT_EQ(out[size], 0);
	EXPECT_EQ(Bytes(out.begin(), out.begin() + size), utf8_bytes(U"A\u00E9\u4E2D\U0001F600"));
	// The limit of 2 covers A with one byte and the next character with two, so 3 is returned.
	EXPECT_EQ(unicode::to_utf8_into(&v, out.data(), 2, false), 3u);
}

TEST_F(Utf8Encode, PartStopsAtTheBufferSizeAndKeepsRoomForTheTerminator) {
	struct Case {
		uint32_t size;
		// Zero and negative values both mean no limit here, unlike in to_utf8_crlf, where zero
		// encodes nothing. A limit beyond the text is harmless.
		int32_t max_units;
		bool terminate;
		Bytes bytes;
	} cases[] = {
		{16, 0, true, {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'z'}},
		{16, -5, false, {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'z'}},
		{16, 99, true, {0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'z'}},
		{16, 1, true, {0xC3, 0xA9}},
		{4, 0, true, {0xC3, 0xA9, 0xE2}},
		{4, 0, false, {0xC3, 0xA9, 0xE2, 0x82}},
		{1, 0, true, {}},
		{0, 0, true, {}},
	};
	for (const Case& c : cases) {
		Cell v = make_string(U"\u00E9\u20ACz", 2);
		// Four extra bytes past the stated size act as a guard zone, which the last loop checks
		// for writes.
		Bytes out(c.size + 4, 0xEE);
		uint32_t n = unicode::to_utf8_part(&v, out.data(), c.size, c.max_units, c.terminate);
		EXPECT_EQ(Bytes(out.begin(), out.begin() + n), c.bytes) << "size " << c.size;
		// With size 4 the terminator takes one byte, so three bytes of text remain and the second
		// character is cut after E2. Size 1 holds only the terminator, and size 0 has no room even
		// for that.
		if (c.terminate && c.size > 0) {
			EXPECT_EQ(out[n], 0);
		}
		for (uint32_t i = c.size; i < out.size(); i++) EXPECT_EQ(out[i], 0xEE) << "written past the buffer";
	}
}

using Utf16 = TextTest;

TEST_F(Utf16, LoadsAtTheWidthTheUnitsNeed) {
	// Units are little-endian byte pairs, so 3D D8 00 DE reads as D83D DE00 and joins to U+1F600.
	// A surrogate unit asks for width 4 even when unpaired. With CR handling on, CR is dropped and
	// not turned into LF, so a lone one vanishes, unlike in the UTF-8 loader.
	const TextCase cases[] = {
		{{0x3D, 0xD8, 0x00, 0xDE}, false, U"\U0001F600", 4},
		{{0x41, 0x00, 0xE9, 0x00}, false, U"A\u00E9", 1},
		{{0x41, 0x00, 0x2D, 0x4E}, false, U"A\u4E2D", 2},
		{{0x41, 0x00, 0x0D, 0x00, 0x0A, 0x00, 0x0D, 0x00, 0x42, 0x00}, true, U"A\nB", 1},
		{{0x41, 0x00, 0x0D, 0x00, 0x2D, 0x4E}, false, U"A\r\u4E2D", 2},
		{{0x41, 0x00, 0x0D, 0x00, 0x2D, 0x4E}, true, U"A\u4E2D", 2},
		{{0x0D, 0x00, 0x3D, 0xD8, 0x00, 0xDE}, true, U"\U0001F600", 4},
		// Unpaired surrogates are kept as themselves.
		{{0x3D, 0xD8, 0x41, 0x00}, false, U"\xD83D" U"A", 4},
		{{0x41, 0x00, 0x3D, 0xD8}, false, U"A\xD83D", 4},
		{{0x00, 0xDE, 0x41, 0x00}, false, U"\xDE00" U"A", 4},
		{{0x3D, 0xD8, 0x3D, 0xD8, 0x00, 0xDE}, false, U"\xD83D\U0001F600", 4},
		{{}, false, U"", 1},
	};
	for (const TextCase& c : cases) {
		unicode::Loaded got = unicode::load_utf16(c.in.data(), uint32_t(c.in.size() / 2), nullptr, c.cr);
		Series* s = memory::series(got.node);
		EXPECT_EQ(text_of(got.node), c.text);
		EXPECT_EQ(s->unit(), c.width);
		// The width scan on its own must agree with the loader, also for rows where CR is removed.
		EXPECT_EQ(unicode::utf16_unit_width(c.in.data(), uint32_t(c.in.size() / 2)), c.width);
		EXPECT_TRUE(s->flags & SERIES_UTF16);
		EXPECT_EQ(got.tail, s->tail);
	}
}

TEST_F(Utf16, LoadsFromTheValuesOwnScratchBuffer) {
	Cell v = make_string(U"old", 1);
	const uint16_t answer[] = {'/', 't', 0x4E2D, 'p'};
	std::memcpy(unicode::scratch_buffer(&v, sizeof answer), answer, sizeof answer);
	// A null source means that the units already lie in the scratch buffer of the target cell, and
	// the count is in 16-bit units: four here, from 8 bytes.
	unicode::load_utf16(nullptr, 4, &v, false);
	EXPECT_EQ(text_of(v.data2), U"/t\u4E2Dp");
	// The excessive count has to be limited by the scratch buffer's size. Only the amount is
	// checked, since nothing defined the contents beyond the four units.
	unicode::load_utf16(nullptr, 1000000, &v, false);  // a count beyond the scratch buffer
	EXPECT_LE(memory::buffer_of(&v)->used(), memory::series(v.data3)->size);
}

TEST_F(Utf16, EncodesPairsAndLineEndsIntoTheScratchBuffer) {
	struct Case {
		std::u32string text;
		uint32_t width;
		// Limits source units while the count returned is in 16-bit units: three units of the "x"
		// row become five, one for x, two for the pair and two for CR LF.
		int32_t max_units;
		bool crlf;
		std::u16string units;
	} cases[] = {
		{U"\U00010000", 4, -1, true, u"\xD800\xDC00"},
		{U"\U0010FFFF", 4, -1, false, u"\xDBFF\xDFFF"},
		{U"a\nb", 1, -1, true, u"a\r\nb"},
		{U"a\nb", 1, -1, false, u"a\nb"},
		{U"\u4E2D\n", 2, -1, true, u"\u4E2D\r\n"},
		{U"\u4E2D\n", 2, -1, false, u"\u4E2D\n"},
		{U"x\U0001F600\ny", 4, 3, true, u"x\xD83D\xDE00\r\n"},
		{U"abc", 1, 0, true, u""},
	};
	for (const Case& c : cases) {
		Cell v = make_string(c.text, c.width);
		int32_t count = c.max_units;
		uint16_t* out = unicode::to_utf16_part(&v, &count, c.crlf);
		ASSERT_NE(out, nullptr);
		EXPECT_EQ(std::u16string(out, out + count), c.units);
		EXPECT_EQ(out[count], 0);
		// The count is in 16-bit units and the buffer size in bytes, so the count plus terminator
		// is doubled.
		EXPECT_LE((uint32_t(count) + 1) * 2, memory::series(v.data3)->size);
	}
	Cell v = make_string(U"\U00010000", 4);
	// No count comes back from this form, so the caller relies on the zero after the pair, which
	// is why three units are compared.
	uint16_t* out = unicode::to_utf16(&v);
	EXPECT_EQ(std::u16string(out, out + 3), std::u16string(u"\xD800\xDC00\0", 3));
}

TEST_F(Utf16, CodepointAboveTheLastGivesNoConversion) {
	Cell v = make_string(U"ab", 4);
	unicode::put_unit(memory::buffer_of(&v)->data() + 4, 4, 0x110000);
	int32_t count = -1;
	// Null is the failure signal here, where the UTF-8 encoders raise. The bad unit is the second
	// one, so the call fails although the first could be converted.
	EXPECT_EQ(unicode::to_utf16_part(&v, &count, false), nullptr);
	uint16_t out[2] = {7, 7};
	// A return of 0 means nothing was written, and the output keeps its old contents.
	EXPECT_EQ(unicode::encode_utf16(0x110000, out), 0u);
	EXPECT_EQ(out[0], 7);
}

TEST_F(Utf16, AsciiIsZeroExtended) {
	uint16_t out[8];
	unicode::ascii_to_utf16("*** A", out);
	// Five characters and the terminator make six units, and the comparison of six includes that
	// zero.
	EXPECT_EQ(std::u16string(out, out + 6), std::u16string(u"*** A", 6));
}

using CodePage = TextTest;

TEST_F(CodePage, Cp1251DecodesThroughThePublishedTable) {
	// Width follows the mapped codepoints, not the bytes: A0 and A9 map to themselves and fit one
	// byte, while FF becomes U+044F and needs two. Byte 98 keeps its own value. A lone CR at the
	// end becomes LF when CR handling is on.
	const TextCase cases[] = {
		{{0xC0, 0xE1, 0x98, 0xB9, 0x88, 0x41}, false, U"\u0410\u0431\u0098\u2116\u20AC" U"A", 2},
		{{0x41, 0xA0, 0xA4, 0xFF}, false, U"A\u00A0\u00A4\u044F", 2},
		{{0x41, 0xA0, 0xA9}, false, U"A\u00A0\u00A9", 1},
		{{'a', '\r', '\n', 'b', '\r'}, true, U"a\nb\n", 1},
		{{'a', '\r', '\n'}, false, U"a\r\n", 1},
	};
	for (const TextCase& c : cases) {
		unicode::Loaded got = unicode::load_cp1251(c.in.data(), uint32_t(c.in.size()), nullptr, c.cr);
		EXPECT_EQ(text_of(got.node), c.text);
		EXPECT_EQ(memory::series(got.node)->unit(), c.width);
	}
	Cell v = make_string(U"\U0001F600", 4);
	Bytes in{0xC0, 'x'};
	unicode::load_cp1251(in.data(), 2, &v, false);
	EXPECT_EQ(text_of(v.data2), U"\u0410x");
	EXPECT_EQ(memory::buffer_of(&v)->unit(), 4u) << "a given buffer is not narrowed";
}
