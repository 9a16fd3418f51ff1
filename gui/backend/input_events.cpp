/*
 * Turns key and pointer input into the form events carry, for the window system's input and for
 * events a script sends. send_made splits a made event into its parts, lets notifications through
 * untouched, and rebuilds keys, wheel steps and pointer moves before handing them to dispatch. The
 * helpers it uses for upper case, button flags and positions are exported, so both sources can
 * follow the same rules.
 */
#include "gui/backend/input_events.h"

#include "gui/backend/dispatch.h"
#include "runtime/case_folding.h"
#include "runtime/datatypes/char.h"
#include "runtime/datatypes/event.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/point2d.h"
#include "runtime/datatypes/word.h"
#include "runtime/symbol.h"

namespace vyn::input_events {

namespace {

uint32_t code(const char* type) { return event::code_of(symbol::make(type)); }

// The button flag a pointer event's type presses (true) or releases.
uint32_t button_of(uint32_t c, bool* pressed) {
	// Looked up once, at the first call. A double click counts as a press of the same button as
	// down.
	static const uint32_t down = code("down"), up = code("up"), mid_down = code("mid-down"),
		mid_up = code("mid-up"), alt_down = code("alt-down"), alt_up = code("alt-up"),
		aux_down = code("aux-down"), aux_up = code("aux-up"), dbl_click = code("dbl-click");
	*pressed = c == down || c == mid_down || c == alt_down || c == aux_down || c == dbl_click;
	if (c == down || c == up || c == dbl_click) return event::FLAG_DOWN;
	if (c == mid_down || c == mid_up) return event::FLAG_MID_DOWN;
	if (c == alt_down || c == alt_up) return event::FLAG_ALT_DOWN;
	if (c == aux_down || c == aux_up) return event::FLAG_AUX_DOWN;
	return 0;
}

}  // namespace

uint32_t key_of_char(uint32_t c) { return unicode::to_upper(c); }

uint32_t pointer_flags(uint32_t c, uint32_t flags) {
	bool pressed = false;
	uint32_t button = button_of(c, &pressed);
	// A mid-up clears FLAG_MID_DOWN and leaves the other bits. A type without a button yields 0
	// and a release, so flags & ~0 returns the flags unchanged.
	return pressed ? flags | button : flags & ~button;
}

void pointer_offset(Cell* offset) {
	if (cell::is(offset, T_PAIR)) point2D::make_at(offset, float(pair::x_of(offset)), float(pair::y_of(offset)));
}

bool send_made(const Cell* e, Cell* out) {
	static const uint32_t wheel = code("wheel"), over = code("over"), key = code("key"), key_up = code("key-up");
	event::Parts p;
	// Clicks, changes and the other notifications reach awake as made;
	// keys and the pointer carry what the window system's input would.
	if (!event::synthetic_parts(e, &p) || p.code == 0 || p.code > key_up || p.code == code("click"))
		return dispatch::send_event(e, out);
	if (p.code >= key) {
		Cell k;
		// A key of 0 is sent as none. The key type keeps its character as given, while the other
		// key types go through key_of_char, so "a" is sent as "A".
		if (!p.key) cell::make_none(&k);
		else char_::make_at(&k, p.code == key ? p.key : key_of_char(p.key));
		return dispatch::send(p.code, &p.face, p.flags, &p.offset, &k, nullptr, out);
	}
	pointer_offset(&p.offset);
	if (p.code == wheel) {
		// The wheel's key is its name; picked counts its steps, as a float.
		Cell k, steps;
		word::make_at(symbol::make("wheel"), &k);
		cell::make_float(&steps, cell::is(&p.picked, T_INTEGER) ? double(cell::get_integer(&p.picked)) : 0.0);
		return dispatch::send(p.code, &p.face, p.flags, &p.offset, &k, &steps, out);
	}
	// Moving presses and releases nothing, so over keeps its flags as they are.
	uint32_t flags = p.code == over ? p.flags : pointer_flags(p.code, p.flags);
	return dispatch::send(p.code, &p.face, flags, &p.offset, nullptr, nullptr, out);
}

}  // namespace vyn::input_events
