// The scan modes, the string entry, nested scans and the trace callback.
#include "tests/unit/lexer_support.h"

#include <functional>

using namespace vyn;

namespace {

using Lexer = vyn::test::LexerTest;

lexer::Options mode(bool one, bool scan, bool prescan) {
	lexer::Options o;
	o.one_value = one;
	o.scan = scan;
	o.prescan = prescan;
	return o;
}

// The count includes what was skipped before the value: the two leading spaces plus the seven
// characters of "[1 [2]]" make 9, and the comment line plus ":w" make 4 + 2 = 6. The text after
// the value is left unread, and the result is the value itself, not a block around it.
TEST_F(Lexer, OneValueModeStopsAfterTheFirstCompleteValue) {
	struct Case {
		const char* source;
		int32_t type;
		uint32_t consumed;
		const char* shown;
	} cases[] = {
		{"1 2", T_INTEGER, 1, "1"},
		{"  [1 [2]] 3", T_BLOCK, 9, "[1 [2]]"},
		{"a/b/c d", T_PATH, 5, "a/b/c"},
		{"a/b: 1", T_SET_PATH, 4, "a/b:"},
		{"{a{b}} x", T_STRING, 6, "\"a{b}\""},
		{"; c\n:w x", T_GET_WORD, 6, ":w"},
		{"", 0, 0, "[]"},
	};
	for (const Case& c : cases) {
		// Starts at 99 so that a scan that leaves the count unwritten fails, even for the empty
		// source, which expects 0.
		uint32_t consumed = 99;
		std::string shown;
		EXPECT_EQ(scan_type(c.source, mode(true, false, false), &consumed, &shown), c.type) << c.source;
		EXPECT_EQ(consumed, c.consumed) << c.source;
		EXPECT_EQ(shown, c.shown) << c.source;
	}
	// With always_block the single value comes back wrapped, so "1 2" gives [1] where the table
	// above got 1.
	lexer::Options always = mode(true, false, false);
	always.always_block = true;
	std::string shown;
	scan_type("1 2", always, nullptr, &shown);
	EXPECT_EQ(shown, "[1]");
}

// The answer is the first token's type, and the result cell tells success from failure: an empty
// block when the token is sound, none when it is an error. An unclosed "[1 2" consumes its whole 4
// characters, while "1 2]" succeeds because the scan stops after the 1 and does not reach the
// stray bracket.
TEST_F(Lexer, ScanModeRecognisesWithoutBuilding) {
	struct Case {
		const char* source;
		int32_t type;
		uint32_t consumed;
	} cases[] = {
		{"1.2.3 foo", T_TUPLE, 5},
		{"12", T_INTEGER, 2},
		{"[a b] c", T_BLOCK, 5},
		{"x: 1", T_SET_WORD, 2},
		{"\"a^(zz)\" 1", T_ERROR, 8},
		{"[1 2", T_ERROR, 4},
		{"1 2]", T_INTEGER, 1},
		{"#(foo)", T_ERROR, 6},
		{"1x2", T_PAIR, 3},
	};
	for (const Case& c : cases) {
		uint32_t consumed = 99;
		std::string shown;
		EXPECT_EQ(scan_type(c.source, mode(false, true, false), &consumed, &shown), c.type) << c.source;
		EXPECT_EQ(consumed, c.consumed) << c.source;
		EXPECT_EQ(shown, c.type == T_ERROR ? "none" : "[]") << c.source;
	}
}

// The guess comes from the start of the token, so "[1 2" and "{x" give a block and a string
// although neither is closed. An unclosed quoted string is still an error, and a source with
// nothing but blanks or comments gives 0. "(1, 2)" against "(a" shows that a parenthesis is looked
// into before its type is chosen.
TEST_F(Lexer, PrescanGuessesTheNextTokensType) {
	struct Case {
		const char* source;
		int32_t type;
	} cases[] = {
		{"", 0}, {"  ", 0}, {"; only\n", 0}, {"[1 2", T_BLOCK}, {"(a", T_PAREN}, {"(1, 2)", T_POINT2D},
		{"{x", T_STRING}, {"#[", T_MAP}, {"a/b", T_PATH}, {"'a/b", T_LIT_PATH}, {"abc", T_WORD},
		{"12 x", T_INTEGER}, {"\"abc", T_ERROR}, {"]", T_ERROR}, {"1.2.3.4.5.6.7.8.9.10.11.12.13", T_TUPLE},
	};
	for (const Case& c : cases) EXPECT_EQ(scan_type(c.source, mode(false, false, true)), c.type) << c.source;
}

TEST_F(Lexer, IntoAppendsToATargetBlock) {
	// The target is the loaded block [x]. The scan result shows the old item followed by the new
	// ones, so the new values join the target's items instead of being nested as one block.
	Cell* target = stack::push(lexer::load(reinterpret_cast<const uint8_t*>("x"), 1));
	lexer::Options o;
	o.into = target;
	std::string shown;
	scan_type("1 [2]", o, nullptr, &shown);
	EXPECT_EQ(shown, "[x 1 [2]]");
}

TEST_F(Lexer, StringEntryCountsCodepointsAndHonoursTheLength) {
	Cell* text = stack::alloc_slot();
	// Nine codepoints: three for the first word, a space, the emoji, a space and three for [1].
	// The first word takes 5 bytes in UTF-8, so a consumed count of 3 proves that codepoints are
	// counted.
	string::load_at(text, "\u00e9t\u00e9 \U0001F600 [1]");
	Cell* result = stack::alloc_slot();
	uint32_t consumed = 0;
	EXPECT_EQ(lexer::scan_string(result, text, -1, mode(true, false, false), &consumed), T_WORD);
	EXPECT_EQ(consumed, 3u);
	EXPECT_EQ(test::show(result), "\u00e9t\u00e9");
	// A length of 5 ends just after the emoji. The answer is the type of the last value read, not
	// of the result cell: here the result is a block, yet the answer is T_WORD.
	EXPECT_EQ(lexer::scan_string(result, text, 5, lexer::Options{}, &consumed), T_WORD);
	EXPECT_EQ(test::show(result), "[\u00e9t\u00e9 \U0001F600]");
	EXPECT_EQ(consumed, 5u);
	// A length past the tail is cut to the 9 codepoints there are, and the last value is now [1],
	// hence T_BLOCK.
	EXPECT_EQ(lexer::scan_string(result, text, 1000, lexer::Options{}, &consumed), T_BLOCK);
	EXPECT_EQ(consumed, 9u);
	// Skips the first word and the space after it, so both string entries below start at the
	// emoji.
	text->data1 = 4;  // from the head
	lexer::scan_string(result, text, -1, lexer::Options{}, &consumed);
	EXPECT_EQ(test::show(result), "[\U0001F600 [1]]");
	Cell block;
	lexer::load_string(text, &block);
	EXPECT_EQ(test::show(&block), "[\U0001F600 [1]]");
}

TEST_F(Lexer, DeepAndWideSourcesGrowTheTokenBuffer) {
	// Builds "[0 [1 [2 ... [599 " and then 600 closing brackets, so 600 blocks are open at once.
	std::string source;
	for (int i = 0; i < 600; i++) source += "[" + std::to_string(i) + " ";
	for (int i = 0; i < 600; i++) source += "]";
	std::string shown = load(source);
	EXPECT_EQ(shown.substr(0, 12), "[0 [1 [2 [3 ");
	// The shown text differs from the source by one character: the space between 599 and the first
	// closing bracket is not printed.
	EXPECT_EQ(shown.size(), source.size() - 1);
	std::string wide;
	for (int i = 0; i < 5000; i++) wide += "w" + std::to_string(i % 7) + " ";
	Cell* block = lexer::load(reinterpret_cast<const uint8_t*>(wide.data()), uint32_t(wide.size()));
	// used() counts bytes, so dividing by the cell size gives the number of loaded words.
	EXPECT_EQ(memory::buffer_of(block)->used() / sizeof(Cell), 5000u);
}

TEST_F(Lexer, ARaisedErrorLeavesTheTokenBufferClean) {
	// The string opened after x has no closing quote, so the error strikes with three blocks open
	// and several values already loaded. The next load must show its own two values and nothing
	// left over from these.
	EXPECT_NE(error_of("[1 [2 [3 x\"\n"), "");
	EXPECT_EQ(load("4 5"), "4 5");
	std::vector<Cell> marks;
	// The lambda copies out the cells mark_buffers visits. It captures nothing and gets the vector
	// through the void pointer instead. No visits means that the failed load left no cells behind.
	lexer::mark_buffers([](Cell* c, void* out) { static_cast<std::vector<Cell>*>(out)->push_back(*c); }, &marks);
	EXPECT_TRUE(marks.empty());
}

// ---------------------------------------------------------------- tracing

std::vector<std::string> token_events;
// Decides the callback's answer for an event, from its text and its argument cells, which it may
// overwrite. While it is empty, the call hook answers true.
std::function<bool(const std::string&, Cell*)> verdict;
// The body that the inspect hook hands to the lexer. None lets the events through unmasked; a
// block whose first item is a block of event names restricts them to those names.
Cell callback_body;

// Renders the callback's arguments as one line: event word, type, line, then either a pair as
// "start-end" or "=" and the loaded value. Positions start at 1 and the end is exclusive, so the
// bracket that opens "[a 1]" is 1-2. The input in args[1] is left out of the text.
std::string show_event(const Cell* args) {
	std::string out = test::show(const_cast<Cell*>(&args[0]));
	const Cell* type = &args[2];
	// A datatype is printed by its number, because show would print a registry name, or "?" where
	// the registry has none.
	out += " " + (cell::is(type, T_DATATYPE) ? std::to_string(type->data1) : test::show(const_cast<Cell*>(type)));
	out += " L" + std::to_string(cell::get_integer(&args[3]));
	const Cell* token = &args[4];
	if (cell::is(token, T_PAIR)) out += " " + std::to_string(token->data2) + "-" + std::to_string(token->data3);
	else out += " =" + test::show(const_cast<Cell*>(token));
	return out;
}

class Tracing : public vyn::test::LexerTest {
public:
	// The base set-up runs first because it rebuilds memory and the stack. The globals are reset
	// here since they outlive a test: a verdict left from an earlier one may hold references to
	// that test's locals.
	void SetUp() override {
		LexerTest::SetUp();
		token_events.clear();
		verdict = nullptr;
		cell::make_none(&callback_body);
		lexer::callback_hooks.inspect = [](const Cell*, Cell* body, uint32_t* optional) {
			*body = callback_body;
			*optional = 0;
			return true;
		};
		lexer::callback_hooks.call = [](const Cell*, const Cell* args, uint32_t) {
			// The text is made and stored before the verdict runs, so a verdict that rewrites the
			// arguments does not change the recorded event.
			std::string e = show_event(args);
			token_events.push_back(e);
			return verdict ? verdict(e, const_cast<Cell*>(args)) : true;
		};
	}
	// Loads a string! source with tracing; answers the loaded items.
	std::string traced(const char* source, lexer::Options o = {}) {
		// The slots taken here are not popped; TearDown's stack reset drops them. The callback
		// cell has no content beyond its type, because the two hooks ignore it and answer from the
		// globals.
		Cell* text = stack::alloc_slot();
		string::load_at(text, source);
		Cell* callback = stack::alloc_slot();
		cell::set(callback, T_FUNCTION);
		o.callback = callback;
		Cell* result = stack::alloc_slot();
		lexer::scan_string(result, text, -1, o);
		return test::show(result);
	}
};

// An opening bracket gives prescan and open, a plain value prescan, scan and load, and a closing
// bracket prescan and close. The types are numbers: 5 for the block, 15 for the word, 11 for the
// integer.
TEST_F(Tracing, EveryEventReachesAnUnmaskedCallback) {
	EXPECT_EQ(traced("[a 1]"), "[[a 1]]");
	std::vector<std::string> expected = {
		"prescan none L1 1-2", "open 5 L1 1-2", "prescan 15 L1 2-3", "scan 15 L1 2-3", "load 15 L1 =a",
		"prescan 11 L1 4-5", "scan 11 L1 4-5", "load 11 L1 =1", "prescan none L1 5-6", "close 5 L1 5-6",
	};
	EXPECT_EQ(token_events, expected);
}

TEST_F(Tracing, TheBodysEventBlockMasksEvents) {
	// The loaded cell is a block whose first item is the event block, and the x after it plays no
	// part in the mask. CLOSE matches despite its capitals, and other, which names no event, has
	// no effect.
	callback_body = *stack::push(lexer::load(reinterpret_cast<const uint8_t*>("[load CLOSE other] x"), 20));
	EXPECT_EQ(traced("[a]"), "[[a]]");
	EXPECT_EQ(token_events, (std::vector<std::string>{"load 15 L1 =a", "close 5 L1 3-4"}));
}

TEST_F(Tracing, FalseAnswersSkipTokensAndDropValues) {
	callback_body = *stack::push(lexer::load(reinterpret_cast<const uint8_t*>("[prescan load]"), 14));
	// rfind with position 0 is a "starts with" test. The integers 1 and 3 are scanned but dropped
	// at load, whereas the float 2.5 is already passed over at prescan, leaving a and b.
	verdict = [](const std::string& e, Cell*) { return e.rfind("load 11", 0) != 0 && e.rfind("prescan 12", 0) != 0; };
	EXPECT_EQ(traced("1 a 2.5 b 3"), "[a b]");
}

TEST_F(Tracing, ErrorEventsCanStopTheScan) {
	callback_body = *stack::push(lexer::load(reinterpret_cast<const uint8_t*>("[error]"), 7));
	// Answering false to the error event ends the scan quietly with the values loaded so far, so
	// "x 3" is not read. A true answer, tried below, lets the error be raised.
	verdict = [](const std::string&, Cell*) { return false; };
	EXPECT_EQ(traced("1 2 }x 3"), "[1 2]");
	EXPECT_EQ(token_events, (std::vector<std::string>{"error 34 L1 5-6"}));
	verdict = nullptr;
	token_events.clear();
	EXPECT_EQ(raised([&] { traced("1 (2"); }), errors::id::syntax_missing.code());
	EXPECT_EQ(token_events, (std::vector<std::string>{"error 6 L1 3-5"}));
}

TEST_F(Tracing, TheCallbackMovesTheScanWithinTheInput) {
	callback_body = *stack::push(lexer::load(reinterpret_cast<const uint8_t*>("[load]"), 6));
	// After loading "skip", jump over " bad!".
	verdict = [](const std::string& e, Cell* args) {
		// The position stands at 4, just after "skip"; adding 5 moves it to 9, the space before 1.
		if (e == "load 15 L1 =skip") args[1].data1 += 5;
		return true;
	};
	EXPECT_EQ(traced("skip bad! 1 2"), "[skip 1 2]");
	// A position past the end stops at the end; before the start, at the start.
	verdict = [](const std::string& e, Cell* args) {
		if (e == "load 15 L1 =end") args[1].data1 = 1000000;
		return true;
	};
	EXPECT_EQ(traced("end more"), "[end]");
	int loads = 0;
	verdict = [&loads](const std::string& e, Cell* args) {
		// As a signed number this lies before the start, so the scan resumes at the start and
		// reads the word again. The counter ends it: loads 1 and 2 rewind, the third does not.
		// Without that limit the scan would go on for ever.
		if (e == "load 15 L1 =again" && ++loads < 3) args[1].data1 = uint32_t(-50);
		return true;
	};
	EXPECT_EQ(traced("again"), "[again again again]");
}

TEST_F(Tracing, ACallbackMayScanAgain) {
	callback_body = *stack::push(lexer::load(reinterpret_cast<const uint8_t*>("[load]"), 6));
	std::vector<std::string> inner;
	verdict = [&inner](const std::string& e, Cell*) {
		if (e == "load 15 L1 =nest") {
			// The inner options carry no callback, so the nested scan sends no events and cannot
			// call back into this verdict. The outer block must still come out whole afterwards.
			lexer::Options plain;
			std::string shown;
			Cell* r = stack::alloc_slot();
			lexer::scan(r, reinterpret_cast<const uint8_t*>("[in ner]"), 8, plain);
			inner.push_back(test::show(r));
		}
		return true;
	};
	EXPECT_EQ(traced("[a nest b]"), "[[a nest b]]");
	EXPECT_EQ(inner, (std::vector<std::string>{"[[in ner]]"}));
}

}  // namespace

