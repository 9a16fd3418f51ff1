/*
 * Implements file names as a string type that borrows most actions from url!. Names cross to the
 * operating system through a pair of converters, append_os_name inwards and to_os_path outwards,
 * which keep bytes that are not UTF-8. Molding writes the bare form when the characters allow it
 * and the quoted form otherwise. Reading, writing, deleting, renaming and querying go through the
 * handlers in io, and raise not-done while a handler is null.
 */
#include "runtime/datatypes/file.h"

#include "runtime/datatypes/string.h"
#include "runtime/datatypes/url.h"
#include "runtime/evaluator/stack.h"
#include "runtime/platform.h"
#include "runtime/utf8.h"

namespace vyn::file {

SimpleIo io{};

Cell* load(Cell* out, const uint8_t* bytes, uint32_t size, int32_t encoding) {
	string::load_at(out, bytes, size, encoding);
	cell::set_type(out, T_FILE);
	return out;
}

Cell* push(const Cell* value) { return stack::push(value); }

void get_current_dir(Cell* out) {
	std::string dir = platform::get_current_dir();
	append_os_name(out, dir);
	// The closing slash lets a relative name be appended directly; an empty answer becomes "/".
	if (dir.empty() || dir.back() != '/') string::append_char(out, '/');
}

void path_to_local(Cell* file, Cell* out, bool absolute) {
	Cell v = *file;
	// Looks at the character at the value's own position (data1), not at the head of the series.
	// With /tmp as current directory `a.txt` becomes `/tmp/a.txt`, while `/a.txt` is kept.
	bool rooted = string::vs_length(&v) > 0 && string::abs_char_at(&v, v.data1) == '/';
	if (absolute && !rooted) get_current_dir(out);
	string::append_string(out, &v, -1);
}

namespace {

// A byte that does not decode is stored as 0xDC00 plus its value: 0xFF becomes 0xDCFF and turns
// back into 0xFF. These are surrogates, which valid UTF-8 never yields, so they cannot clash with
// a real character.
constexpr uint32_t ESCAPED_BYTE = 0xDC00;
inline bool is_escaped_byte(uint32_t c) { return c >= ESCAPED_BYTE + 0x80 && c <= ESCAPED_BYTE + 0xFF; }

}  // namespace

std::string to_os_path(Cell* file) {
	Cell v = *file;
	string::Text t = string::text_of(&v);
	std::string path;
	path.reserve(t.length);
	for (uint32_t i = 0; i < t.length; i++) {
		uint32_t c = t.unit(i);
		if (c < 0x80) {
			path += char(c);
		} else if (is_escaped_byte(c)) {
			path += char(c - ESCAPED_BYTE);
		} else {
			uint8_t bytes[4];
			path.append(reinterpret_cast<const char*>(bytes), unicode::encode_utf8(c, bytes));
		}
	}
	return path;
}

void append_os_name(Cell* out, std::string_view bytes) {
	// The strict decoder (no overlong forms, no surrogates) reads until a
	// byte below 0x80: the copy ends in a NUL.
	std::string text(bytes);
	auto* p = reinterpret_cast<const uint8_t*>(text.c_str());
	const uint8_t* end = p + text.size();
	while (p < end) {
		int32_t cp;
		const uint8_t* next = unicode::fast_decode_utf8_char(p, &cp);
		if (cp < 0 || next > end) {
			// Only one byte is given up, and decoding resumes at the next: C3 28 gives 0xDCC3 and
			// then an ordinary paren.
			string::append_char(out, ESCAPED_BYTE + *p);
			p++;
		} else {
			string::append_char(out, uint32_t(cp));
			p = next;
		}
	}
}

namespace {

[[noreturn]] void not_done() { errors::fire(errors::id::internal_not_done); }

// Characters that the bare form cannot hold: below 127 and outside the URL
// set, the parens, which end a bare file, and surrogates, which only an
// escape can write.
bool needs_quotes(Cell* file, uint32_t n) {
	string::Text t = string::text_of(file);
	for (uint32_t i = 0; i < n; i++) {
		uint32_t c = t.unit(i);
		if (c < 127 ? !url::in_url_set(c) || c == '(' || c == ')' : unicode::is_surrogate(c)) return true;
	}
	return false;
}

// %"..." reads carets as escapes but ends at the first double quote: a
// caret or a control character is written with its caret escape, a double
// quote as "^(22)", so that the path loads back as it was.
int32_t mold_text(const Cell* value, Cell* buffer, const Cell* arg, int32_t part, bool quoted) {
	Cell v = *value;
	uint32_t n = string::vs_length(&v);
	// The limit counts characters of the name, not of the output, applies only when arg is
	// present, and treats a negative part as 0.
	if (arg && uint32_t(part < 0 ? 0 : part) < n) n = uint32_t(part < 0 ? 0 : part);
	string::append_char(buffer, '%');
	if (string::vs_length(&v) == 0) {
		string::append_literal(buffer, "\"\"");
		return part - 3;
	}
	if (!quoted && !needs_quotes(&v, n)) {
		string::append_range(buffer, v.data2, v.data1, n);
		return part - int32_t(n) - 1;
	}
	// Starts at 2 for the quotes; the percent sign is the extra 1 taken off at the end. For `a b`
	// and a part of 10, 2 + 3 are written and 10 - 5 - 1 = 4 is answered.
	uint32_t written = 2;
	string::append_char(buffer, '"');
	for (uint32_t i = 0; i < n; i++) {
		uint32_t c = string::abs_char_at(&v, v.data1 + i);
		if (c == '"') {
			string::append_literal(buffer, "^(22)");
			written += 5;
			continue;
		}
		bool escape = c < 32 || c == '^' || c == 127 || unicode::is_surrogate(c);
		written += escape ? string::append_escaped_char(buffer, c, true, false) : (string::append_char(buffer, c), 1);
	}
	string::append_char(buffer, '"');
	return part - int32_t(written) - 1;
}

int32_t mold(const Cell* value, Cell* buffer, bool, bool, bool, const Cell* arg, int32_t part, int32_t) {
	return mold_text(value, buffer, arg, part, false);
}

Cell* read(Cell* source, const Cell* part, const Cell* seek, bool binary, bool lines, bool, const Cell* as) {
	if (as || !io.read) not_done();
	// The handler works on a pushed copy and a fresh slot above it. The result is copied into
	// source before the stack top drops back and gives up both slots.
	Cell* base = stack::top;
	Cell* kept = stack::push(source);
	Cell* out = stack::alloc_slot();
	cell::make_none(out);
	io.read(kept, part, seek, binary, lines, out);
	*source = *out;
	stack::top = base;
	return source;
}

Cell* write(Cell* destination, Cell* data, bool binary, bool lines, bool, bool append, const Cell* part,
	const Cell* seek, const Cell* allow, const Cell* as) {
	if (allow || as || !io.write) not_done();
	io.write(destination, data, part, seek, binary, append, lines);
	cell::make_unset(destination);
	return destination;
}

Cell* delete_file(Cell* file) {
	if (!io.delete_) not_done();
	// The handler reads the name before the same cell is overwritten with the answer.
	cell::make_logic(file, io.delete_(file));
	return file;
}

Cell* rename(Cell* from, Cell* to) {
	if (!io.rename) not_done();
	cell::make_logic(from, io.rename(from, to));
	return from;
}

Cell* query(Cell* file) {
	if (!io.query) not_done();
	// A separate cell keeps the name readable while the handler fills in the result, which is none
	// if it sets nothing.
	Cell out;
	cell::make_none(&out);
	io.query(file, &out);
	*file = out;
	return file;
}

}  // namespace

int32_t mold_in_quotes(const Cell* value, Cell* out, const Cell* arg, int32_t part) {
	return mold_text(value, out, arg, part, true);
}

void init_type() {
	using registry::slot_bit;
	// Slots listed here are not inherited from url!. Open is among them without an entry in the
	// row, so url!'s open is not taken over.
	constexpr uint64_t own = slot_bit(A_MOLD) | slot_bit(A_DELETE) | slot_bit(A_QUERY) | slot_bit(A_READ) |
		slot_bit(A_RENAME) | slot_bit(A_WRITE) | slot_bit(A_OPEN);
	ActionRow row{};
	row.mold = mold;
	row.delete_ = delete_file;
	row.query = query;
	row.read = read;
	row.rename = rename;
	row.write = write;
	registry::register_type(T_FILE, T_URL, "file!", row, registry::INHERIT_ALL & ~own);
}

}  // namespace vyn::file
