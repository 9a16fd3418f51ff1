/*
 * Connects action calls made on the evaluator's stack with the implementations that the datatypes
 * supply. A stack form reads its arguments in place, turns the refinement offsets into flags and
 * pointers, looks up the implementation by the type of the first argument, and leaves the answer
 * in the cell where that argument was. Series and port actions first check for a port!, whose
 * calls are forwarded whole. C++ code that has its own cells uses the plain functions near the end
 * instead, and several stack forms go through them too. init has to fill the table before a call
 * can be dispatched through it.
 */
#include "runtime/evaluator/actions.h"

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/port.h"
#include "runtime/datatypes/string.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/memory.h"

namespace vyn::actions {

// Indexed by action slot. The entries are null until init runs, and the slot after eval_path stays
// null afterwards, so that one has no stack form.
StackForm stack_forms[ACTION_COUNT];
// Optional hook that names an action's first argument for the error raised by unsupported; while
// it is null, the error carries none in that place.
void (*first_argument_word)(Slot slot, Cell* out) = nullptr;
// Optional hook that builds a word from its spelling; word_cell tests it for null before each use.
void (*make_word)(const char* name, Cell* out) = nullptr;

namespace {

using namespace action;

inline Cell* args() { return stack::arguments; }
// refs[i] is an offset from the first argument, or negative when refinement i was not used. With
// refs[0] = 2 the argument is args() + 2; with -1 the result is null, which the implementations
// receive as "absent".
inline const Cell* arg_at(const int32_t* refs, int i) { return refs[i] >= 0 ? args() + refs[i] : nullptr; }
inline bool flag(const int32_t* refs, int i) { return refs[i] >= 0; }

// The type goes in data1, where make_or_to reads it back from a datatype! argument.
void datatype_cell(Type t, Cell* out) { cell::set(out, T_DATATYPE, t); }

// Falls back to none without the hook, so that an error can still be raised before words can be
// made.
void word_cell(const char* name, Cell* out) {
	if (make_word)
		make_word(name, out);
	else
		cell::make_none(out);
}

// Leaves an implementation's answer in the result slot.
inline void answer(const Cell* result) {
	// A null answer, or one that already is the first argument's cell, leaves the slot as it
	// stands.
	if (result && result != args()) stack::set_last(result);
}

// Guards the call to units_of, which reads the value's buffer. A type left out of this list makes
// /part on an inserted value of that type raise invalid-part.
bool has_series_buffer(Type t) {
	switch (t) {
	case T_BLOCK: case T_PAREN: case T_HASH: case T_PATH: case T_LIT_PATH: case T_SET_PATH:
	case T_GET_PATH: case T_STRING: case T_FILE: case T_URL: case T_TAG: case T_EMAIL: case T_REF:
	case T_BINARY: case T_VECTOR: case T_MAP: case T_IMAGE: return true;
	default: return false;
	}
}

// Units from a series value's buffer start to its tail.
uint32_t units_of(const Cell* value) {
	// Bytes divided by the unit size: 12 bytes in units of 4 give 3. The count is from the start
	// of the buffer, whatever position the value has.
	Series* s = memory::buffer_of(value);
	return s->used() / s->unit();
}

// Never returns, which is what lets the count functions leave their count unset on the branch that
// calls it.
[[noreturn]] void refine_error(const char* refinement, const Cell* arg) {
	Cell w;
	word_cell(refinement, &w);
	errors::fire(errors::id::script_invalid_refine_arg, &w, arg);
}

// The /part count of append, insert and change; -1 without /part.
int32_t insertion_count(Cell* value, const Cell* part) {
	if (!part) return -1;
	if (!has_series_buffer(cell::type_of(value))) errors::fire(errors::id::script_invalid_part, part);
	uint32_t tail = units_of(value);
	// A position left beyond the tail is pulled back to it first, so the counting below starts
	// from a place that exists. This changes the argument cell itself.
	if (value->data1 > tail) value->data1 = tail;
	int64_t count;
	if (cell::is(part, T_INTEGER)) {
		count = cell::get_integer(part);
	} else if (cell::type_of(part) == cell::type_of(value) && part->data2 == value->data2) {
		// The distance between two positions in one series: value at 2 and part at 5 give 3, part
		// at 0 gives -2.
		count = int64_t(int32_t(part->data1)) - int32_t(value->data1);
	} else {
		refine_error("part", part);
	}
	// A negative count means the units before the position. The value is moved back and the count
	// made positive: at 5 with -3 it becomes position 2 and count 3; at 2 with -5 it stops at the
	// head with count 2. The 64-bit count lets even the lowest 32-bit integer be negated.
	if (count < 0) {
		int64_t back = -count < int64_t(value->data1) ? -count : int64_t(value->data1);
		value->data1 -= uint32_t(back);
		count = back;
	}
	// Not negative here, so -1 from this function can only mean that /part was absent. A count
	// beyond the tail is passed on as it is.
	return int32_t(count);
}

int32_t dup_count(const Cell* dup) { return dup ? cell::get_integer(dup) : 1; }

// Shared by append and insert, which differ in slot and in the append flag. refs 0 is /part, 1 a
// plain flag and 2 the repeat count. insertion_count has to run before the implementation, since
// it may move the start of value.
void insert_form(const int32_t* refs, Slot slot, bool append) {
	Cell* series = args();
	Cell* value = args() + 1;
	int32_t part = insertion_count(value, arg_at(refs, 0));
	int32_t dup = dup_count(arg_at(refs, 2));
	if (part == 0 || dup <= 0) return;  // the series is the result as it is
	answer(get<InsertFn>(series, slot)(series, value, part, flag(refs, 1), dup, append));
}

// Gives a number for index types that have one: true is 1 and false is 2. Other types give 0, and
// the implementation also gets the index cell itself, so it can tell them from a real 0.
int32_t pick_index(const Cell* index) {
	switch (cell::type_of(index)) {
	case T_INTEGER:
	case T_CHAR: return int32_t(index->data2);
	case T_LOGIC: return index->data1 ? 1 : 2;
	default: return 0;
	}
}

// make and to: a datatype! first argument chooses the row.
void make_or_to(Slot slot) {
	Cell* proto = args();
	// A datatype! stands for the type it names, any other value for its own type. The
	// implementation gets both the original cell and the chosen type.
	Type t = cell::is(proto, T_DATATYPE) ? Type(proto->data1) : cell::type_of(proto);
	answer(get_for_type<MakeFn>(t, proto, slot)(proto, args() + 1, t));
}

// For implementations that take no parameters and return nothing: they work on the stack frame
// themselves, so there is no answer to place here. The slot is a template parameter because a form
// is called with refs alone.
template <Slot S>
void frame_form(const int32_t*) {
	get<FrameFn>(args(), S)();
}

// Makes the string a form or mold writes into; null when the limit is spent.
Cell* text_result(const Cell* part_arg, int32_t& limit) {
	// Without /part the limit is the largest 32-bit integer, in effect no limit.
	limit = 0x7FFFFFFF;
	if (part_arg) {
		limit = cell::get_integer(part_arg);
		// Nothing to write: the first argument becomes an empty string, which is the result, and
		// null tells the caller to stop.
		if (limit <= 0) {
			string::make_at(args(), 0);
			stack::keep();
			return nullptr;
		}
	}
	stack::keep();
	Cell* buffer = stack::alloc_slot();
	string::make_at(buffer, 16);
	return buffer;
}

// An implementation may write past the limit, so the surplus is cut here and shorter text is left
// alone. The limit counts units: 3 with 2-byte units keeps 6 bytes. The product is 64-bit because
// a large limit times the unit size can exceed 32 bits. part_arg only tells whether /part was
// used.
void cut_to(Cell* buffer, const Cell* part_arg, int32_t limit) {
	if (!part_arg) return;
	Series* s = memory::buffer_of(buffer);
	uint64_t bytes = uint64_t(limit) * s->unit();
	if (s->used() > bytes) s->tail = s->head + uint32_t(bytes);
}

void form_form(const int32_t* refs) {
	const Cell* part = arg_at(refs, 0);
	// The value is copied out of its argument cell before text_result rearranges the stack, so the
	// implementation reads from a cell that stays put.
	Cell value = *args();
	int32_t limit;
	Cell* buffer = text_result(part, limit);
	if (!buffer) return;
	get<FormFn>(&value, A_FORM)(&value, buffer, part, limit);
	cut_to(buffer, part, limit);
	stack::set_last(buffer);
	stack::keep();
}

void mold_form(const int32_t* refs) {
	const Cell* part = arg_at(refs, 3);
	Cell value = *args();
	int32_t limit;
	Cell* buffer = text_result(part, limit);
	if (!buffer) return;
	// refs 0 to 2 are the only, all and flat flags and refs 3 is /part; the final 0 is the
	// starting indent.
	get<MoldFn>(&value, A_MOLD)(&value, buffer, flag(refs, 0), flag(refs, 1), flag(refs, 2), part, limit, 0);
	cut_to(buffer, part, limit);
	stack::set_last(buffer);
	stack::keep();
}

void make_form(const int32_t*) { make_or_to(A_MAKE); }
void to_form(const int32_t*) { make_or_to(A_TO); }

void random_form(const int32_t* refs) {
	answer(get<RandomFn>(args(), A_RANDOM)(args(), flag(refs, 0), flag(refs, 1), flag(refs, 2)));
}

void reflect_form(const int32_t*) { answer(get<ReflectFn>(args(), A_REFLECT)(args(), args()[1].data2)); }

void eval_path_form(const int32_t* refs) {
	// The value has a fixed place as the third argument; refs 0 only tells whether it was given.
	// There is no path cell here, so a parent type without path support raises
	// script_bad_path_type2.
	Cell* value = flag(refs, 0) ? args() + 2 : nullptr;
	answer(eval_path(args(), args() + 1, value, nullptr, nullptr, nullptr, -1, false, false, true, false));
}

// The comparison operator travels as an integer in the third argument.
void compare_form(const int32_t*) { compare_on_stack(CompareOp(cell::get_integer(args() + 2))); }

void negate_form(const int32_t*) { answer(get<UnaryFn>(args(), A_NEGATE)(args())); }

void round_form(const int32_t* refs) {
	answer(get<RoundFn>(args(), A_ROUND)(args(), arg_at(refs, 0), flag(refs, 1), flag(refs, 2),
		flag(refs, 3), flag(refs, 4), flag(refs, 5), flag(refs, 6)));
}

template <Slot S>
void predicate_form(const int32_t*) {
	// The result is taken into a local first, because the next line overwrites the operand's cell.
	bool b = get<PredicateFn>(args(), S)(args());
	cell::make_logic(args(), b);
	stack::keep();
}

template <Slot S>
void unary_form(const int32_t*) {
	answer(get<UnaryFn>(args(), S)(args()));
}

void append_form(const int32_t* refs) { insert_form(refs, A_APPEND, true); }
void insert_action_form(const int32_t* refs) { insert_form(refs, A_INSERT, false); }

// The /part of change counts the cells of the series to replace, not of the
// value: an integer!, or a position of the same series; -1 without /part.
int32_t replaced_count(const Cell* series, const Cell* part) {
	if (!part) return -1;
	int64_t count;
	if (cell::is(part, T_INTEGER))
		count = cell::get_integer(part);
	else if (cell::type_of(part) == cell::type_of(series) && part->data2 == series->data2)
		count = int64_t(int32_t(part->data1)) - int32_t(series->data1);
	else
		refine_error("part", part);
	// Unlike insertion_count, this does not step back: series at 4 with part at 1 gives -3, which
	// becomes 0 cells to replace.
	return count < 0 ? 0 : int32_t(count);
}

void change_form(const int32_t* refs) {
	Cell* series = args();
	Cell* value = args() + 1;
	int32_t part = replaced_count(series, arg_at(refs, 0));
	int32_t dup = dup_count(arg_at(refs, 2));
	// Only the repeat count ends the call early. A part of 0 still goes to the implementation,
	// where insert_form would have stopped.
	if (dup <= 0) return;
	answer(get<ChangeFn>(series, A_CHANGE)(series, value, part, flag(refs, 1), dup));
}

void copy_form(const int32_t* refs) {
	const Cell* types = arg_at(refs, 2);
	// The types argument must be a datatype! or a typeset!. Anything else raises expect-arg with
	// the call, the type found and the word kind, before a slot is taken for the result.
	if (types && !cell::is(types, T_DATATYPE) && !cell::is(types, T_TYPESET)) {
		Cell call, type, kind;
		stack::get_call(&call);
		datatype_cell(cell::type_of(types), &type);
		word_cell("kind", &kind);
		errors::fire(errors::id::script_expect_arg, &call, &type, &kind);
	}
	// The copy is built in a slot of its own, set to none so that the implementation never sees
	// leftover contents, and then moved to the result slot by answer.
	Cell* out = stack::alloc_slot();
	cell::make_none(out);
	answer(copy(args(), out, arg_at(refs, 0), flag(refs, 1), types));
	stack::keep();
}

// Whether none of a call's first `count` refinements was used.
inline bool unrefined(const int32_t* refs, int count) {
	if (refs == interpreter::NO_REFINEMENTS) return true;
	// The AND of the offsets keeps its sign bit only if all of them are negative. For -1, -1, 2
	// the result is 2, so a refinement was used. The shared NO_REFINEMENTS array is recognised by
	// address without the loop.
	int32_t all = -1;
	for (int i = 0; i < count; i++) all &= refs[i];
	return all < 0;
}

// find and select without refinements on a block! or map!, the usual calls,
// go straight to the search.
void find_form(const int32_t* r) {
	// 11 is the number of refs the general call below reads. A refinement added there has to raise
	// it, or the short way would ignore that refinement.
	if (cell::is(args(), T_BLOCK) && unrefined(r, 11)) {
		answer(block::find_plain(args(), args() + 1));
		return;
	}
	answer(find(args(), args() + 1, arg_at(r, 0), flag(r, 1), flag(r, 2), flag(r, 3), flag(r, 4),
		arg_at(r, 5), arg_at(r, 6), flag(r, 7), flag(r, 8), flag(r, 9), flag(r, 10)));
}

void select_form(const int32_t* r) {
	Cell* a = args();
	// As in find_form, the count of 9 has to cover all refs read by the general call.
	if (unrefined(r, 9)) {
		if (cell::is(a, T_BLOCK)) {
			answer(block::select_plain(a, a + 1));
			return;
		}
		if (cell::is(a, T_MAP)) {
			answer(map::select_plain(a, a + 1));
			return;
		}
	}
	answer(get<SelectFn>(args(), A_SELECT)(args(), args() + 1, arg_at(r, 0), flag(r, 1), flag(r, 2),
		flag(r, 3), flag(r, 4), arg_at(r, 5), arg_at(r, 6), flag(r, 7), flag(r, 8)));
}

void length_form(const int32_t*) {
	int32_t n = get<LengthFn>(args(), A_LENGTH_Q)(args());
	// A negative length is the implementation's way to say there is none, and becomes none rather
	// than an integer.
	if (n < 0)
		cell::make_none(args());
	else
		cell::make_integer(args(), n);
	stack::keep();
}

void move_form(const int32_t* refs) {
	answer(get<MoveFn>(args(), A_MOVE)(args(), args() + 1, arg_at(refs, 0)));
}

void pick_form(const int32_t*) { answer(pick(args(), args() + 1)); }
void poke_form(const int32_t*) { answer(poke(args(), args() + 1, args() + 2)); }

void put_form(const int32_t* refs) {
	answer(get<PutFn>(args(), A_PUT)(args(), args() + 1, args() + 2, flag(refs, 0)));
}

void remove_form(const int32_t* refs) {
	answer(get<RemoveFn>(args(), A_REMOVE)(args(), arg_at(refs, 0), arg_at(refs, 1)));
}

void reverse_form(const int32_t* refs) {
	answer(get<ReverseFn>(args(), A_REVERSE)(args(), arg_at(refs, 0), arg_at(refs, 1)));
}

void sort_form(const int32_t* r) {
	answer(get<SortFn>(args(), A_SORT)(args(), flag(r, 0), arg_at(r, 1), arg_at(r, 2), arg_at(r, 3),
		flag(r, 4), flag(r, 5), flag(r, 6)));
}

void swap_form(const int32_t*) { answer(get<SwapFn>(args(), A_SWAP)(args(), args() + 1)); }

void take_form(const int32_t* refs) {
	answer(get<TakeFn>(args(), A_TAKE)(args(), arg_at(refs, 0), flag(refs, 1), flag(refs, 2)));
}

void trim_form(const int32_t* r) {
	answer(get<TrimFn>(args(), A_TRIM)(args(), flag(r, 0), flag(r, 1), flag(r, 2), flag(r, 3), flag(r, 4),
		arg_at(r, 5)));
}

void modify_form(const int32_t* refs) {
	answer(get<ModifyFn>(args(), A_MODIFY)(args(), args() + 1, args() + 2, flag(refs, 0)));
}

void open_form(const int32_t* r) {
	// Position 4 is passed twice, once as a flag and once as a pointer to its argument.
	answer(get<OpenFn>(args(), A_OPEN)(args(), flag(r, 0), flag(r, 1), flag(r, 2), flag(r, 3), flag(r, 4),
		arg_at(r, 4)));
}

void read_form(const int32_t* r) {
	answer(get<ReadFn>(args(), A_READ)(args(), arg_at(r, 0), arg_at(r, 1), flag(r, 2), flag(r, 3), flag(r, 4),
		arg_at(r, 5)));
}

void rename_form(const int32_t*) { answer(get<RenameFn>(args(), A_RENAME)(args(), args() + 1)); }

void write_form(const int32_t* r) {
	answer(get<WriteFn>(args(), A_WRITE)(args(), args() + 1, flag(r, 0), flag(r, 1), flag(r, 2), flag(r, 3),
		arg_at(r, 4), arg_at(r, 5), arg_at(r, 6), arg_at(r, 7)));
}

// A port hands its actor the call as it was made, before any type's
// preparation of the arguments (which suits series).
template <Slot S, StackForm Form>
void or_port(const int32_t* refs) {
	// open? must not be wrapped: init enters it as a plain unary_form, so that a port! is looked
	// up like any other type.
	static_assert(S != A_OPEN_Q);
	if (cell::is(args(), T_PORT)) [[unlikely]] {
		port::forward(S, refs);
		return;
	}
	Form(refs);
}

}  // namespace

// Raises expect-arg with the call, the type of the value and the name of the action's first
// argument. Does not return.
void unsupported(const Cell* value, Slot slot) {
	Cell call, type, argument;
	stack::get_call(&call);
	datatype_cell(cell::type_of(value), &type);
	if (first_argument_word)
		first_argument_word(slot, &argument);
	else
		cell::make_none(&argument);
	errors::fire(errors::id::script_expect_arg, &call, &type, &argument);
}

// Writes into the caller's buffer and returns what the implementation returns. The text is not cut
// to part afterwards; only the stack form does that.
int32_t form(const Cell* value, Cell* buffer, const Cell* arg, int32_t part) {
	return get<FormFn>(value, A_FORM)(value, buffer, arg, part);
}

int32_t mold(const Cell* value, Cell* buffer, bool only, bool all, bool flat, const Cell* arg, int32_t part,
	int32_t indent) {
	return get<MoldFn>(value, A_MOLD)(value, buffer, only, all, flat, arg, part, indent);
}

// Answers the simple pairs without a table lookup: logic by truth word, natives, actions and ops
// by data1, functions and routines by data3. Other pairs go to the type of a, and the result may
// be COMPARE_UNRELATED, which the caller has to handle.
int32_t compare_raw(const Cell* a, const Cell* b, CompareOp op) {
	Type ta = cell::type_of(a);
	if (ta == T_LOGIC && cell::is(b, T_LOGIC)) return int32_t(a->data1) - int32_t(b->data1);
	if ((ta == T_NATIVE || ta == T_ACTION || ta == T_OP) && cell::type_of(b) == ta) {
		if (a->data1 == b->data1) return 0;
		return a->data1 < b->data1 ? -1 : 1;
	}
	if ((ta == T_FUNCTION || ta == T_ROUTINE) && cell::type_of(b) == ta) {
		if (a->data3 == b->data3) return 0;
		return a->data3 < b->data3 ? -1 : 1;
	}
	return get<CompareFn>(a, A_COMPARE)(a, b, op);
}

bool compare(const Cell* a, const Cell* b, CompareOp op) {
	// The type decides here: the raw shortcuts (logic by truth word) would
	// let `true < false` answer instead of raising invalid-compare.
	int32_t r = get<CompareFn>(a, A_COMPARE)(a, b, op);
	// Unrelated values are simply not equal, so the equality and find operators give false and
	// not-equal gives true. An ordering such as less-than has no answer and raises the error.
	if (r == COMPARE_UNRELATED) {
		switch (op) {
		case COMP_EQUAL: case COMP_STRICT_EQUAL: case COMP_SAME: case COMP_FIND_CASE: case COMP_FIND:
		case COMP_FIND_SELECT: return false;
		case COMP_NOT_EQUAL: return true;
		default: errors::fire(errors::id::script_invalid_compare, a, b);
		}
	}
	return compared(op, r);
}

void compare_on_stack(CompareOp op) {
	bool b = compare(args(), args() + 1, op);
	cell::make_logic(args(), b);
	stack::keep();
}

Cell* eval_path(Cell* parent, Cell* element, Cell* value, Cell* path, Cell* gparent, Cell* previous,
	int32_t index, bool case_sensitive, bool get_flag, bool last, bool notify) {
	// Reads the registry directly so that a missing entry raises a path error naming the element,
	// with the path too when there is one.
	void* e = registry::entry(cell::type_of(parent), A_EVAL_PATH);
	if (!e) {
		Cell type;
		datatype_cell(cell::type_of(parent), &type);
		if (!path) errors::fire(errors::id::script_bad_path_type2, element, &type);
		errors::fire(errors::id::script_bad_path_type, path, &type, element);
	}
	// The table holds untyped pointers, so a type's entry in this slot must have exactly the
	// EvalPathFn signature; nothing checks it here.
	return reinterpret_cast<EvalPathFn>(e)(parent, element, value, path, gparent, previous, index,
		case_sensitive, get_flag, last, notify);
}

// The result is the returned pointer, which copy_form uses in place of assuming that it is out.
Cell* copy(Cell* value, Cell* out, const Cell* part, bool deep, const Cell* types) {
	return get<CopyFn>(value, A_COPY)(value, out, part, deep, types);
}

Cell* find(Cell* series, Cell* value, const Cell* part, bool only, bool case_sensitive, bool same, bool any,
	const Cell* with, const Cell* skip, bool last, bool reverse, bool tail, bool match) {
	return get<FindFn>(series, A_FIND)(series, value, part, only, case_sensitive, same, any, with, skip, last,
		reverse, tail, match);
}

// Passes the index both as a number and as the original cell.
Cell* pick(Cell* series, const Cell* index) {
	return get<PickFn>(series, A_PICK)(series, pick_index(index), index);
}

Cell* poke(Cell* series, const Cell* index, Cell* value) {
	return get<PokeFn>(series, A_POKE)(series, pick_index(index), index, value);
}

void init() {
	// The list is positional and has to follow the order of the slot constants; the null keeps the
	// place between eval_path and compare. From append onwards the forms are wrapped in or_port,
	// except open?. Too many entries would not compile, but too few would silently leave null at
	// the end.
	StackForm forms[ACTION_COUNT] = {
		make_form, random_form, reflect_form, to_form, form_form, mold_form, eval_path_form, nullptr,
		compare_form, frame_form<A_ABSOLUTE>, frame_form<A_ADD>, frame_form<A_DIVIDE>,
		frame_form<A_MULTIPLY>, negate_form, frame_form<A_POWER>, frame_form<A_REMAINDER>, round_form,
		frame_form<A_SUBTRACT>, predicate_form<A_EVEN_Q>, predicate_form<A_ODD_Q>, frame_form<A_AND_T>,
		unary_form<A_COMPLEMENT>, frame_form<A_OR_T>, frame_form<A_XOR_T>,
		or_port<A_APPEND, append_form>, or_port<A_AT, frame_form<A_AT>>, or_port<A_BACK, frame_form<A_BACK>>,
		or_port<A_CHANGE, change_form>, or_port<A_CLEAR, unary_form<A_CLEAR>>, or_port<A_COPY, copy_form>,
		or_port<A_FIND, find_form>, or_port<A_HEAD, frame_form<A_HEAD>>, or_port<A_HEAD_Q, frame_form<A_HEAD_Q>>,
		or_port<A_INDEX_Q, frame_form<A_INDEX_Q>>, or_port<A_INSERT, insert_action_form>,
		or_port<A_LENGTH_Q, length_form>, or_port<A_MOVE, move_form>, or_port<A_NEXT, frame_form<A_NEXT>>,
		or_port<A_PICK, pick_form>, or_port<A_POKE, poke_form>, or_port<A_PUT, put_form>,
		or_port<A_REMOVE, remove_form>, or_port<A_REVERSE, reverse_form>, or_port<A_SELECT, select_form>,
		or_port<A_SORT, sort_form>, or_port<A_SKIP, frame_form<A_SKIP>>, or_port<A_SWAP, swap_form>,
		or_port<A_TAIL, frame_form<A_TAIL>>, or_port<A_TAIL_Q, frame_form<A_TAIL_Q>>, or_port<A_TAKE, take_form>,
		or_port<A_TRIM, trim_form>, or_port<A_CREATE, unary_form<A_CREATE>>, or_port<A_CLOSE, unary_form<A_CLOSE>>,
		or_port<A_DELETE, unary_form<A_DELETE>>, or_port<A_MODIFY, modify_form>, or_port<A_OPEN, open_form>,
		unary_form<A_OPEN_Q>, or_port<A_QUERY, unary_form<A_QUERY>>, or_port<A_READ, read_form>,
		or_port<A_RENAME, rename_form>, or_port<A_UPDATE, unary_form<A_UPDATE>>, or_port<A_WRITE, write_form>,
	};
	for (int i = 0; i < ACTION_COUNT; i++) stack_forms[i] = forms[i];
}

}  // namespace vyn::actions
