/*
 * Moves bytes between Linux files or standard output and the runtime's values. The lower layer
 * works on descriptors and path strings and reports failure by return value; the upper layer takes
 * cells, converts them to paths and bytes, and raises runtime errors. A read goes through a Sink,
 * a callback that supplies room as the data arrives, so the same reading loop fills a C heap
 * buffer or a binary! series directly. Because the sink learns of bytes only when asked for more
 * room, the caller must set the final size from the returned count. init hands the cell-level
 * functions to the file datatype and has to run before that datatype does any input or output.
 */
#include "runtime/io/simple_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/date.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/unicode.h"
#include "runtime/utf8.h"

namespace vyn::simple_io {

namespace {

// Room taken first for a file whose size is not known; it doubles from there.
constexpr size_t UNKNOWN_SIZE_CHUNK = 65536;
// The most one read or write call moves on Linux.
constexpr size_t MAX_TRANSFER = 0x7FFFF000;

// A C string for the system, or false when the path holds a NUL (it would
// name another file).
bool usable(const std::string& path) { return path.find('\0') == std::string::npos; }

// Closes a descriptor when it goes out of scope.
struct Descriptor {
	// A negative value means there is nothing to close; write_file sets -1 here to take the
	// closing over itself.
	int fd;
	explicit Descriptor(int f) : fd(f) {}
	// Copying is ruled out because two owners would close the same number twice, and the second
	// close could hit a file opened in between.
	Descriptor(const Descriptor&) = delete;
	Descriptor& operator=(const Descriptor&) = delete;
	~Descriptor() {
		if (fd >= 0) close_file(fd);
	}
};

// Reads and drops `count` bytes of a stream that cannot seek; false on a
// read failure. Reaching the end first is no failure.
bool skip_bytes(int fd, uint64_t count) {
	auto scratch = std::make_unique<uint8_t[]>(UNKNOWN_SIZE_CHUNK);
	while (count > 0) {
		size_t chunk = count < UNKNOWN_SIZE_CHUNK ? size_t(count) : UNKNOWN_SIZE_CHUNK;
		int64_t got = read_data(fd, scratch.get(), chunk);
		if (got < 0) return false;
		// read_data returns short only at the end of the stream, so a short count means there is
		// nothing left to skip.
		if (size_t(got) < chunk) return true;
		count -= chunk;
	}
	return true;
}

// Reads a file of known size: one allocation, read until `want` bytes or the
// end (the file may have shrunk meanwhile).
std::optional<size_t> read_known(int fd, uint64_t want, Sink sink) {
	// Matters only where size_t is narrower than 64 bits; the cast below would otherwise cut the
	// size.
	if (want > SIZE_MAX) return std::nullopt;
	uint8_t* area = sink.room(sink.self, 0, size_t(want));
	if (!area) return std::nullopt;
	int64_t got = read_data(fd, area, size_t(want));
	if (got < 0) return std::nullopt;
	return size_t(got);
}

// Reads a stream of unknown size until its end or `limit` bytes, in room
// that doubles.
std::optional<size_t> read_unknown(int fd, uint64_t limit, Sink sink) {
	// Bytes read so far; `room` is what the sink has granted, and used <= room <= limit holds
	// throughout.
	size_t used = 0;
	size_t room = 0;
	uint8_t* area = nullptr;
	while (used < limit) {
		if (used == room) {
			// Without a limit the room goes 65536, 131072, 262144 and so on. With a limit of
			// 100000 it goes 65536, then 100000, so no read can pass the limit.
			size_t next = room == 0 ? UNKNOWN_SIZE_CHUNK : room > SIZE_MAX / 2 ? SIZE_MAX : room * 2;
			if (next > limit) next = size_t(limit);
			// Growing may move the bytes, so the area pointer is taken anew each time; `used`
			// tells the sink how many bytes must survive the move.
			area = sink.room(sink.self, used, next);
			if (!area) return std::nullopt;
			room = next;
		}
		// A pipe may hand over less than was asked, so a short read just goes round again; only 0
		// means the end.
		ssize_t got = ::read(fd, area + used, std::min(room - used, MAX_TRANSFER));
		if (got < 0) {
			if (errno == EINTR) continue;
			return std::nullopt;
		}
		if (got == 0) break;
		used += size_t(got);
	}
	return used;
}

// The Sink callback over a Bytes. It records the bytes read before this call, not those that
// follow, hence the set_size the reader's caller still owes. A null return makes the read fail.
uint8_t* bytes_room(void* self, size_t used, size_t size) {
	Bytes* bytes = static_cast<Bytes*>(self);
	bytes->set_size(used);
	if (!bytes->reserve(size)) return nullptr;
	return bytes->data();
}

// Waits until a non-blocking descriptor takes more bytes.
bool wait_writable(int fd) {
	pollfd p{fd, POLLOUT, 0};
	for (;;) {
		// No timeout: the call blocks until the descriptor is ready or fails, and an interrupting
		// signal only restarts the wait.
		int n = poll(&p, 1, -1);
		if (n > 0) return (p.revents & (POLLERR | POLLNVAL)) == 0;
		if (n < 0 && errno != EINTR) return false;
	}
}

}  // namespace

// Grows the capacity to exactly `n`, never shrinks it, and leaves the size alone. When realloc
// fails the old block is still valid, so the contents survive a false return.
bool Bytes::reserve(size_t n) {
	if (n <= capacity_) return true;
	void* grown = std::realloc(data_, n);
	if (!grown) return false;
	data_ = static_cast<uint8_t*>(grown);
	capacity_ = n;
	return true;
}

// Adds bytes at the end, growing by doubling so that many small appends stay cheap: with 60 bytes
// in a capacity of 64, adding 10 needs 70 and takes 128. `bytes` must not point into this buffer,
// since growing may move it.
bool Bytes::append(const uint8_t* bytes, size_t n) {
	if (n == 0) return true;
	if (n > SIZE_MAX - size_) return false;
	size_t need = size_ + n;
	if (need > capacity_) {
		// Near SIZE_MAX doubling would wrap round, so the loop settles for the exact need instead.
		size_t next = capacity_ < 64 ? 64 : capacity_;
		while (next < need) next = next > SIZE_MAX / 2 ? need : next * 2;
		if (!reserve(next)) return false;
	}
	std::memcpy(data_ + size_, bytes, n);
	size_ += n;
	return true;
}

// The sink keeps a pointer to `bytes`, which must outlive it and stay where it is.
Sink sink_of(Bytes& bytes) { return Sink{&bytes, bytes_room}; }

// Returns a descriptor the caller must close, or -1. MODE_READ is tested first and wins over the
// other flags; any mode without it opens for writing and creates the file if needed.
int open_file(const std::string& path, uint32_t mode) {
	if (!usable(path)) return -1;
	if (mode & MODE_READ) {
		int fd;
		do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
		while (fd < 0 && errno == EINTR);
		if (fd < 0) return -1;
		// A directory opens for reading here, but holds no file's bytes.
		struct stat st;
		if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
			::close(fd);
			return -1;
		}
		return fd;
	}
	int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
	if (mode & MODE_APPEND) flags |= O_APPEND;
	// Old contents are dropped only for a plain write. With MODE_SEEK the bytes outside the
	// written range must stay, and with MODE_APPEND those before it.
	if (!(mode & (MODE_APPEND | MODE_SEEK))) flags |= O_TRUNC;
	int fd;
	do fd = ::open(path.c_str(), flags, 0666);
	while (fd < 0 && errno == EINTR);
	return fd;
}

