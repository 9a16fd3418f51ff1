/*
 * Holds the counters of each form and prints them to standard error at most once, whether report
 * is called directly or by a static object's destructor.
 */
#include "runtime/evaluator/compiled/eval_counts.h"

#ifdef VYN_EVAL_COUNTS
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vyn::eval_counts {

uint64_t counts[FORMS];

void report() {
	static bool reported = false;
	const char* on = std::getenv("VYN_EVAL_COUNTS");
	if (reported || !on || std::strcmp(on, "1") != 0) return;
	reported = true;
	std::fprintf(stderr,
		"eval-counts: general %llu quick %llu leaf-calls %llu paths %llu frameless %llu number-blocks %llu "
		"pure-functions %llu\n",
		(unsigned long long)counts[GENERAL], (unsigned long long)counts[QUICK],
		(unsigned long long)counts[LEAF_CALLS], (unsigned long long)counts[PATHS],
		(unsigned long long)counts[FRAMELESS], (unsigned long long)counts[NUMBER_BLOCKS],
		(unsigned long long)counts[PURE_FUNCTIONS]);
}

namespace {

// Destroyed on return from main or at exit(); _Exit and abort skip it, so such ways out must call
// report themselves.
struct Report {
	~Report() { report(); }
} at_end;

}  // namespace

}  // namespace vyn::eval_counts
#endif
