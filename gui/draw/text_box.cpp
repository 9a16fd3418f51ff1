/*
 * Turns strings and rich-text faces into Pango layouts, then draws them or answers questions about
 * their geometry. A plain string gets a layout for one call, from the font and colour held in the
 * draw context. A face goes through layout_of, which reuses the layout kept in its handles facet
 * while that still matches, and otherwise has build make it from the text, font, para, tabs and
 * style block. Text becomes UTF-8 with a table of byte offsets, which translates between the
 * language's 1-based positions and Pango's byte indexes. init must run before the first layout is
 * kept, since it registers the class that frees such layouts.
 */
#include "gui/draw/text_box.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "gui/draw/interpreter.h"
#include "gui/draw/keywords.h"
#include "runtime/context.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/handle.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point2d.h"
#include "runtime/datatypes/string.h"
#include "runtime/externals.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::text_box {

namespace kw = draw_keywords;
using draw_engine::Context;

namespace {

using draw_interpreter::field;

// Family names past this length are cut, as font names are elsewhere.
constexpr size_t MAX_FAMILY = 31;
// In points, for when neither the font object nor the system font gives an integer size of at
// least 1.
constexpr int32_t DEFAULT_SIZE = 9;

// Set by init; layout_of passes it when it puts a new box in the externals table.
int32_t layout_class = 0;

// A rich-text face's layout and what it was made from, so a changed text,
// size or style block is noticed even when nobody raised the rebuild flag.
struct Box {
	// Made by the first build and reused by later ones, so a rebuild must also reset settings left
	// from the one before.
	PangoLayout* layout = nullptr;
	std::string text;                 // UTF-8
	// One entry more than there are characters: "aé" gives 0, 1, 3, and an empty text gives just
	// 0.
	std::vector<uint32_t> offsets;    // byte offset of each character, and of the end
	// Plain cell copies, so comparing them shows a facet that was replaced, not a change inside
	// the same font or para object.
	Cell size, data, font, para;      // the facets the layout was made from
	// Length of the style block at build time; it shows values added or removed in place, which
	// leave the cell itself equal.
	uint32_t data_length = 0;
};

// Every box alive: the externals table keeps them in memory the leak
// checker does not scan.
// (Never destroyed: the checker runs after static destructors.)
std::unordered_set<Box*>& live_boxes = *new std::unordered_set<Box*>;

Box* new_box() {
	Box* b = new Box;
	live_boxes.insert(b);
	return b;
}

// Called by the externals table for kept boxes and directly for those made for one call. The
// layout is null when a build failed before creating it.
void release_box(void* data) {
	Box* b = static_cast<Box*>(data);
	live_boxes.erase(b);
	if (b->layout) g_object_unref(b->layout);
	delete b;
}


const Cell* system_font(const char* name) {
	const Cell* system = context::global_value(words::sym_system);
	return field(field(field(system, "view"), "fonts"), name);
}

// Made at the first call and kept for the life of the process. Face layouts come from it rather
// than from a cairo context, so metrics can measure without a drawing surface.
PangoContext* shared_context() {
	static PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
	return context;
}

// One character as Pango takes it; answers the byte count.
int encode(uint32_t cp, char* out) {
	// The replacement still counts as one character, so offsets stay in step with the string's
	// positions.
	if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) cp = 0xFFFD;  // Pango refuses these
	if (cp < 0x80) {
		out[0] = char(cp);
		return 1;
	}
	if (cp < 0x800) {
		// U+00E9 gives C3 A9: the top bits 3 go into the lead byte, the low six bits 29 into the
		// next.
		out[0] = char(0xC0 | cp >> 6), out[1] = char(0x80 | (cp & 0x3F));
		return 2;
	}
	if (cp < 0x10000) {
		out[0] = char(0xE0 | cp >> 12), out[1] = char(0x80 | ((cp >> 6) & 0x3F)), out[2] = char(0x80 | (cp & 0x3F));
		return 3;
	}
	// The longest form, hence the four-byte buffers of the callers.
	out[0] = char(0xF0 | cp >> 18), out[1] = char(0x80 | ((cp >> 12) & 0x3F));
	out[2] = char(0x80 | ((cp >> 6) & 0x3F)), out[3] = char(0x80 | (cp & 0x3F));
	return 4;
}