// The size of a regular file, -1 on failure, and 0 for anything else. Callers therefore take 0 as
// "unknown", not as "empty".
int64_t file_size_q(int fd) {
	struct stat st;
	if (fstat(fd, &st) != 0) return -1;
	return S_ISREG(st.st_mode) ? int64_t(st.st_size) : 0;
}

bool seek_file(int fd, int64_t offset) { return offset >= 0 && lseek(fd, off_t(offset), SEEK_SET) == off_t(offset); }

// Keeps reading until `count` bytes or the end, so a result below `count` proves the end was
// reached; skip_bytes relies on this. An error gives -1 even when some bytes had already arrived.
int64_t read_data(int fd, uint8_t* buffer, size_t count) {
	size_t done = 0;
	while (done < count) {
		ssize_t got = ::read(fd, buffer + done, std::min(count - done, MAX_TRANSFER));
		if (got < 0) {
			if (errno == EINTR) continue;
			return -1;
		}
		if (got == 0) break;
		done += size_t(got);
	}
	return int64_t(done);
}

// Writes the whole range or returns false, in which case a first part may already have gone out.
bool write_data(int fd, const uint8_t* buffer, size_t count) {
	size_t done = 0;
	while (done < count) {
		ssize_t put = ::write(fd, buffer + done, std::min(count - done, MAX_TRANSFER));
		if (put < 0) {
			if (errno == EINTR) continue;
			// The descriptor may be non-blocking, as an inherited standard output can be; a full
			// pipe then means waiting, not failing.
			if ((errno == EAGAIN || errno == EWOULDBLOCK) && wait_writable(fd)) continue;
			return false;
		}
		// No progress on a non-empty request counts as failure; going round again could loop
		// forever.
		if (put == 0) return false;
		done += size_t(put);
	}
	return true;
}

