/*
 * Builds error! values and writes them out as text reports. An error is a copy of a kept prototype
 * context whose code, type and id come from a catalog, where the positions of a category and of an
 * id make up the error number. The runtime enters through create, scripts through make; prepare
 * then records the place and the stack depth, set_stack_trace turns that depth into a block of
 * words, and form or form_report write the report. init_type clears the state kept here and
 * installs the hooks that lead to this code.
 */
#include "runtime/datatypes/error.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/series.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"
#include "runtime/symbol.h"
#include "runtime/unicode.h"
#include "runtime/utf8.h"
#include "runtime/words.h"

namespace vyn::error {

// Context searched by name for "stack-trace" and "source-files". While it is 0 the trace level
// counts as 0 and no file list is attached.
Node state = 0;
// Context searched for the word "errors"; while it is 0 the built-in catalog serves.
Node catalog_owner = 0;

namespace {

using errors::Category;

// The order must agree with the Field constants: the prototype is filled in this order, while
// field() and read_error index the values by constant.
constexpr const char* FIELD_NAMES[FIELD_COUNT] = {
	"code", "type", "id", "arg1", "arg2", "arg3", "near", "where", "stack", "files",
};
// Marks a word cell that carries no position in a context; set_code stores real positions there
// instead.
constexpr uint32_t UNLOOKED = 0xFFFFFFFFu;

// ------------------------------------------------------------ kept values

// A value the module keeps for the process: in the root block when there is
// one (the collector reaches it there and may rewrite it), else here.
struct Kept {
	bool made = false;
	// An index and not a pointer, so that get() finds the cell again in whatever buffer the block
	// has now.
	uint32_t index = 0;  // position in the root block
	Cell local;