void utf8_of(Cell* str, std::string& out, std::vector<uint32_t>& offsets) {
	// text_of works on a copy of the cell, so the caller's own cell is left as it is.
	Cell copy = *str;
	string::Text t = string::text_of(&copy);
	out.clear();
	offsets.resize(t.length + 1);
	char bytes[4];
	for (uint32_t i = 0; i < t.length; i++) {
		offsets[i] = uint32_t(out.size());
		out.append(bytes, size_t(encode(t.unit(i), bytes)));
	}
	offsets[t.length] = uint32_t(out.size());
}

// True when the string still reads as the UTF-8 text and offsets were made
// from (no copy: a kept layout is checked at every query).
bool same_text(Cell* str, const std::string& text, const std::vector<uint32_t>& offsets) {
	Cell copy = *str;
	string::Text t = string::text_of(&copy);
	// The table has one entry past the characters, so a different character count is found here
	// without reading the text, and the loop below stays inside the table.
	if (size_t(t.length) + 1 != offsets.size()) return false;
	// One byte a unit and as many bytes as units: all ASCII on both sides.
	if (t.width == 1 && text.size() == t.length)
		return t.length == 0 || std::memcmp(t.at, text.data(), t.length) == 0;
	char bytes[4];
	for (uint32_t i = 0; i < t.length; i++) {
		uint32_t cp = t.unit(i);
		uint32_t at = offsets[i];
		// One byte is enough to compare here: a longer sequence starts with a byte of 0x80 or
		// more, which equals no ASCII unit. Zero is left to the general path, because encode
		// stored it as U+FFFD.
		if (cp < 0x80 && cp != 0) {
			if (text[at] != char(cp)) return false;
			continue;
		}
		int n = encode(cp, bytes);
		// The lengths are compared first, so a shorter sequence cannot match the beginning of a
		// longer one.
		if (offsets[i + 1] - at != uint32_t(n) || text.compare(at, size_t(n), bytes, size_t(n)) != 0) return false;
	}
	return true;
}

bool has_style(const Cell* style, uint32_t k) {
	if (!style) return false;
	// A style is either a single word or a block of words; symbols are resolved before comparing,
	// so aliases of a word match too.
	if (cell::is(style, T_WORD)) return symbol::resolve(style->data2) == k;
	if (!cell::is(style, T_BLOCK)) return false;
	Cell b = *style;
	for (Cell *p = block::vs_head(&b), *end = block::vs_tail(&b); p < end; p++)
		if (cell::is(p, T_WORD) && symbol::resolve(p->data2) == k) return true;
	return false;
}