// Not repeated on EINTR: Linux has released the number by then, and a second close could hit
// another file.
int close_file(int fd) { return ::close(fd); }

// A negative `part` means no limit, and a `seek` of zero or less starts at the beginning. The
// result is the number of bytes placed in the sink, or nullopt on failure. The sink may never be
// asked for room when the result is 0, so callers must cope with an untouched one.
std::optional<size_t> read_file(const std::string& path, int64_t part, int64_t seek, Sink sink) {
	Descriptor file(open_file(path, MODE_READ));
	if (file.fd < 0) return std::nullopt;
	int64_t size = file_size_q(file.fd);
	if (size < 0) return std::nullopt;
	// Tested after opening, so that a missing file still fails when no bytes are wanted.
	if (part == 0) return size_t(0);
	uint64_t limit = part > 0 ? uint64_t(part) : UINT64_MAX;
	if (size > 0) {
		uint64_t start = seek > 0 ? uint64_t(seek) : 0;
		if (start >= uint64_t(size)) return size_t(0);
		if (start > 0 && !seek_file(file.fd, int64_t(start))) return std::nullopt;
		// For 100 bytes, seek 90 and part 20, this asks for min(10, 20) = 10 bytes.
		return read_known(file.fd, std::min(uint64_t(size) - start, limit), sink);
	}
	// Size unknown: a pipe, a device, a /proc file, or an empty file.
	if (seek > 0 && lseek(file.fd, off_t(seek), SEEK_SET) != off_t(seek)) {
		// ESPIPE marks a stream that cannot seek, such as a pipe; there the offset is reached by
		// reading and dropping bytes. Other seek errors are final.
		if (errno != ESPIPE || !skip_bytes(file.fd, uint64_t(seek))) return std::nullopt;
	}
	return read_unknown(file.fd, limit, sink);
}

std::optional<Bytes> read_file(const std::string& path, int64_t part, int64_t seek) {
	Bytes bytes;
	std::optional<size_t> got = read_file(path, part, seek, sink_of(bytes));
	if (!got) return std::nullopt;
	bytes.set_size(*got);
	return bytes;
}

// Any `seek` from 0 up keeps the existing contents: 4 bytes written at offset 2 of a 10-byte file
// leave it 10 bytes long. A negative `seek` without `append` replaces the file. With `append` the
// offset is ignored, as O_APPEND puts each write at the end.
bool write_file(const std::string& path, const uint8_t* data, size_t size, int64_t seek, bool append) {
	uint32_t mode = MODE_WRITE | (append ? MODE_APPEND : 0) | (seek >= 0 ? MODE_SEEK : 0);
	Descriptor file(open_file(path, mode));
	if (file.fd < 0) return false;
	if (seek > 0 && !append && !seek_file(file.fd, seek)) return false;
	if (!write_data(file.fd, data, size)) return false;
	int fd = file.fd;
	// Ownership is taken back first, so the destructor does not close the number a second time.
	file.fd = -1;
	// A failed close can be the first report of a failed write (NFS, quotas).
	return close_file(fd) == 0;
}

bool write_stdout(const uint8_t* data, size_t size) { return write_data(STDOUT_FILENO, data, size); }

