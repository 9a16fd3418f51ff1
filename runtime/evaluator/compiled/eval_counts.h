// Counts of evaluated expressions by the form that ran them, for measuring
// how much of a program runs compiled. Built in only with the CMake option
// VYN_EVAL_COUNTS; otherwise every count is an empty inline function.
//
// `general` counts each expression the general evaluator takes: a
// statement, an argument, an operand or an assigned value it dispatches on
// (literals and word values included), or a call it fetches the arguments
// of. An expression a compiled form takes whole is counted for that form
// instead: a quick call or quick value, a leaf call, a compiled path, a call
// of a native run with no frame, a statement of a compiled block, a pure
// function's body. The expressions compiled forms work out inside the ones
// they take are not counted.
//
// With VYN_COMPILED=0 every expression goes the general way, so `general`
// is then the number of expressions the program evaluates, and the share
// that ran compiled is 1 - general / that number.
//
// With VYN_EVAL_COUNTS=1 in the environment the process writes the counts
// to standard error when it ends (not when a fault or an interrupt ends it).
// The counts are made through the macros below, which a normal build
// expands to nothing: its code is the same as without them.
#pragma once

#include <cstdint>

namespace vyn::eval_counts {

enum Form : uint32_t { GENERAL, QUICK, LEAF_CALLS, PATHS, FRAMELESS, NUMBER_BLOCKS, PURE_FUNCTIONS, FORMS };

#ifdef VYN_EVAL_COUNTS
extern uint64_t counts[FORMS];
inline void add(Form f, uint64_t n = 1) { counts[f] += n; }
// An expression the general evaluator took up that form `f` then took whole.
inline void to_compiled(Form f) {
	counts[GENERAL]--;
	counts[f]++;
}
// A position a fast form answers: the expression the general evaluator took
// up was taken by `f` when it is one (not -1, nothing done).
inline int32_t taken(Form f, int32_t pos) {
	if (pos >= 0) to_compiled(f);
	return pos;
}
// Writes the counts to standard error when VYN_EVAL_COUNTS=1 is set, once:
// at the end of main and at exit(), and by the ways out that skip those.
void report();
#endif

}  // namespace vyn::eval_counts

#ifdef VYN_EVAL_COUNTS
// A statement of counting, spelled with the names above.
#define VYN_COUNT(...)                          \
	do {                                        \
		using namespace ::vyn::eval_counts;     \
		__VA_ARGS__;                            \
	} while (0)
// The position `pos` a fast form answers, counted as taken by `form`.
#define VYN_COUNT_TAKEN(form, pos) ::vyn::eval_counts::taken(form, pos)
#else
#define VYN_COUNT(...) \
	do {               \
	} while (0)
#define VYN_COUNT_TAKEN(form, pos) (pos)
#endif
