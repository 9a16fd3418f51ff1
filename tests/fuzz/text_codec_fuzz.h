// Support for the fuzz targets of the text codecs: a checker written in Vyn
// runs on the text of each input and answers none, or the text of what it
// found. Input that is not UTF-8 is no text and is passed over; any error
// the checker raises is a finding too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/context.h"
#include "runtime/datatypes/error.h"
#include "runtime/evaluator/interpreter.h"
#include "tests/fuzz/fuzz_runtime.h"

namespace vyn::fuzz {

[[noreturn]] inline void finding(const std::string& what, const uint8_t* data, size_t size) {
	std::fprintf(stderr, "%s\ninput: [%.*s]\n", what.c_str(), int(size), reinterpret_cast<const char*>(data));
	std::abort();
}

// Defines the checker once (`source` sets the global word `name` to it),
// then calls it with the input's text.
inline void check_text(const char* source, const char* name, const uint8_t* data, size_t size) {
	fresh_input();
	static bool defined = [&] {
		std::string text(source);
		uint32_t code = guarded([&] {
			Cell* code_block = lexer::load(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
			Cell held = *code_block;
			interpreter::eval(&held, false);
		});
		check(code == 0, "the checker does not load", text);
		return true;
	}();
	(void)defined;

	stack::reset_all();
	Cell frame_name;
	actions::make_word("try", &frame_name);
	stack::mark_try_all(&frame_name);
	bool called = false;
	std::string answer;
	try {
		Cell* text = stack::alloc_slot();
		string::load_utf8_checked(text, data, uint32_t(size));
		called = true;
		Cell fn = *context::global_value(symbol::make(name));
		Cell word;
		actions::make_word(name, &word);
		Cell* out = stack::alloc_slot();
		interpreter::call_for_value(&fn, text, 1, &word, out);
		if (cell::is(out, T_STRING)) answer = utf8_of(out);
	} catch (const Throw& t) {
		if (t.code != THROW_ERROR) finding("the checker ended with a throw that is no error", data, size);
		if (!called) {  // not UTF-8: no text to check
			stack::reset_all();
			return;
		}
		char report[2048];
		error::form_report(stack::get_top(), report, sizeof report);
		finding(std::string("raised: ") + report, data, size);
	}
	stack::reset_all();
	if (!answer.empty()) finding(answer, data, size);
}

}  // namespace vyn::fuzz
