#include "runtime/evaluator/pure_functions.h"

// A pure function changes nothing: its body, and that of every function it
// calls, reads its arguments, locals, global words and block items by
// integer paths, computes on numbers with operators, the math natives of
// one number and max and min of two integers, tests with not and the
// library functions given a leaf entry (empty?, last, mod: see leaf_calls),
// branches with either, if and unless, loops with while, leaves with
// return, and makes blocks with reduce; it sets no word but its own
// arguments and locals, and writes no series. Such a body is compiled once into steps
// that call the compiled steps of the functions it calls, with no frame, no
// word lookup and no dispatch on the code.
//
// Nothing the steps rely on can change while they run, since they run no
// other code: they are checked when the interpreter calls the function.
// The global words they read or call must still hold the same kind of
// value (for a function, a native or an operator, that very value), and
// once the code epoch moved, the code cells must still be those compiled.
// The compiled forms are dropped at each collection (a node may then be
// taken up again by other code) and made again when next needed.
//
// A step that meets anything else (an argument that holds a function, an
// operator on values that are not numbers or whose result leaves the
// integer range, a path past a block's end, a deep recursion) stops the
// whole run. It changed nothing: it only made blocks nothing refers to, and
// the words of the call it began with are put back as they were. The
// interpreter then evaluates the body from its start, working it out again
// or raising as it would have, and the function runs the general way from
// then on. The run is bounded well within the interpreter's own limits
// (nesting, call depth, stacks), so a pure function's run succeeds only
// where its evaluation would have.

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/collector.h"
#include "runtime/context.h"
#include "runtime/datatypes/function.h"
#include "runtime/datatypes/shared_bodies.h"
#include "runtime/evaluator/compiled/eval_counts.h"
#include "runtime/evaluator/compiled/leaf_calls.h"
#include "runtime/evaluator/interpreter.h"
#include "runtime/evaluator/library_entries.h"
#include "runtime/evaluator/natives.h"
#include "runtime/evaluator/number_ops.h"
#include "runtime/evaluator/stack.h"
#include "runtime/memory.h"

