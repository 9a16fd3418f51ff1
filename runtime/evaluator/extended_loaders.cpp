// Token loaders of the literals whose datatypes live in their own modules:
// pairs, tuples, points, money, dates, refs and binaries.
#include "runtime/evaluator/extended_loaders.h"

#include <cmath>
#include <cstring>

#include "runtime/datatypes/binary.h"
#include "runtime/datatypes/binary_base.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/money.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point2d.h"
#include "runtime/datatypes/point3d.h"
#include "runtime/datatypes/ref.h"
#include "runtime/datatypes/spans.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/token_loaders.h"

namespace vyn::lexer {

namespace {

constexpr uint32_t FLAG_POINT = 0x10000000u;

// Reads one side of a pair from `start` up to `end`. An empty side is refused too, so "x4" and
// "3x" both fail; `token_end` only sets how far the reported text reaches.
int32_t integer_part(Scan& s, const uint8_t* start, const uint8_t* end, const uint8_t* token_end) {
	int32_t error = 0;
	int32_t v = scan_integer(start, 1, uint32_t(end - start), &error);
	if (error || start == end) fail(s, start, token_end, T_PAIR);
	return v;
}

// Splits at the first "x" of either case: "3x4" gives 3 and 4. As in the other loaders here, a
// false `build` still validates the token and fails on a bad one, but emits no value.
void pair_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool build) {
	if (flags & FLAG_POINT) fail(s, start, end, T_PAIR);
	const uint8_t* x = start;
	while (x < end && *x != 'x' && *x != 'X') x++;
	if (x == end) fail(s, start, end, T_PAIR);
	int32_t a = integer_part(s, start, x, end);
	int32_t b = integer_part(s, x + 1, end, end);
	if (build) pair::make_at(emit(s), a, b);
}

void tuple_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t, bool build) {
	uint8_t bytes[12];
	uint32_t count = 0;
	const uint8_t* p = start;
	// The test is `<=` so that a trailing dot is caught: in "1.2.3." the last round starts with p
	// == end, finds no digit and fails. After a well-formed last part p is end + 1, which ends the
	// loop.
	while (p <= end) {
		const uint8_t* q = p;
		uint32_t v = 0;
		while (q < end && *q >= '0' && *q <= '9') {
			v = v * 10 + uint32_t(*q - '0');
			// Checked at each digit, so v never passes 2559 and cannot wrap however long the run
			// of digits is.
			if (v > 255) fail(s, start, end, T_TUPLE);
			q++;
		}
		// The count is tested before the store below, which keeps writes inside the 12 bytes.
		if (q == p || count == 12 || (q < end && *q != '.')) fail(s, start, end, T_TUPLE);
		bytes[count++] = uint8_t(v);
		p = q + 1;
	}
	if (count < 3) fail(s, start, end, T_TUPLE);
	if (build) tuple::make_at(emit(s), count, bytes);
}

void date_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t, bool build) {
	Cell value;
	// Scanned into a local cell, so nothing is emitted for a token that fails.
	if (!date::scan(start, end, &value)) fail(s, start, end, T_DATE);
	if (build) *emit(s) = value;
}

void money_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t, bool build) {
	Cell value;
	spans::Units text{start, uint32_t(end - start), 1};
	if (!money::scan(text, &value)) fail(s, start, end, T_MONEY);
	if (build) *emit(s) = value;
}

