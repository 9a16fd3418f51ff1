/*
 * Drives simple_io on two levels: plain paths and byte buffers first, then runtime values held in
 * cells. Tests that touch files work in a temporary directory made in SetUp and removed in
 * TearDown, and they mostly prepare and check files through the standard library, so a fault in
 * simple_io cannot hide itself. Most tests walk a table of cases in which -1 or a null pointer
 * stands for an option that is not used. On the path level a failure comes back as false or an
 * empty optional; on the value level it is raised as an error code.
 */
#include "runtime/io/simple_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/none.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "tests/unit/string_support.h"

using namespace vyn;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh temporary directory, removed afterwards.
class FileTest : public ::testing::Test {
protected:
	// Ends in a slash, so a name can be appended directly.
	std::string dir;

	void SetUp() override {
		// mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
		// finished name is read back from that same string.
		std::string pattern = (fs::temp_directory_path() / "vyn-io-XXXXXX").string();
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		dir = pattern + "/";
	}
	void TearDown() override { fs::remove_all(dir); }

	// The view keeps its length, so a name with a NUL inside reaches simple_io uncut.
	std::string at(std::string_view name) const { return dir + std::string(name); }
	void put(std::string_view name, std::string_view content) const {
		// The temporary stream is destroyed at the end of this statement, which flushes and closes
		// the file before the caller goes on. An existing file is replaced.
		std::ofstream(at(name), std::ios::binary) << content;
	}
	std::string content(std::string_view name) const {
		// A missing file also gives "", so a test that must tell missing from empty has to check
		// existence itself.
		std::ifstream in(at(name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	// Copies the bytes out because the view points into `got`, which ends with this call. A failed
	// read stays nullopt and so never compares equal to "".
	std::optional<std::string> read(const std::string& path, int64_t part = -1, int64_t seek = -1) const {
		std::optional<simple_io::Bytes> got = simple_io::read_file(path, part, seek);
		if (!got) return std::nullopt;
		return std::string(got->view());
	}
};

// Feeds `content` to a named pipe from another thread: a reader sees a
// stream of unknown size that cannot seek.
class Fifo {
public:
	Fifo(const std::string& path, std::string content) : path_(path) {
		// The pipe has to exist before the thread starts, or the open there would fail and the
		// reader would wait for a writer that never comes.
		EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
		writer_ = std::thread([this, content = std::move(content)] {
			// Opening a pipe for writing blocks until someone opens it for reading, so a test must
			// read the path while the Fifo lives, or the join in the destructor would not return.
			int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
			if (fd < 0) return;
			// The reader may stop early (part): its close fails our writes
			// with EPIPE, and the signal stays blocked in this thread.
			sigset_t pipe_signal;
			sigemptyset(&pipe_signal);
			sigaddset(&pipe_signal, SIGPIPE);
			pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
			(void)simple_io::write_data(fd, reinterpret_cast<const uint8_t*>(content.data()), content.size());
			::close(fd);
		});
	}
	// The thread reads path_ through `this`, so it must end before the members are destroyed.
	~Fifo() { writer_.join(); }

private:
	std::string path_;
	std::thread writer_;
};

// Makes letters whose order exposes lost or repeated chunks. The term i / 251 shifts the sequence
// every 251 bytes: index 251 gives (1757 + 1) % 26 = 16, 'q', where the plain step of 7 would give
// 'p'. The text repeats after 251 * 26 = 6526 bytes, which does not divide 65536, so a slip of one
// 64 KB chunk changes the letters.
std::string pattern_text(size_t n) {
	std::string s(n, '\0');
	for (size_t i = 0; i < n; i++) s[i] = char('a' + (i * 7 + i / 251) % 26);
	return s;
}

struct Slice {
	// Upper limit on the bytes returned, cut to what is left: part 5 at seek 8 of ten bytes gives
	// the two bytes "89". Zero is a real limit and gives "", while a negative value means no
	// limit.
	int64_t part;
	// Bytes to skip first. A negative value means none, and a seek at or past the end gives an
	// empty result, not a failure.
	int64_t seek;
	std::string expected;
};

// The same slices whether the size is known (a file) or not (a pipe).
const std::vector<Slice> TEN_BYTE_SLICES = {
	{-1, -1, "0123456789"}, {0, -1, ""}, {3, -1, "012"}, {10, -1, "0123456789"}, {20, -1, "0123456789"},
	{-1, 0, "0123456789"}, {-1, 3, "3456789"}, {2, 3, "34"}, {0, 3, ""}, {-1, 9, "9"}, {5, 8, "89"},
	{-1, 10, ""}, {4, 10, ""}, {-1, 11, ""}, {-1, 1000000, ""}, {-7, -5, "0123456789"},
};

TEST_F(FileTest, PartAndSeekSliceAFileOfKnownSize) {
	put("ten", "0123456789");
	// An optional is compared with a string here, so a read that fails does not pass for one that
	// expects "".
	for (const Slice& c : TEN_BYTE_SLICES)
		EXPECT_EQ(read(at("ten"), c.part, c.seek), c.expected) << "part " << c.part << " seek " << c.seek;
}

TEST_F(FileTest, PartAndSeekSliceAPipeWithoutLosingBytes) {
	for (const Slice& c : TEN_BYTE_SLICES) {
		std::string path = at("pipe");
		{
			// The inner scope joins the writer before the name is unlinked, and the next case then
			// makes a new pipe under the same name.
			Fifo fifo(path, "0123456789");
			EXPECT_EQ(read(path, c.part, c.seek), c.expected) << "part " << c.part << " seek " << c.seek;
		}
		unlink(path.c_str());
	}
}

TEST_F(FileTest, StreamsOfUnknownSizeAreReadWhole) {
	// Past the first 64 KB chunk and several doublings; seeks skip across chunks.
	std::string big = pattern_text(1000003);
	// The seeks and parts sit around the chunk edges: 65535 is the last byte of the first chunk,
	// part 65536 is exactly one chunk, and seek 1000003 is the very end, where "" is expected.
	struct Case {
		int64_t part, seek;
	} cases[] = {{-1, -1}, {-1, 70000}, {200000, 65535}, {65536, -1}, {-1, 999999}, {-1, 1000003}};
	for (const Case& c : cases) {
		std::string path = at("big-pipe");
		{
			Fifo fifo(path, big);
			// Clamped because substr throws when its start lies past the end. The count needs no
			// clamp, since substr cuts it itself.
			size_t from = c.seek < 0 ? 0 : std::min(size_t(c.seek), big.size());
			std::string expected = big.substr(from, c.part < 0 ? std::string::npos : size_t(c.part));
			std::optional<std::string> got = read(path, c.part, c.seek);
			ASSERT_TRUE(got) << c.seek;
			EXPECT_EQ(got->size(), expected.size()) << "part " << c.part << " seek " << c.seek;
			// Compared as a bool so that a mismatch does not print two strings of up to a million
			// bytes.
			EXPECT_TRUE(*got == expected) << "part " << c.part << " seek " << c.seek;
		}
		unlink(path.c_str());
	}
}

TEST_F(FileTest, ProcFilesReportingSizeZeroAreReadWhole) {
	struct stat st;
	// A reader that trusted st_size would stop at zero bytes here, so the size can serve as a hint
	// but not as the end of the data.
	ASSERT_EQ(stat("/proc/self/status", &st), 0);
	ASSERT_EQ(st.st_size, 0) << "the case this covers: a file that says it is empty";
	std::optional<std::string> status = read("/proc/self/status");
	ASSERT_TRUE(status);
	// The start, a line further in and the final line feed are checked, because the exact text
	// differs from run to run.
	EXPECT_EQ(status->rfind("Name:", 0), 0u);
	EXPECT_NE(status->find("\nPid:"), std::string::npos);
	EXPECT_EQ(status->back(), '\n');
}

TEST_F(FileTest, BinaryRoundTripsKeepEveryByte) {
	std::string all_bytes;
	for (int b = 0; b < 256; b++) all_bytes += char(b);
	// The explicit length in the second entry keeps the NUL; built from the bare literal, the
	// string would be empty. The last entry is 3 MB, enough to need more than a small buffer.
	std::string cases[] = {"", std::string("\0", 1), "a\r\nb\rc\n", all_bytes, pattern_text(3 << 20)};
	for (const std::string& data : cases) {
		ASSERT_TRUE(simple_io::write_file(at("round"), reinterpret_cast<const uint8_t*>(data.data()), data.size(), -1, false));
		std::optional<std::string> back = read(at("round"));
		ASSERT_TRUE(back);
		EXPECT_TRUE(*back == data) << "size " << data.size();
	}
}

TEST_F(FileTest, WriteModesKeepOrReplaceContents) {
	struct Case {
		const char* before;  // null: no file yet
		const char* data;
		// With -1 and no append the old contents are dropped. Any seek from 0 up keeps them and
		// overwrites in place, so "ab" at 9 replaces the '9' and grows ten bytes to eleven. A seek
		// past the end leaves zeros: "0123" with "ab" at 6 becomes 0123, two NULs, ab.
		int64_t seek;
		// Wins over seek: with append set, seek 4 is ignored and "ab" lands after the last byte.
		bool append;
		std::string after;
	} cases[] = {
		{nullptr, "new", -1, false, "new"},
		{"0123456789", "ab", -1, false, "ab"},
		{"0123456789", "ab", -1, true, "0123456789ab"},
		{nullptr, "ab", -1, true, "ab"},
		{"0123456789", "ab", 0, false, "ab23456789"},
		{"0123456789", "ab", 4, false, "0123ab6789"},
		{"0123456789", "ab", 9, false, "012345678ab"},
		{"0123", "ab", 6, false, std::string("0123\0\0ab", 8)},
		{"0123456789", "ab", 4, true, "0123456789ab"},
		{"0123456789", "", -1, false, ""},
		{"0123456789", "", 0, false, "0123456789"},
		{nullptr, "xy", 3, false, std::string("\0\0\0xy", 5)},
	};
	for (const Case& c : cases) {
		std::string path = at("w");
		// Gives the rows with a null `before` a start without a file. For the very first row there
		// is nothing to remove, and that failure does not matter.
		unlink(path.c_str());
		if (c.before) put("w", c.before);
		std::string_view data = c.data;
		EXPECT_TRUE(simple_io::write_file(path, reinterpret_cast<const uint8_t*>(data.data()), data.size(), c.seek, c.append));
		EXPECT_EQ(content("w"), c.after) << (c.before ? c.before : "(none)") << " seek " << c.seek << " append " << c.append;
	}
}

TEST_F(FileTest, FailedOpensAndWritesReportFailure) {
	put("file", "x");
	mkdir(at("sub").c_str(), 0700);
	const uint8_t data[] = {'a', 'b'};
	// Each path fails for its own reason: a directory, the same with a slash, a missing parent, a
	// parent that is a file, a NUL inside the name, and a device that opens but refuses the bytes.
	// The last one shows that the result of the write counts, not just that of the open.
	std::string cases[] = {at("sub"), at("sub/"), at("no-dir/f"), at("file/f"), std::string("nul\0l", 5), "/dev/full"};
	for (const std::string& path : cases) {
		EXPECT_FALSE(simple_io::write_file(path, data, 2, -1, false)) << path;
		EXPECT_FALSE(simple_io::write_file(path, data, 2, -1, true)) << path;
	}
	// The failed write to "file/f" must not have fallen back to its parent.
	EXPECT_EQ(content("file"), "x");
}

TEST_F(FileTest, ReadingWhatIsNoFileFails) {
	put("file", "x");
	mkdir(at("sub").c_str(), 0700);
	// Exists so that a path cut at its NUL would find a readable file, and the case "nul\0x" below
	// would then wrongly succeed.
	put("nul", "x");
	std::string cases[] = {at("missing"), at("sub"), at("sub/"), at("file/"), at(std::string("nul\0x", 5)), ""};
	for (const std::string& path : cases) EXPECT_FALSE(read(path)) << path;
	for (const std::string& path : cases) EXPECT_FALSE(simple_io::size_q(path)) << path;
}

TEST_F(FileTest, EmptyFilesReadEmpty) {
	put("empty", "");
	// Seek 5 lies past the end of an empty file and still gives an empty result, not nullopt.
	for (int64_t seek : {-1, 0, 5}) EXPECT_EQ(read(at("empty"), -1, seek), "") << seek;
	EXPECT_EQ(simple_io::size_q(at("empty")), 0);
}

TEST_F(FileTest, SizesAndSeeksPastFourGigabytes) {
	// A sparse file of 5 GB: only the last bytes are written.
	const int64_t size = int64_t(5) << 30;
	std::string path = at("huge");
	int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
	ASSERT_GE(fd, 0);
	// Stops three bytes short, so that the write of the tail has to extend the file to exactly
	// 5368709120 bytes.
	if (ftruncate(fd, size - 3) != 0) {
		::close(fd);
		GTEST_SKIP() << "no sparse 5 GB file here";
	}
	::close(fd);
	const uint8_t tail[] = {'e', 'n', 'd'};
	ASSERT_TRUE(simple_io::write_file(path, tail, 3, size - 3, false));
	EXPECT_EQ(simple_io::size_q(path), size);
	EXPECT_EQ(read(path, -1, size - 3), "end");
	// Starts one byte before the tail, so it takes the last zero of the hole and then the 'e'.
	EXPECT_EQ(read(path, 2, size - 4), std::string("\0e", 2));
	EXPECT_EQ(read(path, -1, size), "");
	// An offset cut to 32 bits would land on byte 1.
	const int64_t past_4g = (int64_t(1) << 32) + 1;
	// Written at 4294967297. The read at offset 1 further down must still find three zeros, and
	// the size must not change, as a write with a seek neither truncates nor extends when it ends
	// inside the file.
	const uint8_t mark[] = {'m', 'i', 'd'};
	ASSERT_TRUE(simple_io::write_file(path, mark, 3, past_4g, false));
	EXPECT_EQ(read(path, 3, past_4g), "mid");
	EXPECT_EQ(read(path, 3, 1), std::string(3, '\0'));
	EXPECT_EQ(simple_io::size_q(path), size);
}

TEST(DirSpelling, NamesDirectoriesByTheirText) {
	// No file is made, since the answer comes from the text alone. A path names a directory when
	// the part after its last slash is empty, "." or "..", and the path itself is not empty. In
	// "a/b.." that part is "b..", so the answer is false, and a backslash does not count as a
	// slash.
	struct Case {
		const char* spelling;
		bool dir;
	} cases[] = {
		{"", false}, {"a", false}, {"a/", true}, {"/", true}, {".", true}, {"..", true}, {"a/.", true},
		{"a/..", true}, {"./", true}, {"a.", false}, {"a..", false}, {"a/b.", false}, {"a/b..", false},
		{"...", false}, {"a/...", false}, {".a", false}, {"a\\", false},
	};
	for (const Case& c : cases) EXPECT_EQ(simple_io::dir_q(c.spelling), c.dir) << c.spelling;
}

TEST_F(FileTest, ListingsMarkSubdirectoriesAndSortByBytes) {
	put("b.txt", "");
	put("a", "");
	put("B", "");
	put("\xC3\xA9t\xC3\xA9", "");
	mkdir(at("sub").c_str(), 0700);
	mkdir(at("empty").c_str(), 0700);
	put("sub/inner", "x");
	// A link to a directory is listed with a slash, as its target would be. A link to a file and
	// one whose target is missing are listed without.
	ASSERT_EQ(symlink(at("sub").c_str(), at("to-sub").c_str()), 0);
	ASSERT_EQ(symlink(at("b.txt").c_str(), at("to-file").c_str()), 0);
	ASSERT_EQ(symlink(at("missing").c_str(), at("dangling").c_str()), 0);
	// Order by unsigned byte value: 'B' is 0x42, 'a' is 0x61, and the name starting with 0xC3
	// comes last. The entries "." and ".." do not appear.
	std::vector<std::string> expected = {"B", "a", "b.txt", "dangling", "empty/", "sub/", "to-file", "to-sub/", "\xC3\xA9t\xC3\xA9"};
	// Four spellings of one directory, including one without the final slash, must give the same
	// names with no trace of the spelling.
	for (const std::string& spelling : {dir, dir.substr(0, dir.size() - 1), dir + ".", dir + "sub/.."})
		EXPECT_EQ(simple_io::read_dir(spelling), expected) << spelling;
	// An empty directory gives an empty list, which differs from the nullopt of the bad paths
	// below.
	EXPECT_EQ(simple_io::read_dir(at("empty/")), std::vector<std::string>{});
	EXPECT_EQ(simple_io::read_dir(at("sub")), std::vector<std::string>{"inner"});
	for (const char* bad : {"missing/", "b.txt", "b.txt/"}) EXPECT_FALSE(simple_io::read_dir(at(bad))) << bad;
	std::optional<std::vector<std::string>> root = simple_io::read_dir("/");
	ASSERT_TRUE(root);
	EXPECT_NE(std::find(root->begin(), root->end(), "tmp/"), root->end());
}

TEST_F(FileTest, DeleteRemovesFilesAndEmptyDirectories) {
	struct Case {
		const char* target;
		// An empty directory goes, a full one stays, and a file spelled with a slash is refused.
		// "empty/." fails too, as POSIX rmdir rejects a path whose last part is a dot.
		bool deleted;
	} cases[] = {
		{"file", true}, {"empty/", true}, {"empty/.", false}, {"full/", false}, {"full", false},
		{"file/", false}, {"missing", false}, {"missing/", false},
	};
	for (const Case& c : cases) {
		// All three targets are rebuilt for each case, because the case before may have deleted
		// one.
		fs::remove_all(at("file"));
		fs::remove_all(at("empty"));
		fs::remove_all(at("full"));
		put("file", "x");
		mkdir(at("empty").c_str(), 0700);
		mkdir(at("full").c_str(), 0700);
		put("full/inside", "y");
		EXPECT_EQ(simple_io::delete_(at(c.target)), c.deleted) << c.target;
		std::string name = c.target;
		// Cut at the first slash, so "file/" is checked as "file". With the slash left on, exists
		// would be false for a file that is still there.
		if (name.find('/') != std::string::npos) name.resize(name.find('/'));
		// "missing" is left out because it does not exist even though its delete reports false.
		if (name != "missing") {
			EXPECT_EQ(fs::exists(at(name)), !c.deleted) << c.target;
		}
	}
	EXPECT_EQ(content("full/inside"), "y");
}

TEST_F(FileTest, RenameNeverReplacesAnExistingTarget) {
	mkdir(at("sub").c_str(), 0700);
	mkdir(at("other").c_str(), 0700);
	struct Case {
		const char* from;
		const char* to;
		// Plain POSIX rename would replace the file "two" and also the empty directory "other", so
		// these refusals have to come from simple_io. Renaming "one" to "sub" is refused as well
		// and does not move the file into the directory.
		bool renamed;
	} cases[] = {
		{"one", "fresh", true},  {"one", "sub/moved", true}, {"one", "two", false}, {"one", "sub", false},
		{"sub", "other", false}, {"sub", "renamed", true},   {"sub/", "renamed/", true}, {"missing", "fresh", false},
		{"one", "no-dir/fresh", false},
	};
	for (const Case& c : cases) {
		put("one", "first");
		put("two", "second");
		EXPECT_EQ(simple_io::rename(at(c.from), at(c.to)), c.renamed) << c.from << " -> " << c.to;
		if (c.renamed) {
			EXPECT_FALSE(fs::exists(at(c.from))) << c.from;
			if (std::string_view(c.from) == "one") {
				EXPECT_EQ(content(c.to), "first");
			}
			// Moves the entry back so that the next case starts from the same layout and the
			// checks below hold after a success too.
			fs::rename(at(c.to), at(c.from));
		}
		EXPECT_EQ(content("one"), "first");
		EXPECT_EQ(content("two"), "second");
		EXPECT_TRUE(fs::is_directory(at("sub")));
		EXPECT_TRUE(fs::is_directory(at("other")));
		fs::remove(at("fresh"));
		fs::remove(at("sub/moved"));
	}
}

TEST_F(FileTest, QueryGivesTheLastWriteInUtcToTheMillisecond) {
	put("file", "x");
	mkdir(at("sub").c_str(), 0700);
	struct Case {
		// Seconds and nanoseconds since 1970. The second part is cut to whole milliseconds:
		// 890123456 becomes 890000000. For {-1, 999999999}, one nanosecond before 1970, the
		// seconds must round down, giving 23:59:59.999 of the day before. 4102444799 does not fit
		// a signed 32-bit time.
		timespec when;
		simple_io::FileTime expected;
	} cases[] = {
		{{1614834367, 890123456}, {2021, 3, 4, 5, 6, 7, 890000000}},
		{{0, 0}, {1970, 1, 1, 0, 0, 0, 0}},
		{{-1, 999999999}, {1969, 12, 31, 23, 59, 59, 999000000}},
		{{951782400, 1000000}, {2000, 2, 29, 0, 0, 0, 1000000}},
		{{4102444799, 0}, {2099, 12, 31, 23, 59, 59, 0}},
	};
	for (const Case& c : cases) {
		for (const char* name : {"file", "sub/"}) {
			// utimensat takes the access time and then the modification time; both are set alike.
			timespec times[2] = {c.when, c.when};
			ASSERT_EQ(utimensat(AT_FDCWD, at(name).c_str(), times, 0), 0);
			std::optional<simple_io::FileTime> t = simple_io::query(at(name));
			ASSERT_TRUE(t) << name;
			const simple_io::FileTime& e = c.expected;
			EXPECT_EQ(std::vector<int32_t>({t->year, t->month, t->day, t->hour, t->minute, t->second, t->nanosecond}),
				std::vector<int32_t>({e.year, e.month, e.day, e.hour, e.minute, e.second, e.nanosecond}))
				<< name << " at " << c.when.tv_sec;
		}
	}
	for (const char* name : {"missing", "file/", "missing/"}) EXPECT_FALSE(simple_io::query(at(name))) << name;
}

TEST_F(FileTest, MakeDirAndExistence) {
	put("file", "x");
	EXPECT_TRUE(simple_io::make_dir(at("new")));
	EXPECT_TRUE(fs::is_directory(at("new")));
	// A slash at the end is accepted. The parent "new" must exist by now, since missing parents
	// are not created, as "no/such/parent" shows below.
	EXPECT_TRUE(simple_io::make_dir(at("new/inner/")));
	// An existing directory counts as a failure, just like an existing file of that name.
	for (const char* bad : {"new", "file", "no/such/parent"}) EXPECT_FALSE(simple_io::make_dir(at(bad))) << bad;
	struct Case {
		const char* name;
		bool exists;
	} cases[] = {{"file", true}, {"new", true}, {"new/", true}, {"new/inner", true}, {"missing", false}, {"file/", false}};
	for (const Case& c : cases) EXPECT_EQ(simple_io::file_exists_q(at(c.name)), c.exists) << c.name;
}

TEST(Lines, SplitAtLineFeedsDroppingOnlyTheCarriageReturnBeforeThem) {
	struct Case {
		std::string bytes;
		// A line feed ends a line and does not start another, so "a\n\nb\n" gives three lines and
		// empty input gives none. One carriage return is dropped before it: "a\r\r\n" keeps "a\r".
		// The byte order mark is skipped at the very start but kept on a later line.
		std::vector<std::string> lines;
	} cases[] = {
		{"", {}},
		{"a\r\nb\rc", {"a", "b\rc"}},
		{"a\n\nb\n", {"a", "", "b"}},
		{"\n", {""}},
		{"\r\n", {""}},
		{"abc\r", {"abc\r"}},
		{"a\r\r\n", {"a\r"}},
		{"\xEF\xBB\xBFx\ny", {"x", "y"}},
		{"\xEF\xBB\xBF", {}},
		{"x\n\xEF\xBB\xBFy", {"x", "\xEF\xBB\xBFy"}},
		{"no end", {"no end"}},
	};
	for (const Case& c : cases) {
		const uint8_t* bytes = reinterpret_cast<const uint8_t*>(c.bytes.data());
		std::vector<std::string> got;
		// Each line is an offset and a size in the original buffer, mark included: in the case
		// that starts with the three-byte mark, "x" is start 3, size 1.
		for (simple_io::Line l : simple_io::split_lines(bytes, c.bytes.size()))
			got.emplace_back(c.bytes.substr(l.start, l.size));
		EXPECT_EQ(got, c.lines) << c.bytes;
	}
}

class TextValues : public test::TextTest {};

TEST_F(TextValues, LoadTextSkipsTheMarkAndReadsEveryLineEndAsLineFeed) {
	struct Case {
		// Literals are split after \xBF where a letter such as 'a' follows, because a hex escape
		// takes in every hex digit behind it.
		std::string bytes;
		// A lone carriage return becomes a line feed here, though split_lines keeps it.
		// "\r\r\n\n\r" is read as CR, CRLF, LF, CR and so gives four. A mark in the middle stays
		// as U+FEFF.
		std::u32string text;
	} cases[] = {
		{"a\r\nb\rc", U"a\nb\nc"},
		{"\xEF\xBB\xBF" "a\r\n", U"a\n"},
		{"\xEF\xBB\xBF", U""},
		{"", U""},
		{"\r\r\n\n\r", U"\n\n\n\n"},
		{"x\xEF\xBB\xBFy", U"x\uFEFFy"},
		{"\xC3\xA9\r\n\xE2\x82\xAC\r\xF0\x9F\x98\x80", U"\u00e9\n\u20ac\n\U0001F600"},
	};
	for (const Case& c : cases) {
		Cell s;
		simple_io::load_text(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &s);
		EXPECT_EQ(cell::type_of(&s), T_STRING);
		EXPECT_EQ(test::text_of(s.data2), c.text) << c.bytes;
	}
}

TEST_F(TextValues, LoadTextRefusesMalformedText) {
	// A sequence cut by the end is as malformed as one cut by another byte.
	for (std::string bad : {"\xFF", "ok\xE2\x28\xA1", "\xC3(", "a\xED\xB3\x80", "a\xC3", "\xE2\x82", "\xEF\xBB"}) {
		// The cases cover a byte that never occurs in UTF-8, wrong bytes after a lead byte, an
		// encoded surrogate (ED B3 80), sequences cut by the end, and a byte order mark cut to two
		// bytes.
		Cell s;
		EXPECT_EQ(test::raised_code([&] { simple_io::load_text(reinterpret_cast<const uint8_t*>(bad.data()), bad.size(), &s); }),
			errors::id::access_invalid_utf8.code())
			<< bad;
	}
}

TEST_F(TextValues, PathsAreTheValueTextFromItsHeadAsUtf8) {
	struct Case {
		std::u32string text;
		uint32_t width;
		// Counted in characters, not bytes. Head 4 skips "dir/", and head 7 on a text of three
		// characters gives an empty path and no error.
		uint32_t head;
		std::string path;
	} cases[] = {
		{U"/tmp/a b", 1, 0, "/tmp/a b"},
		{U"dir/\u00e9t\u00e9", 1, 4, "\xC3\xA9t\xC3\xA9"},
		{U"\u20ac/x", 2, 0, "\xE2\x82\xAC/x"},
		{U"\U0001F600", 4, 0, "\xF0\x9F\x98\x80"},
		{U"abc", 1, 7, ""},
	};
	for (const Case& c : cases) {
		Cell f = test::make_string(c.text, c.width, T_FILE);
		f.data1 = c.head;
		EXPECT_EQ(simple_io::utf8_text(&f), c.path);
	}
}

TEST_F(TextValues, LenientTextReplacesEachByteOfWhatIsNoText) {
	// Where load_text raises, this loader puts U+FFFD for each bad byte and goes on. The cut pair
	// E2 82 gives two, the surrogate ED A0 80 gives three, and in "\xC3(" the bracket survives
	// because it is valid by itself.
	struct Case {
		std::string bytes;
		std::u32string text;
	} cases[] = {
		{"vyn a.vyn", U"vyn a.vyn"},
		{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", U"caf\u00e9 \u20ac \U0001F600"},
		{"latin\xE9 x", U"latin\uFFFD x"},
		{"cut\xE2\x82", U"cut\uFFFD\uFFFD"},
		{"\xC3(", U"\uFFFD("},
		{"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
		{"", U""},
	};
	for (const Case& c : cases) {
		Cell s;
		simple_io::load_lenient_text(c.bytes, &s);
		EXPECT_EQ(test::text_of(s.data2), c.text) << c.bytes;
	}
}

// The file! workers, on values, in a temporary directory.
class FileValues : public test::StringTest {
protected:
	std::string dir;

	void SetUp() override {
		// The base fixture comes up first and goes down last, after the directory is removed.
		test::StringTest::SetUp();
		series::init_type();
		block::init_type();
		integer::init_type();
		none::init_type();
		simple_io::init();
		std::string pattern = (fs::temp_directory_path() / "vyn-io-XXXXXX").string();
		ASSERT_NE(mkdtemp(pattern.data()), nullptr);
		dir = pattern + "/";
	}
	void TearDown() override {
		fs::remove_all(dir);
		test::StringTest::TearDown();
	}

	Cell file(std::string_view name) const { return test::str(dir + std::string(name), T_FILE); }
	void put(std::string_view name, std::string_view content) const {
		std::ofstream(dir + std::string(name), std::ios::binary) << content;
	}
	std::string content(std::string_view name) const {
		std::ifstream in(dir + std::string(name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	static Cell binary(std::string_view bytes) {
		Cell c;
		// load_binary gives back a pointer to a cell, so the cell is copied out before the local
		// `c` ends.
		return *simple_io::load_binary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &c);
	}
	static std::string bytes_of(Cell b) {
		Series* s = memory::buffer_of(&b);
		// data1 is the value's position in the buffer, so the bytes before it are left out. It
		// must not exceed used(), or the length would be wrong.
		return std::string(reinterpret_cast<const char*>(s->head_ptr()) + b.data1, s->used() - b.data1);
	}
	static std::vector<std::string> strings_of(Cell b) {
		std::vector<std::string> out;
		for (Cell* v = block::vs_head(&b); v < block::vs_tail(&b); v++) out.push_back(test::utf8(*v));
		return out;
	}
	// A null part or seek means the refinement was not given. Errors are raised and not returned,
	// so callers that expect one wrap this in raised_code.
	Cell read(std::string_view name, const Cell* part, const Cell* seek, bool binary, bool lines) {
		Cell f = file(name), out;
		simple_io::read(&f, part, seek, binary, lines, &out);
		return out;
	}
};

TEST_F(FileValues, BinaryWrittenLineEndsReadBackAsLineFeeds) {
	Cell f = file("t.txt");
	Cell data = binary("a\r\nb\rc");
	simple_io::write(&f, &data, nullptr, nullptr, true, false, false);
	EXPECT_EQ(content("t.txt"), "a\r\nb\rc");
	Cell text = read("t.txt", nullptr, nullptr, false, false);
	ASSERT_EQ(cell::type_of(&text), T_STRING);
	EXPECT_EQ(test::utf8(text), "a\nb\nc");
	// The same bytes differ by mode: read as text the lone carriage return turned into a line
	// feed, while read as lines it stays inside the second item.
	Cell lines = read("t.txt", nullptr, nullptr, false, true);
	ASSERT_EQ(cell::type_of(&lines), T_BLOCK);
	EXPECT_EQ(strings_of(lines), (std::vector<std::string>{"a", "b\rc"}));
}

TEST_F(FileValues, BinaryReadsSliceByPartAndSeek) {
	put("ten", "0123456789");
	struct Case {
		int32_t part, seek;  // -1: refinement not used
		std::string bytes;
	} cases[] = {
		{-1, -1, "0123456789"}, {0, -1, ""}, {4, -1, "0123"}, {99, -1, "0123456789"}, {-1, 3, "3456789"},
		{2, 3, "34"}, {-1, 10, ""}, {-1, 12, ""}, {3, 9, "9"},
	};
	for (const Case& c : cases) {
		// The cells are built even for -1, but a null pointer is passed then, so the worker never
		// sees -1 as a value.
		Cell part = test::int_cell(c.part), seek = test::int_cell(c.seek);
		Cell got = read("ten", c.part < 0 ? nullptr : &part, c.seek < 0 ? nullptr : &seek, true, false);
		ASSERT_EQ(cell::type_of(&got), T_BINARY);
		EXPECT_EQ(bytes_of(got), c.bytes) << c.part << " " << c.seek;
		// Text mode gives the same answer because each digit is one byte and there are no line
		// ends to change.
		Cell text = read("ten", c.part < 0 ? nullptr : &part, c.seek < 0 ? nullptr : &seek, false, false);
		EXPECT_EQ(test::utf8(text), c.bytes) << c.part << " " << c.seek;
	}
}

TEST_F(FileValues, EmptyFilesGiveEmptyValuesOfTheAskedKind) {
	put("empty", "");
	Cell b = read("empty", nullptr, nullptr, true, false);
	EXPECT_EQ(cell::type_of(&b), T_BINARY);
	EXPECT_EQ(bytes_of(b), "");
	Cell t = read("empty", nullptr, nullptr, false, false);
	EXPECT_EQ(cell::type_of(&t), T_STRING);
	EXPECT_EQ(test::utf8(t), "");
	Cell l = read("empty", nullptr, nullptr, false, true);
	EXPECT_EQ(cell::type_of(&l), T_BLOCK);
	// No bytes means no lines, so the block holds nothing, not one empty string.
	EXPECT_EQ(block::length(&l), 0u);
}

TEST_F(FileValues, FailuresRaiseCannotOpenNamingTheFile) {
	put("file", "x");
	for (const char* name : {"nofile.txt", "file/", "missing/"}) {
		EXPECT_EQ(test::raised_code([&] { read(name, nullptr, nullptr, false, false); }), errors::id::access_cannot_open.code())
			<< name;
		// Checked first because the argument read below has no meaning if the error carried none.
		ASSERT_TRUE(test::last_error_has_arg);
		EXPECT_EQ(cell::type_of(&test::last_error_arg), T_FILE);
		// The path is reported as it was given, with the final slash kept.
		EXPECT_EQ(test::utf8(test::last_error_arg), dir + name);
	}
	mkdir((dir + "sub").c_str(), 0700);
	for (const char* name : {"sub", "sub/", "no-dir/x"}) {
		Cell f = file(name), data = test::str("data");
		EXPECT_EQ(test::raised_code([&] { simple_io::write(&f, &data, nullptr, nullptr, false, false, false); }),
			errors::id::access_cannot_open.code())
			<< name;
		EXPECT_EQ(test::utf8(test::last_error_arg), dir + name);
	}
}

TEST_F(FileValues, RefinementsOtherThanIntegersAreRefused) {
	put("ten", "0123456789");
	Cell f = file("ten"), data = test::str("x"), text = test::str("3");
	Cell none;
	cell::make_none(&none);
	// A none value is refused just as a string is: leaving out a refinement takes a null pointer.
	for (const Cell* bad : {static_cast<const Cell*>(&text), static_cast<const Cell*>(&none)}) {
		EXPECT_EQ(test::raised_code([&] { read("ten", bad, nullptr, false, false); }), errors::id::script_invalid_refine_arg.code());
		EXPECT_EQ(test::raised_code([&] { read("ten", nullptr, bad, true, false); }), errors::id::script_invalid_refine_arg.code());
		EXPECT_EQ(test::raised_code([&] { simple_io::write(&f, &data, bad, nullptr, false, false, false); }),
			errors::id::script_invalid_refine_arg.code());
	}
	// The refused writes must raise before the file is opened for replacing, or its contents would
	// be gone.
	EXPECT_EQ(content("ten"), "0123456789");
}

TEST_F(FileValues, WritesTurnValuesIntoBytes) {
	enum Kind { TEXT, BIN, INT, LINES };
	struct Case {
		const char* before;  // null: no file
		Kind kind;
		std::string data;
		int32_t part, seek;  // -1: not used
		bool append, lines;
		std::string after;
	} cases[] = {
		{nullptr, TEXT, "x\ny", -1, -1, false, false, "x\ny"},
		{nullptr, TEXT, "h\xC3\xA9llo \xE2\x82\xAC", -1, -1, false, false, "h\xC3\xA9llo \xE2\x82\xAC"},
		{nullptr, TEXT, "h\xC3\xA9llo", 2, -1, false, false, "h\xC3\xA9"},
		{"kept", TEXT, "abc", 0, -1, false, false, "kept"},
		{"kept", TEXT, "abc", -5, -1, false, false, "kept"},
		{"kept", TEXT, "abc", 9, -1, false, false, "abc"},
		{"k", TEXT, "v", -1, -1, true, false, "kv"},
		{"0123456789", TEXT, "ab", -1, 0, false, false, "ab23456789"},
		{"0123456789", TEXT, "ab", -1, 8, false, false, "01234567ab"},
		{nullptr, TEXT, "one", -1, -1, false, true, "one\n"},
		{"z\n", TEXT, "one", -1, -1, true, true, "z\none\n"},
		{nullptr, LINES, "", -1, -1, false, true, "a\n\n42\nc\xC3\xA9\n"},
		{nullptr, LINES, "", -1, -1, false, false, "a  42 c\xC3\xA9"},
		{nullptr, BIN, std::string("\0\xFF\r\n", 4), -1, -1, false, false, std::string("\0\xFF\r\n", 4)},
		{nullptr, BIN, std::string("\0\xFF\r\n", 4), 2, -1, false, false, std::string("\0\xFF", 2)},
		{nullptr, BIN, "ab", -1, -1, false, true, "ab\n"},
		{nullptr, INT, "", -1, -1, false, false, "42"},
	};
	for (const Case& c : cases) {
		fs::remove(dir + "w");
		if (c.before) put("w", c.before);
		Cell data;
		switch (c.kind) {
		case TEXT: data = test::str(c.data); break;
		case BIN: data = binary(c.data); break;
		case INT: data = test::int_cell(42); break;
		case LINES: {
			// With `lines` every item is followed by a line feed, so the empty string leaves an
			// empty line. Without it the items are joined by one space, so the empty string shows
			// up as two spaces in "a  42".
			block::make_at(&data, 4);
			Cell items[] = {test::str("a"), test::str(""), test::int_cell(42), test::str("c\xC3\xA9")};
			for (const Cell& v : items) block::append_value(&data, &v);
			break;
		}
		}
		Cell f = file("w"), part = test::int_cell(c.part), seek = test::int_cell(c.seek);
		// The last two flags are append and lines.
		simple_io::write(&f, &data, c.part == -1 ? nullptr : &part, c.seek < 0 ? nullptr : &seek, false, c.append,
			c.lines);
		EXPECT_EQ(content("w"), c.after) << c.data << " part " << c.part << " seek " << c.seek;
		if (!c.before && c.part == 0) {
			EXPECT_FALSE(fs::exists(dir + "w"));
		}
	}
}

TEST_F(FileValues, ListingsAreBlocksOfFilesAndLeaveTheValueAlone) {
	put("b", "");
	put("a", "");
	mkdir((dir + "sub").c_str(), 0700);
	put("latin\xE9", "");
	for (std::string spelling : {dir, dir + ".", dir + "sub/.."}) {
		Cell f = test::str(spelling, T_FILE), out;
		Cell before = f;
		// The two flags that ask for binary and lines make no difference to a directory: the
		// result is a block of file values.
		simple_io::read(&f, nullptr, nullptr, true, true, &out);
		ASSERT_EQ(cell::type_of(&out), T_BLOCK);
		std::vector<std::string> names;
		for (Cell* v = block::vs_head(&out); v < block::vs_tail(&out); v++) {
			EXPECT_EQ(cell::type_of(v), T_FILE);
			// A name that is not UTF-8 keeps its bytes: the path is the name.
			names.push_back(file::to_os_path(v));
		}
		EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "latin\xE9", "sub/"})) << spelling;
		// The spelling with no slash at the end is where a worker might add one to the caller's
		// own value, so the text is checked after the call.
		EXPECT_EQ(test::utf8(f), spelling);
		EXPECT_EQ(f.data1, before.data1);
		EXPECT_EQ(memory::buffer_of(&f)->used(), memory::buffer_of(&before)->used());
	}
}

TEST_F(FileValues, TheFileActionsReachTheWorkers) {
	// The actions are function pointers, and calling one that is not set would crash the whole run
	// instead of failing this test.
	ASSERT_NE(file::io.read, nullptr);
	ASSERT_NE(file::io.write, nullptr);
	put("one", "1");
	put("two", "2");
	Cell one = file("one"), two = file("two"), three = file("three");
	EXPECT_FALSE(file::io.rename(&one, &two));
	EXPECT_EQ(content("one"), "1");
	EXPECT_EQ(content("two"), "2");
	EXPECT_TRUE(file::io.rename(&one, &three));
	EXPECT_EQ(content("three"), "1");
	EXPECT_TRUE(file::io.delete_(&three));
	// The file is gone after the first delete, so the second must report failure.
	EXPECT_FALSE(file::io.delete_(&three));
}

// Points standard output at a file while it lives.
class StdoutTo {
public:
	explicit StdoutTo(const std::string& path) {
		// Pushes out text already buffered, which would otherwise land in the file.
		std::fflush(stdout);
		// A second descriptor keeps the real output open, since dup2 below closes number 1 before
		// reusing it.
		saved_ = dup(STDOUT_FILENO);
		int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
		dup2(fd, STDOUT_FILENO);
		::close(fd);
	}
	~StdoutTo() {
		dup2(saved_, STDOUT_FILENO);
		::close(saved_);
	}

private:
	int saved_;
};

TEST_F(FileValues, WithoutAFileTheValueGoesToStandardOutput) {
	{
		// The scope ends the redirection before the file is read and before any check prints.
		StdoutTo redirect(dir + "out");
		Cell data = test::str("x\ny \xE2\x82\xAC");
		simple_io::write(nullptr, &data, nullptr, nullptr, false, false, false);
		data = test::int_cell(7);
		// With `lines` set a line feed follows the value. The first write adds none, so "7" comes
		// straight after the euro sign.
		simple_io::write(nullptr, &data, nullptr, nullptr, false, false, true);
	}
	EXPECT_EQ(content("out"), "x\ny \xE2\x82\xAC" "7\n");
	uint32_t code;
	{
		StdoutTo full("/dev/full");
		Cell data = test::str("lost");
		// The code is kept and compared after the scope, because a failure message printed while
		// output goes to /dev/full would be lost.
		code = test::raised_code([&] { simple_io::write(nullptr, &data, nullptr, nullptr, false, false, false); });
	}
	EXPECT_EQ(code, errors::id::access_cannot_open.code()) << "a failed write is never reported as done";
	// With no file to name, the error carries none as its argument.
	EXPECT_EQ(cell::type_of(&test::last_error_arg), T_NONE);
}

}  // namespace
