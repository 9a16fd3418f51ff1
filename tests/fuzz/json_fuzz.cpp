// Decodes arbitrary text as JSON. Checks: no crash (sanitizers); the only
// error the decoder raises is invalid-data (a bad \u escape); and what it
// decodes encodes, compact and indented, to JSON that decodes to the same
// value again (mold/all equal, so word and string keys, integers and floats
// stay apart; infinities and NaN first become the nulls they are written as).
#include "tests/fuzz/text_codec_fuzz.h"

using namespace vyn;

namespace {

const char* const CHECKER = R"vyn(
fuzz-json-check: func [text [string!] /local v t w][
	v: try [load-json text]
	if error? :v [
		if v/id = 'invalid-data [return none]
		if v/type <> 'user [do v]
		return none
	]
	; Infinities and NaN are written as null: the value to keep is the one
	; they leave.
	if any [find mold/all :v "#INF" find mold/all :v "#NaN"][v: load-json to-json :v]
	foreach t reduce [to-json :v to-json/pretty :v "  " to-json/ascii :v][
		w: load-json t
		if error? :w [return rejoin ["what was encoded does not decode: " mold t " " w/arg1]]
		unless (mold/all :v) == (mold/all :w) [
			return rejoin ["the round trip changed the value: " mold/all :v " -> " mold t " -> " mold/all :w]
		]
	]
	none
]
)vyn";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
	fuzz::check_text(CHECKER, "fuzz-json-check", data, size);
	return 0;
}