namespace {

TEST_F(Lexer, SeriesEntryClampsItsPartAndReadsBinariesInPlace) {
	Node bytes = memory::alloc_bytes(16);
	Series* b = memory::series(bytes);
	std::memcpy(b->data(), "1 [2] 3", 7);
	b->tail = 7;
	Cell* binary = stack::alloc_slot();
	// The head is at 2, so the scan sees the five bytes "[2] 3". A part of 3 covers "[2]", 1000 is
	// cut to 5, and 2 covers just "[2", which is an unclosed block and raises. The consumed count
	// starts from this head.
	cell::set(binary, T_BINARY, 2, bytes, 0);
	Cell* result = stack::alloc_slot();
	struct Case {
		int64_t part;
		const char* shown;
		uint32_t consumed;
	} cases[] = {{-1, "[[2] 3]", 5}, {3, "[[2]]", 3}, {1000, "[[2] 3]", 5}, {0, "[]", 0}, {2, "error", 2}};
	for (const Case& c : cases) {
		uint32_t consumed = 99;
		uint32_t code = raised([&] { lexer::scan_series(result, binary, c.part, lexer::Options{}, &consumed); });
		EXPECT_EQ(code ? std::string("error") : test::show(result), c.shown) << c.part;
		if (!code) {
			EXPECT_EQ(consumed, c.consumed) << c.part;
		}
	}
	binary->data1 = 100;  // a head past the tail reads nothing
	lexer::scan_series(result, binary, -1, lexer::Options{}, nullptr);
	EXPECT_EQ(test::show(result), "[]");
}

// Blank text gives unset and two values give none, so a caller can tell "nothing there" from "more
// than one". A whole path or block counts as one value.
TEST_F(Lexer, LoadValueAnswersOneValueUnsetOrNone) {
	struct Case {
		const char* text;
		const char* shown;
	} cases[] = {{"abc", "abc"}, {"[1 2]", "[1 2]"}, {"", "unset"}, {"  ", "unset"}, {"a b", "none"}, {"a/b:", "a/b:"}};
	for (const Case& c : cases) {
		Cell out;
		lexer::load_value(reinterpret_cast<const uint8_t*>(c.text), uint32_t(strlen(c.text)), &out);
		EXPECT_EQ(test::show(&out), c.shown) << c.text;
	}
}

}  // namespace
