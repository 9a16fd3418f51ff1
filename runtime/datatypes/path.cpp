/*
 * Builds and writes out path and paren values, which are block cells under another type.
 * Construction goes through the block code, with the wanted type passed along or set afterwards.
 * Writing runs from form or mold through a cycle check into walk, which calls the form or mold
 * action of the items, so nested values recurse. The part value handed along is the remaining
 * character allowance, and each step has to start from what the previous one returned.
 */
#include "runtime/datatypes/path.h"

#include <string_view>

#include "runtime/datatypes/block.h"
#include "runtime/datatypes/block_internal.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/stack.h"

namespace vyn::path {

namespace {

// The whole text is appended even when it is longer than part, so the answer can be zero or
// negative.
inline int32_t put(Cell* out, std::string_view text, int32_t part) {
	string::append_literal(out, text);
	return part - int32_t(text.size());
}

// The items of a path with "/" between them, formed or molded.
// The caller has written the ellipsis of a path on the cycle stack.
int32_t walk(const Cell* value, Cell* out, bool molding, bool all, bool flat, const Cell* arg, int32_t part) {
	Cell p = *value;
	uint32_t h = series::clamp_head(&p);
	// This has to live as long as the loop, so that nested form and mold calls run while the path
	// counts as being walked.
	block::Walk entry(p.data2);
	for (uint32_t i = h; i < block::buffer_length_cells(&p); i++) {
		if (i > h) part = put(out, "/", part);
		const Cell* item = block::vs_abs_at(&p, i);
		if (!molding)
			part = actions::form(item, out, arg, part);
		else if (cell::is(item, T_STRING))
			part = string::mold_in_quotes(item, out, all, arg, part);
		else if (cell::is(item, T_FILE) && i > h && i + 1 < block::buffer_length_cells(&p))
			part = file::mold_in_quotes(item, out, arg, part);  // a bare one would take the next item in
		else
			part = actions::mold(item, out, false, all, flat, arg, part, 0);
		// The allowance ends the loop only when arg is given; without it, part just counts down.
		if (arg && part < 1) break;
	}
	return part;
}

}  // namespace

Cell* push_as(const Cell* value, Type type) {
	Cell* c = stack::push(value);
	return cell::set_type(c, type);
}

Cell* make_at(Cell* out, int32_t capacity) {
	block::make_at(out, capacity);
	return cell::set_type(out, T_PATH);
}

Cell* make(Cell* proto, Cell* spec, Type type) {
	Type st = cell::type_of(spec);
	if (series::any_block(st)) return block::to(proto, spec, type);
	// A number gives an empty path with room for that many items, not a path holding the number.
	if (st == T_INTEGER || st == T_FLOAT || st == T_PERCENT) {
		block::make_at(proto, block::capacity_of(spec));
		return cell::set_type(proto, type);
	}
	Cell t;
	cell::set(&t, T_DATATYPE, type);
	errors::fire(errors::id::script_bad_make_arg, &t, spec);
}

Cell* to(Cell* proto, Cell* spec, Type type) {
	Type st = cell::type_of(spec);
	if (st != T_OBJECT && st != T_TYPESET && st != T_MAP) return block::to(proto, spec, type);
	// These three types become the single item of a new path. The copy is taken before make_at
	// writes proto, so the value survives even if proto and spec are the same cell.
	Cell v = *spec;
	block::make_at(proto, 1);
	block::append_value(proto, &v);
	return cell::set_type(proto, type);
}

int32_t form(const Cell* value, Cell* out, const Cell* arg, int32_t part) {
	// This must come before walk: a path that contains itself would otherwise recurse without end.
	if (cycles::mold_ellipsis(value, out->data2, part, false)) return part;
	return walk(value, out, false, false, false, arg, part);
}

int32_t mold(const Cell* value, Cell* out, bool, bool all, bool flat, const Cell* arg, int32_t part, int32_t) {
	if (cycles::mold_ellipsis(value, out->data2, part, true)) return part;
	Type t = cell::type_of(value);
	if (t == T_LIT_PATH) part = put(out, "'", part);
	if (t == T_GET_PATH) part = put(out, ":", part);
	part = walk(value, out, true, all, flat, arg, part);
	if (t == T_SET_PATH) part = put(out, ":", part);
	return part;
}

int32_t mold_paren(const Cell* value, Cell* out, bool only, bool all, bool flat, const Cell* arg, int32_t part,
	int32_t indent) {
	if (cycles::mold_ellipsis(value, out->data2, part, true)) return part;
	if (!only) part = put(out, "(", part);
	part = block::mold_each(value, out, only, all, flat, arg, part, indent);
	if (!only) part = put(out, ")", part);
	return part;
}

void init_types() {
	// Paths do not take these three actions over from block!. The mask is passed for all four path
	// types, while paren! is registered without one and gets the default of register_type.
	constexpr uint64_t refused = registry::slot_bit(A_RANDOM) | registry::slot_bit(A_SORT) |
		registry::slot_bit(A_TRIM);
	constexpr uint64_t inherited = registry::INHERIT_ALL & ~refused;
	ActionRow path{};
	path.make = make;
	path.to = to;
	path.form = form;
	path.mold = mold;
	path.copy = block::copy;
	registry::register_type(T_PATH, T_BLOCK, "path!", path, inherited);
	ActionRow derived{};
	derived.mold = mold;
	registry::register_type(T_LIT_PATH, T_PATH, "lit-path!", derived, inherited);
	registry::register_type(T_SET_PATH, T_PATH, "set-path!", derived, inherited);
	registry::register_type(T_GET_PATH, T_PATH, "get-path!", derived, inherited);
	ActionRow paren{};
	paren.mold = mold_paren;
	registry::register_type(T_PAREN, T_BLOCK, "paren!", paren);
}

}  // namespace vyn::path
