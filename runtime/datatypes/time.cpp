/*
 * Represents a time as one double, a signed count of seconds, and computes hours, minutes and
 * seconds from it whenever they are read or printed. Values are built from numbers, blocks or
 * loadable text; a set-path rebuilds the total with one field replaced and then tells the owner.
 * Arithmetic and rounding filter out or redirect the type pairs that need it and leave the
 * calculation to the float code, which works because the cell holds an ordinary double.
 * Registration makes float! the parent, so comparison, negation and a few other actions are
 * inherited outright.
 */
#include "runtime/datatypes/time.h"

#include <charconv>
#include <cmath>

#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/constants.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/extended_math.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/word.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"
#include "runtime/ownership.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::time {

namespace {

[[noreturn]] void bad_spec(const Cell* spec) { datatype::fire_type(errors::id::script_bad_to_arg, T_TIME, spec); }

// [hours minutes seconds], each part optional from the end; only the hours
// may be negative, and then the whole time is.
double from_block(Cell* spec) {
	int32_t count = block::vs_length(spec);
	// Fewer than three parts are fine, and an empty block gives a time of zero.
	if (count > 3) bad_spec(spec);
	double parts[3] = {0, 0, 0};
	for (int32_t i = 0; i < count; i++) {
		const Cell* item = block::vs_head(spec) + i;
		if (cell::is(item, T_INTEGER))
			parts[i] = integer::get(item);
		else if (i == 2 && cell::is(item, T_FLOAT))
			parts[i] = float_::get(item);
		else
			bad_spec(spec);
		if (i > 0 && parts[i] < 0) bad_spec(spec);
	}
	// The sign is applied to the finished sum, so minutes and seconds extend a negative time: [-1
	// 30 15.5] gives 3600 + 1800 + 15.5, negated to -5415.5. Parts have no upper bound, so [0 90]
	// is 5400 seconds, shown as 1:30:00.
	double magnitude = std::fabs(parts[0]) * SECONDS_PER_HOUR + parts[1] * SECONDS_PER_MINUTE + parts[2];
	return parts[0] < 0 ? -magnitude : magnitude;
}

// Serves both make and to. A plain number counts seconds, so 90 becomes 0:01:30.
Cell* make(Cell* proto, Cell* spec, Type) {
	double t;
	switch (cell::type_of(spec)) {
	case T_TIME: return cell::copy(spec, proto);
	case T_INTEGER: t = integer::get(spec); break;
	case T_FLOAT: case T_PERCENT: t = float_::get(spec); break;
	case T_BLOCK: case T_PAREN: case T_HASH: t = from_block(spec); break;
	default: {
		if (!string::any_string(spec)) bad_spec(spec);
		Cell loaded;
		// Text goes through the literal loader and must come out as a time; text that loads as
		// another type is refused.
		float_::load_value(spec, &loaded);
		if (!cell::is(&loaded, T_TIME)) bad_spec(spec);
		return cell::copy(&loaded, proto);
	}
	}
	return make_at(proto, t);
}

// Appends text and charges it against the part limit.
int32_t emit(Cell* buffer, std::string_view text, int32_t part) {
	string::append_literal(buffer, text);
	// The text is appended whole even when it exceeds the limit, so the remainder can go negative;
	// nothing is cut here.
	return part - int32_t(text.size());
}

int32_t form(const Cell* value, Cell* buffer, const Cell*, int32_t part) { return form_hms(get(value), buffer, part); }

int32_t mold(const Cell* value, Cell* buffer, bool, bool, bool, const Cell*, int32_t part, int32_t) {
	return form_hms(get(value), buffer, part);
}

void field_at(double t, Field field, Cell* out) {
	switch (field) {
	case HOUR: cell::make_integer(out, hours_of(t)); break;
	case MINUTE: cell::make_integer(out, minutes_of(t)); break;
	// fmod keeps the sign of the time, while the minutes are taken from the magnitude: -3630 has
	// hour -1, minute 0 and second -30.0.
	case SECOND: float_::make_at(out, std::fmod(t, SECONDS_PER_MINUTE)); break;
	}
}

// The field a word names, 0 for any other word.
int32_t field_of_word(const Cell* word) {
	uint32_t symbol = word->data2;
	if (symbol::same_name(symbol, words::sym_hour)) return HOUR;
	if (symbol::same_name(symbol, words::sym_minute)) return MINUTE;
	if (symbol::same_name(symbol, words::sym_second)) return SECOND;
	return 0;
}

Cell* pick(Cell* series, int32_t, const Cell* index) {
	// An index that is neither a word nor an integer becomes 0, which stands for no field and
	// fails the range test. A word that names no field already raises an error inside field_index,
	// because the value is a time.
	int32_t n = word::is_any_word(cell::type_of(index)) ? field_index(index, series)
		: cell::is(index, T_INTEGER) ? integer::get(index) : 0;
	if (n < HOUR || n > SECOND) errors::fire(errors::id::script_out_of_range, index);
	Field field = Field(n);
	// The time is read into a double before field_at writes, so the same cell can serve as source
	// and result.
	field_at(get(series), field, series);
	return series;
}

// Replaces one field of the magnitude, keeping the sign; a negative hour
// makes the time negative.
double with_field(double t, Field field, double v) {
	// Negative zero counts as positive.
	bool negative = std::signbit(t) && t != 0.0;
	double a = std::fabs(t);
	switch (field) {
	case HOUR:
		if (v < 0) negative = true;
		// Only the difference between the old and new field is applied, which preserves the other
		// fields and the fraction. Setting the hour of 1:30:00 to -2 gives 5400 - (1 - 2) * 3600 =
		// 9000, then -9000. An hour of zero or more does not make a negative time positive.
		a -= (std::floor(a / SECONDS_PER_HOUR) - std::fabs(v)) * SECONDS_PER_HOUR;
		break;
	// Values above 59 carry into the hours: minute 90 on 1:30:15 gives 5415 - (30 - 90) * 60 =
	// 9015, which is 2:30:15.
	case MINUTE: a -= (std::floor(std::fmod(a, SECONDS_PER_HOUR) / SECONDS_PER_MINUTE) - v) * SECONDS_PER_MINUTE; break;
	case SECOND: a -= std::fmod(a, SECONDS_PER_MINUTE) - v; break;
	}
	return negative ? -a : a;
}

// A set-path changed a time held by an object field or a series: the
// object hears (field word, old, new), a series owner the set-path change.
void notify_owner(Cell* owner, Cell* field_word, const Cell* old_time, const Cell* time) {
	if (!owner) return;
	if (!cell::is(owner, T_OBJECT)) {
		int32_t index = -1;
		if (series::any_block(owner)) {
			Series* s = memory::buffer_of(owner);
			// The position is found by address and made relative to the owner's index: a time in
			// cell 5 of a block at index 2 reports 3. It stays -1 when the time does not lie
			// within the owner's cells.
			if (time >= s->head_cell() && time < s->tail_cell()) index = int32_t(time - s->head_cell()) - int32_t(owner->data1);
		}
		ownership::check(owner, words::w_set_path, index, 1, time);
		return;
	}
	if (!context::on_change) return;
	// The handler gets its four arguments as stack slots, with none where there is no field word,
	// and the saved top drops them afterwards along with anything left above.
	Cell* saved = stack::top;
	Cell* o = stack::push(owner);
	Cell* w = stack::push(field_word ? field_word : &constants::none_cell);
	Cell* old = stack::push(old_time);
	Cell* fresh = stack::push(time);
	context::on_change(o, w, old, fresh);
	stack::top = saved;
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* owner, Cell* field_word, int32_t, bool,
	bool, bool, bool notify) {
	// field_of_word is used rather than field_index, so an unknown word yields 0 and is reported
	// as an invalid path, like a bad integer.
	int32_t n = word::is_any_word(cell::type_of(element)) ? field_of_word(element)
		: cell::is(element, T_INTEGER) ? integer::get(element) : 0;
	if (n < HOUR || n > SECOND) errors::fire(errors::id::script_invalid_path, path ? path : &constants::none_cell, element);
	Field field = Field(n);
	if (!value) return push_field(parent, field);
	double v;
	// Hours and minutes take integers only; seconds may also be a float.
	if (cell::is(value, T_INTEGER))
		v = integer::get(value);
	else if (field == SECOND && cell::is(value, T_FLOAT))
		v = float_::get(value);
	else
		errors::fire(errors::id::script_invalid_arg, value);
	// The parent is overwritten in place, so the old time is saved first. The owner is told only
	// afterwards, because notify_owner passes the parent cell on as the new value and locates it
	// by address.
	Cell old = *parent;
	cell::put_double(parent, with_field(get(parent), field, v));
	if (notify) notify_owner(owner, field_word, &old, parent);
	return value;
}

template <MathOp Op>
Cell* arithmetic() {
	return float_::do_math(Op);
}

Cell* add() {
	Cell* left = stack::arguments;
	Cell* right = left + 1;
	if (!cell::is(right, T_DATE)) return float_::do_math(OP_ADD);
	extended_math::DoMath worker = extended_math::worker(T_DATE);
	if (!worker) datatype::fire_type(errors::id::script_invalid_type, T_DATE);
	// Addition commutes, so a time plus a date is handed to the date worker with the date moved to
	// the left.
	extended_math::swap_operands(left, right);
	return worker(OP_ADD);
}

Cell* subtract() {
	if (cell::is(stack::arguments + 1, T_DATE)) datatype::fire_word_type(errors::id::script_not_related, "subtract", T_TIME);
	return float_::do_math(OP_SUB);
}

// Scaling by a number is allowed, but seconds times seconds would not be a time.
Cell* multiply() {
	if (cell::is(stack::arguments + 1, T_TIME)) datatype::fire_word_type(errors::id::script_not_related, "multiply", T_TIME);
	return float_::do_math(OP_MUL);
}

// A time divided by a time is a plain ratio.
Cell* divide() {
	// The divisor's type is noted before the division, since the result may replace the arguments.
	// One hour by half an hour is 3600 / 1800, the float 2.0.
	bool ratio = cell::is(stack::arguments + 1, T_TIME);
	Cell* result = float_::do_math(OP_DIV);
	if (ratio) cell::set_type(result, T_FLOAT);
	return result;
}

Cell* round(Cell* value, const Cell* scale, bool even, bool down, bool half_down, bool floor, bool ceiling,
	bool half_ceiling) {
	if (scale && cell::is(scale, T_MONEY)) datatype::fire_call_type(errors::id::script_not_related, T_MONEY);
	Cell seconds;
	// An integer scale means seconds. The converted cell is declared outside the condition because
	// scale points to it until the rounding is done.
	if (scale && cell::is(scale, T_INTEGER)) scale = float_::make_at(&seconds, integer::get(scale));
	float_::round(value, scale, even, down, half_down, floor, ceiling, half_ceiling);
	// Restores the type whatever float_::round left in the cell.
	cell::set_type(value, T_TIME);
	return value;
}

// The whole seconds of the time nudged away from zero decide.
bool odd(const Cell* value) {
	double t = get(value);
	// A minute has an even number of seconds, so dropping whole minutes keeps the parity and makes
	// the cast to int32_t fit for any finite time. The nudge lets a sum that falls just short of 3
	// seconds count as 3.
	double s = std::fmod(t + std::copysign(TOLERANCE, t), SECONDS_PER_MINUTE);
	return (int32_t(s) & 1) != 0;
}
bool even(const Cell* value) { return !odd(value); }

// Seconds text: "00" below the tolerance, else 6 significant digits with a
// leading "0" below 10 ("05", "00.5").
std::string_view seconds_text(double s, char* out) {
	if (s < TOLERANCE) return "00";
	// One char is kept free in front for the leading zero. The returned view may point into out,
	// so that buffer must outlive it.
	char* start = out + 1;
	char* end = float_::form_double(start, s, 4);
	if (end - start == 1 || start[1] == '.') *--start = '0';
	return {start, size_t(end - start)};
}

}  // namespace

