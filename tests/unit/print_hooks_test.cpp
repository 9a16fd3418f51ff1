#include "runtime/print_hooks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vyn;

namespace {

std::vector<int> printer_calls;  // which printer ran, in order
std::string texts;

// Packs printer and length into one number: printer 3 with length 7 logs 3007. Lengths must stay
// below 1000 to remain readable.
template <int N>
void value_printer(const Cell*, int32_t length) {
	printer_calls.push_back(N * 1000 + length);
}

// Appends exactly length characters and then the flag, so four characters of "hello" with flag 0
// log "hell0".
template <int N>
void text_printer(const char* text, uint32_t length, uint32_t flag) {
	printer_calls.push_back(N);
	texts.append(text, length).append(std::to_string(flag));
}

class PrintHooks : public ::testing::Test {
protected:
	void SetUp() override {
		dyn_print::init();
		printer_calls.clear();
		texts.clear();
	}
};

// Five entries fill the first capacity, and the sixth add raises it to 10. All six must still run
// in the order they were added.
TEST_F(PrintHooks, SixthValuePrinterGrowsTheListByFiveKeepingOrder) {
	dyn_print::ValuePrinter printers[] = {value_printer<1>, value_printer<2>, value_printer<3>,
		value_printer<4>, value_printer<5>, value_printer<6>};
	for (int i = 0; i < 5; i++) dyn_print::add(printers[i], nullptr);
	EXPECT_EQ(dyn_print::value_printers.capacity, 5u);
	dyn_print::add(printers[5], nullptr);
	EXPECT_EQ(dyn_print::value_printers.capacity, 10u);
	EXPECT_EQ(dyn_print::value_printers.count, 6u);
	EXPECT_EQ(dyn_print::text_printers.capacity, 5u);  // the other list is untouched
	EXPECT_EQ(dyn_print::text_printers.count, 0u);

	Cell text{};
	dyn_print::call_print_hooks(&text, 7);
	EXPECT_EQ(printer_calls, (std::vector<int>{1007, 2007, 3007, 4007, 5007, 6007}));
}

// Calls the hooks twice, on lists that were never filled and on lists emptied by a removal.
TEST_F(PrintHooks, NoHooksRegisteredCallsNothing) {
	Cell text{};
	dyn_print::call_print_hooks(&text, 3);
	dyn_print::call_console_hooks("abc", 3, 0);
	dyn_print::add(value_printer<1>, text_printer<2>);
	dyn_print::remove(value_printer<1>, text_printer<2>);
	dyn_print::call_print_hooks(&text, 3);
	dyn_print::call_console_hooks("abc", 3, 0);
	EXPECT_TRUE(printer_calls.empty());
}

TEST_F(PrintHooks, ConsoleHooksGetTextLengthAndFlag) {
	dyn_print::add(nullptr, text_printer<1>);
	dyn_print::add(nullptr, text_printer<2>);
	dyn_print::call_console_hooks("hello", 4, 0);
	EXPECT_EQ(printer_calls, (std::vector<int>{1, 2}));
	EXPECT_EQ(texts, "hell0hell0");
	EXPECT_EQ(dyn_print::value_printers.count, 0u);  // null value printers are not added
}

// One removal takes one entry only: 1, 2, 1 without the first 1 leaves 2, 1.
TEST_F(PrintHooks, RemovalTakesTheFirstEqualEntryAndClosesTheGap) {
	struct Case {
		std::vector<int> added;    // printer numbers, in order
		int removed;
		std::vector<int> called;
	};
	const Case cases[] = {
		{{1, 2, 3}, 1, {2, 3}},
		{{1, 2, 3}, 2, {1, 3}},
		{{1, 2, 3}, 3, {1, 2}},
		{{1, 2, 1}, 1, {2, 1}},
		{{1, 2}, 3, {1, 2}},  // not registered: nothing changes
		{{}, 1, {}},
	};
	// The null at index 0 lets the printer numbers of the cases serve as indexes.
	const dyn_print::TextPrinter printers[] = {nullptr, text_printer<1>, text_printer<2>, text_printer<3>};
	for (const Case& c : cases) {
		// The fixture resets only once per test, so each case empties the lists itself.
		dyn_print::init();
		printer_calls.clear();
		for (int n : c.added) dyn_print::add(nullptr, printers[n]);
		dyn_print::remove(nullptr, printers[c.removed]);
		dyn_print::call_console_hooks("", 0, 0);
		EXPECT_EQ(printer_calls, c.called) << "removing " << c.removed;
	}
}

TEST_F(PrintHooks, AddingAndRemovingAPairTouchesBothLists) {
	dyn_print::add(value_printer<1>, text_printer<1>);
	dyn_print::add(value_printer<2>, text_printer<2>);
	// The two arguments come from different pairs, and each is looked up in its own list. What
	// remains is value printer 2, logging 2000 for length 0, and text printer 1.
	dyn_print::remove(value_printer<1>, text_printer<2>);
	Cell text{};
	dyn_print::call_print_hooks(&text, 0);
	dyn_print::call_console_hooks("", 0, 1);
	EXPECT_EQ(printer_calls, (std::vector<int>{2000, 1}));
}

}  // namespace