// Judges by spelling alone, without asking the file system: "a/", "." and "a/.." are directories,
// while "a..", "..." and "a" are not, even if a directory of that name exists.
bool dir_q(std::string_view s) {
	if (s.empty()) return false;
	char last = s.back();
	if (last == '/') return true;
	if (last != '.') return false;
	if (s.size() == 1 || s[s.size() - 2] == '/') return true;  // "." or ".../."
	if (s[s.size() - 2] != '.') return false;
	return s.size() == 2 || s[s.size() - 3] == '/';  // ".." or ".../.."
}

// Names without "." and "..", directories marked by a trailing slash. A failure part way gives
// nullopt, not a partial list.
std::optional<std::vector<std::string>> read_dir(const std::string& path) {
	if (!usable(path)) return std::nullopt;
	DIR* dir = opendir(path.c_str());
	if (!dir) return std::nullopt;
	std::unique_ptr<DIR, int (*)(DIR*)> owner(dir, closedir);
	std::vector<std::string> names;
	for (;;) {
		// readdir returns null both at the end and on an error; only errno, cleared beforehand,
		// tells them apart.
		errno = 0;
		dirent* entry = readdir(dir);
		if (!entry) {
			if (errno != 0) return std::nullopt;
			break;
		}
		std::string_view name = entry->d_name;
		if (name == "." || name == "..") continue;
		bool sub = entry->d_type == DT_DIR;
		if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
			// A link to a directory lists as one: reading it lists the target.
			struct stat st;
			// Follows the link, relative to the open directory. A link whose target is gone fails
			// here and is listed as a plain name.
			sub = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
		}
		std::string& added = names.emplace_back(name);
		if (sub) added += '/';
	}
	// Sorts by byte value with the slashes already added, so "a.txt" comes before "a/".
	std::sort(names.begin(), names.end());
	return names;
}

// The spelling picks the call: a directory must be given with its trailing slash, and rmdir
// removes it only when empty. unlink on a symbolic link removes the link, not its target.
bool delete_(const std::string& path) {
	if (!usable(path)) return false;
	return (dir_q(path) ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) == 0;
}

std::optional<FileTime> query(const std::string& path) {
	if (!usable(path)) return std::nullopt;
	struct stat st;
	if (stat(path.c_str(), &st) != 0) return std::nullopt;
	// A trailing slash claims a directory, so anything else under that name counts as not found.
	if (!path.empty() && path.back() == '/' && !S_ISDIR(st.st_mode)) return std::nullopt;
	tm parts{};
	time_t seconds = st.st_mtim.tv_sec;
	if (!gmtime_r(&seconds, &parts)) return std::nullopt;
	// The time is in UTC and cut to whole milliseconds: 123456789 ns becomes 123 ms and is stored
	// as 123000000 ns.
	int32_t ms = int32_t(st.st_mtim.tv_nsec / 1000000);
	return FileTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
		parts.tm_sec, ms * 1000000};
}