namespace vyn::pure_functions {

namespace {

using interpreter::INERT;
using interpreter::PLAIN_VALUE;
using interpreter::truthy;
using native::NumberOp;

const Cell NONE_CELL{T_NONE, 0, 0, 0};
const Cell UNSET_CELL{T_UNSET, 0, 0, 0};
const Cell FALSE_CELL{T_LOGIC, 0, 0, 0};

// Bounds of a run: nested expressions in a body, calls in a run, and the
// room a run needs on the data stack, in frames and on the C++ stack.
// Evaluating what a run computes takes the interpreter no more than about
// a frame and a couple of kilobytes of C++ stack per nested expression.
constexpr uint32_t MAX_NESTING = 12;
constexpr uint32_t MAX_DEPTH = 200;
constexpr uint32_t CALL_ROOM = 64;  // data cells the interpreter may take per call beyond a run's
constexpr uint32_t RUN_CELLS = MAX_DEPTH * CALL_ROOM;
constexpr uint32_t FRAME_ROOM = MAX_DEPTH * (MAX_NESTING + 1);
constexpr uintptr_t NATIVE_ROOM = 3u << 20;
// reduce gathers at most this many values on the data stack (see reduce_literal).
constexpr size_t REDUCE_MAX = 32;
// The turns of while loops a run takes: a longer loop (or an endless one,
// which only the interpreter's safe points can halt) is evaluated the
// general way.
constexpr uint32_t MAX_TURNS = 1u << 20;

enum Kind : uint8_t {
	LITERAL, LOCAL, GLOBAL, PATH, SET, OPERATION, MODULO, CALL, LEAF, EITHER, IF, UNLESS, REDUCE, BLOCK, NOT, MATH, EXTREME,
	WHILE, RETURN
};

struct Plan;
struct Step;

// What runs a step: the function its kind takes (see runner), kept in the
// step so that a step is entered with no dispatch on its kind.
using Run = bool (*)(const Plan& p, const Step& s, Cell* frame, uint32_t depth);
Run runner(uint8_t kind);

// A step pushes its value. `parts` are steps: an operation's operands, a
// call's arguments, a branch's condition then its blocks, the expressions
// of a block or of reduce's block, the value a set-word or a native takes.
struct Step {
	explicit Step(Kind k) : kind(k), run(runner(k)) {}
	// The small fields share the kind's word: at 144 bytes a step is indexed
	// with no multiply (152, with them apart, takes one at every step).
	Kind kind;
	NumberOp op = NumberOp::NONE;
	bool global = false;  // the first word of a path: a global word, else an argument or local
	int32_t index = 0;    // the value index of a word, or a path's first word; a math native's slot
	Run run;
	Cell literal{};
	std::vector<int32_t> parts;
	std::vector<Cell> picks;  // a path's integers
	const Plan* callee = nullptr;
	leaf_calls::Leaf leaf{};  // a call of a function given a leaf entry
};

// A global word's value that a plan relies on: that very value, or any
// value that is no function, operator or unset.
struct Guard {
	int32_t index;
	bool exact;
	Cell value;
};

// Code cells a plan was compiled from: a block's, a paren's or a path's.
struct Snapshot {
	Node node;
	uint32_t from;
	std::vector<Cell> cells;
};

struct Plan {
	enum State : uint8_t { BUILDING, READY, FAILED } state = BUILDING;
	uint32_t arguments = 0;
	uint32_t cells = 0;  // the frame's: arguments, then locals
	bool sets = false;   // sets an argument or local
	int32_t body = -1;
	std::vector<Step> steps;
	// The plan's and those of the plans it calls.
	std::vector<Guard> guards;
	std::vector<Snapshot> code;
	uint32_t epoch = 0;  // code epoch at which the code was last found unchanged
};

// The data stack's top when the run began.
Cell* run_floor = nullptr;
// The lowest address the C++ stack may reach in a call of the run, or 0
// when the stack's bounds are not known.
uintptr_t native_floor = 0;
// Set by a return, its value on top of the data stack; passed up to the
// call it leaves (see part and call).
bool returning = false;
uint32_t turns_left = 0;

constexpr uint32_t STRESS_GAP = 64;
uint32_t stress_calls = 0;

// Plans by the node of their function's more block (a function's copies
// share it), valid until the next collection.
std::unordered_map<Node, std::unique_ptr<Plan>> plans;
uint32_t plans_epoch = 0;

// The ready plans last run, by the same node, so that a call finds its plan
// without hashing; emptied with `plans`.
struct Recent {
	Node node;
	Plan* plan;
};
constexpr uint32_t RECENT_SLOTS = 64;
Recent recent[RECENT_SLOTS];

void forget_plans() {
	plans.clear();
	std::fill_n(recent, RECENT_SLOTS, Recent{0, nullptr});
}

Plan* function_plan(const Cell* fn, const Plan* building);

// The ready plan of a function, from `recent` when it is there; null when
// the function is no pure function.
inline Plan* ready_plan(const Cell* fn) {
	Recent& r = recent[fn->data3 % RECENT_SLOTS];
	if (r.plan && r.node == fn->data3) return r.plan;
	Plan* p = function_plan(fn, nullptr);
	if (p) r = {fn->data3, p};
	return p;
}

inline Cell* global_cell(int32_t index) { return context::global_values + index; }

inline bool same_value(const Cell* a, const Cell* b) {
	return cell::type_of(a) == cell::type_of(b) && a->data1 == b->data1 && a->data2 == b->data2 &&
		a->data3 == b->data3;
}

const Cell* more(const Cell* fn, function::More i) { return memory::series(fn->data3)->head_cell() + i; }

struct Compiler {
	Plan& plan;
	Node context;
	uint32_t nesting = 0;
	std::vector<const Plan*> callees;  // whose guards and code the plan took up
	// The expression compiled next is a statement from which only blocks,
	// branches and while loops lead up to the function's body: a return may
	// stand there. Read (and cleared) by primary.
	bool statement = false;

	struct Cursor {
		const Cell* cells;
		uint32_t pos, end;
		bool done() const { return pos >= end; }
		const Cell* at() const { return cells + pos; }
	};

	int32_t add(Step s) {
		plan.steps.push_back(std::move(s));
		return int32_t(plan.steps.size() - 1);
	}

	// The cells of a series value from its index on, kept with the plan.
	// The words of code are looked up first (the plan relies on their
	// indexes); of a path only the first, the one evaluated.
	Cursor snapshot(const Cell* series) {
		Series* s = memory::series(series->data2);
		uint32_t end = s->used() / sizeof(Cell);
		uint32_t from = series->data1 < end ? series->data1 : end;
		Cell* head = s->head_cell();
		s->flags |= SERIES_CODE;
		if (!cell::is(series, T_PATH))
			context::resolve_code(series);
		else if (from < end && cell::is(head + from, T_WORD))
			context::resolve(head + from);
		plan.code.push_back({series->data2, from, std::vector<Cell>(head + from, head + end)});
		return {plan.code.back().cells.data(), 0, end - from};
	}

	void guard(const Cell* word, const Cell* value, bool exact) {
		plan.guards.push_back({int32_t(word->data3), exact, *value});
	}

