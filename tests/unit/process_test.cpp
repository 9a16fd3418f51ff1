/*
 * Starts real child processes through call::run_process and checks exit codes, redirected streams
 * and the splitting of command lines. A Request names the command, whether a shell runs it and
 * where its three streams go, and the Outcome brings back the answer, the collected bytes and
 * whether a shell was used. The CallValues tests use the overload that takes cells, where strings,
 * files and binaries are treated differently. The commands are ordinary Unix tools, and files go
 * into fresh temporary directories.
 */
#include "runtime/io/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/datatypes/string.h"
#include "tests/unit/text_support.h"

using namespace vyn;
namespace fs = std::filesystem;

namespace {

// Sets wait so that the answer is the exit code, not the process id that a start without waiting
// gives.
call::Outcome run(std::string command, bool shell = false) {
	call::Request r;
	r.command = std::move(command);
	r.wait = true;
	r.shell = shell;
	return call::run_process(r);
}

// Does not set wait, yet the answer is still the exit code, since the output has to be collected
// to its end. with_input tells an empty input from no input at all.
call::Outcome capture(std::string command, std::string_view input = {}, bool with_input = false, bool shell = false) {
	call::Request r;
	r.command = std::move(command);
	r.shell = shell;
	r.output.kind = call::Redirect::BYTES;
	r.error.kind = call::Redirect::BYTES;
	if (with_input) {
		r.input.kind = call::Redirect::BYTES;
		r.input.bytes = input;
	}
	return call::run_process(r);
}

// A direct command that cannot start answers -1, whereas a shell starts first and reports 127 for
// a missing program. A child ended by a signal answers 128 plus its number, so SIGTERM gives 143.
// Exit codes keep only their low byte: 300 gives 44.
TEST(Call, ExitCodesDirectAndThroughTheShell) {
	struct Case {
		const char* command;
		bool shell;
		int32_t code;
		bool through_shell;
	} cases[] = {
		{"true", false, 0, false},
		{"false", false, 1, false},
		{"sh -c 'exit 42'", false, 42, false},
		{"exit 3", true, 3, true},
		{"exit 3", false, -1, false},  // a shell built-in is no program
		{"no-such-prog-xyz", false, -1, false},
		{"no-such-prog-xyz --flag", true, 127, true},
		{"/no/such/dir/prog", false, -1, false},
		{"kill -TERM $$", true, 128 + 15, true},
		{"", false, -1, false},
		{"   ", false, -1, false},
		{"", true, 0, true},
		{"exit 300", true, 300 & 0xFF, true},
	};
	for (const Case& c : cases) {
		call::Outcome o = run(c.command, c.shell);
		EXPECT_EQ(o.answer, c.code) << c.command;
		EXPECT_EQ(o.shell, c.through_shell) << c.command;
	}
}

TEST(Call, StartFailuresOtherThanNotFoundAnswerMinusOne) {
	std::string dir = (fs::temp_directory_path() / "vyn-call-XXXXXX").string();
	ASSERT_NE(mkdtemp(dir.data()), nullptr);
	std::string plain = dir + "/not-executable";
	std::ofstream(plain) << "echo hi\n";
	// The file holds a valid shell script without execute permission, so a retry through the shell
	// would be noticed by a different answer.
	chmod(plain.c_str(), 0644);
	EXPECT_EQ(run(plain).answer, -1) << "no permission: no retry";
	// The explicit length keeps the NUL inside the string. Cut off at the NUL, the command would
	// be "true" and answer 0.
	EXPECT_EQ(run(std::string("true\0x", 6)).answer, -1) << "a NUL would run another command";
	fs::remove_all(dir);
}

// Every command starts with a missing program and goes on with text that a shell would run as
// touch. The marker file would therefore exist only if the failed start had been passed on to a
// shell.
TEST(Call, DataInADirectCommandNeverReachesTheShell) {
	std::string dir = (fs::temp_directory_path() / "vyn-call-XXXXXX").string();
	ASSERT_NE(mkdtemp(dir.data()), nullptr);
	std::string mark = dir + "/pwned";
	for (std::string command : {"no-such-prog-xyz; touch " + mark, "no-such-prog-xyz $(touch " + mark + ")",
			 "no-such-prog-xyz `touch " + mark + "`", "no-such-prog-xyz && touch " + mark}) {
		EXPECT_EQ(run(command).answer, -1) << command;
		EXPECT_FALSE(fs::exists(mark)) << command;
	}
	fs::remove_all(dir);
}

// Without a shell, $VYN_CALL_TEST and * reach printf as plain text, and quotes only group words.
// Pipes and variables work only in the rows that ask for the shell.
TEST(Call, DirectStartsPassWordsAsTheyAreAndTheShellExpands) {
	setenv("VYN_CALL_TEST", "expanded", 1);
	struct Case {
		const char* command;
		bool shell;
		std::string out;
	} cases[] = {
		{"printf %s|%s| 'a  b' \"c\\\"d\"", false, "a  b|c\"d|"},
		{"printf %s $VYN_CALL_TEST", false, "$VYN_CALL_TEST"},
		{"printf %s $VYN_CALL_TEST", true, "expanded"},
		{"printf %s '*'", false, "*"},
		{"printf %s a\\ b", false, "a b"},
		{"printf x | tr x y", true, "y"},
		{"printf '%s\\n' caf\xC3\xA9", false, "caf\xC3\xA9\n"},
	};
	for (const Case& c : cases) {
		call::Outcome o = capture(c.command, {}, false, c.shell);
		EXPECT_EQ(o.answer, 0) << c.command;
		EXPECT_EQ(o.output.view(), c.out) << c.command;
	}
	unsetenv("VYN_CALL_TEST");
}

// Quotes group characters and vanish, and touching pieces join, so x'y'"z" is the one word xyz,
// while '' is an empty word. Single quotes keep backslashes. Double quotes let a backslash escape
// a quote or a backslash, but \d stays as it is. An unclosed quote runs to the end of the line,
// and a final lone backslash is kept.
TEST(Call, SplitsCommandLinesIntoWords) {
	struct Case {
		const char* line;
		std::vector<std::string> words;
	} cases[] = {
		{"", {}},
		{" \t ", {}},
		{"ls", {"ls"}},
		{"  ls  -l\t/tmp  ", {"ls", "-l", "/tmp"}},
		{"a 'b c' d", {"a", "b c", "d"}},
		{"a \"b c\" d", {"a", "b c", "d"}},
		{"x'y'\"z\"", {"xyz"}},
		{"'' \"\"", {"", ""}},
		{"'a\\b'", {"a\\b"}},
		{"\"a\\\\b\\\"c\\d\"", {"a\\b\"c\\d"}},
		{"a\\ b c\\\\", {"a b", "c\\"}},
		{"'open", {"open"}},
		{"\"open too", {"open too"}},
		{"end\\", {"end\\"}},
		{"line\nbreak", {"line", "break"}},
	};
	for (const Case& c : cases) EXPECT_EQ(call::split_command(c.line), c.words) << c.line;
}

TEST(Call, LargeInputOutputAndErrorMoveTogether) {
	std::string ten_mb(10 << 20, '\0');
	// Spreads the bytes over the whole range, NUL included, so a copy that treats them as text
	// would differ.
	for (size_t i = 0; i < ten_mb.size(); i++) ten_mb[i] = char((i * 131) >> 7);
	call::Outcome o = capture("cat", ten_mb, true);
	EXPECT_EQ(o.answer, 0);
	ASSERT_EQ(o.output.size(), ten_mb.size());
	// Compared as a bool so that a failure does not print ten megabytes.
	EXPECT_TRUE(o.output.view() == ten_mb);

	// Error first, then output, each far past a pipe's buffer: reading one
	// stream to its end before the other would block both sides.
	o = capture("head -c 3000000 /dev/zero >&2; head -c 4000000 /dev/zero; echo done >&2", {}, false, true);
	EXPECT_EQ(o.answer, 0);
	EXPECT_EQ(o.output.size(), 4000000u);
	// The zeros plus the five bytes of "done" and its line feed, which are written after the
	// output stream.
	EXPECT_EQ(o.error.size(), 3000005u);

	// A child that never reads its input: the rest is dropped, no signal kills us.
	o = capture("true", ten_mb, true);
	EXPECT_EQ(o.answer, 0);
	o = capture("head -c 10", ten_mb, true);
	EXPECT_EQ(o.answer, 0);
	EXPECT_EQ(o.output.view(), ten_mb.substr(0, 10));
}

// The child must see its input close at once, or wc would wait for ever.
TEST(Call, EmptyInputIsAnEndOfFile) {
	call::Outcome o = capture("wc -c", "", true);
	EXPECT_EQ(o.answer, 0);
	// Some versions of wc pad the number with spaces, so these are skipped.
	EXPECT_EQ(o.output.view().substr(o.output.view().find_first_not_of(' ')), "0\n");
}

// Gives each test a new directory, removed afterwards. The path ends in a slash so that file names
// can simply be appended.
class CallFiles : public ::testing::Test {
protected:
	std::string dir;
	void SetUp() override {
		dir = (fs::temp_directory_path() / "vyn-call-XXXXXX").string();
		ASSERT_NE(mkdtemp(dir.data()), nullptr);
		dir += "/";
	}
	void TearDown() override { fs::remove_all(dir); }
	std::string content(const std::string& name) const {
		std::ifstream in(dir + name, std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
};

TEST_F(CallFiles, FilesFeedInputAndOutputAndErrorAreAppended) {
	std::ofstream(dir + "in") << "from file\n";
	std::ofstream(dir + "out") << "kept\n";
	call::Request r;
	r.command = "cat; echo oops >&2";
	r.shell = true;
	r.input = {call::Redirect::FILE, dir + "in", {}};
	r.output = {call::Redirect::FILE, dir + "out", {}};
	r.error = {call::Redirect::FILE, dir + "err", {}};
	// The same request runs twice: the input is read from its start both times, while out keeps
	// its old line and gains one per run. The file err does not exist before the first run and is
	// created by it.
	for (int i = 0; i < 2; i++) EXPECT_EQ(call::run_process(r).answer, 0);
	EXPECT_EQ(content("out"), "kept\nfrom file\nfrom file\n");
	EXPECT_EQ(content("err"), "oops\noops\n");
}

// All redirections must open before the child starts, and the file "ran" would betray a child that
// started anyway. Opening a directory for reading succeeds on Linux, so "sub" as input has to be
// refused by a check of its own.
TEST_F(CallFiles, FilesThatCannotBeOpenedStartNothing) {
	fs::create_directory(dir + "sub");
	struct Case {
		call::Redirect::Kind input, output, error;
		const char* in_path;
		const char* out_path;
	} cases[] = {
		{call::Redirect::FILE, call::Redirect::NONE, call::Redirect::NONE, "missing", ""},
		{call::Redirect::FILE, call::Redirect::NONE, call::Redirect::NONE, "sub", ""},
		{call::Redirect::NONE, call::Redirect::FILE, call::Redirect::NONE, "", "sub"},
		{call::Redirect::NONE, call::Redirect::FILE, call::Redirect::NONE, "", "no-dir/out"},
		{call::Redirect::NONE, call::Redirect::NONE, call::Redirect::FILE, "", "sub"},
	};
	for (const Case& c : cases) {
		call::Request r;
		r.command = "touch " + dir + "ran";
		r.wait = true;
		r.input = {c.input, dir + c.in_path, {}};
		r.output = {c.output, dir + c.out_path, {}};
		// Output and error share out_path, and the kind decides which of them uses it.
		r.error = {c.error, dir + c.out_path, {}};
		EXPECT_EQ(call::run_process(r).answer, -1) << c.in_path << c.out_path;
		EXPECT_FALSE(fs::exists(dir + "ran")) << c.in_path << c.out_path;
	}
}

TEST(Call, WithoutWaitingAnswersTheProcessIdAndReapsTheChild) {
	call::Request r;
	r.command = "true";
	call::Outcome o = call::run_process(r);
	ASSERT_GT(o.answer, 0);
	std::string stat = "/proc/" + std::to_string(o.answer) + "/stat";
	// Reaped: its /proc entry goes; a zombie would stay with state Z. An
	// entry going while it is looked at answers "no such process".
	auto present = [&] {
		std::error_code ec;
		return fs::exists(stat, ec);
	};
	// The child is reaped some time after run_process has returned, so the test looks every 5 ms
	// and gives up after ten seconds.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (present() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	EXPECT_FALSE(present());
}

// Raising an error needs the runtime's memory and stack, which this plain test has to set up and
// release itself.
TEST(Call, ConsoleIsRefused) {
	memory::init();
	stack::init();
	call::Request r;
	r.command = "true";
	r.console = true;
	EXPECT_EQ(test::raised_code([&] { call::run_process(r); }), errors::id::internal_not_done.code());
	stack::reset_all();
	memory::free_all();
}

// The base fixture prepares the runtime that string cells need.
class CallValues : public test::TextTest {};

// The text "had:" shows that captured text is added to what the target holds. CR LF and a lone CR
// both become one line feed, UTF-8 is decoded, so the bytes C3 A9 become one character, and a
// leading byte order mark is dropped.
TEST_F(CallValues, CapturedTextIsAppendedWithLineFeeds) {
	struct Case {
		const char* command;
		std::u32string out;
		std::u32string err;
	} cases[] = {
		{"printf 'a\\r\\nb\\rc'", U"had:a\nb\nc", U"had:"},
		{"printf '\\303\\251\\342\\202\\254' >&2", U"had:", U"had:\u00e9\u20ac"},
		{"printf '\\357\\273\\277x\\r\\n'", U"had:x\n", U"had:"},
	};
	for (const Case& c : cases) {
		Cell command, out, err;
		string::load_at(&command, c.command);
		string::load_at(&out, "had:");
		string::load_at(&err, "had:");
		// The last flag asks for a shell, which the >&2 in the second command needs.
		EXPECT_EQ(call::run_process(&command, false, false, false, true, nullptr, &out, &err), 0) << c.command;
		EXPECT_EQ(test::text_of(out.data2), c.out) << c.command;
		EXPECT_EQ(test::text_of(err.data2), c.err) << c.command;
	}
}

// od prints the bytes the child received: two for U+00E9, 0a for the line feed, which gains no CR,
// and four for U+1F600.
TEST_F(CallValues, StringInputReachesTheChildAsUtf8WithLineFeeds) {
	Cell command, input, out;
	string::load_at(&command, "od -An -tx1");
	string::load_at(&input, "\xC3\xA9\n\xF0\x9F\x98\x80");
	string::make_at(&out, 16);
	EXPECT_EQ(call::run_process(&command, false, false, false, false, &input, &out, nullptr), 0);
	EXPECT_EQ(test::text_of(out.data2), U" c3 a9 0a f0 9f 98 80\n");
}

TEST_F(CallValues, FileValuesNameTheRedirectedFiles) {
	std::string dir = (fs::temp_directory_path() / "vyn-call-XXXXXX").string();
	ASSERT_NE(mkdtemp(dir.data()), nullptr);
	std::ofstream(dir + "/in") << "line\n";
	Cell command, in, out;
	string::load_at(&command, "tr a-z A-Z");
	string::load_at(&in, dir + "/in");
	string::load_at(&out, dir + "/out");
	// The cells are loaded as strings, and only the changed type makes run_process take their text
	// as file names instead of as data.
	cell::set_type(&in, T_FILE);
	cell::set_type(&out, T_FILE);
	EXPECT_EQ(call::run_process(&command, false, false, false, false, &in, &out, nullptr), 0);
	std::ifstream result(dir + "/out");
	EXPECT_EQ(std::string(std::istreambuf_iterator<char>(result), {}), "LINE\n");
	fs::remove_all(dir);
}

// Binary values skip all text conversion, so CR LF, NUL and FF pass through unchanged. Inserting
// at position 1 puts the four bytes between "<" and ">", six bytes in all.
TEST_F(CallValues, BinaryInputIsSentAsItIsAndBinaryOutputIsInsertedAtThePosition) {
	auto binary = [](std::string_view bytes, uint32_t head) {
		Cell c;
		simple_io::load_binary(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &c);
		// data1 is the value's position, counted from 0.
		c.data1 = head;
		return c;
	};
	Cell command, input = binary(std::string("\r\n\0\xFF", 4), 0), out = binary("<>", 1);
	string::load_at(&command, "cat");
	EXPECT_EQ(call::run_process(&command, false, false, false, false, &input, &out, nullptr), 0);
	Series* s = memory::buffer_of(&out);
	// Both strings get explicit lengths, because a NUL in the middle would cut them short.
	EXPECT_EQ(std::string(reinterpret_cast<char*>(s->head_ptr()), s->used()), std::string("<\r\n\0\xFF>", 6));
	EXPECT_EQ(out.data1, 1u) << "the target keeps its position";
}

}  // namespace