// Never meant to replace an existing target: RENAME_NOREPLACE makes the kernel check and rename in
// one step.
bool rename(const std::string& from, const std::string& to) {
	if (!usable(from) || !usable(to)) return false;
	if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
	// These two codes can mean that the flag or the call is not supported, which the fallback
	// handles. Others, such as EEXIST, are the answer itself.
	if (errno != EINVAL && errno != ENOSYS) return false;
	// The file system cannot refuse a target by itself: look first.
	struct stat st;
	// lstat sees a dangling link as an existing target, where stat would miss it. An error other
	// than ENOENT leaves the question open and so refuses too.
	if (lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
	return ::rename(from.c_str(), to.c_str()) == 0;
}

// Creates one level only: a missing parent or an existing name gives false.
bool make_dir(const std::string& path) { return usable(path) && ::mkdir(path.c_str(), 0777) == 0; }

bool file_exists_q(const std::string& path) {
	struct stat st;
	return usable(path) && stat(path.c_str(), &st) == 0;
}

// Opens the file for reading, so one that exists but cannot be read gives nullopt. A pipe or
// device gives 0, as in file_size_q.
std::optional<int64_t> size_q(const std::string& path) {
	if (dir_q(path)) return std::nullopt;
	Descriptor file(open_file(path, MODE_READ));
	if (file.fd < 0) return std::nullopt;
	int64_t size = file_size_q(file.fd);
	if (size < 0) return std::nullopt;
	return size;
}

// Yields offsets into `bytes`, not copies, after a UTF-8 byte order mark if there is one.
// "a\r\n\nb" gives {0,1}, {3,0} and {4,1}. A final line feed adds no empty line after it, and a
// carriage return is dropped only before a line feed.
std::vector<Line> split_lines(const uint8_t* bytes, size_t count) {
	std::vector<Line> lines;
	size_t start = count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
	while (start < count) {
		const void* lf = std::memchr(bytes + start, '\n', count - start);
		if (!lf) {
			lines.push_back({start, count - start});
			break;
		}
		size_t end = size_t(static_cast<const uint8_t*>(lf) - bytes);
		size_t size = end - start;
		// The size test keeps the look back inside this line; for an empty first line, end - 1
		// would lie before the buffer.
		if (size > 0 && bytes[end - 1] == '\r') size--;
		lines.push_back({start, size});
		start = end + 1;
	}
	return lines;
}

std::string utf8_text(Cell* value) {
	Series* s = memory::buffer_of(value);
	uint8_t* head = unicode::unit_at(s, unicode::clamp_head(value));
	std::string text(unicode::utf8_size(head, s->tail_ptr(), s->unit()), '\0');
	unicode::to_utf8_into(value, reinterpret_cast<uint8_t*>(text.data()), -1, false);
	return text;
}

Cell* load_text(const uint8_t* bytes, size_t count, Cell* out) {
	// Series lengths are 32-bit, so a larger count is refused before the casts can cut it.
	if (count > UINT32_MAX) errors::fire(errors::id::internal_no_memory);
	Node node = unicode::load_utf8_buffer(bytes, uint32_t(count), 0, nullptr, true).node;
	cell::set(out, T_STRING, 0, node, 0);
	return out;
}

Cell* load_binary(const uint8_t* bytes, size_t count, Cell* out) {
	if (count > UINT32_MAX) errors::fire(errors::id::internal_no_memory);
	Node node = memory::alloc_bytes(uint32_t(count));
	Series* s = memory::series(node);
	if (count) std::memcpy(s->head_ptr(), bytes, count);
	s->tail = s->head + uint32_t(count);
	cell::set(out, T_BINARY, 0, node, 0);
	return out;
}

// Never fails on malformed input: a byte the decoder refuses becomes U+FFFD, and decoding resumes
// at the very next byte. Each character uses at least one byte, so the byte count is room enough.
Cell* load_lenient_text(const std::string& bytes, Cell* out) {
	string::make_at(out, uint32_t(bytes.size()));
	const uint8_t* p = reinterpret_cast<const uint8_t*>(bytes.c_str());  // NUL-terminated, as the decoder needs
	const uint8_t* end = p + bytes.size();
	while (p < end) {
		int32_t cp;
		const uint8_t* next = unicode::fast_decode_utf8_char(p, &cp);
		// The second test catches a sequence cut off by the end, where the decoder would have
		// stepped past the terminating NUL.
		if (cp < 0 || next > end) {
			string::append_char(out, 0xFFFD);
			p++;
		} else {
			string::append_char(out, uint32_t(cp));
			p = next;
		}
	}
	return out;
}

namespace {

// The largest byte series a read fills: the buffer's size is 32-bit.
constexpr size_t MAX_SERIES_BYTES = 0xFFFFFF00u;

// Reads straight into a byte series: no copy between the file and the
// binary! value.
struct SeriesSink {
	// Zero until the first request for room. The node is kept rather than an address, because
	// growing may move the series.
	Node node = 0;
};

uint8_t* series_room(void* self, size_t used, size_t size) {
	auto* sink = static_cast<SeriesSink*>(self);
	// Raised here so that the script sees a memory error; returning null would end up as
	// cannot-open.
	if (size > MAX_SERIES_BYTES) errors::fire(errors::id::internal_no_memory);
	if (!sink->node) {
		sink->node = memory::alloc_bytes(uint32_t(size));
		return memory::series(sink->node)->head_ptr();
	}
	Series* s = memory::series(sink->node);
	if (s->size - s->head >= size) return s->head_ptr();
	// Marks the bytes read so far as contents before the series is expanded, since the read loop
	// itself never moves the tail.
	s->tail = s->head + uint32_t(used);
	return memory::expand_copy(s, uint32_t(size))->head_ptr();
}

// The integer of a /part or /seek argument, -1 when not given.
int64_t refinement_integer(const char* refinement, const Cell* arg) {
	if (!arg) return -1;
	if (!cell::is(arg, T_INTEGER)) series::refine_error(refinement, arg);
	return cell::get_integer(arg);
}

// `file` is null when the target was standard output; the error then carries none.
[[noreturn]] void cannot_open(const Cell* file) {
	Cell none;
	cell::make_none(&none);
	errors::fire(errors::id::access_cannot_open, file ? file : &none);
}

void read_directory(Cell* file, const std::string& path, Cell* out) {
	std::optional<std::vector<std::string>> names = read_dir(path);
	if (!names) cannot_open(file);
	block::make_at(out, int32_t(names->size()));
	for (const std::string& name : *names) {
		Cell entry;
		string::make_at(&entry, uint32_t(name.size()));
		file::append_os_name(&entry, name);
		cell::set_type(&entry, T_FILE);
		block::append_value(out, &entry);
	}
}

}  // namespace

// A line's byte count bounds its character count in UTF-8, so each string starts with enough room.
void lines_to_block(const Bytes& bytes, Cell* out) {
	std::vector<Line> lines = split_lines(bytes.data(), bytes.size());
	block::make_at(out, int32_t(lines.size()));
	for (Line l : lines) {
		Cell line;
		string::make_at(&line, uint32_t(l.size));
		string::append_utf8(&line, bytes.data() + l.start, uint32_t(l.size));
		block::append_value(out, &line);
	}
}

namespace {

// UTF-8 of at most `part` units of a string-family value (all when part is
// not positive). A lone surrogate is written as itself, which reading gives
// back, except U+DC00-U+DCFF, whose bytes reading refuses as malformed:
// such text is refused here, before anything is written, with the
// character (invalid-char).
void text_to_bytes(Cell* text, int32_t part, Bytes& out) {
	uint32_t units = string::vs_length(text);
	// `part` counts characters, not bytes: 3 of "héllo" come to 4 bytes.
	if (part > 0 && uint32_t(part) < units) units = uint32_t(part);
	// One-byte units stop at 0xFF and cannot hold a surrogate, so the scan is skipped for them.
	if (string::width_of(text) > 1) {
		string::Text t = string::text_of(text);
		for (uint32_t i = 0; i < units; i++) {
			uint32_t c = t.unit(i);
			if (c < 0xDC00 || c > 0xDCFF) continue;
			Cell ch;
			cell::set(&ch, T_CHAR, 0, c, 0);
			errors::fire(errors::id::script_invalid_char, &ch);
		}
	}
	uint8_t* head = string::vs_head(text);
	// Measured first, so the text is encoded straight into the buffer behind what is already
	// there; write's line loop builds up its output this way.
	size_t size = unicode::utf8_size(head, head + size_t(units) * string::width_of(text), string::width_of(text));
	size_t at = out.size();
	if (!out.reserve(at + size)) errors::fire(errors::id::internal_no_memory);
	unicode::to_utf8_into(text, out.data() + at, int32_t(units), false);
	out.set_size(at + size);
}

}  // namespace

// Appends to `out`: a binary! as it stands, a string! as UTF-8, anything else as the text form
// makes of it. `part` counts bytes for a binary! and characters otherwise; zero or less means the
// whole value.
void value_to_bytes(Cell* value, int32_t part, Bytes& out) {
	if (cell::is(value, T_BINARY)) {
		Cell v = *value;
		uint32_t length = series::length(&v);
		if (part > 0 && uint32_t(part) < length) length = uint32_t(part);
		if (!out.append(memory::buffer_of(&v)->head_ptr() + v.data1, length)) errors::fire(errors::id::internal_no_memory);
		return;
	}
	if (cell::is(value, T_STRING)) {
		text_to_bytes(value, part, out);
		return;
	}
	Cell formed;
	string::make_at(&formed, 64);
	actions::form(value, &formed, nullptr, 0);
	text_to_bytes(&formed, part, out);
}

void read(Cell* file, const Cell* part, const Cell* seek, bool binary, bool lines, Cell* out) {
	std::string path = file::to_os_path(file);
	// A directory is listed before the refinements are looked at, so they have no effect on it.
	if (dir_q(path)) {
		read_directory(file, path, out);
		return;
	}
	int64_t count = refinement_integer("part", part);
	int64_t offset = refinement_integer("seek", seek);
	if (binary) {
		SeriesSink sink;
		std::optional<size_t> got = read_file(path, count, offset, Sink{&sink, series_room});
		if (!got) cannot_open(file);
		// A part of 0 or an offset past the end reads nothing and never asks for room, yet the
		// result must still be an empty binary!.
		if (!sink.node) sink.node = memory::alloc_bytes(0);
		Series* s = memory::series(sink.node);
		s->tail = s->head + uint32_t(*got);
		cell::set(out, T_BINARY, 0, sink.node, 0);
		return;
	}
	// Text is decoded from a copy on the C heap, refused before it outgrows
	// what a string can hold.
	Bytes bytes;
	// The lambda captures nothing so that it converts to the plain function pointer a Sink holds;
	// the buffer reaches it through `self`.
	Sink capped{&bytes, [](void* self, size_t used, size_t size) {
		if (size > MAX_SERIES_BYTES) errors::fire(errors::id::internal_no_memory);
		return bytes_room(self, used, size);
	}};
	std::optional<size_t> got = read_file(path, count, offset, capped);
	if (!got) cannot_open(file);
	bytes.set_size(*got);
	if (lines)
		lines_to_block(bytes, out);
	else
		load_text(bytes.data(), bytes.size(), out);
}

// A null `file` means standard output, where offset and append play no role. Data is turned into
// bytes before the file is opened, so text refused by text_to_bytes leaves an existing file
// untouched.
void write(Cell* file, Cell* data, const Cell* part, const Cell* seek, bool, bool append, bool lines) {
	int64_t count = refinement_integer("part", part);
	int64_t offset = refinement_integer("seek", seek);
	// A negative offset would open the file truncating it: refused before anything opens.
	if (seek && offset < 0) errors::fire(errors::id::script_invalid_arg, seek);
	if (part && count <= 0) return;  // nothing to write: the file is left alone, not truncated
	Bytes bytes;
	const uint8_t* start;
	size_t size;
	// Each value of the block becomes a line with its own newline. Anything else with `lines` is
	// written as one value and a single newline, which is added after the cut to `part`.
	if (lines && cell::is(data, T_BLOCK)) {
		Cell b = *data;
		for (Cell* v = block::vs_head(&b); v < block::vs_tail(&b); v++) {
			value_to_bytes(v, -1, bytes);
			bytes.append(NEWLINE);
		}
		start = bytes.data();
		size = bytes.size();
	} else if (cell::is(data, T_BINARY) && !lines) {
		// Written from the value's own buffer, uncopied.
		Cell v = *data;
		size = series::length(&v);
		if (count > 0 && uint64_t(count) < size) size = size_t(count);
		start = memory::buffer_of(&v)->head_ptr() + v.data1;
	} else {
		value_to_bytes(data, int32_t(count), bytes);
		if (lines) bytes.append(NEWLINE);
		start = bytes.data();
		size = bytes.size();
	}
	bool written = file ? write_file(file::to_os_path(file), start, size, offset, append) : write_stdout(start, size);
	if (!written) cannot_open(file);
}

bool delete_(Cell* file) { return delete_(file::to_os_path(file)); }

bool rename(Cell* from, Cell* to) { return rename(file::to_os_path(from), file::to_os_path(to)); }

// A failed query gives none, not an error.
void query(Cell* file, Cell* out) {
	std::optional<FileTime> t = query(file::to_os_path(file));
	if (!t) return cell::make_none(out);
	date::make_at_hms(out, t->year, t->month, t->day, t->hour, t->minute, t->second, t->nanosecond);
}

void init() {
	// The names are overloaded; the type of each slot selects the version that takes cells.
	file::io.read = read;
	file::io.write = write;
	file::io.delete_ = delete_;
	file::io.rename = rename;
	file::io.query = query;
}

}  // namespace vyn::simple_io