	Cell* get() {
		if (!made) return nullptr;
		return context::root ? memory::buffer_of(context::root)->head_cell() + index : &local;
	}
	void set(const Cell* value) {
		// Copied before alloc_tail, so that a value lying in the root block itself is read before
		// that block grows.
		Cell v = *value;
		if (context::root) {
			Cell* c = memory::alloc_tail(context::root);
			*c = v;
			index = uint32_t(c - memory::buffer_of(context::root)->head_cell());
		} else {
			local = v;
		}
		made = true;
	}
};

Kept kept_catalog, kept_prototype;

Cell word_of(uint32_t sym, Type type = T_WORD) {
	Cell w;
	cell::set(&w, type, 0, sym, UNLOOKED);
	return w;
}

void put_field(Node ctx, const char* name, const Cell* value) {
	Cell w = word_of(symbol::make(name));
	context::put(ctx, &w, value);
}

Cell object_over(Node ctx) {
	Cell o;
	// Each object gets a class id of its own, and the context's owner slot receives the finished
	// cell, so it must be set up before it is stored there.
	cell::set(&o, T_OBJECT, ctx, uint32_t(object::new_class_id()), 0);
	*context::owner(ctx) = o;
	return o;
}

// ------------------------------------------------------------ the catalog

// Templates name the arguments with get-words, except the user message and
// three internal templates, which use plain words.
bool plain_arguments(Category c, const char* id) {
	if (c == Category::user) return true;
	if (c != Category::internal) return false;
	std::string_view name(id);
	return name == "bad-path" || name == "not-here" || name == "deprecated";
}

void make_template(Category c, const errors::IdEntry& e, Cell* out) {
	static constexpr const char* ARG_NAMES[4] = {"", "arg1", "arg2", "arg3"};
	bool plain = plain_arguments(c, e.name);
	// A lone text becomes a string! and a lone plain argument a word; everything else becomes a
	// block of its parts in order, even a single get-word. write_message accepts all three shapes.
	if (e.part_count == 1 && e.parts[0].text) {
		string::load_at(out, e.parts[0].text);
		return;
	}
	if (e.part_count == 1 && plain) {
		*out = word_of(symbol::make(ARG_NAMES[e.parts[0].arg]));
		return;
	}
	block::make_at(out, e.part_count);
	for (uint32_t i = 0; i < e.part_count; i++) {
		const errors::TemplatePart& p = e.parts[i];
		Cell item;
		if (p.text)
			string::load_at(&item, p.text);
		else
			item = word_of(symbol::make(ARG_NAMES[p.arg]), plain ? T_WORD : T_GET_WORD);
		block::append_value(out, &item);
	}
}

void build_catalog(Cell* out) {
	Node cat = context::create(errors::CATEGORY_COUNT, false, false, 0, context::KIND_OBJECT);
	for (int c = 0; c < errors::CATEGORY_COUNT; c++) {
		const errors::CategoryEntry& e = errors::catalog[c];
		// "code" and "type" go in before the ids, so id number n lands at field n +
		// FIRST_ID_FIELD. set_code and id_named depend on that layout.
		Node ctx = context::create(FIRST_ID_FIELD + e.id_count, false, false, 0, context::KIND_OBJECT);
		Cell v;
		// The category at position 3 has code 300, which leaves the last two digits for the id, so
		// a category has room for 100 ids.
		cell::make_integer(&v, c * 100);
		put_field(ctx, "code", &v);
		string::load_at(&v, e.display);
		put_field(ctx, "type", &v);
		for (uint32_t i = 0; i < e.id_count; i++) {
			make_template(Category(c), e.ids[i], &v);
			put_field(ctx, e.ids[i].name, &v);
		}
		Cell o = object_over(ctx);
		put_field(cat, e.name, &o);
	}
	*out = object_over(cat);
}

Cell* builtin_catalog() {
	// Built on first demand and not in init_type, since building needs symbols and contexts to
	// exist already.
	if (!kept_catalog.made) {
		Cell c;
		build_catalog(&c);
		kept_catalog.set(&c);
	}
	return kept_catalog.get();
}

Node catalog_context() {
	if (catalog_owner) {
		// system/catalog/errors, whatever object it holds now.
		static const uint32_t errors_symbol = symbol::make("errors");
		// Looked up anew at each call, so a replaced catalog object counts from the next error on.
		// A missing word or a value that is not an object! falls back to the built-in catalog.
		int32_t i = context::find_word(catalog_owner, errors_symbol, true);
		const Cell* v = i < 0 ? nullptr : context::values(catalog_owner) + i;
		if (v && cell::is(v, T_OBJECT)) return v->data1;
	}
	return builtin_catalog()->data1;
}

Node prototype_context() {
	// Made once, with every field none; new_error copies this context, so no error writes into the
	// prototype.
	if (!kept_prototype.made) {
		Node ctx = context::create(FIELD_COUNT, false, false, 0, context::KIND_OBJECT);
		Cell none;
		cell::make_none(&none);
		for (const char* name : FIELD_NAMES) put_field(ctx, name, &none);
		Cell o;
		cell::set(&o, T_OBJECT, ctx, 0, 0);
		*context::owner(ctx) = o;
		kept_prototype.set(&o);
	}
	return kept_prototype.get()->data1;
}

// The category object at position c of the catalog, in `out`; false when
// the catalog holds no object there.
bool category_at(int32_t c, Cell* out) {
	Node cat = catalog_context();
	// A negative position, as category_named gives for an unknown word, is answered with false, so
	// callers may pass its result on unchecked. In that case `out` is not written, and read_error
	// relies on this to keep its none.
	if (c < 0 || uint32_t(c) >= context::word_count(cat)) return false;
	*out = context::values(cat)[c];
	return object::is_object_like(cell::type_of(out));
}

int32_t category_named(uint32_t sym) { return context::find_word(catalog_context(), sym, true); }

// Position of an id among its category's fields, -1 when absent.
int32_t id_named(const Cell* category, uint32_t sym) {
	int32_t i = context::find_word(category->data1, sym, true);
	// "code" and "type" are words of the category too, but they lie below FIRST_ID_FIELD and so
	// are not taken as ids.
	return i >= int32_t(FIRST_ID_FIELD) ? i : -1;
}

int32_t id_count(const Cell* category) { return int32_t(context::word_count(category->data1)) - int32_t(FIRST_ID_FIELD); }

// code, type and id of the error in ctx from catalog positions (the id is
// the id's number). The words are bound to the catalog and the category.
void set_code(Node ctx, int32_t c, int32_t n) {
	Node cat = catalog_context();
	Cell category;
	Cell* v = context::values(ctx);
	// Category 3 and id 12 give 312. When the catalog has no object at c, only the code is set,
	// and type and id keep what they held.
	cell::make_integer(v + CODE, c * 100 + n);
	if (!category_at(c, &category)) return;
	uint32_t id_field = uint32_t(n) + FIRST_ID_FIELD;
	cell::set(v + TYPE, T_WORD, cat, context::word_cell(cat, uint32_t(c))->data2, uint32_t(c));
	cell::set(v + ID, T_WORD, category.data1, context::word_cell(category.data1, id_field)->data2, id_field);
}

// A new error cell over a copy of the prototype (or of `from`, an error).
Cell* new_error(Cell* out, const Cell* from) {
	Cell proto;
	// Only an error! serves as a model; any other `from`, or none, gives an error with blank
	// fields.
	if (from && cell::is(from, T_ERROR))
		proto = *from;
	else
		cell::set(&proto, T_OBJECT, prototype_context(), 0, 0);
	Node ctx = object::copy_context(&proto);
	cell::set(out, T_ERROR, ctx, uint32_t(CLASS_ID), 0);
	*context::owner(ctx) = *out;
	return out;
}

Cell* field(const Cell* error, Field f) { return context::values(error->data1) + f; }

void store_self(const Cell* error) {
	Cell e = *error;
	*context::owner(e.data1) = e;
}

// ------------------------------------------------------------ make

[[noreturn]] void spec_field_error(const Cell* word) { errors::fire(errors::id::script_invalid_spec_field, word); }

// code, type and id from a category word and an id value, as make error!
// checks them.
void set_from_words(Cell* err, const Cell* type, const Cell* id) {
	Cell category;
	if (!cell::is(type, T_WORD) || !category_at(category_named(type->data2), &category))
		spec_field_error(words::w_type);
	// None and unset count as an id left out and are reported against the field; any other value
	// that is not a word is reported as a bad argument.
	if (cell::is(id, T_NONE) || cell::is(id, T_UNSET)) spec_field_error(words::w_id);
	if (!cell::is(id, T_WORD)) errors::fire(errors::id::script_invalid_arg, id);
	int32_t n = id_named(&category, id->data2);
	if (n < 0) spec_field_error(words::w_id);
	// id_named answers a field position but set_code takes the id's number, hence the subtraction.
	set_code(err->data1, category_named(type->data2), n - int32_t(FIRST_ID_FIELD));
}

void make_from_code(Cell* err, const Cell* spec) {
	int32_t code = cell::get_integer(spec);
	Cell category;
	// 312 asks for id 12 of category 3. The sign needs its own test: -5 / 100 is 0 and -5 % 100 is
	// -5, so -5 would pass as an id of category 0.
	if (code < 0 || !category_at(code / 100, &category) || code % 100 >= id_count(&category))
		errors::fire(errors::id::script_out_of_range, spec);
	set_code(err->data1, code / 100, code % 100);
}

// False when an exit is unwinding through the spec's evaluation.
bool make_from_block(Cell* err, const Cell* spec) {
	// Two forms are accepted: a type word followed by an id, taken as they stand, or a block
	// beginning with a set-word, which is evaluated. The pushed copy stays on the stack on return,
	// and make drops it.
	Cell* body = stack::push(spec);
	uint32_t head = series::clamp_head(body);
	Series* s = memory::buffer_of(body);
	uint32_t n = s->used() / sizeof(Cell);
	Cell first;
	if (head < n)
		first = s->head_cell()[head];
	else
		cell::make_none(&first);
	if (cell::is(&first, T_WORD)) {
		Cell second;
		if (head + 1 < n)
			second = s->head_cell()[head + 1];
		else
			cell::make_none(&second);
		set_from_words(err, &first, &second);
		return true;
	}
	if (!cell::is(&first, T_SET_WORD)) {
		// The offending value is named when there is one; an empty block, or one at its tail, has
		// none to name.
		if (head < n) errors::fire(errors::id::internal_invalid_error, &first);
		errors::fire(errors::id::internal_invalid_error);
	}
	// The spec is bound to the error's own context, so its set-words write straight into the
	// error's fields, and type and id can be read back from there.
	context::bind_block(body, err->data1, true);
	interpreter::eval(body, false);
	// This must come before the stack is touched: an exit is under way and make has to pass it on
	// by answering null.
	if (errors::unwinding()) return false;
	stack::top = body;
	// Copied because set_code writes over these same two fields. It also sets the code, so a code
	// given in the spec does not last.
	Cell type = *field(err, TYPE);
	Cell id = *field(err, ID);
	set_from_words(err, &type, &id);
	return true;
}

// ------------------------------------------------------------ the report

// Appends to a string! cell, counting what was written.
struct Report {
	Cell* out;

