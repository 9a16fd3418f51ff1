/*
 * Implements the routines through which scripts reach the GUI backend, and the font lookup other
 * backend code shares. Each routine reads its arguments from the evaluator's stack by position,
 * finds the view behind a face or handle, calls the views module or the current backend, and
 * leaves its answer as the stack's result. The screen handles are shared state, made on demand and
 * kept alive by a collector marker. define_all must run before any routine is called, since it
 * resets the views, the dispatcher and the screen handles and then defines the routines from one
 * table.
 */
#include "gui/backend/platform_routines.h"

#include <string>
#include <vector>

#include "gui/backend/backend.h"
#include "gui/backend/control_data.h"
#include "gui/backend/dispatch.h"
#include "gui/backend/event_loop.h"
#include "gui/backend/input_events.h"
#include "gui/backend/trampoline.h"
#include "gui/backend/views.h"
#include "runtime/collector.h"
#include "runtime/context.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/event_records.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/datatype.h"
#include "runtime/datatypes/file.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point2d.h"
#include "runtime/datatypes/spans.h"
#include "runtime/datatypes/string.h"
#include "runtime/datatypes/tuple.h"
#include "runtime/datatypes/word.h"
#include "runtime/errors.h"
#include "runtime/evaluator/routines.h"
#include "runtime/evaluator/stack.h"
#include "runtime/externals.h"
#include "runtime/io/simple_io.h"
#include "runtime/platform.h"
#include "runtime/ownership.h"
#include "runtime/symbol.h"

