/*
 * Runs the two stacks in place: opening a frame saves the caller's base as an index, and closing
 * one puts it back, with the result left where the caller looks for it. Break, continue, return,
 * throw and errors each search the frame records downwards for a frame that takes them, restore
 * the values word of every compiled call they pass, and then move the bases. A search stops at a
 * try-all frame, so such a frame shields the ones below it. The globals are shared by all these
 * routines, so init must run before any of them. Popped records are not cleared, and some routines
 * still read them after the pop.
 */
#include "runtime/evaluator/stack.h"

#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/context.h"
#include "runtime/cycles.h"
#include "runtime/datatypes/string.h"
#include "runtime/evaluator/actions.h"
#include "runtime/memory.h"
#include "runtime/symbol.h"

namespace vyn::stack {

namespace {

alignas(16) Cell data_cells[DATA_CELLS];
Frame frame_records[CALL_FRAMES];

// Also the symbol of a frame opened with a null word, which is why the walks that report calls
// skip it.
constexpr uint32_t SYMBOL_NONE = 0;

// Room the guard keeps on the C++ stack for the error to be built and caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t NATIVE_MARGIN = 1u << 20;
#else
constexpr size_t NATIVE_MARGIN = 256u << 10;
#endif


// A frame with symbol 0 passes this test, so callers check for SYMBOL_NONE as well.
inline bool is_named(const Frame* f) { return f->symbol != body_symbol && f->symbol != anon_symbol; }

// The base of frame f: the `arguments` it opened, kept by the frame above it.
inline Cell* own_base(const Frame* f) { return f + 1 < frames_top ? at(f[1].saved_base) : arguments; }

// Needed for each compiled call that is popped. In a recursive call the inner run has redirected
// the context's values word, and without this the outer run would go on reading the inner run's
// cells.
inline void restore_callee(const Frame* f) {
	if (f->callee_context) set_context_values(f->callee_context, f->saved_values);
}

// Pops down to `target` (which stays open), restoring compiled-call contexts.
void pop_to(Frame* target) {
	// Moves neither `arguments` nor `top`. Read own_base of the target before calling this: once
	// the frame above is popped, own_base answers `arguments`, still the base of the innermost
	// frame.
	while (frames_top - 1 > target) {
		Frame* f = --frames_top;
		if (f->kind() == KIND_CALL) restore_callee(f);
	}
}

struct Saved {
	Cell* arguments;
	Cell* top;
	Frame* frames_top;
};
inline Saved save() { return {arguments, top, frames_top}; }
inline void restore(const Saved& s) {
	arguments = s.arguments;
	top = s.top;
	frames_top = s.frames_top;
}

void make_word(uint32_t symbol, Node context, Cell* out) { cell::set(out, T_WORD, context, symbol, 0xFFFFFFFFu); }

// Reads the native stack bounds of the calling thread.
uintptr_t read_native_limit() {
	pthread_attr_t attr;
	// A limit of 0 turns the guard off, since no address compares below it. The same answer serves
	// a stack too small to spare the margin.
	if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
	void* base = nullptr;
	size_t size = 0;
	pthread_attr_getstack(&attr, &base, &size);
	pthread_attr_destroy(&attr);
	if (!base || size <= NATIVE_MARGIN * 2) return 0;
	// The stack grows down and `base` is its lowest address, so the limit lies one margin above
	// it.
	return reinterpret_cast<uintptr_t>(base) + NATIVE_MARGIN;
}

}  // namespace

Cell* bottom = nullptr;
Node running_context = 0;
Cell* running_values = nullptr;
Cell* top = nullptr;
PendingFrame pending_frame{};
Cell* arguments = nullptr;
Cell* end = nullptr;
Frame* frames_bottom = nullptr;
Frame* frames_top = nullptr;
Frame* trace_floor = nullptr;
Frame* frames_end = nullptr;
Frame* cursor = nullptr;
uint32_t body_symbol = SYMBOL_NONE, anon_symbol = SYMBOL_NONE, not_found_symbol = SYMBOL_NONE;
uintptr_t native_stack_limit = 0;
Hooks hooks{};

void init() {
	bottom = top = arguments = data_cells;
	end = data_cells + DATA_CELLS;
	frames_bottom = frames_top = trace_floor = frame_records;
	frames_end = frame_records + CALL_FRAMES;
	cursor = nullptr;
	running_context = 0;
	errors::pending = THROW_NONE;
	native_stack_limit = read_native_limit();
}

void reset_all() {
	top = arguments = bottom;
	frames_top = trace_floor = frames_bottom;
	cursor = nullptr;
	running_context = 0;
	errors::pending = THROW_NONE;
}

void overflow() {
	// With `top` at index 20000 after a push into the last cell, it goes back to 19995. The call
	// stack running out of records comes here too and drops data cells in the same way.
	top = uint32_t(top - bottom) > OVERFLOW_DROP ? top - OVERFLOW_DROP : bottom;
	cycles::reset();
	errors::fire(errors::id::internal_stack_overflow);
}

void check_native_stack() {
	char probe;
	if (native_stack_limit && reinterpret_cast<uintptr_t>(&probe) < native_stack_limit) {
		// Raise once with room to spare; the guard stays armed for the next.
		overflow();
	}
}




void mark_call(const Cell* word, Node callee_context) {
	// The frame must exist before the values word is saved in it, and the save must come before
	// the callee's own values are set, or restore_callee would put back the wrong word.
	mark(word, OPEN_CALL);
	Frame* f = frames_top - 1;
	if (callee_context) {
		f->callee_context = callee_context;
		f->saved_values = context_values(callee_context);
	}
}

void mark_func(const Cell* word, Node context) {
	// Done before the frame is opened, because mark moves `arguments` up to `top`. The values are
	// the cells at the current base: a base at index 40 gives the word 41, which keeps 0 free to
	// mean not running.
	set_context_values(context, index_of(arguments) + 1);
	mark(word, OPEN_FUNC);
}


void mark_interpreted() {
	if (Frame* f = top_frame()) f->header |= FRAME_INTERPRETED;
}

Frame* claim_return_target() {
	if (frames_top - frames_bottom < 2) return nullptr;
	Frame* f = frames_top - 2;
	// Null when the flag is already set, so that release_return_target clears only a flag this
	// claim has set.
	if (f->header & FRAME_RETURN_TARGET) return nullptr;
	f->header |= FRAME_RETURN_TARGET;
	return f;
}

void release_return_target(Frame* frame) {
	if (frame) frame->header &= ~FRAME_RETURN_TARGET;
}

void rename_frame(const Cell* value) {
	if (!cell::is(value, T_WORD)) return;
	// `cursor` is one past the frame where a throw began, so the frame to rename is the one before
	// it.
	Frame* f = cursor ? cursor - 1 : top_frame();
	if (f && f >= frames_bottom) f->symbol = value->data2;
}



void unwind_call() {
	// Comes first because unwind pops the record that holds the saved values word.
	restore_callee(frames_top - 1);
	unwind();
}

void unwind_call_last() {
	restore_callee(frames_top - 1);
	unwind_last();
}

void revert() {
	Frame* f = --frames_top;
	arguments = at(f->saved_base);
	// Drops the caller's cells along with the callee's result, whereas unwind_drop keeps those the
	// caller had pushed.
	top = arguments;
}

void revert_call() {
	restore_callee(frames_top - 1);
	revert();
}

void unwind_drop() {
	Frame* f = --frames_top;
	if (f->kind() == KIND_CALL) restore_callee(f);
	top = arguments;
	arguments = at(f->saved_base);
	if (frames_top == frames_bottom) top = arguments = bottom;
}

void unwind_drop_one() {
	Frame* f = --frames_top;
	if (f->kind() == KIND_CALL) restore_callee(f);
	// `top` is not brought down to the callee's base: only one cell goes, and the callee's other
	// cells now belong to the caller's frame.
	arguments = frames_top == frames_bottom ? bottom : at(f->saved_base);
	pop(1);
}

// Leaves the frame it finds open as the top frame, so the caller has to pop it if it must go. Call
// it with at least one frame open. When neither the kind nor a try-all is met, it ends on the
// bottom frame, so the caller must check the kind.
void unwind_to(uint32_t kind, bool keep_base) {
	Frame* start = frames_top;
	Cell* innermost = arguments;
	Frame* f = frames_top;
	while (f > frames_bottom) {
		f--;
		if (f->kind() == KIND_CALL) restore_callee(f);
		if (f->kind() == kind || f->kind() == KIND_TRY_ALL || f == frames_bottom) break;
	}
	if (f == start - 1) {
		// The innermost frame is the one sought.
		top = arguments + 1;
		if (!keep_base) arguments = f == frames_bottom ? bottom : at(f->saved_base);
		return;
	}
	// The base the found frame opened with is recorded only in the frame above it.
	Cell* own = at(f[1].saved_base);
	frames_top = f + 1;
	if (f == frames_bottom && !keep_base) {
		arguments = top = bottom;
		return;
	}
	// The innermost result stays in its own cell as the top one; unwind_to_last is the variant
	// that moves it down.
	top = innermost + 1;
	arguments = keep_base ? own : at(f->saved_base);
}

void unwind_to_last(uint32_t kind) {
	Cell* innermost = arguments;
	Frame* start = frames_top;
	unwind_to(kind, false);
	Frame* target = frames_top - 1;
	// target[1] has been popped by now but its record is intact, so the old frames_top is what
	// tells whether it was in use.
	Cell* base = target + 1 < start ? at(target[1].saved_base) : innermost;
	*base = *innermost;
	arguments = top = base;
}

void unwind_loop(bool continue_flag) { unwind_to(KIND_LOOP, continue_flag); }

void set_frame_top(Frame* position) { frames_top = position; }

bool func_on_top() {
	Type t = top_type();
	return t == T_FUNCTION || t == T_ROUTINE;
}


void adjust_post_try() {
	// rethrow_error leaves the error as the top cell, above whatever the try body had pushed; this
	// brings it down to the result slot.
	if (top > bottom && cell::is(top - 1, T_ERROR)) set_last(top - 1);
	top = arguments + 1;
}

bool eval_p(Frame* from, bool one_level) {
	Frame* f = from ? from : frames_top;
	while (f > frames_bottom) {
		f--;
		if (f->header & FRAME_INTERPRETED) return true;
		if (one_level) return false;
	}
	return false;
}

// The lowest frame a trace from `from` down shows: the console's floor when
// `from` stands above it (code the console runs), else the bottom.
static Frame* floor_below(const Frame* from) { return from >= trace_floor ? trace_floor : frames_bottom; }

void open_pending_frame() {
	PendingFrame p = pending_frame;
	// Cleared before the frame is opened, since opening can itself raise stack-overflow, and that
	// error must not open the pending frame again.
	pending_frame.word = nullptr;
	arguments = p.caller;  // what the frame saves as its caller's base
	mark_interp_native(p.word);
	arguments = p.base;
}

void get_call(Cell* out) {
	// After a throw the scan starts at the throw's own position, which may lie above frames_top,
	// in records already popped. It is used once, so the next query starts from the open frames
	// again.
	Frame* f = cursor ? cursor : frames_top;
	cursor = nullptr;
	Frame* low = floor_below(f);
	while (f > low) {
		f--;
		if (is_named(f) && f->symbol != SYMBOL_NONE) {
			make_word(f->symbol, f->word_context, out);
			return;
		}
	}
	make_word(not_found_symbol, 0, out);
}

void collect_calls(Cell* block) {
	for (Frame* f = frames_top, *low = floor_below(frames_top); f > low;) {
		f--;
		if (!is_named(f) || f->symbol == SYMBOL_NONE) continue;
		make_word(f->symbol, f->callee_context ? f->callee_context : f->word_context, memory::alloc_tail(block));
		cell::make_integer(memory::alloc_tail(block), int32_t(f->saved_base));
	}
}

namespace {

bool names_function(const Frame* f) {
	Node ctx = f->callee_context ? f->callee_context : f->word_context;
	Cell* v = ctx ? context::get_value_or_global(ctx, f->symbol) : context::global_value(f->symbol);
	if (!v) return false;
	return any_function_type(cell::type_of(v));
}

template <typename Visit>
void walk_call_words(int32_t level, Frame* end_frame, Visit visit) {
	// The second bound keeps the walk inside the open frames when `end_frame` lies above them.
	for (Frame* f = floor_below(end_frame); f < end_frame && f < frames_top; f++) {
		if (!is_named(f) || f->symbol == SYMBOL_NONE) continue;
		if (level <= 1 && !names_function(f)) continue;
		Cell word;
		make_word(f->symbol, f->word_context, &word);
		if (!visit(&word)) return;
	}
}

}  // namespace

void collect_call_words(int32_t level, Cell* block, Frame* end_frame) {
	walk_call_words(level, end_frame, [&](const Cell* word) {
		*memory::alloc_tail(block) = *word;
		return true;
	});
}

int32_t form_call_trace(int32_t level, Frame* end_frame, Cell* buffer, int32_t budget) {
	walk_call_words(level, end_frame, [&](const Cell* word) {
		// The 1 pays for the space. If forming a word leaves 4, the budget becomes 3 and the walk
		// goes on; if it leaves 1, the budget becomes 0 and the walk ends after that space.
		budget = actions::form(word, buffer, nullptr, budget) - 1;
		string::append_char(buffer, ' ');
		return budget > 0;
	});
	return budget;
}

void for_each_frame_node(void (*visit)(Node, bool, void*), void* data) {
	for (Frame* f = frames_bottom; f < frames_top; f++) {
		if (f->word_context) visit(f->word_context, true, data);
		if (f->callee_context) {
			visit(f->callee_context, true, data);
			bool on_stack = memory::series(f->callee_context)->head_cell()->header & 0x400000u;
			// When the values live on the data stack the saved word is a cell index plus 1, not a
			// node, and must not reach the collector as one.
			if (!on_stack && f->saved_values) visit(f->saved_values, false, data);
		}
	}
}

void throw_break(bool has_value, bool continue_flag) {
	Saved saved = save();
	Cell value = *arguments;
	Frame* f = frames_top;
	Frame* loop = nullptr;
	bool first = true;
	while (f > frames_bottom) {
		f--;
		if (f->kind() == KIND_TRY_ALL || (f->header & FRAME_LOOP_BARRIER)) break;
		// The innermost frame is passed over as a loop, being that of the break itself;
		// break_top_loop serves code without such a frame. A try-all or a barrier stops the search
		// even there.
		if (!first && f->kind() == KIND_LOOP) {
			loop = f;
			break;
		}
		first = false;
	}
	auto id = continue_flag ? errors::id::throw_continue : errors::id::throw_break;
	if (!loop) {
		restore(saved);
		errors::fire(id);
	}
	Cell* base = at(loop[1].saved_base);
	pop_to(loop);
	arguments = top = base;
	if (has_value && !continue_flag)
		*arguments = value;
	else
		cell::make_unset(arguments);
	errors::pending = continue_flag ? THROW_CONTINUE : THROW_BREAK;
}

bool break_top_loop(bool continue_flag) {
	Frame* f = frames_top - 1;
	// A pending native counts as a frame above the loop, so the top record is then not the right
	// one to judge by.
	if (pending_frame.word || f < frames_bottom || f->kind() != KIND_LOOP || (f->header & FRAME_LOOP_BARRIER))
		return false;
	top = arguments;
	cell::make_unset(arguments);
	errors::pending = continue_flag ? THROW_CONTINUE : THROW_BREAK;
	return true;
}

void throw_return(bool has_value, bool top_is_target) {
	Saved saved = save();
	Cell value = *arguments;
	Frame* f = frames_top;
	Frame* target = nullptr;
	bool first = true;
	while (f > frames_bottom) {
		f--;
		if (f->kind() == KIND_TRY_ALL) break;
		if ((top_is_target || !first) && (f->header & FRAME_RETURN_TARGET)) {
			target = f;
			break;
		}
		first = false;
	}
	if (!target) {
		restore(saved);
		errors::fire(errors::id::throw_return);
	}
	// Read before pop_to, while the frame above the target is still open. The target itself stays
	// open, with its result at this base.
	Cell* base = own_base(target);
	pop_to(target);
	arguments = top = base;
	if (has_value)
		*arguments = value;
	else
		cell::make_unset(arguments);
	errors::pending = has_value ? THROW_RETURN : THROW_EXIT;
}

void throw_code(uint32_t code) {
	Saved saved = save();
	// Expects the thrown value at the base and the name in the next cell. Both are copied out
	// because the pushes below may overwrite them.
	Cell value = arguments[0];
	Cell name = arguments[1];
	// Set while the throwing frames are still open, so get_call can name the word that threw after
	// they are popped. A position set earlier is kept.
	if (!cursor) cursor = frames_top;
	Frame* f = frames_top;
	Frame* target = nullptr;
	while (f > frames_bottom) {
		f--;
		if (f->kind() == KIND_TRY_ALL) break;
		if (f->kind() == KIND_CATCH) {
			// A catch of another name lets the throw pass: the search goes
			// on, so a throw that nothing takes is an error where it began.
			if (f->saved_values && !(cell::is(&name, T_WORD) && symbol::resolve(name.data2) == f->saved_values))
				continue;
			target = f;
			break;
		}
	}
	if (!target) {
		restore(saved);
		errors::fire(errors::id::throw_throw, &value);
	}
	Cell* base = own_base(target);
	pop_to(target);
	arguments = top = base;
	push(&value);
	push(&name);
	throw Throw{code};
}

void throw_error(const Cell* error) {
	Cell err = *error;
	if (frames_top == frames_bottom) uncaught(&err);
	// The hooks run before any unwinding, so they still see the frames of the code that failed.
	if (hooks.prepare_error) hooks.prepare_error(&err);
	if (hooks.trace_error) hooks.trace_error(&err);
	rethrow_error(&err);
}

void rethrow_error(const Cell* error) {
	Cell err = *error;
	if (frames_top == frames_bottom) uncaught(&err);
	Cell* saved_top = top;
	unwind_to(KIND_TRY, false);
	Frame* found = --frames_top;
	// Undoes the cut made by unwind_to, so the error is pushed above the cells in use, while
	// `arguments` is already the base of the try's caller.
	top = saved_top;
	if (found->kind() != KIND_TRY && found->kind() != KIND_TRY_ALL) uncaught(&err);
	// With 20000 cells `top` becomes 19998 and the push leaves it at 19999, just below the limit.
	// Otherwise the push would raise a stack-overflow in the middle of raising this error.
	if (top >= end - 1) top = end - 2;  // room for the error itself
	push(&err);
	throw Throw{THROW_ERROR};
}

void uncaught(const Cell* error) {
	if (top > bottom || arguments < end) *arguments = *error;
	char text[4096];
	if (hooks.form_error)
		hooks.form_error(error, text, sizeof text);
	else
		std::snprintf(text, sizeof text, "*** Error %u", errors::code_of(error));
	const char* caption = hooks.error_caption ? hooks.error_caption() : nullptr;
	if (!caption) caption = "Vyn NoName App";
	// Flushed first so that the program's own output comes out ahead of the report.
	std::fflush(stdout);
	std::fprintf(stderr, "%s\n", text);
	if (hooks.show_error_box) hooks.show_error_box(caption, text);
	std::exit(-2 & 0xFF);
}

}  // namespace vyn::stack