	// The value of a global word with a known index, or null.
	static const Cell* global_value(const Cell* word) {
		if (word->data1 != context::global || int32_t(word->data3) < 0) return nullptr;
		return global_cell(int32_t(word->data3));
	}

	// A block or paren: its expressions in turn, the last one's value.
	// `statements`: each is a statement (see `statement`).
	int32_t block(const Cell* series, Kind kind = BLOCK, bool statements = false) {
		if (++nesting > MAX_NESTING) return -1;
		Cursor c = snapshot(series);
		Step b{kind};
		while (!c.done()) {
			statement = statements;
			int32_t e = expression(c);
			if (e < 0) return -1;
			b.parts.push_back(e);
		}
		nesting--;
		if (kind == BLOCK && b.parts.size() == 1) return b.parts[0];  // its value is its one expression's
		return add(std::move(b));
	}

	// A value and the operators after it, each applied in turn.
	int32_t expression(Cursor& c) {
		int32_t left = primary(c);
		while (left >= 0 && !c.done()) {
			const Cell* w = c.at();
			// A word of the function's is no operator: reading it checks.
			const Cell* v = cell::is(w, T_WORD) ? global_value(w) : nullptr;
			if (!v || !cell::is(v, T_OP)) break;
			NumberOp k = native::number_op_of(v);
			bool modulo = k == NumberOp::NONE && library_entries::modulo_op(v);  // the // operator
			if (k == NumberOp::NONE && !modulo) return -1;
			guard(w, v, true);
			if (++c.pos >= c.end) return -1;
			int32_t right = primary(c);
			if (right < 0) return -1;
			Step s{modulo ? MODULO : OPERATION};
			s.op = k;
			s.parts = {left, right};
			left = add(std::move(s));
		}
		return left;
	}

	// A value with no operator after it: a literal, a word's value, a
	// call with its arguments, a path, a paren.
	int32_t primary(Cursor& c) {
		if (++nesting > MAX_NESTING) return -1;
		bool here = statement;
		statement = false;
		const Cell* at = c.at();
		c.pos++;
		Type t = cell::type_of(at);
		int32_t e = -1;
		if (t == T_WORD) {
			e = word(at, c, here);
		} else if (t == T_SET_WORD) {
			e = set_word(at, c);
		} else if (t == T_PATH) {
			e = path(at);
		} else if (t == T_PAREN) {
			e = block(at);
		} else if (INERT.at[t]) {
			Step s{LITERAL};
			s.literal = *at;
			e = add(std::move(s));
		}
		nesting--;
		return e;
	}

	int32_t word(const Cell* w, Cursor& c, bool here) {
		int32_t index = int32_t(w->data3);
		if (index < 0) return -1;
		if (w->data1 == context) {
			if (uint32_t(index) >= plan.cells) return -1;
			Step s{LOCAL};
			s.index = index;
			return add(std::move(s));
		}
		const Cell* v = global_value(w);
		if (!v) return -1;
		Type vt = cell::type_of(v);
		if (PLAIN_VALUE.at[vt]) {
			guard(w, v, false);
			Step s{GLOBAL};
			s.index = index;
			return add(std::move(s));
		}
		if (vt == T_FUNCTION) return leaf_calls::callable(v) ? leaf_call(w, v, c) : call(w, v, c);
		if (vt == T_NATIVE) return native_call(w, v, c, here);
		return -1;
	}

	// A set-word of the function's own words: the value of the expression
	// after it, stored in the frame.
	int32_t set_word(const Cell* w, Cursor& c) {
		int32_t index = int32_t(w->data3);
		if (w->data1 != context || index < 0 || uint32_t(index) >= plan.cells || c.done()) return -1;
		int32_t value = expression(c);
		if (value < 0) return -1;
		Step s{SET};
		s.index = index;
		s.parts = {value};
		plan.sets = true;
		return add(std::move(s));
	}

	int32_t call(const Cell* w, const Cell* fn, Cursor& c) {
		const Plan* callee = function_plan(fn, &plan);
		if (!callee) return -1;
		guard(w, fn, true);
		if (callee != &plan && std::find(callees.begin(), callees.end(), callee) == callees.end()) {
			callees.push_back(callee);
			plan.guards.insert(plan.guards.end(), callee->guards.begin(), callee->guards.end());
			plan.code.insert(plan.code.end(), callee->code.begin(), callee->code.end());
		}
		Step s{CALL};
		s.callee = callee;
		for (uint32_t i = 0; i < callee->arguments; i++) {
			if (c.done()) return -1;
			int32_t a = expression(c);
			if (a < 0) return -1;
			s.parts.push_back(a);
		}
		return add(std::move(s));
	}