// "(x, y)" or "(x, y, z)": the token runs from after "(" to after ")".
void point_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t, bool build) {
	float c[3];
	int n = 0;
	const uint8_t* p = start;
	bool closed = false;
	// Each round reads one component and the blanks around it. "1, 2)" ends with n = 2 and
	// `closed` set; a token that runs out before ")" leaves `closed` false and is refused after
	// the loop.
	while (p < end && !closed) {
		while (p < end && (*p == ' ' || *p == '\t')) p++;
		const uint8_t* q = p;
		while (q < end && *q != ',' && *q != ')' && *q != ' ' && *q != '\t') q++;
		// An empty component fails here, as in "1,,2)" or "1,2,)", and so does a fourth one,
		// before it could be written past c[2].
		if (q == p || n == 3) fail(s, start, end, n == 2 ? T_POINT3D : T_POINT2D);
		if (q - p >= 313) fail(s, start, end, T_FLOAT);
		// A component with "#" is a special float (a float32 overflow molds
		// as "1.#INF").
		int32_t error = 0;
		double d;
		if (std::memchr(p, '#', size_t(q - p)))
			error = special_float(p, q, &d) ? 0 : -1;
		else
			d = scan_float(p, 1, uint32_t(q - p), &error);
		if (error) fail(s, start, end, T_FLOAT);
		// Components are scanned as doubles and narrowed here, so digits beyond float precision
		// are lost.
		c[n++] = float(d);
		while (q < end && (*q == ' ' || *q == '\t')) q++;
		if (q < end && *q == ')') closed = true;
		p = q + 1;
	}
	Type t = n == 3 ? T_POINT3D : T_POINT2D;
	if (!closed || n < 2) fail(s, start, end, t);
	if (!build) return;
	if (n == 2)
		point2D::make_at(emit(s), c[0], c[1]);
	else
		point3D::make_at(emit(s), c[0], c[1], c[2]);
}

// "@name": the text after the at-sign, whose bytes must be UTF-8 as a
// string's must.
void ref_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t flags, bool build) {
	// A lone "@" passes this test and gives an empty text.
	if (end - start < 1 || *start != '@') fail(s, start, end, T_REF);
	if (build)
		load_text(s, emit(s), start + 1, end, flags, false, T_REF);
	else
		check_text(s, start + 1, end, false, T_REF);
}

// "#{...}" with an optional decimal base before the "#": 16 (the default),
// 64 or 2.
void binary_loader(Scan& s, const uint8_t* start, const uint8_t* end, uint32_t, bool build) {
	const uint8_t* hash = start;
	uint32_t base = 0;
	while (hash < end && *hash >= '0' && *hash <= '9') {
		// The cap keeps a long run of digits from wrapping round to a valid base: the value stops
		// growing at 9999 at most, while the remaining digits are still consumed.
		if (base < 1000) base = base * 10 + uint32_t(*hash - '0');
		hash++;
	}
	if (hash == start) base = 16;
	// The length test comes first: it keeps the reads of hash[0], hash[1] and end[-1] inside the
	// token and makes the two braces distinct bytes. "#{}" is the shortest form accepted here,
	// with a count of 0.
	if (end - hash < 3 || hash[0] != '#' || hash[1] != '{' || end[-1] != '}') fail(s, start, end, T_BINARY);
	const uint8_t* body = hash + 2;
	uint32_t count = uint32_t(end - 1 - body);
	uint64_t room = binary::decoded_room(int32_t(base), count);
	if (room == 0) fail(s, start, end, T_BINARY);
	Cell value;
	// The buffer is made even when `build` is false, because decoding is what validates the body
	// and it needs somewhere to write.
	binary::make_at(&value, uint32_t(room));
	Series* buffer = memory::buffer_of(&value);
	int64_t n = binary::decode_literal(buffer->head_ptr(), int32_t(base), body, count);
	if (n < 0) fail(s, start, end, T_BINARY);
	// The decoder is handed only a raw pointer and cannot move the tail, so the length is set here
	// from the bytes it reports, not from the room reserved.
	buffer->tail = buffer->head + uint32_t(n);
	if (build) *emit(s) = value;
}

}  // namespace

// The loaders have internal linkage, so the lexer reaches them through these pointers; call this
// before loading source that holds such literals.
void install_extended_loaders() {
	extended.binary = binary_loader;
	extended.ref = ref_loader;
	extended.pair = pair_loader;
	extended.tuple = tuple_loader;
	extended.money = money_loader;
	extended.date = date_loader;
	extended.point = point_loader;
}

}  // namespace vyn::lexer