	uint32_t length() const { return unicode::unit_count(memory::buffer_of(out)); }
	void text(std::string_view t) { string::append_literal(out, t); }
	void string(const Cell* s) {
		Cell v = *s;
		string::append_string(out, &v, -1);
	}
	// A value formed or molded flat (`only`: without its outer brackets),
	// cut to `budget` characters.
	void value(const Cell* v, bool formed, bool only, int32_t budget) {
		uint32_t before = length();
		Cell limit;
		cell::make_integer(&limit, budget);
		if (formed)
			actions::form(v, out, &limit, budget);
		else
			actions::mold(v, out, only, false, true, &limit, budget, 0);
		// The limit handed to form or mold does not guarantee the length, so the excess is cut
		// here. The budget counts from where this value began: 20 characters before and a budget
		// of 10 leave 30.
		if (length() - before > uint32_t(budget)) string::truncate(out, before + uint32_t(budget));
	}
};

// What the report reads of the error: its fields, and the catalog entries
// they name (or those of internal invalid-error when they name none).
struct Reading {
	Cell fields[FIELD_COUNT];
	Node ctx;
	Cell category;
	Cell message;  // the template
	// Decides how template arguments are written: formed for a syntax error, molded for the
	// others.
	bool syntax;
};

const Cell* state_field(const char* name) {
	if (!state) return nullptr;
	// Null stands for both a missing state and a missing word, so callers need a single test
	// before using their default.
	int32_t i = context::find_word(state, symbol::make(name), true);
	Cell* v = i < 0 ? nullptr : context::values(state);
	return v ? v + i : nullptr;
}

int32_t trace_level() {
	const Cell* v = state_field("stack-trace");
	return v && cell::is(v, T_INTEGER) ? cell::get_integer(v) : 0;
}

void read_error(const Cell* error, Reading& r) {
	r.ctx = error->data1;
	const Cell* v = context::values(r.ctx);
	for (uint32_t i = 0; i < FIELD_COUNT; i++) r.fields[i] = v[i];
	const Cell* type = r.fields + TYPE;
	const Cell* id = r.fields + ID;
	cell::make_none(&r.category);
	int32_t c = cell::is(type, T_WORD) ? category_named(type->data2) : -1;
	int32_t n = -1;
	// An id is looked up only inside a category that was found; otherwise n stays -1 and the
	// substitute below is used.
	if (category_at(c, &r.category) && cell::is(id, T_WORD)) n = id_named(&r.category, id->data2);
	// An unknown category puts the type value into arg1, a known one puts the id value there. Only
	// the copy in r changes; the error keeps its own fields.
	if (n < 0) {
		// Reported as the internal error invalid-error, naming what is unknown.
		r.fields[ARG1] = c < 0 ? *type : *id;
		c = int32_t(Category::internal);
		n = category_at(c, &r.category) ? id_named(&r.category, words::sym_invalid_error) : -1;
	}
	r.syntax = c == int32_t(Category::syntax);
	if (n < 0)
		cell::make_none(&r.message);
	else
		r.message = context::values(r.category.data1)[n];
}

// The value a template word stands for: the error's field of that name.
const Cell* template_argument(const Reading& r, const Cell* word) {
	int32_t i = context::find_word(r.ctx, word->data2, true);
	if (i < 0) return nullptr;
	// The fixed fields come from the copy, so that an arg1 replaced by read_error is the one
	// shown; fields added beyond them are read from the error's context.
	if (uint32_t(i) < FIELD_COUNT) return r.fields + i;
	return context::values(r.ctx) + i;
}

void write_argument(Report& out, const Reading& r, const Cell* item) {
	Type t = cell::type_of(item);
	if (t == T_WORD || t == T_GET_WORD) {
		const Cell* v = template_argument(r, item);
		// A word that names no field of the error is written as itself.
		if (!v) {
			out.value(item, true, false, ARGUMENT_BUDGET);
			return;
		}
		out.value(v, r.syntax, false, ARGUMENT_BUDGET);
		return;
	}
	if (series::any_string(t)) {
		out.string(item);
		return;
	}
	out.value(item, true, false, ARGUMENT_BUDGET);
}

void write_message(Report& out, const Reading& r) {
	Cell m = r.message;
	// A template that is a single word gives way to the field it names if that holds a string or a
	// block. The string is then written as it is instead of molded, and the block acts as a
	// template whose own words may name fields.
	if (cell::is(&m, T_WORD) || cell::is(&m, T_GET_WORD)) {
		const Cell* v = template_argument(r, &m);
		if (v && (series::any_string(cell::type_of(v)) || cell::is(v, T_BLOCK))) m = *v;
	}
	if (!cell::is(&m, T_BLOCK)) {
		write_argument(out, r, &m);
		return;
	}
	uint32_t head = series::clamp_head(&m);
	// Buffer and length are fetched again at each step and the item is copied, so no pointer into
	// the block is held while an argument is being written.
	for (uint32_t i = head; i < memory::buffer_of(&m)->used() / sizeof(Cell); i++) {
		if (i > head) out.text(" ");
		Cell item = memory::buffer_of(&m)->head_cell()[i];
		write_argument(out, r, &item);
	}
}

bool live_context(Node n) {
	// A node number kept in a frame may be out of date, so it is checked step by step before
	// anything is read through it: in range, then in use, then holding a context.
	if (n == 0 || n > memory::node_frame_count * NODE_FRAME_NODES) return false;
	Series* s = memory::series(n);
	return s && !memory::node_is_free_slot(s) && cell::is(s->head_cell(), T_CONTEXT);
}

// The frames of the call trace up to (not including) record `end`: named
// frames whose word refers to a function!, or every named frame when the
// level is above 1.
template <class F>
void each_call(uint32_t end, int32_t level, F&& visit) {
	if (end > stack::CALL_FRAMES) end = stack::CALL_FRAMES;
	uint32_t floor = uint32_t(stack::trace_floor - stack::frames_bottom);
	// With a floor of 5 and an end of 9, frames 5 to 8 are visited. A floor above the end is
	// ignored and the walk starts at 0.
	for (uint32_t k = floor <= end ? floor : 0; k < end; k++) {
		const stack::Frame* f = stack::frames_bottom + k;
		uint32_t sym = f->symbol;
		if (sym == 0 || sym == stack::body_symbol || sym == stack::anon_symbol) continue;
		// A context that is no longer live is replaced by 0, and the symbol is then looked up
		// among the global words.
		Node ctx = live_context(f->word_context) ? f->word_context : 0;
		if (level <= 1) {
			const Cell* v = ctx ? context::get_value_or_global(ctx, sym) : context::global_value(sym);
			if (!v || !cell::is(v, T_FUNCTION)) continue;
		}
		// The word lives only for the duration of the call, so a visitor that keeps it must copy
		// it.
		Cell w;
		cell::set(&w, T_WORD, ctx, sym, UNLOOKED);
		visit(&w);
	}
}

void write_report(Report& out, const Cell* error) {
	Reading r;
	read_error(error, r);
	out.text("*** ");
	// Field 1 is the "type" text that build_catalog puts in second place. Count and type are
	// tested because the catalog may be an object other than the built-in one.
	if (object::is_object_like(cell::type_of(&r.category)) && context::word_count(r.category.data1) > 1) {
		const Cell* display = context::values(r.category.data1) + 1;
		if (series::any_string(cell::type_of(display))) out.string(display);
	}
	out.text(": ");
	write_message(out, r);

	out.text("\n*** Where: ");
	const Cell* where = r.fields + WHERE;
	Type wt = cell::type_of(where);
	// The range test relies on the word types lying together between T_WORD and T_ISSUE in the
	// Type order.
	if ((wt >= T_WORD && wt <= T_ISSUE) || series::any_string(wt))
		out.value(where, true, false, 0x7FFFFFFF);
	else
		out.text("???");

	out.text("\n*** Near : ");
	out.value(r.fields + NEAR, false, true, NEAR_BUDGET);

	int32_t level = trace_level();
	if (level > 0) {
		out.text("\n*** Stack: ");
		const Cell* s = r.fields + STACK;
		// An integer is the depth recorded by prepare, and the frames are read from the stack
		// itself, so the names are right only while those frames are still in place. A block is
		// the finished trace from set_stack_trace.
		if (cell::is(s, T_INTEGER)) {
			each_call(uint32_t(cell::get_integer(s)), level, [&](const Cell* w) {
				out.value(w, true, false, 0x7FFFFFFF);
				out.text(" ");
			});
		} else if (cell::is(s, T_BLOCK)) {
			out.value(s, true, false, 0x7FFFFFFF);
		}
	}
	if (cell::is(r.fields + FILES, T_BLOCK)) {
		out.text("\n*** Files: ");
		out.value(r.fields + FILES, false, true, NEAR_BUDGET);
	}
}

}  // namespace

// ------------------------------------------------------------ interface

void catalog(Cell* out) { *out = *builtin_catalog(); }

Cell* create(errors::Id id, const Cell* arg1, const Cell* arg2, const Cell* arg3, Cell* out) {
	const Cell* args[3] = {arg1, arg2, arg3};
	Cell copies[3];
	// The arguments are copied before new_error allocates, and `out` is written last, so an
	// argument may share its cell with `out`. Null arguments leave their fields none.
	for (int i = 0; i < 3; i++)
		if (args[i]) copies[i] = *args[i];
	Cell err;
	new_error(&err, nullptr);
	set_code(err.data1, int32_t(id.category), id.number);
	Cell* v = context::values(err.data1);
	for (int i = 0; i < 3; i++)
		if (args[i]) v[ARG1 + i] = copies[i];
	const Cell* code = &interpreter::current_code;
	// Code that is not in a block type leaves near as none.
	if (series::any_block(cell::type_of(code))) v[NEAR] = *code;
	*out = err;
	return out;
}

uint32_t get_category(const Cell* error) {
	const Cell* t = field(error, TYPE);
	// 0 stands for an error whose type is not a word.
	return cell::is(t, T_WORD) ? t->data2 : 0;
}

uint32_t get_id(const Cell* error) {
	const Cell* t = field(error, ID);
	return cell::is(t, T_WORD) ? t->data2 : 0;
}

bool get_where(const Cell* error, Cell* out) {
	const Cell* w = field(error, WHERE);
	if (cell::is(w, T_NONE)) return false;
	*out = *w;
	return true;
}

void set_where(Cell* error, const Cell* where) { *field(error, WHERE) = *where; }

int32_t code_of(const Cell* error) {
	const Cell* c = field(error, CODE);
	return cell::is(c, T_INTEGER) ? cell::get_integer(c) : -1;
}

void argument_word(const Cell* word, uint32_t n, Cell* out) {
	cell::make_none(out);
	// A word with neither context nor symbol names no function, and the result stays none.
	if (!word->data1 && !word->data2) return;
	const Cell* fn = word->data1 && live_context(word->data1) ? context::get_value_or_global(word->data1, word->data2)
															  : context::global_value(word->data2);
	if (!fn) return;
	switch (cell::type_of(fn)) {
	case T_NATIVE: case T_ACTION: case T_OP: case T_FUNCTION: case T_ROUTINE: break;
	default: return;
	}
	Series* spec = memory::series(fn->data2);
	uint32_t seen = 0;
	for (const Cell* c = spec->head_cell(); c < spec->tail_cell(); c++) {
		Type t = cell::type_of(c);
		if (t != T_WORD && t != T_LIT_WORD && t != T_GET_WORD && t != T_REFINEMENT) continue;
		// Counting starts at 0 and passes over doc strings and type blocks: in [x [integer!] y
		// /only], n = 1 gives y and n = 2 gives only. If the spec has too few words, the result
		// stays none.
		if (seen++ < n) continue;
		*out = *c;
		// Makes a lit-word, get-word or refinement a plain word.
		out->header = T_WORD;
		return;
	}
}

void set_stack_trace(Cell* error) {
	Cell* s = field(error, STACK);
	// Works once per recorded depth: after the first call the field holds a block, and a further
	// call leaves it alone.
	if (!cell::is(s, T_INTEGER)) return;
	uint32_t end = uint32_t(cell::get_integer(s));
	int32_t level = trace_level();
	// The block is built in a stack slot and popped only after the error's field refers to it.
	Cell* trace = stack::alloc_slot();
	block::make_at(trace, 8);
	// The trace is collected even when the report would not show it, so level 0 is raised to 1,
	// which keeps function! frames only.
	each_call(end, level > 0 ? level : 1, [&](const Cell* w) { block::append_value(trace, w); });
	*field(error, STACK) = *trace;
	stack::pop(1);
	const Cell* files = state_field("source-files");
	if (files && cell::is(files, T_BLOCK) && block::vs_length(files) > 0) {
		Cell copy;
		// A clone, so that later changes to the list of source files do not alter this error.
		block::clone(files, &copy, false, false);
		*field(error, FILES) = copy;
	}
}

void print(errors::Id id, const Cell* arg1, const Cell* arg2, const Cell* arg3) {
	Cell name;
	// The frame bears the body symbol, which each_call skips, so it does not appear in traces.
	cell::set(&name, T_WORD, 0, stack::body_symbol, UNLOOKED);
	stack::mark_native(&name);
	// The new error goes into the stack slot where the print native finds its argument. The table
	// is indexed from 0 and the native numbers from 1.
	create(id, arg1, arg2, arg3, stack::alloc_slot());
	natives::table[natives::N_PRINT - 1](false, nullptr);
	Cell unset;
	cell::make_unset(&unset);
	stack::set_result(&unset);
	stack::unwind_drop();
}

void prepare(Cell* error) {
	// An error without a context is a bare code from the start-up hook and has no fields to fill.
	if (!cell::is(error, T_ERROR) || !error->data1) return;
	Cell where;
	stack::get_call(&where);
	*field(error, WHERE) = where;
	Cell* s = field(error, STACK);
	// A trace already turned into a block is kept when the error is prepared again; where, by
	// contrast, is overwritten each time.
	if (!cell::is(s, T_BLOCK)) cell::make_integer(s, int32_t(stack::depth()));
}

void form_report(const Cell* error, char* out, uint32_t room) {
	if (room == 0) return;
	if (!cell::is(error, T_ERROR) || !error->data1) {
		// An error made before the catalog could be: its code alone.
		char text[32] = "*** Error ";
		// Digits start at 10, right after the prefix, and the last byte of the buffer is held back
		// for the closing zero.
		auto end = std::to_chars(text + 10, text + sizeof text - 1, errors::code_of(error)).ptr;
		*end = 0;
		// One byte of room is kept for the zero: a room of 8 yields 7 characters.
		uint32_t n = uint32_t(end - text) < room - 1 ? uint32_t(end - text) : room - 1;
		std::memcpy(out, text, n);
		out[n] = 0;
		return;
	}
	Cell text;
	string::make_at(&text, 256);
	Report report{&text};
	write_report(report, error);
	unicode::to_utf8_part(&text, reinterpret_cast<uint8_t*>(out), room, -1, true);
}

Cell* make(Cell* proto, Cell* spec, Type) {
	Cell s = *spec;
	// The slot stays on the stack and is the result, so everything pushed above it has to be
	// dropped before returning.
	Cell* err = stack::alloc_slot();
	new_error(err, proto);
	switch (cell::type_of(&s)) {
	case T_INTEGER: make_from_code(err, &s); break;
	case T_BLOCK:
		if (!make_from_block(err, &s)) return nullptr;
		// Drops the spec that make_from_block pushed, leaving the error on top.
		stack::top = err + 1;
		break;
	case T_STRING:
		// The string becomes arg1 of the user message, whose template write_message replaces with
		// that very text.
		set_code(err->data1, int32_t(Category::user), errors::id::user_message.number);
		*field(err, ARG1) = s;
		break;
	default: {
		Cell t;
		cell::set(&t, T_DATATYPE, T_ERROR);
		errors::fire(errors::id::script_bad_make_arg, &t, &s);
	}
	}
	store_self(err);
	return err;
}

int32_t form(const Cell* error, Cell* out, const Cell*, int32_t part) {
	Report report{out};
	uint32_t before = report.length();
	write_report(report, error);
	// Answers what is left of the caller's budget: 100 with 30 characters written gives 70. It can
	// go below zero, as the report is not cut to fit.
	return part - int32_t(report.length() - before);
}

int32_t compare(const Cell* a, const Cell* b, CompareOp op) {
	// An error! is not compared with a plain object!, although object! is its parent type.
	if (cell::type_of(a) != cell::type_of(b)) return COMPARE_UNRELATED;
	return object::compare(a, b, op);
}

void init_type() {
	ActionRow row{};
	row.make = make;
	row.form = form;
	row.mold = object::mold;
	row.eval_path = object::eval_path;
	row.compare = compare;
	registry::register_type(T_ERROR, T_OBJECT, "error!", row,
		registry::slot_bit(A_REFLECT) | registry::slot_bit(A_COPY) | registry::slot_bit(A_FIND) |
			registry::slot_bit(A_SELECT));
	// Values kept from an earlier run are forgotten, and the next use builds them again in the
	// current root block.
	kept_catalog = Kept{};
	kept_prototype = Kept{};
	state = 0;
	catalog_owner = 0;
	errors::make_hook = [](errors::Id id, const Cell* a1, const Cell* a2, const Cell* a3, Cell* out) {
		// Before the symbols and the global context exist (early start-up)
		// no catalog can be built: the error is its code alone.
		if (!symbol::table || !context::global) {
			// The 0 in place of a context is what prepare and form_report test for; the code
			// travels in the cell itself.
			cell::set(out, T_ERROR, 0, id.code());
			return;
		}
		create(id, a1, a2, a3, out);
	};
	stack::hooks.prepare_error = prepare;
	stack::hooks.form_error = form_report;
}

}  // namespace vyn::error
