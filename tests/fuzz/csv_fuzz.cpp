// Reads arbitrary text as CSV, with a delimiter the first byte picks (a
// comma, a semicolon, a tab or "||"), the rest being the text. Checks: no
// crash (sanitizers); no raised error; and rows read write back as CSV
// that reads as the same rows.
#include "tests/fuzz/text_codec_fuzz.h"

using namespace vyn;

namespace {

const char* const CHECKER = R"vyn(
fuzz-csv-check: func [text [string!] /local delimiter v t w][
	if empty? text [return none]
	delimiter: pick [#"," #";" #"^-" "||"] 1 + ((to integer! first text) // 4)
	text: next text
	v: load-csv/with text delimiter
	if any [error? :v empty? v] [return none]
	t: to-csv/with v delimiter
	if error? :t [return rejoin ["rows read are refused by the writer: " t/arg1]]
	w: load-csv/with t delimiter
	unless v == w [
		return rejoin ["the round trip changed the rows: " mold v " -> " mold t " -> " mold :w]
	]
	none
]
)vyn";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	fuzz::check_text(CHECKER, "fuzz-csv-check", data, size);
	return 0;
}
