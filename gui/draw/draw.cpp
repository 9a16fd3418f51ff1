#include "gui/draw/draw.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "gui/backend/backend.h"
#include "gui/backend/camera/camera.h"
#include "gui/backend/views.h"
#include "gui/draw/engine.h"
#include "gui/draw/image_surface.h"
#include "gui/draw/interpreter.h"
#include "gui/draw/primitives.h"
#include "gui/draw/text_box.h"
#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point2d.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/io/image_record.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/stack.h"
#include "runtime/ownership.h"
#include "runtime/symbol.h"
#include "runtime/words.h"

namespace vyn::draw {

namespace {

using draw_interpreter::field;

// The paint whose face `draw-face` draws on; paints nest (a face captured
// while another paints).
FacePaint* open_paint = nullptr;

void print_line(std::string_view text) {
	Cell* saved = stack::top;
	Cell* s = stack::alloc_slot();
	string::make_at(s, uint32_t(text.size()));
	string::append_literal(s, text);
	natives::print(s, true);
	stack::top = saved;
}

bool empty_block(const Cell* block) {
	Cell b = *block;
	return !cell::is(&b, T_BLOCK) || block::length(&b) == 0;
}


// Runs a step of a paint; an error is printed and dropped, as window
// paints want.
template <class Step>
void run_caught(Step step) {
	Cell* saved = stack::top;
	stack::mark_symbol(stack::body_symbol, stack::OPEN_NATIVE);
	stack::mark_try(words::w_try);
	try {
		step();
		stack::unwind_last();
		stack::unwind();
	} catch (const draw_interpreter::Abandon&) {
		stack::unwind_last();
		stack::unwind();
	} catch (const Throw& t) {
		if (t.code != THROW_ERROR) throw;
		cycles::reset();
		stack::adjust_post_try();
		Cell error = *stack::arguments;
		stack::unwind();
		stack::top = saved;
		Cell* shown = stack::push(&error);
		natives::print(shown, true);
	}
	stack::top = saved;
}

}  // namespace

void draw_image(const Cell* image, const Cell* block) {
	uint32_t w = image::width_of(image), h = image::height_of(image);
	if (w == 0 || h == 0 || empty_block(block)) return;
	cairo_surface_t* surface = nullptr;
	if (w <= image_surface::MAX_SIDE && h <= image_surface::MAX_SIDE)
		surface = image_surface::of_image(image, 0, 0, w, h);
	if (!surface) {
		print_line("CreateWicBitmapRenderTarget failed in draw-begin");
		return;
	}
	cairo_t* cr = cairo_create(surface);
	draw_engine::Context c;
	draw_engine::begin(c, cr);
	auto finish = [&] {
		draw_engine::end(c);
		cairo_destroy(cr);
		image_surface::to_image(surface, image);
		cairo_surface_destroy(surface);
	};
	try {
		draw_interpreter::run(c, block);
	} catch (const draw_interpreter::Abandon&) {
		// Silent mode: the draw ends here, quietly.
	} catch (...) {
		finish();
		throw;
	}
	finish();
	if (image->header & ownership::IMAGE_OWNED) ownership::check(image, words::w_poke, -1, -1);
}

struct FacePaint::State {
	draw_engine::Context c;
	Cell face;
};

FacePaint::FacePaint(cairo_t* cr, const Cell* face) : state_(new State), outer_(open_paint) {
	state_->face = *face;
	draw_engine::Context& c = state_->c;
	draw_engine::begin(c, cr);
	open_paint = this;

	// The face's own background first.
	cairo_save(cr);
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	const Cell* colour = field(face, "color");
	if (colour && cell::is(colour, T_TUPLE))
		draw_engine::set_source_colour(cr, draw_engine::colour_of(colour));
	else
		cairo_set_source_rgba(cr, 0, 0, 0, 0);
	cairo_paint(cr);
	cairo_restore(cr);
	const Cell* img = field(face, "image");
	const Cell* size = field(face, "size");
	if (img && cell::is(img, T_IMAGE) && size && cell::is(size, T_PAIR)) {
		uint32_t iw = image::width_of(img), ih = image::height_of(img);
		if (cairo_surface_t* s = image_surface::of_image(img, 0, 0, iw, ih)) {
			draw_primitives::bitmap(c, s, 0, 0, iw, ih, {0, 0}, {double(pair::x_of(size)), double(pair::y_of(size))},
				nullptr);
			cairo_surface_destroy(s);
		}
	}
	const Cell* type = field(face, "type");
	bool window = type && cell::is(type, T_WORD) && symbol::name(symbol::resolve(type->data2)) == "window";
	const Cell* text = field(face, "text");
	if (!window && text && cell::is(text, T_STRING)) {
		draw_engine::Saved saved;
		draw_engine::state_push(c, saved);
		const Cell* font = field(face, "font");
		if (font && cell::is(font, T_OBJECT)) text_box::use_font(c, font);
		Cell t = *text;
		// Rich text is drawn through its layout, which holds its styles
		// (a bad style block is reported, the text drawn with the styles
		// read before it).
		if (text_box::is_rich_text(face)) run_caught([&] { text_box::draw_face(c, 0, 0, &state_->face); });
		else text_box::draw_string(c, 0, 0, &t);
		draw_engine::state_pop(c, saved);
	}
}

FacePaint::~FacePaint() {
	draw_engine::end(state_->c);
	open_paint = outer_;
	delete state_;
}

void FacePaint::run(const Cell* block) {
	if (empty_block(block)) return;
	Cell b = *block;
	run_caught([&] { draw_interpreter::run(state_->c, &b); });
}

void paint_face(cairo_t* cr, const Cell* face) {
	FacePaint paint(cr, face);
	Cell block;
	const Cell* d = field(face, "draw");
	if (d && cell::is(d, T_BLOCK)) {
		block = *d;
		paint.run(&block);
	}
}

namespace {

// Pixels read back (or a camera frame) as a new image.
void image_of(const backend::Pixels& p, Cell* out) {
	Node record = image_record::make_filled(p.width, p.height, 0);
	std::copy(p.argb.begin(), p.argb.end(), image_record::pixels(record));
	image::init_image(out, record);
}

double number_of(const Cell* c, double otherwise) {
	if (c && cell::is(c, T_INTEGER)) return cell::get_integer(c);
	if (c && cell::is(c, T_FLOAT)) return cell::get_double(c);
	return otherwise;
}

// A screen face: the display's pixels over its offset (device pixels)
// and size (logical units).
bool screen_image(const Cell* face, Cell* out) {
	const Cell* offset = field(face, "offset");
	const Cell* size = field(face, "size");
	double scale = std::max(1.0, number_of(field(face, "data"), 1.0));
	if (!offset || !size || !cell::is(size, T_PAIR)) return false;
	double x = cell::is(offset, T_PAIR) ? pair::x_of(offset) : cell::is(offset, T_POINT2D) ? point2D::x_of(offset) : 0;
	double y = cell::is(offset, T_PAIR) ? pair::y_of(offset) : cell::is(offset, T_POINT2D) ? point2D::y_of(offset) : 0;
	backend::Pixels p;
	if (!backend::current().capture_screen(x / scale, y / scale, pair::x_of(size), pair::y_of(size), scale, &p))
		return false;
	image_of(p, out);
	return true;
}

// A face the draw engine paints, at the display's scale.
void painted_image(const Cell* face, const backend::View& v, Cell* out) {
	double scale = backend::current().dpi() / 96.0;
	auto side = [&](double logical) {
		return uint32_t(std::clamp(std::lround(logical * scale), 0L, long(image_surface::MAX_SIDE)));
	};
	uint32_t w = side(v.width), h = side(v.height);
	image::init_image(out, image_record::make_filled(w, h, 0));
	if (w == 0 || h == 0) return;
	cairo_surface_t* surface = image_surface::of_image(out, 0, 0, w, h);
	if (!surface) return;
	// The paint may run a draw block: the image stays reachable meanwhile.
	Cell* saved = stack::top;
	Cell* held = stack::push(out);
	Cell f = *face;
	cairo_t* cr = cairo_create(surface);
	cairo_scale(cr, scale, scale);
	paint_face(cr, &f);
	cairo_destroy(cr);
	image_surface::to_image(surface, held);
	cairo_surface_destroy(surface);
	*out = *held;
	stack::top = saved;
}

}  // namespace

bool face_image(const Cell* face, Cell* out) {
	if (!cell::is(face, T_OBJECT)) return false;
	const Cell* type = field(face, "type");
	if (!type || !cell::is(type, T_WORD)) return false;
	std::string_view name = symbol::name(symbol::resolve(type->data2));
	if (name == "screen") return screen_image(face, out);
	backend::View* v = views::of_face(face);
	if (!v) return false;
	if (name == "base" || name == "rich-text") {
		painted_image(face, *v, out);
		return true;
	}
	backend::Pixels p;
	if (name == "camera") {
		// Its latest frame, or none before the first.
		if (camera::latest(*v, &p.argb, &p.width, &p.height)) image_of(p, out);
		else cell::make_none(out);
		return true;
	}
	if (!backend::current().capture_view(*v, &p)) return false;
	image_of(p, out);
	return true;
}

void draw_face(const Cell* face, const Cell* block) {
	// Only a paint of this very face is drawn on: after the paint ended, or
	// for a face never painted, there is nothing to draw on.
	for (FacePaint* p = open_paint; p; p = p->outer_) {
		if (p->state_->face.data1 == face->data1) {
			p->run(block);
			return;
		}
	}
}

}  // namespace vyn::draw