Cell* push(double seconds) { return make_at(stack::alloc_slot(), seconds); }
Cell* make_in(const Cell* block, double seconds) { return make_at(memory::alloc_tail(block), seconds); }

// Truncation is toward zero, so -5400 gives -1, but -1800 gives 0 and the sign cannot be recovered
// from the hours.
int32_t hours_of(double t) { return integer::from_double(std::trunc(t / SECONDS_PER_HOUR)); }

int32_t minutes_of(double t) {
	return int32_t(std::floor(std::fmod(std::fabs(t), SECONDS_PER_HOUR) / SECONDS_PER_MINUTE));
}

int32_t field_index(const Cell* word, const Cell* value) {
	int32_t n = field_of_word(word);
	if (n) return n;
	// Only a time raises the error; for other values -1 leaves the decision to the caller.
	if (cell::is(value, T_TIME)) errors::fire(errors::id::script_cannot_use, word, value);
	return -1;
}

Cell* push_field(const Cell* time, Field field) {
	Cell* out = stack::alloc_slot();
	field_at(get(time), field, out);
	return out;
}

int32_t form_hms(double t, Cell* buffer, int32_t part) {
	char text[float_::FORM_CAPACITY + 1];
	// Infinities and NaN have no fields and are printed as a float would be.
	if (!std::isfinite(t)) return emit(buffer, std::string_view(text, size_t(float_::form_double(text, t, 1) - text)), part);
	double a = std::fabs(t);
	// Exact for every magnitude below 2^53: the remainders are exact and
	// the differences whole multiples.
	double s = std::fmod(a, SECONDS_PER_MINUTE);
	double within_hour = std::fmod(a, SECONDS_PER_HOUR);
	double minutes = (within_hour - s) / SECONDS_PER_MINUTE;
	double hours = std::floor((a - within_hour) / SECONDS_PER_HOUR);
	std::string_view seconds = seconds_text(s, text);
	// The carry can run through both fields: 3599.9999999 splits into 59 minutes and seconds that
	// round to 60, so it prints as 1:00:00.
	if (seconds == "60") {  // rounded up to the next minute: carry
		seconds = "00";
		if (++minutes == 60) {
			minutes = 0;
			hours++;
		}
	}
	// A time too short to show is shown as zero, unsigned: "-0:00:00" would
	// load as another time than the one it shows.
	bool shown = hours > 0 || minutes > 0 || seconds.find_first_not_of("0.") != std::string_view::npos;
	// The sign comes from the total, not the hours, so half an hour below zero still prints as
	// -0:30:00.
	if (t < 0 && shown) part = emit(buffer, "-", part);
	// Hours are written in full without an exponent; the largest double has 309 digits before the
	// point, so 400 chars suffice.
	char number[400];
	char* end = std::to_chars(number, number + sizeof number, hours, std::chars_format::fixed, 0).ptr;
	part = emit(buffer, std::string_view(number, size_t(end - number)), part);
	number[0] = ':';
	// Minutes are within 0 to 59 after the carry, so two digits are enough.
	number[1] = char('0' + int(minutes) / 10);
	number[2] = char('0' + int(minutes) % 10);
	number[3] = ':';
	part = emit(buffer, std::string_view(number, 4), part);
	return emit(buffer, seconds, part);
}

void init_type() {
	constexpr uint64_t inherited = registry::slot_bit(A_RANDOM) | registry::slot_bit(A_COMPARE) |
		registry::slot_bit(A_ABSOLUTE) | registry::slot_bit(A_NEGATE) | registry::slot_bit(A_REMAINDER);
	ActionRow row{};
	row.make = make;
	row.to = make;
	row.form = form;
	row.mold = mold;
	row.eval_path = eval_path;
	row.add = add;
	row.divide = divide;
	row.multiply = multiply;
	row.round = round;
	row.subtract = subtract;
	row.even_q = even;
	row.odd_q = odd;
	row.pick = pick;
	registry::register_type(T_TIME, T_FLOAT, "time!", row,inherited);
}

}  // namespace vyn::time