// The font description of a font! object, or of the default font.
PangoFontDescription* description_of(const Cell* font) {
	kw::init();
	// The caller takes over the new description: build frees it, while draw_string stores it in
	// the context's state.
	PangoFontDescription* d = pango_font_description_new();
	const Cell* name = field(font, "name");
	// A font without a string name takes the system font's name, and "Sans" stands in when that is
	// no string either.
	if (!name || !cell::is(name, T_STRING)) name = system_font("system");
	std::string family = "Sans";
	if (name && cell::is(name, T_STRING)) {
		std::vector<uint32_t> offsets;
		Cell n = *name;
		utf8_of(&n, family, offsets);
		// Cuts at a character's start, never inside a UTF-8 sequence. A name of 40 characters has
		// 41 offsets, more than 32, so it ends at offsets[31] and keeps 31 characters.
		if (offsets.size() > MAX_FAMILY + 1) family.resize(offsets[MAX_FAMILY]);
	}
	pango_font_description_set_family(d, family.c_str());
	const Cell* size = field(font, "size");
	if (!size || !cell::is(size, T_INTEGER) || cell::get_integer(size) < 1) size = system_font("size");
	int32_t points = size && cell::is(size, T_INTEGER) && cell::get_integer(size) >= 1 ? cell::get_integer(size)
	                                                                                  : DEFAULT_SIZE;
	// Keeps the product with PANGO_SCALE (1024) far inside an int: at most 1,024,000.
	if (points > 1000) points = 1000;
	// Pango's Cairo font map works at 96 dots an inch: points need no scaling.
	pango_font_description_set_size(d, points * PANGO_SCALE);
	const Cell* style = field(font, "style");
	pango_font_description_set_weight(d, has_style(style, kw::bold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
	pango_font_description_set_style(d, has_style(style, kw::italic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
	return d;
}

// Bit 0 is underline and bit 1 is strike-through. They travel beside the font description because
// Pango takes them as attributes of a text range.
uint32_t decorations_of(const Cell* font) {
	const Cell* style = field(font, "style");
	return (has_style(style, kw::underline) ? 1u : 0u) | (has_style(style, kw::strike) ? 2u : 0u);
}

// The range is in bytes with its end excluded, and the list takes ownership of the attribute.
// Among attributes with the same start, a later one goes after the earlier ones and so overrides
// them.
void insert(PangoAttrList* list, PangoAttribute* a, uint32_t start, uint32_t end) {
	a->start_index = start;
	a->end_index = end;
	pango_attr_list_insert(list, a);
}

void colour_attrs(PangoAttrList* list, uint32_t colour, uint32_t start, uint32_t end, bool background) {
	// Red is in the lowest byte, and the top byte is transparency, so it is inverted into alpha.
	// Multiplying by 257 stretches 0-255 over the full 16 bits: 255 becomes 65535, and a top byte
	// of 0 gives full opacity.
	guint16 r = guint16((colour & 0xFF) * 257), g = guint16(((colour >> 8) & 0xFF) * 257);
	guint16 b = guint16(((colour >> 16) & 0xFF) * 257), a = guint16((255 - (colour >> 24)) * 257);
	insert(list, background ? pango_attr_background_new(r, g, b) : pango_attr_foreground_new(r, g, b), start, end);
	insert(list, background ? pango_attr_background_alpha_new(a) : pango_attr_foreground_alpha_new(a), start, end);
}

void decoration_attrs(PangoAttrList* list, uint32_t decorations, uint32_t start, uint32_t end) {
	if (decorations & 1) insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
	if (decorations & 2) insert(list, pango_attr_strikethrough_new(TRUE), start, end);
}

// The rich-text style parser: ranges of characters and their styles.
void apply_styles(PangoAttrList* list, const Cell* styles, const std::vector<uint32_t>& offsets) {
	Cell value = *styles;
	Cell* p = block::vs_head(&value);
	Cell* tail = block::vs_tail(&value);
	uint32_t length = uint32_t(offsets.size() - 1);
	// A pair sets the range and the styles after it use it until the next pair. Styles before the
	// first pair meet an empty range and do nothing.
	uint32_t start = 0, end = 0;  // byte offsets of the current range
	while (p < tail) {
		Type t = cell::type_of(p);
		if (t == T_PAIR) {
			// 1-based start by length, cut to the text; an empty range styles nothing.
			int64_t first = int64_t(pair::x_of(p)) - 1, count = pair::y_of(p);
			// In 64 bits the sums below cannot overflow. With 5 characters, 3x4 gives first 2 and
			// count 4, cut to 3, so the range runs from offsets[2] to offsets[5]. A start below 1
			// moves to the first character and the count is kept.
			if (first < 0) first = 0;
			if (first > length) first = length;
			if (count < 0) count = 0;
			if (first + count > length) count = length - first;
			start = offsets[size_t(first)];
			end = offsets[size_t(first + count)];
			p++;
		} else if (t == T_TUPLE) {
			if (start < end) colour_attrs(list, draw_engine::colour_of(p), start, end, false);
			p++;
		} else if (t == T_STRING) {
			std::string family;
			std::vector<uint32_t> o;
			utf8_of(p, family, o);
			if (start < end) insert(list, pango_attr_family_new(family.c_str()), start, end);
			p++;
		} else if (t == T_INTEGER || t == T_FLOAT) {
			double points = t == T_INTEGER ? cell::get_integer(p) : cell::get_double(p);
			// Sizes outside this range are skipped without an error, unlike description_of, which
			// limits large ones to 1000.
			if (start < end && points > 0 && points <= 1000)
				insert(list, pango_attr_size_new(int(points * PANGO_SCALE)), start, end);
			p++;
		} else if (t == T_WORD) {
			uint32_t k = symbol::resolve(p->data2);
			// The word is consumed before its operands are looked at, which is why the error for
			// an unknown word points at p - 1.
			p++;
			if (k == kw::bold) {
				if (start < end) insert(list, pango_attr_weight_new(PANGO_WEIGHT_BOLD), start, end);
			} else if (k == kw::italic) {
				if (start < end) insert(list, pango_attr_style_new(PANGO_STYLE_ITALIC), start, end);
			} else if (k == kw::underline || k == kw::strike || k == kw::border) {
				// The colour and style of a decoration are read and not used.
				if (p < tail && cell::is(p, T_TUPLE)) p++;
				if (p < tail && cell::is(p, T_LIT_WORD)) p++;
				// A border is accepted with its operands but adds no attribute.
				if (start < end && k != kw::border) decoration_attrs(list, k == kw::underline ? 1 : 2, start, end);
			} else if (k == kw::backdrop) {
				const Cell* v = p < tail ? p : nullptr;
				// The colour may also be given as a word, whose value is then used; the tuple
				// check applies to that value.
				if (v && cell::is(v, T_WORD)) v = draw_interpreter::word_value(v);
				if (!v || !cell::is(v, T_TUPLE)) draw_interpreter::invalid(&value, p);
				if (start < end) colour_attrs(list, draw_engine::colour_of(v), start, end, true);
				p++;
			} else {
				draw_interpreter::invalid(&value, p - 1);
			}
		} else {
			// The position does not advance here, so the loop relies on invalid leaving by an
			// exception, which build catches to keep the styles read so far.
			draw_interpreter::invalid(&value, p);
		}
	}
}

}  // namespace

bool is_rich_text(const Cell* face) {
	const Cell* type = field(face, "type");
	return type && cell::is(type, T_WORD) && symbol::name(symbol::resolve(type->data2)) == "rich-text";
}

namespace {

// A missing facet counts as none, matching what build records for it. The header is compared
// whole, so a different new-line flag also counts as a change.
bool same(const Cell& a, const Cell* b) {
	Cell none;
	cell::make_none(&none);
	if (!b) b = &none;
	return a.header == b->header && a.data1 == b->data1 && a.data2 == b->data2 && a.data3 == b->data3;
}

// Builds the face's layout into `box`; a style block error leaves the
// layout with the styles read before it, and goes on to the caller.
void build(Box& box, const Cell* face) {
	// Callers must have checked that the text facet is a string; it is dereferenced without a
	// test.
	const Cell* text = field(face, "text");
	Cell t = *text;
	utf8_of(&t, box.text, box.offsets);
	if (!box.layout) box.layout = pango_layout_new(shared_context());
	PangoLayout* layout = box.layout;
	pango_layout_set_text(layout, box.text.data(), int(box.text.size()));
	const Cell* font = field(face, "font");
	PangoFontDescription* d = description_of(font);
	pango_layout_set_font_description(layout, d);
	// The layout keeps its own copy of the description, so this one can go at once.
	pango_font_description_free(d);
	auto copy_of = [](const Cell* v) {
		Cell c;
		if (v)
			c = *v;
		else
			cell::make_none(&c);
		return c;
	};
	// Recorded before the style block is parsed, which may fail. The facets would then look up to
	// date, so layout_of raises the rebuild flag again after an error.
	box.size = copy_of(field(face, "size"));
	box.data = copy_of(field(face, "data"));
	box.font = copy_of(font);
	box.para = copy_of(field(face, "para"));
	box.data_length = cell::is(&box.data, T_BLOCK) ? block::length(&box.data) : 0;

	// Width from the face's size; rich text wraps unless its para says not to.
	const Cell* para = field(face, "para");
	const Cell* wrap = field(para, "wrap?");
	// Without a para object the text wraps; with one, it wraps only if wrap? is a true logic
	// value.
	bool wraps = !para || !cell::is(para, T_OBJECT) || (wrap && cell::is(wrap, T_LOGIC) && wrap->data1);
	double width = 0, height = 0;
	if (cell::is(&box.size, T_PAIR)) {
		width = pair::x_of(&box.size), height = pair::y_of(&box.size);
	} else if (cell::is(&box.size, T_POINT2D)) {
		width = std::round(point2D::x_of(&box.size)), height = std::round(point2D::y_of(&box.size));
	}
	(void)height;
	// A width of 100 becomes 100.5 * 1024 = 102912 Pango units. -1 means no limit, used for no
	// wrapping and for a face without a positive width.
	pango_layout_set_width(layout, wraps && width > 0 ? int((width + 0.5) * PANGO_SCALE) : -1);
	pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
	PangoAlignment align = PANGO_ALIGN_LEFT;
	if (const Cell* a = field(para, "align"); a && cell::is(a, T_WORD)) {
		std::string_view n = symbol::name(symbol::resolve(a->data2));
		if (n == "center") align = PANGO_ALIGN_CENTER;
		if (n == "right") align = PANGO_ALIGN_RIGHT;
	}
	pango_layout_set_alignment(layout, align);
	// A single stop in pixels is enough, as Pango repeats the distance: 40 also gives stops at 80
	// and 120.
	if (const Cell* tabs = field(face, "tabs"); tabs && cell::is(tabs, T_INTEGER) && cell::get_integer(tabs) > 0) {
		PangoTabArray* ta = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, cell::get_integer(tabs));
		pango_layout_set_tabs(layout, ta);
		pango_tab_array_free(ta);
	} else {
		// A reused layout may still hold the stops of an earlier build.
		pango_layout_set_tabs(layout, nullptr);
	}

	// Attributes for the whole text go in first, so that the style block's ranges, inserted later,
	// override them.
	PangoAttrList* list = pango_attr_list_new();
	uint32_t all = uint32_t(box.text.size());
	if (const Cell* spacing = field(face, "line-spacing"); spacing && cell::is(spacing, T_INTEGER) &&
		cell::get_integer(spacing) > 0)
		insert(list, pango_attr_line_height_new_absolute(cell::get_integer(spacing) * PANGO_SCALE), 0, all);
	if (const Cell* colour = field(font, "color"); colour && cell::is(colour, T_TUPLE))
		colour_attrs(list, draw_engine::colour_of(colour), 0, all, false);
	decoration_attrs(list, decorations_of(font), 0, all);
	try {
		// A block of one value cannot hold both a range and a style, so it is not parsed.
		if (cell::is(&box.data, T_BLOCK) && box.data_length > 1) apply_styles(list, &box.data, box.offsets);
	} catch (...) {
		// The layout takes its own reference to the list, so ours is dropped on this path as on
		// the normal one.
		pango_layout_set_attributes(layout, list);
		pango_attr_list_unref(list);
		throw;
	}
	pango_layout_set_attributes(layout, list);
	pango_attr_list_unref(list);
}

bool up_to_date(const Box& box, const Cell* face) {
	// Cheap cell comparisons come before the walk through the text. Tabs, line spacing and changes
	// inside the font or para are not compared, so for metrics to see them the rebuild flag must
	// be raised.
	if (!same(box.size, field(face, "size")) || !same(box.data, field(face, "data")) ||
		!same(box.font, field(face, "font")) || !same(box.para, field(face, "para")))
		return false;
	if (cell::is(&box.data, T_BLOCK) && block::length(const_cast<Cell*>(&box.data)) != box.data_length) return false;
	const Cell* text = field(face, "text");
	if (!text || !cell::is(text, T_STRING)) return false;
	Cell t = *text;
	return same_text(&t, box.text, box.offsets);
}

// The rich-text face's kept layout, made or refreshed as needed. The face's
// `handles` is [layout-handle rebuild-flag]; a face without the facet gets
// a layout of its own that dies with the call (null `owned` holds it).
Box* layout_of(const Cell* face, bool force, Box*& owned) {
	// Set first, so that it is null whenever the face keeps the box; a non-null value must be
	// released by the caller.
	owned = nullptr;
	Cell* handles = const_cast<Cell*>(field(face, "handles"));
	Box* box = nullptr;
	bool flag = false;
	if (handles && cell::is(handles, T_BLOCK) && block::length(handles) >= 2) {
		Cell* first = block::vs_head(handles);
		// The flag is the last value of the block, the handle the first.
		Cell* last = block::vs_tail(handles) - 1;
		flag = cell::is(last, T_LOGIC) && last->data1;
		// The class is checked before the cast, since a handle of another class does not hold a
		// Box.
		if (cell::is(first, T_HANDLE) && handle::class_of(first) == handle::RICH_TEXT)
			box = static_cast<Box*>(handle::data(first));
	}
	if (box && !force && !flag && up_to_date(*box, face)) return box;
	if (!handles || !is_rich_text(face)) {
		owned = new_box();
		try {
			build(*owned, face);
		} catch (...) {
			// The caller gets no box when build throws, so it is released here before the error
			// goes on.
			release_box(owned);
			owned = nullptr;
			throw;
		}
		return owned;
	}
	if (!box) {
		box = new_box();
		// From here the externals table owns the box and frees it through release_box, even if the
		// build below fails.
		int32_t slot = externals::alloc_handle(box, layout_class);
		Cell h, f, b;
		handle::make_at(&h, slot, handle::RICH_TEXT);
		cell::make_logic(&f, false);
		block::make_at(&b, 2);
		block::append_value(&b, &h);
		block::append_value(&b, &f);
		// The facet is looked up again because making the block may allocate, and the collector
		// moves cells.
		handles = const_cast<Cell*>(field(face, "handles"));  // quietly: the backend's own facet
		*handles = b;
	}
	Cell* last = block::vs_tail(handles) - 1;
	cell::make_logic(last, false);
	try {
		build(*box, face);
	} catch (...) {
		last = block::vs_tail(handles) - 1;
		// Raised again so the next query rebuilds instead of taking the half-styled layout as
		// current. The flag's cell is located afresh, as the build may have run code that moved
		// it.
		cell::make_logic(last, true);
		throw;
	}
	return box;
}

// Holds a layout made for one call.
struct Owned {
	// Null when the face keeps the box. It must outlive the last use of the layout, so callers
	// create it straight after layout_of.
	Box* box;
	~Owned() {
		if (box) release_box(box);
	}
};

double clamp_zero(double v) { return v < 0 ? 0 : v; }

}  // namespace

void init() {
	static bool done = false;
	if (done) return;
	done = true;
	layout_class = externals::register_class("rich-text", release_box);
}

void use_font(Context& c, const Cell* font) {
	const Cell* colour = field(font, "color");
	bool has_colour = colour && cell::is(colour, T_TUPLE);
	// The new description is handed to the context and so not freed here. A font without a tuple
	// colour passes has_colour as false, with 0 as a filler.
	draw_engine::set_font(c, description_of(font), decorations_of(font), has_colour,
		has_colour ? draw_engine::colour_of(colour) : 0);
}

bool draw_string(Context& c, double x, double y, Cell* text) {
	// Nothing is drawn in this state, yet the string counts as handled.
	if (c.s.singular) return true;
	std::string bytes;
	std::vector<uint32_t> offsets;
	utf8_of(text, bytes, offsets);
	PangoLayout* layout = pango_cairo_create_layout(c.cr);
	pango_layout_set_text(layout, bytes.data(), int(bytes.size()));
	// The default font is made only when first needed and then stays in the state for later
	// strings.
	if (!c.s.font) c.s.font = description_of(nullptr);
	pango_layout_set_font_description(layout, c.s.font);
	if (c.s.decorations) {
		PangoAttrList* list = pango_attr_list_new();
		decoration_attrs(list, c.s.decorations, 0, uint32_t(bytes.size()));
		pango_layout_set_attributes(layout, list);
		pango_attr_list_unref(list);
	}
	draw_engine::set_source_colour(c.cr, c.s.text_colour);
	cairo_move_to(c.cr, x, y);
	pango_cairo_show_layout(c.cr, layout);
	// Drops the current point left by the move, so that it does not become part of the next
	// shape's path.
	cairo_new_path(c.cr);
	g_object_unref(layout);
	return true;
}

bool draw_face(Context& c, double x, double y, const Cell* face) {
	const Cell* text = field(face, "text");
	// Tested before the singular state, so a face without a string text answers false in either
	// case.
	if (!text || !cell::is(text, T_STRING)) return false;
	if (c.s.singular) return true;
	Box* owned;
	// Forced, so drawing picks up changes that up_to_date does not compare; for a rich-text face
	// with handles, later metrics calls can reuse the result.
	Box* box = layout_of(face, true, owned);
	Owned hold{owned};
	const Cell* colour = field(face, "color");
	const Cell* size = field(face, "size");
	// The background goes first so the text lies on top; it needs both a tuple colour and a usable
	// size.
	if (colour && cell::is(colour, T_TUPLE) && size && (cell::is(size, T_PAIR) || cell::is(size, T_POINT2D))) {
		double w = cell::is(size, T_PAIR) ? pair::x_of(size) : point2D::x_of(size);
		double h = cell::is(size, T_PAIR) ? pair::y_of(size) : point2D::y_of(size);
		draw_engine::set_source_colour(c.cr, draw_engine::colour_of(colour));
		cairo_rectangle(c.cr, x, y, w, h);
		cairo_fill(c.cr);
	}
	draw_engine::set_source_colour(c.cr, c.s.text_colour);
	cairo_move_to(c.cr, x, y);
	pango_cairo_show_layout(c.cr, box->layout);
	cairo_new_path(c.cr);
	return true;
}

void metrics(const Cell* face, const Cell* arg, int32_t query, Cell* out) {
	const Cell* text = field(face, "text");
	if (!text || !cell::is(text, T_STRING)) {
		cell::make_none(out);
		return;
	}
	Box* owned;
	Box* box = layout_of(face, false, owned);
	Owned hold{owned};
	PangoLayout* layout = box->layout;
	uint32_t length = uint32_t(box->offsets.size() - 1);
	auto byte_of = [&](const Cell* index) {
		// Positions are 1-based and anything but an integer means the first character. In a text
		// of 5, index 9 is limited to 5, the end offset, so a caret can stand after the last
		// character.
		int64_t i = cell::is(index, T_INTEGER) ? int64_t(cell::get_integer(index)) - 1 : 0;
		if (i < 0) i = 0;
		if (i > length) i = length;
		return int(box->offsets[size_t(i)]);
	};
	auto char_of = [&](int byte) {
		// The offsets ascend, so a binary search inverts byte_of: with 0, 1, 3, byte 3 gives
		// character 2. A byte inside a sequence gives the next character.
		auto it = std::lower_bound(box->offsets.begin(), box->offsets.end(), uint32_t(byte < 0 ? 0 : byte));
		return uint32_t(it - box->offsets.begin());
	};
	switch (query) {
	case CARET_TOP_LEFT:
	case CARET_BOTTOM_RIGHT: {
		PangoRectangle r;
		pango_layout_index_to_pos(layout, byte_of(arg), &r);
		double x = double(r.x) / PANGO_SCALE, y = double(r.y) / PANGO_SCALE;
		double w = double(r.width) / PANGO_SCALE, h = double(r.height) / PANGO_SCALE;
		// Pango gives a negative width for right-to-left characters, measured from the leading
		// edge. An x of 50 with width -8 becomes 42 with width 8, so x is the left side again.
		if (w < 0) x += w, w = -w;
		if (query == CARET_TOP_LEFT)
			point2D::make_at(out, float(x), float(clamp_zero(y)));
		else
			point2D::make_at(out, float(x + w), float(y + h));
		break;
	}
	case OFFSET_OF_POINT:
	case INDEX_AT_POINT: {
		double px = 0, py = 0;
		if (cell::is(arg, T_PAIR))
			px = pair::x_of(arg), py = pair::y_of(arg);
		else if (cell::is(arg, T_POINT2D))
			px = point2D::x_of(arg), py = point2D::y_of(arg);
		int index = 0, trailing = 0;
		pango_layout_xy_to_index(layout, int(px * PANGO_SCALE), int(py * PANGO_SCALE), &index, &trailing);
		uint32_t i = char_of(index) + 1;
		// Only OFFSET_OF_POINT moves on when the point is in the character's trailing half, giving
		// the nearest caret position; INDEX_AT_POINT names the character that was hit.
		if (query == OFFSET_OF_POINT && trailing > 0) i++;
		// One past the last character is the highest answer: 6 for a text of 5.
		if (i > length + 1) i = length + 1;
		cell::make_integer(out, int32_t(i));
		break;
	}
	case LINE_HEIGHT: {
		int line = 0, x = 0;
		pango_layout_index_to_line_x(layout, byte_of(arg), FALSE, &line, &x);
		PangoLayoutLine* l = pango_layout_get_line_readonly(layout, line);
		PangoRectangle logical;
		if (l) {
			pango_layout_line_get_extents(l, nullptr, &logical);
		} else {
			logical.height = 0;
		}
		// The line's own logical height serves only if no iterator can be had.
		int height = logical.height;
		if (PangoLayoutIter* it = pango_layout_get_iter(layout)) {
			// A line's height is the distance its iterator advances, line spacing included.
			for (int n = 0; n < line && pango_layout_iter_next_line(it); n++) {}
			int y0, y1;
			pango_layout_iter_get_line_yrange(it, &y0, &y1);
			// Still in Pango units here; it is divided down to pixels when stored.
			height = y1 - y0;
			pango_layout_iter_free(it);
		}
		cell::make_float(out, double(height) / PANGO_SCALE);
		break;
	}
	case SIZE: {
		PangoRectangle logical;
		// Logical extents include the spacing around the glyphs, unlike the ink extents, which are
		// not asked for.
		pango_layout_get_extents(layout, nullptr, &logical);
		point2D::make_at(out, float(double(logical.width) / PANGO_SCALE), float(double(logical.height) / PANGO_SCALE));
		break;
	}
	default:
		// LINE_COUNT ends up here, as does a query number outside the enum.
		cell::make_integer(out, pango_layout_get_line_count(layout));
		break;
	}
}

}  // namespace vyn::text_box