	// Its shape is read now: the guard on the word keeps that very function,
	// whose entry is given once, at start-up.
	int32_t leaf_call(const Cell* w, const Cell* fn, Cursor& c) {
		Step s{LEAF};
		if (!leaf_calls::find(fn, s.leaf)) return -1;
		guard(w, fn, true);
		for (uint32_t i = 0; i < s.leaf.count; i++) {
			if (c.done()) return -1;
			int32_t a = expression(c);
			if (a < 0) return -1;
			s.parts.push_back(a);
		}
		return add(std::move(s));
	}

	// A block literal taken as it is, with no operator after it.
	const Cell* literal_block(Cursor& c) {
		if (c.done() || !cell::is(c.at(), T_BLOCK)) return nullptr;
		const Cell* b = c.at();
		if (c.pos + 1 < c.end && cell::is(b + 1, T_WORD)) {
			const Cell* v = global_value(b + 1);
			if (v && cell::is(v, T_OP)) return nullptr;
		}
		c.pos++;
		return b;
	}

	// `here`: the call is a statement (see `statement`).
	int32_t native_call(const Cell* w, const Cell* v, Cursor& c, bool here) {
		uint32_t slot = v->data1 + 1;
		double unused;
		Kind kind;
		if (natives::pure_unary(slot, 0.0, unused))
			kind = MATH;
		else if (slot == natives::N_NOT)
			kind = NOT;
		else if (slot == natives::N_EITHER)
			kind = EITHER;
		else if (slot == natives::N_IF)
			kind = IF;
		else if (slot == natives::N_UNLESS)
			kind = UNLESS;
		else if (slot == natives::N_REDUCE)
			kind = REDUCE;
		else if (slot == natives::N_MAX || slot == natives::N_MIN)
			kind = EXTREME;
		else if (slot == natives::N_WHILE)
			kind = WHILE;
		else if (slot == natives::N_RETURN && here)
			kind = RETURN;
		else
			return -1;
		guard(w, v, true);
		if (kind == REDUCE) {
			// Longer blocks are reduced into a buffer of another size.
			const Cell* b = literal_block(c);
			int32_t e = b ? block(b, REDUCE) : -1;
			return e >= 0 && plan.steps[size_t(e)].parts.size() <= REDUCE_MAX ? e : -1;
		}
		if (kind == WHILE) {
			Step s{WHILE};
			for (int n = 0; n < 2; n++) {
				const Cell* b = literal_block(c);
				int32_t e = b ? block(b, BLOCK, here) : -1;
				if (e < 0) return -1;
				s.parts.push_back(e);
			}
			return add(std::move(s));
		}
		if (c.done()) return -1;
		Step s{kind};
		s.index = int32_t(slot);
		int32_t argument = expression(c);
		if (argument < 0) return -1;
		s.parts.push_back(argument);
		if (kind == RETURN) return add(std::move(s));
		if (kind == EXTREME) {
			if (c.done() || (argument = expression(c)) < 0) return -1;
			s.parts.push_back(argument);
			return add(std::move(s));
		}
		for (int n = kind == EITHER ? 2 : kind == NOT || kind == MATH ? 0 : 1; n > 0; n--) {
			const Cell* b = literal_block(c);
			int32_t e = b ? block(b, BLOCK, here) : -1;
			if (e < 0) return -1;
			s.parts.push_back(e);
		}
		return add(std::move(s));
	}