namespace vyn::platform_routines {

namespace {

// The version the script layer keys default heights and fonts on: fixed,
// so layouts do not change with the kernel a program runs on.
constexpr uint8_t VERSION[3] = {10, 0, 0};

// The index is the argument's position in the routine's spec in DEFINITIONS, counted from 0.
Cell* arg(uint32_t i) { return stack::arguments + i; }

void answer(const Cell* c) { stack::set_result(c); }
void answer_none() {
	Cell c;
	cell::make_none(&c);
	answer(&c);
}
void answer_unset() {
	Cell c;
	cell::make_unset(&c);
	answer(&c);
}

// The screens' handles: one externals slot per display, made at start.
int32_t screen_class = 0;
// Entry i belongs to display i of the backend's list. The vector only grows until define_all
// clears it.
std::vector<int32_t> screen_slots;

// Callable at any time: it adds only the handles that are missing. With 2 slots and 3 displays it
// allocates one more, and the first two displays keep the handles that scripts may already hold.
void make_screen_handles() {
	if (!screen_class) screen_class = externals::register_class("screen", nullptr);
	size_t count = backend::current().screens().size();
	while (screen_slots.size() < count) screen_slots.push_back(externals::alloc_handle(nullptr, screen_class));
}

// Run by the collector, so the slots stay in use even while no script value holds a screen's
// handle.
void mark_screens() {
	for (int32_t slot : screen_slots) externals::mark(slot, nullptr);
}

// Only none and a false logic count as false; an integer 0 is true.
bool truthy(const Cell* c) { return !cell::is(c, T_NONE) && !(cell::is(c, T_LOGIC) && !c->data1); }

// ---- routines ----

void make_null_handle() { handle::box(-1, handle::NULL_CLASS); }

void fetch_all_screens() {
	std::vector<backend::Screen> screens = backend::current().screens();
	// Every index below the display count has a slot after this call, which the loop's
	// screen_slots[i] relies on.
	make_screen_handles();
	Cell out;
	block::make_at(&out, int32_t(screens.size()));
	// From here the block is filled through its stack slot, which keeps it reachable while the
	// nested blocks are allocated.
	Cell* held = stack::push(&out);
	for (size_t i = 0; i < screens.size(); i++) {
		const backend::Screen& s = screens[i];
		Cell spec;
		block::make_at(&spec, 4);
		Cell* spec_held = stack::push(&spec);
		pair::make_in(spec_held, s.x, s.y);
		pair::make_in(spec_held, s.width, s.height);
		Cell scale;
		cell::make_float(&scale, s.scale);
		block::append_value(spec_held, &scale);
		handle::make_in(spec_held, screen_slots[i], handle::MONITOR);
		block::append_value(held, spec_held);
		// The spec now lives in the outer block, so its slot is released and `held` is on top
		// again for the next round.
		stack::pop(1);
	}
	answer(held);
}

void get_current_screen() {
	make_screen_handles();
	handle::box(screen_slots[backend::current().current_screen()], handle::MONITOR);
}

void get_screen_size() {
	std::vector<backend::Screen> screens = backend::current().screens();
	int32_t id = cell::get_integer(arg(0));
	// An id below 0 or past the last display falls back to the first one, so the backend must
	// report at least one screen.
	const backend::Screen& s = id >= 0 && size_t(id) < screens.size() ? screens[size_t(id)] : screens[0];
	Cell c;
	// Physical pixels are divided by the scale and the fraction is dropped: 3840x2160 at scale 2
	// gives 1920x1080.
	pair::make_at(&c, int32_t(s.width / s.scale), int32_t(s.height / s.scale));
	answer(&c);
}

void size_text() {
	Cell face = *arg(0);
	Cell value = *arg(1);
	// A none value asks for the size of the face's own text. Any other value that is not some kind
	// of string raises invalid-type.
	if (cell::is(&value, T_NONE)) {
		Cell* text = views::facet(&face, views::TEXT);
		if (text) value = *text;
	} else if (!string::any_string(&value)) {
		datatype::fire_type(errors::id::script_invalid_type, cell::type_of(&value));
	}
	// Only a string! is measured. A face whose text is none, or a value of another string type, is
	// answered with none.
	if (!cell::is(&value, T_STRING)) return answer_none();
	std::string text = simple_io::utf8_text(&value);
	double w = 0, h = 0;
	backend::current().text_size(face_font(&face), text, &w, &h);
	Cell out;
	point2D::make_at(&out, float(w), float(h));
	answer(&out);
}

// A list's or tab panel's `data` changed in place updates its items;
// another deep change re-reads the owner whole.
void on_change_facet() {
	backend::View* v = views::of_face(arg(0));
	static const uint32_t data_sym = symbol::make("data");
	// Word cells keep their symbol in data2, so the type is tested before data2 is compared.
	bool items = v && control_data::family_of(*v) != control_data::OTHER &&
		word::is_any_word(cell::type_of(arg(1))) && symbol::same_name(arg(1)->data2, data_sym);
	if (items) {
		// The view's copy of the face cell is renewed before control_data is handed the view.
		v->face = *arg(0);
		// An action that is no word, or an index or part that is no integer, is passed on as 0.
		uint32_t action = word::is_any_word(cell::type_of(arg(3))) ? arg(3)->data2 : 0;
		int32_t index = cell::is(arg(5), T_INTEGER) ? cell::get_integer(arg(5)) : 0;
		int32_t part = cell::is(arg(6), T_INTEGER) ? cell::get_integer(arg(6)) : 0;
		// The backend is told only when data_changed returns true.
		if (control_data::data_changed(*v, action, index, part)) backend::current().items_changed(*v);
	} else if (v) {
		backend::current().view_changed(*v, 0);
	}
	answer_unset();
}

// The items a list's or tab panel's control shows now, as strings.
void control_items() {
	backend::View* v = views::of_face(arg(0));
	// A face without a view, or whose control keeps no items, gives none rather than an empty
	// block, so a caller can tell it from an empty list.
	if (!v || control_data::family_of(*v) == control_data::OTHER) return answer_none();
	std::vector<std::string> items = backend::current().shown_items(*v);
	Cell out;
	block::make_at(&out, int32_t(items.size()));
	Cell* held = stack::push(&out);
	for (const std::string& item : items)
		string::load_in(reinterpret_cast<const uint8_t*>(item.data()), uint32_t(item.size()), held);
	answer(held);
}

void update_text() { answer_none(); }
void update_font() { answer_none(); }
void update_para() {
	// A para change on a face that has no view yet is ignored.
	if (backend::View* v = views::of_face(arg(0))) backend::current().para_changed(*v);
	answer_none();
}

// A field of an object by name, or null.
Cell* member(const Cell* object, const char* name) {
	// The type test comes first, because data1 is used as a context only for an object.
	if (!cell::is(object, T_OBJECT)) return nullptr;
	int32_t i = context::find_word(object->data1, symbol::make(name), true);
	return i < 0 ? nullptr : context::values(object->data1) + i;
}

// Reads a number leniently: a missing field or another type gives `otherwise`. A float is cut
// towards zero, so 2.9 gives 2, and only within 2e9 either way, which keeps the conversion inside
// int32_t; a NaN fails both comparisons and gives `otherwise` too.
int32_t integer_member(const Cell* object, const char* name, int32_t otherwise) {
	Cell* c = member(object, name);
	if (!c) return otherwise;
	if (cell::is(c, T_INTEGER)) return cell::get_integer(c);
	if (cell::is(c, T_FLOAT)) {
		double d = cell::get_double(c);
		if (d >= -2e9 && d <= 2e9) return int32_t(d);
	}
	return otherwise;
}

// The scroller's bar on its parent's view. The flags name the field that
// changed (its index in scroller!): the minimum is always 1, so a change of
// `min-size` (2), `vertical?` (5) or `parent` (6) moves nothing.
void update_scroller() {
	Cell scroller = *arg(0);
	int32_t field = cell::get_integer(arg(1));
	Cell* parent = member(&scroller, "parent");
	// The scroller has no bar of its own here: it is looked up through the face in its `parent`
	// field, and without a view there nothing is done.
	backend::View* v = parent ? views::of_face(parent) : nullptr;
	if (v && field != 2 && field != 5 && field != 6) {
		backend::ScrollBar bar;
		Cell* vertical = member(&scroller, "vertical?");
		// The two flags default differently: a missing `vertical?` means a horizontal bar, a
		// missing `visible?` means a shown one.
		bar.vertical = vertical && truthy(vertical);
		Cell* visible = member(&scroller, "visible?");
		bar.visible = !visible || truthy(visible);
		bar.position = integer_member(&scroller, "position", 1);
		bar.page = integer_member(&scroller, "page-size", 1);
		bar.max = integer_member(&scroller, "max-size", 1);
		backend::current().scroll_bar_changed(*v, bar);
	}
	answer_none();
}

void destroy_view() {
	// The second argument, `empty?`, is passed on so that destroying the view can also tell the
	// event loop that its owner closed.
	views::destroy(arg(0), truthy(arg(1)));
	answer_none();
}

void detach_image() {
	ownership::unbind(arg(0));
	answer_none();
}

// Compares the type facet by symbol, after checking that it is a word at all.
bool is_screen(const Cell* face) {
	static const uint32_t screen_sym = symbol::make("screen");
	Cell* type = views::facet(face, views::TYPE);
	return type && word::is_any_word(cell::type_of(type)) && symbol::same_name(type->data2, screen_sym);
}

void update_view() {
	// A single face and a block of faces take the same path through views::update; anything else
	// raises invalid-type.
	Cell faces = *arg(0);
	if (cell::is(&faces, T_BLOCK)) {
		// All elements are checked before the first one is updated, so a block with a wrong value
		// raises while no view has been touched.
		spans::Cells cells = spans::cells_of(&faces);
		for (uint32_t i = 0; i < cells.count; i++)
			if (!cell::is(cells.head + i, T_OBJECT))
				datatype::fire_type(errors::id::script_invalid_type, cell::type_of(cells.head + i));
		// The count is fixed at the start, so faces appended during the updates are not visited.
		uint32_t n = cells.count;
		for (uint32_t i = 0; i < n; i++) {
			// The cells are read again each round, because the block may change during an update.
			// If a block of 3 shrinks to 1 during the first update, the next round sees 1 >= 1 and
			// stops.
			spans::Cells now = spans::cells_of(&faces);
			if (i >= now.count) break;
			// Copied out of the block, so the update does not work on a cell that could move under
			// it.
			Cell face = now.head[i];
			views::update(&face);
		}
	} else if (cell::is(&faces, T_OBJECT)) {
		// A screen face given alone is skipped.
		if (!is_screen(&faces)) views::update(&faces);
	} else {
		datatype::fire_type(errors::id::script_invalid_type, cell::type_of(&faces));
	}
	answer_none();
}

void refresh_window() { answer_unset(); }
void redraw() {
	if (backend::View* v = views::of_face(arg(0))) backend::current().redraw(*v);
	answer_unset();
}

void show_window() {
	// Takes the window's handle instead of its face; a handle without a view shows nothing and
	// still answers none.
	backend::View* v = views::of_handle(arg(0));
	if (v) backend::current().window_shown(*v);
	answer_none();
}

void make_view() {
	Cell out;
	views::make(arg(0), arg(1), &out);
	answer(&out);
}

// The argument is `no-wait?`. run's result becomes the logic answer.
void do_event_loop() { routines::answer_logic(event_loop::run(truthy(arg(0)))); }

void exit_event_loop() {
	event_loop::quit();
	answer_unset();
}

// The font dialog fills the new font! from the user's choice: its name,
// its whole point size and its style (bold, italic, both or none).
void request_font() {
	backend::Font start = face_font_object(arg(1));
	// Without a usable family in the selected font, the dialog starts at the family that stands
	// for Courier New, at size 11.
	if (start.family.empty()) start = {family_of("Courier New"), 11};
	backend::Font chosen;
	// Cancelling leaves the given font object untouched.
	if (!backend::current().request_font(start, truthy(arg(2)), &chosen)) return answer_none();
	Cell font = *arg(0);
	auto field = [&](const char* name) -> Cell* {
		int32_t i = context::find_word(font.data1, symbol::make(name), true);
		return i < 0 ? nullptr : context::values(font.data1) + i;
	};
	// The text is made before the field is looked up, so no pointer into the object is held across
	// the allocation.
	Cell name;
	string::load_at(&name, chosen.family);
	if (Cell* f = field("name")) *f = name;
	// A fractional size is cut: 10.5 is stored as 10.
	if (Cell* f = field("size")) cell::make_integer(f, int32_t(chosen.size));
	if (Cell* f = field("style")) {
		if (chosen.bold && chosen.italic) {
			Cell both;
			block::make_at(&both, 2);
			Cell* held = stack::push(&both);
			Cell w;
			word::make_at(symbol::make("bold"), &w);
			block::append_value(held, &w);
			word::make_at(symbol::make("italic"), &w);
			block::append_value(held, &w);
			// The pointer from before may be stale after the allocations above, so the field is
			// looked up again before it is written.
			if ((f = field("style"))) *f = *held;
			stack::pop(1);
		} else if (chosen.bold || chosen.italic) {
			// A single style is stored as a bare word and only two need a block; holds_word reads
			// both forms.
			word::make_at(symbol::make(chosen.bold ? "bold" : "italic"), f);
		} else {
			cell::make_none(f);
		}
	}
	answer(&font);
}

// Works on a copy, so the caller's cell can stay const.
std::string text_value(const Cell* c) {
	Cell copy = *c;
	return simple_io::utf8_text(&copy);
}

// The filter block of a requester: strings or files, in name/pattern pairs;
// another value raises invalid-arg. Without a block, the default filter.
std::vector<std::pair<std::string, std::string>> filters_of(const Cell* filter) {
	std::vector<std::pair<std::string, std::string>> out;
	if (!cell::is(filter, T_BLOCK)) {
		out = {{"All files", "*.*"}, {"Vyn scripts", "*.vyn;*.vyns"}, {"QUARN scripts", "*.qs"}, {"Text files", "*.txt"}};
		return out;
	}
	spans::Cells cells = spans::cells_of(filter);
	std::vector<std::string> texts;
	for (uint32_t i = 0; i < cells.count; i++) {
		const Cell* c = cells.head + i;
		// Fired from inside the loop, so a single wrong value rejects the whole block and no
		// dialog opens.
		if (!cell::is(c, T_STRING) && !cell::is(c, T_FILE)) errors::fire(errors::id::script_invalid_arg, c);
		texts.push_back(text_value(c));
	}
	// Texts are taken two by two as name and pattern. A last one without a partner is left out: 5
	// texts make 2 filters. Writing the test as i + 1 keeps it right for an empty list, where
	// size() - 1 would wrap around.
	for (size_t i = 0; i + 1 < texts.size(); i += 2) out.emplace_back(texts[i], texts[i + 1]);
	return out;
}

// title, name, filter, save?/keep?, multi? into a request.
backend::FileRequest request_of(bool folder) {
	backend::FileRequest r;
	r.folder = folder;
	// A title or name of another type, such as none, leaves the request's default.
	if (cell::is(arg(0), T_STRING)) r.title = text_value(arg(0));
	if (cell::is(arg(1), T_STRING) || cell::is(arg(1), T_FILE)) r.name = text_value(arg(1));
	// The fourth argument means `keep?` for a folder and `save?` for a file. A folder request does
	// not read the filter or `multi?`.
	if (folder) {
		r.keep = truthy(arg(3));
	} else {
		r.filters = filters_of(arg(2));
		r.save = truthy(arg(3));
		r.multi = truthy(arg(4));
	}
	return r;
}

void file_cell(const std::string& path, Cell* out) {
	file::load(out, reinterpret_cast<const uint8_t*>(path.data()), uint32_t(path.size()), string::ENC_UTF8);
}

// The chosen file as a file!, or with multi? a block of them; none when
// the dialog was cancelled.
void request_file() {
	backend::FileRequest r = request_of(false);
	std::vector<std::string> chosen;
	// An empty choice counts as a cancel, which also makes chosen[0] valid below.
	if (!backend::current().request_files(r, &chosen) || chosen.empty()) return answer_none();
	if (!r.multi) {
		Cell out;
		file_cell(chosen[0], &out);
		return answer(&out);
	}
	Cell out;
	block::make_at(&out, int32_t(chosen.size()));
	Cell* held = stack::push(&out);
	for (const std::string& path : chosen) {
		// The file is built directly in a stack slot, so it stays reachable until it is in the
		// block.
		Cell* slot = stack::alloc_slot();
		file_cell(path, slot);
		block::append_value(held, slot);
		stack::pop(1);
	}
	answer(held);
}

// The chosen folder as a file! ending in "/"; none when cancelled.
void request_dir() {
	backend::FileRequest r = request_of(true);
	std::vector<std::string> chosen;
	if (!backend::current().request_files(r, &chosen) || chosen.empty()) return answer_none();
	std::string path = chosen[0];
	// "/home/docs" becomes "/home/docs/", while "/" stays as it is.
	if (path.empty() || path.back() != '/') path += '/';
	Cell out;
	file_cell(path, &out);
	answer(&out);
}

void set_dark_mode() {
	// The face must have a view already; otherwise the switch is ignored.
	if (backend::View* v = views::of_face(arg(0))) backend::current().set_dark_mode(*v, truthy(arg(1)));
	answer_unset();
}
void support_dark_mode_q() { routines::answer_logic(backend::current().dark_mode_supported()); }
void toggle_gpu() { answer_unset(); }

// [version dpi system-font-name system-font-size scroller-size text-color window-color panel-color
//  paddings group-box-caption-room]
void start() {
	backend::Backend& b = backend::current();
	// Gives each display its handle before scripts can ask for one. Later calls find the slots
	// already there.
	make_screen_handles();
	Cell out;
	block::make_at(&out, 8);
	// The order in which values are appended is the contract with the script that reads the block
	// by position.
	Cell* held = stack::push(&out);
	Cell c;
	tuple::make_at(&c, 3, VERSION);
	block::append_value(held, &c);
	cell::make_integer(&c, int32_t(b.dpi()));
	block::append_value(held, &c);
	backend::Font font = b.system_font();
	string::load_at(&c, font.family);
	block::append_value(held, &c);
	cell::make_integer(&c, int32_t(font.size));
	block::append_value(held, &c);
	pair::make_in(held, 17, 17);
	const uint8_t colors[3][3] = {{0, 0, 0}, {255, 255, 255}, {240, 240, 240}};
	for (const auto& rgb : colors) {
		tuple::make_at(&c, 3, rgb);
		block::append_value(held, &c);
	}
	// The paddings: type word, [left x right top x bottom], ...
	std::vector<backend::Paddings> paddings = b.paddings();
	block::make_at(&c, int32_t(paddings.size() * 2));
	// Up to three blocks are held at once: the answer, this list and one pair of sides. Each is
	// popped only after it was appended to the one that contains it, so the pops must keep this
	// nesting.
	Cell* list = stack::push(&c);
	for (const backend::Paddings& p : paddings) {
		// The one cell `c` is reused for each value, which works because append_value has stored
		// it before it is overwritten.
		word::make_at(symbol::make(p.type), &c);
		block::append_value(list, &c);
		block::make_at(&c, 2);
		Cell* sides = stack::push(&c);
		pair::make_in(sides, p.left, p.right);
		pair::make_in(sides, p.top, p.bottom);
		block::append_value(list, sides);
		stack::pop(1);
	}
	block::append_value(held, list);
	stack::pop(1);
	cell::make_integer(&c, b.caption_room());
	block::append_value(held, &c);
	answer(held);
}

// The face an event names: a synthetic event keeps it first in its block,
// a backend event in its open record.
Cell face_of_event(const Cell* e) {
	// Starts as none, which is the result for an event without a block or without an open record.
	Cell face;
	cell::make_none(&face);
	if (e->header & event::SYNTHETIC) {
		if (!e->data2) return face;
		Series* s = memory::series(e->data2);
		// The used size is in bytes, so this asks whether at least one whole cell is present
		// before reading the first.
		if (s->used() >= sizeof(Cell)) face = s->head_cell()[0];
	} else if (const event_records::Fields* r = event_records::find(e->data2)) {
		face = r->values[event_records::FACE];
	}
	return face;
}

// The type is tested first, so a none from face_of_event counts as no view.
bool has_live_view(const Cell* face) { return cell::is(face, T_OBJECT) && views::of_face(face); }

// send-event-os: the event's face must have a view; a queued event is
// dispatched by the event loop, another one at once, through the same path
// as the window system's events.
void send_event_os() {
	Cell event = *arg(0);
	bool queued = truthy(arg(1));
	Cell face = face_of_event(&event);
	// Sending to a face without a view is no error: the script gets false and nothing is
	// dispatched.
	if (!has_live_view(&face)) return routines::answer_logic(false);
	if (queued) {
		dispatch::post(&event);
		return routines::answer_logic(true);
	}
	Cell out;
	input_events::send_made(&event, &out);
	// An exit kept by the trampoline during the dispatch is raised here, once the library frames
	// have returned. It must come before the answer, as a kept throw leaves this function.
	trampoline::resume();
	// A pending break or return is left to unwind, so no result is set over it.
	if (errors::pending) return;
	routines::answer_logic(true);
}

// One entry per routine: its word, its spec and its function. The functions find arguments by
// position, so reordering a spec means changing the arg() indexes too: in backend-request-file
// `save?` is arg(3) and `multi?` is arg(4).
const routines::Definition DEFINITIONS[] = {
	{"backend-make-null-handle", R"v(["A handle with no OS object" return: [handle!]])v", make_null_handle},
	{"backend-fetch-all-screens", R"v(["Specs of the displays: [offset size scale handle] each" return: [block!]])v",
		fetch_all_screens},
	{"backend-get-current-screen", R"v(["The handle of the display under the pointer" return: [handle!]])v",
		get_current_screen},
	{"backend-get-screen-size", R"v(["The size of a display in logical pixels" id [integer!] return: [pair!]])v",
		get_screen_size},
	{"backend-size-text", R"v(["The size of a text drawn with the face's font" face [object!] value return: [point2D! none!]])v",
		size_text},
	{"backend-on-change-facet", R"v(["Applies a deep change of a facet to the realised face"
		owner [object!] word [any-word!] value action [word!] new index [integer!] part [integer!]])v",
		on_change_facet},
	{"backend-update-text", R"v(["Reads the control's text back into the face" face [object!]])v", update_text},
	{"backend-update-font", R"v(["Re-creates a realised font" font [object!] flags [integer!]])v", update_font},
	{"backend-update-para", R"v(["Applies a para change" face [object!] flags [integer!]])v", update_para},
	{"backend-destroy-view", R"v(["Destroys a face's view" face [object!] empty? [logic!]])v", destroy_view},
	{"backend-detach-image", R"v(["Releases an image's OS bitmap" img [image!]])v", detach_image},
	{"backend-update-view", R"v(["Applies the changed facets of a face, or of a block of faces" face])v", update_view},
	{"backend-refresh-window", R"v(["Repaints a window" h [handle!]])v", refresh_window},
	{"backend-redraw", R"v(["Redraws a face" face [object!]])v", redraw},
	{"backend-show-window", R"v(["Shows a window" id [handle!]])v", show_window},
	{"backend-make-view", R"v(["Creates the face's view" face [object!] parent [handle!] return: [handle!]])v",
		make_view},
	{"backend-do-event-loop", R"v(["Runs the event loop" no-wait? [logic!] return: [logic!]])v", do_event_loop},
	{"backend-exit-event-loop", R"v(["Ends the innermost event loop"])v", exit_event_loop},
	{"backend-request-font", R"v(["Font dialog" font selected mono?])v", request_font},
	{"backend-request-file", R"v(["File dialog" title name filter save? multi?])v", request_file},
	{"backend-request-dir", R"v(["Folder dialog" title dir filter keep? multi?])v", request_dir},
	{"backend-update-scroller", R"v(["Applies a scroller change" scroller [object!] flags [integer!]])v",
		update_scroller},
	{"backend-set-dark-mode", R"v(["Switches a window's dark theme" face [object!] dark? [logic!]])v", set_dark_mode},
	{"backend-support-dark-mode?", R"v(["Whether the system offers a dark mode" return: [logic!]])v",
		support_dark_mode_q},
	{"backend-toggle-GPU", R"v(["Switches GPU rendering"])v", toggle_gpu},
	{"backend-start", R"v(["Starts the backend: [version dpi font-name font-size scroller text window panel]" return: [block!]])v",
		start},
	{"control-items", R"v(["The items a list's or tab panel's control shows now" face [object!] return: [block! none!]])v",
		control_items},
	{"send-event-os", R"v(["Sends an event into the GUI's event path" event [event!] queued? [logic!] return: [logic!]])v",
		send_event_os},
};

}  // namespace

// Maps font names by exact match, case included; a name not in the table is returned unchanged and
// so still reaches the font system.
std::string family_of(const std::string& name) {
	// Fontconfig resolves each of these to an installed font.
	static const struct {
		const char* name;
		const char* family;
	} FAMILIES[] = {
		{"Consolas", "Monospace"}, {"Courier New", "Monospace"}, {"Courier", "Monospace"},
		{"Lucida Console", "Monospace"}, {"Segoe UI", "Sans"}, {"Tahoma", "Sans"}, {"Arial", "Sans"},
		{"Verdana", "Sans"}, {"MS Sans Serif", "Sans"}, {"Times New Roman", "Serif"}, {"Times", "Serif"},
		{"Georgia", "Serif"},
	};
	for (const auto& f : FAMILIES)
		if (name == f.name) return f.family;
	return name;
}

// A missing face or font facet is passed on as null and gives the default font.
backend::Font face_font(const Cell* face) { return face_font_object(views::facet(face, views::FONT)); }

backend::Font face_font_object(const Cell* f) {
	backend::Font font;
	if (!f || !cell::is(f, T_OBJECT)) return font;
	static const uint32_t name_sym = symbol::make("name"), size_sym = symbol::make("size"),
						  style_sym = symbol::make("style");
	auto field = [&](uint32_t sym) -> Cell* {
		// A negative index means the object has no such field; each use below allows for the null.
		int32_t i = context::find_word(f->data1, sym, true);
		return i < 0 ? nullptr : context::values(f->data1) + i;
	};
	Cell* name = field(name_sym);
	if (name && string::any_string(name)) {
		Cell copy = *name;
		std::string text = simple_io::utf8_text(&copy);
		// At most 31 characters (not bytes).
		size_t cut = 0;
		// Each round takes one lead byte and then its continuation bytes, those of the form
		// 10xxxxxx, so a character is never split. 31 two-byte letters are cut at byte 62, not at
		// 31.
		for (int chars = 0; cut < text.size() && chars < 31; chars++) {
			cut++;
			while (cut < text.size() && (uint8_t(text[cut]) & 0xC0) == 0x80) cut++;
		}
		font.family = family_of(text.substr(0, cut));
	}
	Cell* size = field(size_sym);
	// A size that is 0, negative or no integer keeps the default.
	if (size && cell::is(size, T_INTEGER) && cell::get_integer(size) > 0) font.size = cell::get_integer(size);
	Cell* style = field(style_sym);
	// `style` may be null here; holds_word answers false for that.
	font.bold = holds_word(style, "bold");
	font.italic = holds_word(style, "italic");
	font.underline = holds_word(style, "underline");
	font.strike = holds_word(style, "strike");
	return font;
}

// Accepts both forms a style can take, a bare word or a block of them. Block elements that are not
// words are skipped, and null or any other type holds nothing.
bool holds_word(const Cell* words, const char* name) {
	uint32_t sym = symbol::make(name);
	if (!words) return false;
	if (word::is_any_word(cell::type_of(words))) return symbol::same_name(words->data2, sym);
	if (!cell::is(words, T_BLOCK)) return false;
	spans::Cells cells = spans::cells_of(words);
	for (uint32_t i = 0; i < cells.count; i++)
		if (word::is_any_word(cell::type_of(cells.head + i)) && symbol::same_name(cells.head[i].data2, sym))
			return true;
	return false;
}

// Sets up the routines and may run more than once: state from an earlier run is dropped first,
// then the definitions are made again.
void define_all() {
	views::init();
	dispatch::init();
	// The old slots and their class are forgotten together, so the next make_screen_handles
	// registers the class and allocates handles afresh.
	screen_slots.clear();
	screen_class = 0;
	static bool registered = false;
	// The marker stays registered across runs, so it is added only the first time.
	if (!registered) collector::register_marker(mark_screens);
	registered = true;
	for (const routines::Definition& d : DEFINITIONS) routines::define(d);
	// After a wait the GUI's events get a turn; true is the `no-wait?` flag, so this does not
	// block.
	platform::after_wait = [] { event_loop::run(true); };
}

}  // namespace vyn::platform_routines
