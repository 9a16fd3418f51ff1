// Tracing: the tracer's events, its installation and its calls.
#include "runtime/evaluator/interpreter.h"
#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/map.h"
#include "runtime/datatypes/native.h"
#include "runtime/datatypes/pair.h"
#include "runtime/datatypes/routine.h"
#include "runtime/datatypes/shared_bodies.h"
#include "runtime/datatypes/string.h"
#include "runtime/errors.h"
#include "runtime/evaluator/actions.h"
#include "runtime/evaluator/interpreter_internal.h"
#include "runtime/evaluator/lexer.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_blocks.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/places.h"
#include "runtime/evaluator/pure_functions.h"
#include "runtime/evaluator/stack.h"
#include "runtime/evaluator/type_tests.h"
#include "runtime/registry.h"
#include "runtime/roots.h"
#include "runtime/symbol.h"
#include "runtime/words.h"
#include <algorithm>
#include <array>

namespace vyn::interpreter {

namespace {

// The tracer's events are held back while delivery is paused.
bool paused = false;

// The cells a tracer call pads after its six arguments (its locals).
uint32_t tracer_padding = 0;

struct EventName {
	Event event;
	Cell** word;
};
const EventName EVENT_NAMES[] = {
	{EV_INIT, &words::w_init}, {EV_END, &words::w_end}, {EV_PROLOG, &words::w_prolog},
	{EV_EPILOG, &words::w_epilog}, {EV_ENTER, &words::w_enter}, {EV_EXIT, &words::w_exit},
	{EV_OPEN, &words::w_open}, {EV_RETURN, &words::w_return}, {EV_FETCH, &words::w_fetch},
	{EV_PUSH, &words::w_push}, {EV_SET, &words::w_set}, {EV_CALL, &words::w_call}, {EV_ERROR, &words::w_error},
	{EV_THROW, &words::w_throw}, {EV_CATCH, &words::w_catch}, {EV_EXPR, &words::w_expr},
};

// The table lists the events in the order of their bits.
const Cell* event_word(Event e) {
	uint32_t i = uint32_t(__builtin_ctz(uint32_t(e) | 0x10000u));
	return i < sizeof EVENT_NAMES / sizeof EVENT_NAMES[0] ? *EVENT_NAMES[i].word : &NONE_CELL;
}

// The events whose reference value reaches the tracer.
constexpr uint32_t EVENTS_WITH_REF = EV_SET | EV_EPILOG | EV_PROLOG | EV_RETURN | EV_CALL | EV_OPEN;

}  // namespace

uint32_t event_mask_of(const Cell* fn) {
	constexpr uint32_t ALL = 0x1FFFF;
	if (!cell::is(fn, T_FUNCTION)) return ALL;
	Cell body = shared_bodies::body(fn);
	if (!cell::is(&body, T_BLOCK)) return ALL;
	Series* s = memory::series(body.data2);
	if (body.data1 >= s->used() / sizeof(Cell)) return ALL;
	Cell events = s->head_cell()[body.data1];
	if (!cell::is(&events, T_BLOCK)) return ALL;
	uint32_t mask = 0;
	Series* es = memory::series(events.data2);
	for (const Cell* c = es->head_cell() + events.data1; c < es->tail_cell(); c++) {
		if (!cell::is(c, T_WORD)) continue;
		uint32_t sym = symbol::resolve(c->data2);
		for (const EventName& n : EVENT_NAMES)
			if (symbol::resolve((*n.word)->data2) == sym) mask |= n.event;
	}
	return mask;
}

namespace {

// The installed tracer's events go to the frameless handler: settled when
// it is installed.
bool frameless = false;
uint32_t frameless_entry = UINT32_MAX;
FramelessHandler frameless_handler;

bool frameless_tracer() {
	if (!frameless_handler) return false;
	const Cell* entry = more_cell(&tracer, MORE_ENTRY);
	return cell::is(entry, T_INTEGER) && uint32_t(cell::get_integer(entry)) == frameless_entry;
}

}  // namespace

bool start_tracing(const Cell* fn) {
	if (cell::is(&tracer, T_FUNCTION) || !cell::is(fn, T_FUNCTION)) return false;
	tracer = *fn;
	frameless = frameless_tracer();
	event_mask = event_mask_of(fn);
	tracer_padding = extra_slots(fn, 6);
	trace_all = true;
	tracing = true;
	paused = false;
	// A tracer that fails on `init` never starts: it is removed, so a later
	// trace can install one.
	try {
		fire_event(EV_INIT, nullptr, -1, stack::arguments, nullptr);
	} catch (...) {
		cell::make_none(&tracer);
		tracing = trace_all = paused = false;
		throw;
	}
	return true;
}

void stop_tracing() {
	// The hook goes also when the tracer raises an error on `end`: left in
	// place, it would swallow every later trace.
	struct Uninstall {
		~Uninstall() {
			cell::make_none(&tracer);
			tracing = false;
			trace_all = false;
			paused = false;
		}
	} uninstall;
	uint32_t pending = errors::pending;
	errors::pending = THROW_NONE;
	paused = false;  // a paused trace still sees its end
	fire_event(EV_END, nullptr, -1, stack::arguments, nullptr);
	errors::pending = pending;
}

bool tracer_installed() { return cell::is(&tracer, T_FUNCTION); }

void set_frameless_tracer(uint32_t index, FramelessHandler handler) {
	frameless_entry = index;
	frameless_handler = handler;
}

void set_delivery(bool on) { paused = !on; }

bool delivering() { return tracing && !paused && tracer_installed(); }

namespace {

// A tracer that is a routine runs through the general call.
[[gnu::noinline]] void call_tracer_routine(const Cell* fn, const Cell* name) {
	CodeSaver saver;
	call_function(fn, fn->data1, name, 0);
}

// Gives a function context the values it had when its frame closes, however
// the body ends.
struct ValuesRestore {
	Node ctx;
	uint32_t saved;
	~ValuesRestore() { stack::set_context_values(ctx, saved); }
};

// The tracer's body, in the frame call_tracer opened. Its value is dropped,
// so nothing is kept of it; nothing is traced while it runs.
inline void run_tracer_body(const Cell* body) {
	if (!cell::is(body, T_BLOCK)) return;
	Code code(body);
	if (code.pos >= code.limit()) {
		interpreter::safe_point();  // a step like any other block's
		return;
	}
	stack::guard_native_stack();
	CodeSaver saver;  // its block's evaluation keeps the traced code in sight
	run_pushed(code, body, stack::top);
	if (errors::pending == THROW_RETURN || errors::pending == THROW_EXIT) errors::pending = THROW_NONE;
}

// The tracer's call for one event: it runs on every event, so its frame is
// opened and its arguments written here, without the general call.
[[gnu::always_inline]] inline void call_tracer(Event e, const Cell* code, int32_t pos, const Cell* value, const Cell* ref) {
	Cell* top = stack::top;
	Cell* arguments = stack::arguments;
	stack::Frame* frame = stack::frames_top;
	// The tracer's frame goes above the current frame's result, which an
	// exit leaves with nothing above it.
	Cell* a = top > arguments ? top : arguments + 1;
	if (frame >= stack::frames_end || a + 6 + tracer_padding >= stack::end) {
		stack::top = a;
		stack::overflow();
	}
	Cell fn = tracer;
	shared_bodies::materialize(&fn);
	const Cell* more = more_cell(&fn, 0);
	bool routine = cell::is(more + MORE_ENTRY, T_INTEGER) && routine::takes(&fn);
	Cell body = more[MORE_BODY];
	uint32_t values = stack::context_values(fn.data1);
	frame->header = stack::OPEN_CALL << stack::FRAME_KIND_SHIFT;
	frame->symbol = words::sym_frame_interp_callback;
	frame->saved_base = stack::index_of(arguments);
	frame->word_context = 0xFFFFFFFFu;
	frame->callee_context = fn.data1;
	frame->saved_values = values;
	stack::frames_top = frame + 1;
	stack::arguments = a;
	stack::move_cell(a, event_word(e));
	stack::move_cell(a + 1, code ? code : &NONE_CELL);
	cell::make_integer(a + 2, code ? pos : -1);
	stack::move_cell(a + 3, value ? value : &NONE_CELL);
	stack::move_cell(a + 4, ref && (e & EVENTS_WITH_REF) ? ref : &NONE_CELL);
	cell::set(a + 5, T_PAIR, 0, stack::index_of(arguments), stack::index_of(top));  // the frame pair
	Cell* p = a + 6;
	if (tracer_padding) {
		stack::move_cell(p++, &FALSE_CELL);
		for (uint32_t i = 1; i < tracer_padding; i++) stack::move_cell(p++, &NONE_CELL);
	}
	stack::top = p;
	// The tracer's own evaluation is not traced; a throw out of it leaves
	// tracing off.
	tracing = false;
	bool all = trace_all;
	trace_all = false;
	if (__builtin_expect(routine, false)) {
		Cell name{T_WORD, 0, words::sym_frame_interp_callback, 0xFFFFFFFFu};
		call_tracer_routine(&fn, &name);
		if (!errors::pending) stack::set_context_values(fn.data1, frame->saved_values);
	} else {
		ValuesRestore restore{fn.data1, values};
		stack::set_context_values(fn.data1, stack::index_of(a) + 1);
		frame->header |= stack::FRAME_RETURN_TARGET;
		run_tracer_body(&body);
	}
	trace_all = all;
	if (errors::pending) return;
	tracing = true;
	stack::top = top;
	stack::arguments = arguments;
	stack::frames_top = frame;
}

}  // namespace

// An event that tracing and the event mask let through goes to the
// installed tracer unless delivery is paused.
[[gnu::noinline]] void deliver(Event e, const Cell* code, int32_t pos, const Cell* value, const Cell* ref) {
	if (paused || !cell::is(&tracer, T_FUNCTION)) return;
	if (frameless) {
		// Untraced like a call; a throw out of it leaves tracing off.
		tracing = false;
		bool all = trace_all;
		trace_all = false;
		bool taken = frameless_handler(e, value ? value : &NONE_CELL, ref && (e & EVENTS_WITH_REF) ? ref : &NONE_CELL,
			int32_t(stack::index_of(stack::arguments)));
		trace_all = all;
		tracing = true;
		if (taken) return;
	}
	call_tracer(e, code, pos, value, ref);
}

void fire_event(Event e, const Cell* code, int32_t pos, const Cell* value, const Cell* ref) {
	if (tracing && (event_mask & e)) deliver(e, code, pos, value, ref);
}

}  // namespace vyn::interpreter