	// A path of a word then integers: block items read in place.
	int32_t path(const Cell* p) {
		Cursor c = snapshot(p);
		if (c.end < 2 || !cell::is(c.at(), T_WORD)) return -1;
		const Cell* w = c.at();
		Step s{PATH};
		s.index = int32_t(w->data3);
		if (s.index < 0) return -1;
		if (w->data1 == context) {
			if (uint32_t(s.index) >= plan.cells) return -1;
		} else {
			const Cell* v = global_value(w);
			if (!v || !PLAIN_VALUE.at[cell::type_of(v)]) return -1;
			guard(w, v, false);
			s.global = true;
		}
		for (uint32_t i = 1; i < c.end; i++) {
			const Cell* n = c.cells + i;
			if (!cell::is(n, T_INTEGER)) return -1;
			s.picks.push_back(*n);
		}
		return add(std::move(s));
	}
};

// A function whose arguments are all evaluated and of any type, with no
// refinement, tracing flag or native entry, and a block body of its own.
bool compilable(const Cell* fn) {
	return cell::is(fn, T_FUNCTION) && (fn->header & function::FLAG_SIMPLE) && !(fn->header & function::FLAG_TRACE) &&
		!cell::is(more(fn, function::MORE_ENTRY), T_INTEGER) && shared_bodies::own_block(more(fn, function::MORE_BODY));
}

// The plan of a function, compiled when first asked for; null when it is
// no pure function. `building`: the plan asking for it, which may call
// itself but no other plan that is still being built.
Plan* function_plan(const Cell* fn, const Plan* building) {
	auto [at, fresh] = plans.try_emplace(fn->data3);
	Plan* p = at->second.get();
	if (!fresh) {
		if (p->state == Plan::READY || (p->state == Plan::BUILDING && p == building)) return p;
		return nullptr;
	}
	at->second = std::make_unique<Plan>();
	p = at->second.get();
	if (!compilable(fn)) {
		p->state = Plan::FAILED;
		return nullptr;
	}
	p->arguments = function::simple_arguments(fn->header);
	p->cells = p->arguments + function::simple_locals(fn->header);
	Cell body = *more(fn, function::MORE_BODY);
	Compiler compiler{*p, fn->data1, 0, {}};
	p->body = compiler.block(&body, BLOCK, true);
	if (p->body < 0) {
		*p = Plan{};
		p->state = Plan::FAILED;
		return nullptr;
	}
	p->state = Plan::READY;
	p->epoch = memory::code_epoch;
	return p;
}

// Whether what the plan relies on still holds (see the top).
bool still_valid(Plan& p) {
	for (const Guard& g : p.guards) {
		const Cell* v = global_cell(g.index);
		if (g.exact ? !same_value(v, &g.value) : !PLAIN_VALUE.at[cell::type_of(v)]) return false;
	}
	if (p.epoch == memory::code_epoch) return true;
	for (const Snapshot& s : p.code) {
		Series* b = memory::series(s.node);
		uint32_t end = b->used() / sizeof(Cell);
		if (end < s.from || end - s.from != s.cells.size()) return false;
		if (!s.cells.empty() && std::memcmp(b->head_cell() + s.from, s.cells.data(), s.cells.size() * sizeof(Cell)))
			return false;
	}
	p.epoch = memory::code_epoch;
	return true;
}

// False, nothing pushed, when the data stack is full.
inline bool push(const Cell* v) {
	if (stack::top + 1 >= stack::end) return false;
	stack::move_cell(stack::top++, v);
	return true;
}

// Evaluates step `i` of `p`, the function's arguments and locals from
// `frame`: pushes its value.
[[gnu::always_inline]] inline bool eval(const Plan& p, int32_t i, Cell* frame, uint32_t depth) {
	const Step& s = p.steps[size_t(i)];
	return s.run(p, s, frame, depth);
}

bool call(const Plan& p, Cell* frame, uint32_t depth);

// The value cell of a step that reads one (a literal, an argument or local
// that holds no function, a global word), or null.
[[gnu::always_inline]] inline const Cell* read(const Step& s, const Cell* frame) {
	switch (s.kind) {
	case LITERAL: return &s.literal;
	case LOCAL: return PLAIN_VALUE.at[cell::type_of(frame + s.index)] ? frame + s.index : nullptr;
	case GLOBAL: return global_cell(s.index);
	default: return nullptr;
	}
}

// The item a path step reads, or null.
[[gnu::always_inline]] inline const Cell* path_item(const Step& s, const Cell* frame) {
	const Cell* v = s.global ? global_cell(s.index) : frame + s.index;
	for (const Cell& n : s.picks)
		if (!(v = interpreter::block_item(v, &n))) return nullptr;
	return PLAIN_VALUE.at[cell::type_of(v)] ? v : nullptr;
}

// The cell a read or a path step answers, with nothing pushed; null for
// any other step, or when the read stops the run.
[[gnu::always_inline]] inline const Cell* direct(const Step& s, const Cell* frame) {
	return s.kind == PATH ? path_item(s, frame) : read(s, frame);
}

// What eval answers for step `i`, a read or a path pushed here at once:
// arguments, operands and items are mostly those.
static_assert(LITERAL < PATH && LOCAL < PATH && GLOBAL < PATH, "the reads come first");
[[gnu::always_inline]] inline bool value(const Plan& p, int32_t i, Cell* frame, uint32_t depth) {
	const Step& s = p.steps[size_t(i)];
	if (s.kind <= PATH) {
		const Cell* v = direct(s, frame);
		return v && push(v);
	}
	return eval(p, i, frame, depth);
}

int32_t leaf_truth(const Plan& p, const Step& s, Cell* frame);
int32_t other_condition(const Plan& p, int32_t i, Cell* frame, uint32_t depth);

// The truth of a branch's condition, step `i`: 1 or 0, or -1 when the run
// stops (the native raises on an unset one). A path, or an operation on
// two reads or paths, is worked out here with nothing pushed; the others
// out of line (see other_condition), which keeps the branches that take
// these small.
[[gnu::always_inline]] inline int32_t condition(const Plan& p, int32_t i, Cell* frame, uint32_t depth) {
	const Step& s = p.steps[size_t(i)];
	if (s.kind == PATH) {
		const Cell* v = path_item(s, frame);
		return v ? truthy(v) : -1;
	}
	if (s.kind == OPERATION) {
		const Step& l = p.steps[size_t(s.parts[0])];
		const Step& r = p.steps[size_t(s.parts[1])];
		const Cell* a = direct(l, frame);
		const Cell* b = a ? direct(r, frame) : nullptr;
		if (b) {
			Cell answer = *a;
			return interpreter::number_op(s.op, &answer, b) ? truthy(&answer) : -1;
		}
	}
	return other_condition(p, i, frame, depth);
}

// The same for any other step: a leaf call whose arguments are reads or
// paths, and not of a step condition works out, with nothing pushed; the
// others evaluated and popped.
[[gnu::noinline]] int32_t other_condition(const Plan& p, int32_t i, Cell* frame, uint32_t depth) {
	const Step* s = &p.steps[size_t(i)];
	bool negate = s->kind == NOT;
	if (negate) s = &p.steps[size_t(s->parts[0])];
	int32_t truth = s->kind == LEAF ? leaf_truth(p, *s, frame) : -2;
	if (truth == -2) {
		if (negate && (s->kind == PATH || s->kind == OPERATION)) {
			truth = condition(p, int32_t(s - p.steps.data()), frame, depth);
		} else {
			if (!eval(p, int32_t(s - p.steps.data()), frame, depth) || cell::is(stack::top - 1, T_UNSET)) return -1;
			truth = truthy(--stack::top);
		}
	}
	return truth < 0 || !negate ? truth : !truth;
}

// Evaluates a statement of a block or a while loop: false when the run
// stops or a return was met. The step answers `returning` then: true, with
// the return's value on top, to pass it up. A return is compiled only where
// blocks, loops and branches alone lead up to it from the function's body
// (see Compiler::statement), and a branch passes its block's value up as it
// is, so no other step meets one.
inline bool part(const Plan& p, int32_t i, Cell* frame, uint32_t depth) {
	return eval(p, i, frame, depth) && !returning;
}

// A right operand read in place is not pushed.
[[gnu::noinline]] bool operation(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (!value(p, s.parts[0], frame, depth)) return false;
	Cell* left = stack::top - 1;
	const Step& r = p.steps[size_t(s.parts[1])];
	if (const Cell* right = read(r, frame)) return interpreter::number_op(s.op, left, right);
	if (!eval(p, s.parts[1], frame, depth) || !interpreter::number_op(s.op, left, left + 1)) return false;
	stack::top = left + 1;
	return true;
}

[[gnu::noinline]] bool modulo(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (!eval(p, s.parts[0], frame, depth) || !eval(p, s.parts[1], frame, depth)) return false;
	if (!interpreter::integer_modulo(stack::top - 2, stack::top - 1)) return false;
	stack::top--;
	return true;
}

[[gnu::noinline]] bool call_step(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	Cell* base = stack::top;
	for (int32_t a : s.parts)
		if (!value(p, a, frame, depth) || cell::is(stack::top - 1, T_UNSET)) return false;
	return call(*s.callee, base, depth + 1);
}

// A value it answers that the interpreter would call or raise on (a
// function taken from a block by last) stops the run, as a path's does.
[[gnu::noinline]] bool leaf_call(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	Cell* base = stack::top;
	for (int32_t a : s.parts)
		if (!eval(p, a, frame, depth) || cell::is(stack::top - 1, T_UNSET)) return false;
	Cell out;
	if (!leaf_calls::run(s.leaf, base, &out) || !PLAIN_VALUE.at[cell::type_of(&out)]) return false;
	stack::top = base;
	return push(&out);
}

// A leaf call whose arguments are all reads or paths, as a condition: its
// truth, -1 when the run stops, or -2 with nothing done for arguments of
// other steps (and for a read that stops: eval stops there too).
[[gnu::noinline]] int32_t leaf_truth(const Plan& p, const Step& s, Cell* frame) {
	if (s.leaf.test && s.leaf.count == 1) {
		// A test answers most calls from the value in place (`empty? t`).
		const Cell* v = direct(p.steps[size_t(s.parts[0])], frame);
		if (!v || cell::is(v, T_UNSET)) return -2;
		if (s.leaf.types[0] >> cell::type_of(v) & 1)
			if (int32_t truth = s.leaf.test(*v); truth >= 0) return truth != 0;
	}
	Cell args[leaf_calls::MOST_ARGUMENTS];
	for (uint32_t k = 0; k < s.leaf.count; k++) {
		const Cell* v = direct(p.steps[size_t(s.parts[k])], frame);
		if (!v || cell::is(v, T_UNSET)) return -2;
		args[k] = *v;
	}
	Cell out;
	if (!leaf_calls::run(s.leaf, args, &out) || !PLAIN_VALUE.at[cell::type_of(&out)]) return -1;
	return truthy(&out);
}

// max or min of two integers; any other values stop the run. Ties answer
// the first value for max and the second for min, as the natives do.
[[gnu::noinline]] bool extreme(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (!eval(p, s.parts[0], frame, depth) || !eval(p, s.parts[1], frame, depth)) return false;
	Cell* a = stack::top - 2;
	if (!cell::is(a, T_INTEGER) || !cell::is(a + 1, T_INTEGER)) return false;
	bool less = cell::get_integer(a) < cell::get_integer(a + 1);
	if (less == (uint32_t(s.index) == natives::N_MAX)) stack::move_cell(a, a + 1);
	stack::top = a + 1;
	return true;
}

[[gnu::noinline]] bool branch(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	int32_t truth = condition(p, s.parts[0], frame, depth);
	if (truth < 0) return false;
	bool yes = truth;
	if (s.kind == EITHER) return eval(p, s.parts[yes ? 1 : 2], frame, depth);
	if (yes == (s.kind == IF)) return eval(p, s.parts[1], frame, depth);
	return push(&NONE_CELL);
}

[[gnu::noinline]] bool reduce(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	Cell* first = stack::top;
	for (int32_t e : s.parts) {
		if (!value(p, e, frame, depth) || cell::is(stack::top - 1, T_UNSET)) return false;
		cell::clear_new_line(stack::top - 1);
	}
	Node n = memory::alloc_cells_from(first, uint32_t(stack::top - first));
	stack::top = first;
	Cell out;
	cell::set(&out, T_BLOCK, 0, n, 0);
	return push(&out);
}

[[gnu::noinline]] bool set(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (!eval(p, s.parts[0], frame, depth) || cell::is(stack::top - 1, T_UNSET)) return false;
	frame[s.index] = stack::top[-1];
	return true;
}

// not, or a math native of one number answering a float (see
// natives::pure_unary), in place of its argument.
[[gnu::noinline]] bool unary(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (!eval(p, s.parts[0], frame, depth)) return false;
	Cell* v = stack::top - 1;
	if (s.kind == NOT) {
		if (cell::is(v, T_UNSET)) return false;
		cell::make_logic(v, !truthy(v));
		return true;
	}
	double r;
	if (!(cell::is(v, T_INTEGER) || cell::is(v, T_FLOAT)) ||
		!natives::pure_unary(uint32_t(s.index), interpreter::number_value(v), r))
		return false;
	cell::make_float(v, r);
	return true;
}

[[gnu::noinline]] bool block(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (s.parts.empty()) return push(&UNSET_CELL);
	Cell* mark = stack::top;
	for (int32_t e : s.parts) {
		stack::top = mark;
		if (!part(p, e, frame, depth)) return returning;
	}
	return true;
}

// Collects when the collector asks: what is live is on the data stack. The
// collector's stress mode asks at every safe point: a run, whose calls and
// turns stay at one depth of the interpreter's, takes one in STRESS_GAP.
inline void safe_point() {
	if (memory::collection_requested && (!collector::stress || ++stress_calls % STRESS_GAP == 0))
		collector::run_requested();
}

// while's value is unset; its condition's value is tested as the native
// tests it, an unset one stopping the run (the native raises).
[[gnu::noinline]] bool loop(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	Cell* mark = stack::top;
	// A condition of these kinds holds no return: it is tested in place.
	const Step& c = p.steps[size_t(s.parts[0])];
	Kind k = c.kind;
	bool tested = k == NOT || k == LEAF || k == PATH || k == OPERATION;
	// A leaf call, or not of one (`not empty? t`), is tested by leaf_truth
	// at once; other_condition takes the turns whose arguments it declines.
	bool negate = k == NOT;
	const Step* leaf = negate ? &p.steps[size_t(c.parts[0])] : &c;
	if (leaf->kind != LEAF) leaf = nullptr;
	for (;;) {
		if (turns_left-- == 0) return false;
		safe_point();
		if (tested) {
			int32_t truth = leaf ? leaf_truth(p, *leaf, frame) : -2;
			if (truth >= 0)
				truth ^= negate;
			else if (truth == -2)
				truth = k == NOT || k == LEAF ? other_condition(p, s.parts[0], frame, depth)
											  : condition(p, s.parts[0], frame, depth);
			if (truth < 0) return false;
			if (!truth) break;
		} else {
			if (!part(p, s.parts[0], frame, depth)) return returning;
			Cell* c = --stack::top;
			if (cell::is(c, T_UNSET)) return false;
			if (!truthy(c)) break;
		}
		if (!part(p, s.parts[1], frame, depth)) return returning;
		stack::top = mark;
	}
	return push(&UNSET_CELL);
}

// Its value is left on top for the call it leaves (see call).
[[gnu::noinline]] bool leave(const Plan& p, const Step& s, Cell* frame, uint32_t depth) {
	if (!eval(p, s.parts[0], frame, depth) || cell::is(stack::top - 1, T_UNSET)) return false;
	returning = true;
	return true;
}

bool read_step(const Plan&, const Step& s, Cell* frame, uint32_t) {
	const Cell* v = read(s, frame);
	return v && push(v);
}

bool path_step(const Plan&, const Step& s, Cell* frame, uint32_t) {
	const Cell* v = path_item(s, frame);
	return v && push(v);
}

Run runner(uint8_t kind) {
	switch (Kind(kind)) {
	case LITERAL:
	case LOCAL:
	case GLOBAL: return read_step;
	case PATH: return path_step;
	case SET: return set;
	case NOT:
	case MATH: return unary;
	case OPERATION: return operation;
	case MODULO: return modulo;
	case CALL: return call_step;
	case LEAF: return leaf_call;
	case EXTREME: return extreme;
	case WHILE: return loop;
	case RETURN: return leave;
	case EITHER:
	case IF:
	case UNLESS: return branch;
	case REDUCE: return reduce;
	case BLOCK: return block;
	}
	return nullptr;
}

// A call of `p`, its arguments pushed from `frame`: its value left there.
bool call(const Plan& p, Cell* frame, uint32_t depth) {
	char probe;
	// The top is never below the floor: a depth past MAX_DEPTH fails the first test.
	static_assert(RUN_CELLS == MAX_DEPTH * CALL_ROOM);
	if (stack::top - run_floor + ptrdiff_t(depth * CALL_ROOM) > ptrdiff_t(RUN_CELLS) ||
		reinterpret_cast<uintptr_t>(&probe) < native_floor)
		return false;
	if (p.cells > p.arguments) {
		if (!push(&FALSE_CELL)) return false;
		for (uint32_t l = p.arguments + 1; l < p.cells; l++)
			if (!push(&NONE_CELL)) return false;
	}
	safe_point();
	if (!eval(p, p.body, frame, depth)) return false;
	returning = false;
	stack::move_cell(frame, stack::top - 1);
	stack::top = frame + 1;
	return true;
}

// Whether the stacks have the room for the longest run from here.
bool room_to_run() {
	char probe;
	return stack::end - stack::top >= ptrdiff_t(RUN_CELLS) &&
		stack::frames_end - stack::frames_top >= ptrdiff_t(FRAME_ROOM) &&
		(!stack::native_stack_limit || reinterpret_cast<uintptr_t>(&probe) >= stack::native_stack_limit + NATIVE_ROOM);
}

}  // namespace

int32_t run(const Cell* fn) {
	if (plans_epoch != memory::handle_epoch) {
		forget_plans();
		plans_epoch = memory::handle_epoch;
	}
	Plan* p = ready_plan(fn);
	if (!p) return -1;
	if (!still_valid(*p)) {
		forget_plans();  // plans refer to one another: made again from scratch
		return 0;
	}
	if (!room_to_run()) return 0;
	// A run that sets the function's words leaves them as they were when it
	// stops: the interpreter evaluates the body again from its start.
	Cell* saved = stack::top;
	if (p->sets) {
		std::memcpy(saved, stack::arguments, p->cells * sizeof(Cell));
		stack::top += p->cells;
	}
	run_floor = stack::top;
	native_floor = stack::native_stack_limit ? stack::native_stack_limit + NATIVE_ROOM / 2 : 0;
	returning = false;
	turns_left = MAX_TURNS;
	if (!eval(*p, p->body, stack::arguments, 0)) {
		if (p->sets) std::memcpy(stack::arguments, saved, p->cells * sizeof(Cell));
		stack::top = saved;
		return -1;
	}
	returning = false;
	VYN_COUNT(add(PURE_FUNCTIONS));
	stack::move_cell(stack::arguments, stack::top - 1);  // a return's value stands on the body's
	return 1;
}

}  // namespace vyn::pure_functions
