/*
 * Checks how objects are made, molded, compared, copied, reflected and assigned, on two levels.
 * The ObjectBasics tests call the object routines directly on cells, mostly on objects from
 * construct, which collects the spec's values without evaluating them. The ObjectScripts tests
 * boot the runtime and evaluate source text with run, so that functions, self and change handlers
 * take part. There, words set by one run, such as o or log, stay in the global context for the
 * later runs of the same test, so the order of those runs matters. Results are mostly compared as
 * molded text, and raised errors by their codes.
 */
#include <gtest/gtest.h>

#include "runtime/datatypes/object.h"
#include "tests/unit/object_support.h"

namespace vyn::test::objects {
namespace {

using ObjectBasics = ObjectTest;

// A datatype! cell for t. It serves as the first argument of make when there is no prototype, and
// as the types argument of copy.
Cell datatype_value(Type t) {
	Cell d;
	cell::set(&d, T_DATATYPE, t);
	return d;
}

// make with a prototype and an object spec, as `make proto spec` does.
Cell make_from(const Cell& proto, const Cell& spec) {
	// make takes pointers to mutable cells, so it gets local copies and the caller's cells stay as
	// they were. The result is copied out of its stack slot before the pop gives that slot up.
	Cell p = proto, s = spec;
	Cell o = *object::make(&p, &s, T_OBJECT);
	stack::pop(1);
	return o;
}

// A set-word followed by another one waits for the next value, so a and b both get 1; one with
// nothing after it gets none. Words like yes and off become logic values unless only is set, in
// which case they stay words and mold with a tick. A repeated word makes one field holding the
// last value.
TEST_F(ObjectBasics, ConstructCollectsSetWordsWithTheValueAfterTheirRun) {
	struct Case {
		const char* spec;
		bool only;
		const char* molded;
	} cases[] = {
		{"a: b: 1 c: \"x\"", false, "make object! [a: 1 b: 1 c: \"x\"]"},
		{"a: 1 b:", false, "make object! [a: 1 b: none]"},
		{"t: true y: yes f: off n: none w: other", false, "make object! [t: true y: true f: false n: none w: 'other]"},
		{"t: true n: none", true, "make object! [t: 'true n: 'none]"},
		{"a: 1 a: 2", false, "make object! [a: 2]"},
		{"", false, "make object! []"},
	};
	for (const Case& c : cases) {
		Cell o = construct(c.spec, nullptr, c.only);
		EXPECT_EQ(mold_of(o, {.flat = true}), c.molded) << c.spec;
		EXPECT_GT(object::class_of(&o), object::FIRST_CLASS_ID) << c.spec;
		// The owner cell kept with the context must lead back to that same context, hence the same
		// data1.
		EXPECT_EQ(context::owner(o.data1)->data1, o.data1) << "self cell of " << c.spec;
	}
}

TEST_F(ObjectBasics, ClassIdsAreNewForEveryObjectAndKeptWhenNoWordIsAdded) {
	Cell a = construct("x: 1");
	Cell b = construct("x: 1");
	EXPECT_NE(object::class_of(&a), object::class_of(&b));
	// Ids come from a counter that moves by one per new class, so no other object may be made
	// between a and b.
	EXPECT_EQ(object::class_of(&b), object::class_of(&a) + 1);

	// x is already a word of the prototype, so its value is replaced and the class id is shared
	// with a. Below, y is a new word, which calls for a fresh id, later than the one b took.
	Cell same_words = make_from(a, construct("x: 2"));
	EXPECT_EQ(object::class_of(&same_words), object::class_of(&a));
	Cell x = field(same_words, "x");
	EXPECT_EQ(cell::get_integer(&x), 2);

	Cell more_words = make_from(a, construct("y: 2"));
	EXPECT_GT(object::class_of(&more_words), object::class_of(&b));
	EXPECT_EQ(mold_of(more_words, {.flat = true}), "make object! [x: 1 y: 2]");
	EXPECT_EQ(mold_of(a, {.flat = true}), "make object! [x: 1]") << "the prototype is left alone";
}

// For series cells data2 tells which series is meant, so different data2 values with equal molded
// text prove a real copy. Item 1 of b is the nested block [2], which shows that the copying goes
// below the first level.
TEST_F(ObjectBasics, MakeFromAnObjectSpecCopiesSeriesSoTheCopiesAreIndependent) {
	Cell proto = construct("s: \"abc\" b: [1 [2]]");
	Cell made = make_from(proto, construct("t: 1"));
	Cell s1 = field(proto, "s"), s2 = field(made, "s");
	Cell b1 = field(proto, "b"), b2 = field(made, "b");
	EXPECT_NE(s1.data2, s2.data2);
	EXPECT_NE(b1.data2, b2.data2);
	EXPECT_NE(block::vs_head(&b1)[1].data2, block::vs_head(&b2)[1].data2) << "nested blocks are copied too";
	EXPECT_EQ(mold_of(made, {.flat = true}), "make object! [s: \"abc\" b: [1 [2]] t: 1]");
}

TEST_F(ObjectBasics, MakeRefusesASpecThatIsNeitherBlockNorObject) {
	Cell d = datatype_value(T_OBJECT);
	// The loaded none is a word here, not the none value, since the lexer leaves it as written.
	for (const char* spec : {"1", "\"a\"", "none"}) {
		Cell s = value_of(spec);
		EXPECT_EQ(raised_code([&] { object::make(&d, &s, T_OBJECT); }), int32_t(errors::id::syntax_malconstruct.code()))
			<< spec;
	}
}

// The limits count characters: "make object! [" takes 14, and the line break, four spaces of
// indent and "a" bring it to 20. mold_of cuts its buffer to the limit itself, so these cases pin
// the text up to the cut, not where the molding stops.
TEST_F(ObjectBasics, MoldLaysFieldsOutByIndentFlatOnlyAndPart) {
	Cell o = construct("a: 1 b: \"x\" c: [1 2] w: word");
	struct Case {
		MoldOptions options;
		const char* text;
	} cases[] = {
		{{}, "make object! [\n    a: 1\n    b: \"x\"\n    c: [1 2]\n    w: 'word\n]"},
		{{.flat = true}, "make object! [a: 1 b: \"x\" c: [1 2] w: 'word]"},
		{{.only = true}, "a: 1\nb: \"x\"\nc: [1 2]\nw: 'word"},
		{{.limit = 20}, "make object! [\n    a"},
		{{.limit = 14}, "make object! ["},
	};
	for (const Case& c : cases) EXPECT_EQ(mold_of(o, c.options), c.text);
	EXPECT_EQ(form_of(o), "a: 1\nb: \"x\"\nc: [1 2]\nw: 'word");
}

TEST_F(ObjectBasics, NestedObjectsIndentOneLevelPerObject) {
	Cell inner = construct("b: 2");
	// The field starts as a none placeholder because put does not add words: it raises an error
	// for a word the object lacks. The inner object can then be stored directly.
	Cell outer = construct("a: 1 in: none");
	Cell w = word_of("in");
	object::put(&outer, &w, &inner, false);
	EXPECT_EQ(mold_of(outer), "make object! [\n    a: 1\n    in: make object! [\n        b: 2\n    ]\n]");
}

TEST_F(ObjectBasics, AnObjectHoldingItselfMoldsAsEllipsisInside) {
	Cell o = construct("a: 1 me: none");
	Cell w = word_of("me");
	object::put(&o, &w, &o, false);
	EXPECT_EQ(mold_of(o, {.flat = true}), "make object! [a: 1 me: make object! [...]]");
	EXPECT_EQ(form_of(o), "a: 1\nme: make object! [...]");
	// The cycle records made while molding and forming must all be gone again, or what is left
	// would reach into later work on the same objects.
	EXPECT_EQ(cycles::count, 0u);
}

// The shorter object sorts first, and different words make objects unequal even when the values
// agree. Values compare loosely under COMP_EQUAL: 1 equals 1.0, a equals 'a, and "A" equals "a",
// which the strict operator tells apart. COMP_SAME wants the very same object, so two with equal
// fields fail it.
TEST_F(ObjectBasics, CompareOrdersByFieldCountWordsThenValues) {
	struct Case {
		const char* a;
		const char* b;
		CompareOp op;
		int32_t result;
	} cases[] = {
		{"x: 1 y: 2", "x: 1 y: 2", COMP_EQUAL, 0},
		{"x: 1 y: 2", "x: 1 y: 2", COMP_SAME, -1},
		{"x: 1", "x: 1 y: 2", COMP_SORT, -1},
		{"x: 1 y: 2", "x: 1", COMP_SORT, 1},
		{"x: 1", "y: 1", COMP_EQUAL, -1},
		{"x: 1", "x: 2", COMP_LESSER, -1},
		{"x: 1", "x: 1.0", COMP_EQUAL, 0},
		{"x: 1", "x: \"1\"", COMP_EQUAL, 1},
		{"x: a", "x: 'a", COMP_EQUAL, 0},
		{"x: a", "x: 'b", COMP_EQUAL, 1},
		{"x: \"A\"", "x: \"a\"", COMP_EQUAL, 0},
		{"x: \"A\"", "x: \"a\"", COMP_STRICT_EQUAL, -1},
	};
	for (const Case& c : cases) {
		Cell a = construct(c.a), b = construct(c.b);
		int32_t r = object::compare(&a, &b, c.op);
		// Only the sign of the answer is compared, so the size of a nonzero result is left open.
		EXPECT_EQ(r < 0 ? -1 : r > 0 ? 1 : 0, c.result) << c.a << " / " << c.b << " op " << c.op;
	}
	Cell o = construct("x: 1");
	EXPECT_EQ(object::compare(&o, &o, COMP_SAME), 0);
	Cell i = int_cell(1);
	EXPECT_EQ(object::compare(&o, &i, COMP_EQUAL), COMPARE_UNRELATED);
}

// Comparing the me fields leads back to comparing a with b. The pair already under way must count
// as equal for the comparison to end with 0.
TEST_F(ObjectBasics, SelfContainingObjectsCompareWithoutEndlessRecursion) {
	Cell a = construct("me: none"), b = construct("me: none");
	Cell w = word_of("me");
	object::put(&a, &w, &a, false);
	object::put(&b, &w, &b, false);
	EXPECT_EQ(object::compare(&a, &b, COMP_EQUAL), 0);
	EXPECT_EQ(cycles::count, 0u);
}

// values gives the fields as they are, while body ticks words and paths, so that evaluating it
// would yield them again instead of looking them up.
TEST_F(ObjectBasics, ReflectAnswersWordsValuesBodyClassAndFlags) {
	Cell o = construct("a: 1 w: word p: none");
	Cell p = value_of("x/y");
	Cell pw = word_of("p");
	// put marks p as changed, whereas the fields filled by construct are not marked, so reflecting
	// changed gives just [p].
	object::put(&o, &pw, &p, false);
	auto reflect = [&](const char* what) {
		Cell r = o;
		return *object::reflect(&r, sym(what));
	};
	EXPECT_EQ(mold_of(reflect("words"), {.flat = true}), "[a w p]");
	EXPECT_EQ(mold_of(reflect("values"), {.flat = true}), "[1 word x/y]");
	EXPECT_EQ(mold_of(reflect("body")), "[\n    a: 1\n    w: 'word\n    p: 'x/y\n]");
	Cell id = reflect("class");
	EXPECT_EQ(cell::get_integer(&id), object::class_of(&o));
	EXPECT_EQ(mold_of(reflect("changed"), {.flat = true}), "[p]");
	EXPECT_EQ(mold_of(reflect("owner")), "false");
	EXPECT_EQ(mold_of(reflect("events?")), "false");
	Cell words = reflect("words");
	EXPECT_EQ(block::vs_head(&words)[1].data1, o.data1) << "the words are bound to the object";
	EXPECT_EQ(raised_code([&] { reflect("spec"); }), int32_t(errors::id::internal_not_done.code()));
}

TEST_F(ObjectBasics, PathStepsGetAndSetFieldsAndReportMissingOnes) {
	Cell o = construct("a: 1 u: none");
	Cell u = word_of("u");
	Cell unset;
	cell::make_unset(&unset);
	object::put(&o, &u, &unset, false);
	Cell path = value_of("o/a");
	// A null value reads the field and any other value sets it; get asks for the behaviour of a
	// get-path. The path cell stays o/a whatever the name, since the step itself is passed apart
	// from it.
	auto step = [&](const char* name, const Cell* value, bool get = false) {
		Cell e = word_of(name);
		return object::eval_path(&o, &e, const_cast<Cell*>(value), &path, nullptr, nullptr, 1, false, get, true, false);
	};
	Cell two = int_cell(2);
	EXPECT_EQ(cell::get_integer(step("A", nullptr)), 1) << "letter case is ignored";
	step("a", &two);
	EXPECT_EQ(cell::get_integer(step("a", nullptr)), 2);
	EXPECT_TRUE(cell::is(step("u", nullptr, true), T_UNSET)) << "a get-path takes unset as it is";
	struct Case {
		const char* name;
		bool set;
		errors::Id id;
	} cases[] = {
		{"missing", false, errors::id::script_unset_path},
		{"u", false, errors::id::script_unset_path},
		{"missing", true, errors::id::script_invalid_path},
		{"self", true, errors::id::script_invalid_path},
	};
	// Reading a missing field and reading an unset one raise the same error, while setting a
	// missing field raises another. self cannot be set through a path either, and is refused like
	// a missing word.
	for (const Case& c : cases)
		EXPECT_EQ(raised_code([&] { step(c.name, c.set ? &two : nullptr); }), int32_t(c.id.code())) << c.name;
	Cell i = int_cell(1);
	EXPECT_EQ(raised_code([&] {
		object::eval_path(&o, &i, nullptr, &path, nullptr, nullptr, 1, false, false, true, false);
	}),
		int32_t(errors::id::script_invalid_path.code()));
}

// The two differ on a missing word: select answers none, put raises an error. They also differ on
// a key that is not a word, each with its own error code.
TEST_F(ObjectBasics, PutAndSelectTakeWordKeysOnly) {
	Cell o = construct("a: 1");
	Cell a = word_of("a"), b = word_of("b"), one = int_cell(1), s = value_of("\"a\"");
	Cell nine = int_cell(9);
	EXPECT_EQ(cell::get_integer(object::put(&o, &a, &nine, false)), 9);
	EXPECT_EQ(cell::get_integer(object::select(&o, &a, nullptr, false, false, false, false, nullptr, nullptr, false, false)), 9);
	EXPECT_TRUE(cell::is(object::select(&o, &b, nullptr, false, false, false, false, nullptr, nullptr, false, false), T_NONE));
	EXPECT_EQ(raised_code([&] { object::put(&o, &s, &one, false); }), int32_t(errors::id::script_invalid_key_type.code()));
	EXPECT_EQ(raised_code([&] { object::put(&o, &b, &one, false); }), int32_t(errors::id::script_invalid_path.code()));
	EXPECT_EQ(raised_code([&] {
		object::select(&o, &one, nullptr, false, false, false, false, nullptr, nullptr, false, false);
	}),
		int32_t(errors::id::script_invalid_type.code()));
}

TEST_F(ObjectBasics, CopySharesSeriesUnlessDeepAndRefusesPart) {
	Cell o = construct("s: \"ab\" b: [1 [2]] f: %file");
	Cell shallow, deep;
	Cell src = o;
	// A shallow copy has its own context, hence another data1, but keeps the class id because the
	// words are the same. Its series cells still point to the original's series.
	object::copy(&src, &shallow, nullptr, false, nullptr);
	object::copy(&src, &deep, nullptr, true, nullptr);
	EXPECT_EQ(object::class_of(&shallow), object::class_of(&o));
	EXPECT_NE(shallow.data1, o.data1);
	for (const char* f : {"s", "b", "f"}) {
		EXPECT_EQ(field(shallow, f).data2, field(o, f).data2) << f;
		EXPECT_NE(field(deep, f).data2, field(o, f).data2) << f;
	}
	Cell original = field(o, "b"), copied = field(deep, "b");
	EXPECT_NE(block::vs_head(&copied)[1].data2, block::vs_head(&original)[1].data2) << "nested blocks too";
	EXPECT_EQ(mold_of(deep, {.flat = true}), mold_of(o, {.flat = true}));
	Cell part = int_cell(1);
	EXPECT_EQ(raised_code([&] { object::copy(&src, &deep, &part, false, nullptr); }),
		int32_t(errors::id::script_invalid_refine_arg.code()));
}

// The deep flag is off, so the types argument alone makes the string copied; the block, not being
// of that type, stays shared.
TEST_F(ObjectBasics, CopyWithTypesCopiesOnlyThoseTypes) {
	Cell o = construct("s: \"ab\" b: [1]");
	Cell types = datatype_value(T_STRING);
	Cell copied;
	object::copy(&o, &copied, nullptr, false, &types);
	EXPECT_NE(field(copied, "s").data2, field(o, "s").data2);
	EXPECT_EQ(field(copied, "b").data2, field(o, "b").data2);
}

// The flags can be cleared but not set by hand: modify takes none for changed and refuses other
// values such as 1.
TEST_F(ObjectBasics, ModifyClearsTheAssignedFlagsWithNoneOnly) {
	Cell o = construct("a: 1 b: 2");
	Cell a = word_of("a"), one = int_cell(1);
	object::put(&o, &a, &one, false);
	Cell changed = word_of("changed"), none_value;
	cell::make_none(&none_value);
	auto changed_words = [&] {
		Cell r = o;
		return mold_of(*object::reflect(&r, sym("changed")), {.flat = true});
	};
	EXPECT_EQ(changed_words(), "[a]") << "assigning the same value still marks the field";
	EXPECT_EQ(raised_code([&] { object::modify(&o, &changed, &one, false); }), int32_t(errors::id::script_invalid_arg.code()));
	object::modify(&o, &changed, &none_value, false);
	EXPECT_EQ(changed_words(), "[]");
}

// A block fills the fields in order and leaves none in those it is too short for. With some, a
// none item keeps the old value, so [7 none 9] leaves b at 2. With only, the whole block goes into
// each field as one value.
TEST_F(ObjectBasics, SetManyFromBlockObjectOrOneValue) {
	struct Case {
		const char* source;
		bool only, any, some;
		const char* result;
	} cases[] = {
		{"[7 8 9]", false, false, false, "[a: 7 b: 8 c: 9]"},
		{"[7]", false, false, false, "[a: 7 b: none c: none]"},
		{"[7 none 9]", false, false, true, "[a: 7 b: 2 c: 9]"},
		{"5", false, false, false, "[a: 5 b: 5 c: 5]"},
		{"[7 8]", true, false, false, "[a: [7 8] b: [7 8] c: [7 8]]"},
	};
	for (const Case& c : cases) {
		Cell o = construct("a: 1 b: 2 c: 3");
		Cell v = value_of(c.source);
		// With only the block is stored as it is, so its items need no such conversion.
		if (cell::is(&v, T_BLOCK) && !c.only) {
			// `none` in the notation is a word: make it the none value.
			for (Cell* e = block::vs_head(&v); e < block::vs_tail(&v); e++)
				if (cell::is(e, T_WORD) && symbol::same_name(e->data2, words::sym_none)) cell::make_none(e);
		}
		object::set_many(&o, &v, c.any, c.only, c.some);
		EXPECT_EQ(mold_of(o, {.flat = true}), std::string("make object! ") + c.result) << c.source;
	}
	Cell o = construct("a: 1 b: 2 c: 3");
	// An object as source is matched by word, not by position: C fills c despite its case, z has
	// no field to go to and is skipped, and b, absent from the source, keeps 2.
	Cell from = construct("C: 30 z: 0 a: 10");
	object::set_many(&o, &from, false, false, false);
	EXPECT_EQ(mold_of(o, {.flat = true}), "make object! [a: 10 b: 2 c: 30]");
	// The 1 just provides a cell to overwrite with unset. Without any, an unset item raises an
	// error; with it, the unset value is stored in the first field.
	Cell unset_block = load("1");
	cell::make_unset(block::vs_head(&unset_block));
	EXPECT_EQ(raised_code([&] { object::set_many(&o, &unset_block, false, false, false); }),
		int32_t(errors::id::script_need_value.code()));
	object::set_many(&o, &unset_block, true, false, false);
	EXPECT_TRUE(cell::is(object::get_values(&o), T_UNSET));
}

using ObjectScripts = ObjectScript;

// Unlike construct, make runs the spec as code bound to the new object: b: a * 10 reads the a set
// just before it, and a nested spec still sees the outer fields, so a + 1 gives 2. With a
// prototype, b is replaced in its place and c is added at the end.
TEST_F(ObjectScripts, MakeEvaluatesTheSpecInTheNewObject) {
	struct Case {
		const char* source;
		const char* molded;
	} cases[] = {
		{"make object! [a: 1 + 2 b: \"x\"]", "make object! [a: 3 b: \"x\"]"},
		{"make object! [a: b: 5]", "make object! [a: 5 b: 5]"},
		{"make object! [a: 1 b: a * 10]", "make object! [a: 1 b: 10]"},
		{"make object! [a: 1 inner: make object! [b: a + 1]]", "make object! [a: 1 inner: make object! [b: 2]]"},
		{"make object! []", "make object! []"},
		{"make make object! [a: 1 b: 2] [b: 20 c: 30]", "make object! [a: 1 b: 20 c: 30]"},
	};
	for (const Case& c : cases) EXPECT_EQ(molded(c.source, {.flat = true}), c.molded) << c.source;
}

TEST_F(ObjectScripts, SelfIsTheObjectWhileTheSpecRunsAndAfter) {
	run("o: make object! [a: 1 me: self]");
	Cell o = run("o"), me = run("o/me");
	EXPECT_TRUE(cell::is(&me, T_OBJECT));
	// Equal data1 means both cells refer to one context, so me is the object itself and not a
	// copy.
	EXPECT_EQ(me.data1, o.data1);
	EXPECT_EQ(mold_of(run("o/me/a")), "1");
}

// The last case has the same words as p but is made from object!, so it gets its own class id: the
// id follows descent from the prototype, not a match of words.
TEST_F(ObjectScripts, MakeFromAPrototypeKeepsTheClassUnlessWordsAreAdded) {
	run("p: make object! [a: 1 b: [1]]");
	Cell p_class = run("reflect p 'class");
	int32_t p = cell::get_integer(&p_class);
	struct Case {
		const char* source;
		bool same_class;
	} cases[] = {
		{"reflect make p [a: 2] 'class", true},
		{"reflect make p [] 'class", true},
		{"reflect make p [c: 3] 'class", false},
		{"reflect make object! [a: 1 b: [1]] 'class", false},
	};
	for (const Case& c : cases) {
		Cell id = run(c.source);
		EXPECT_EQ(cell::get_integer(&id) == p, c.same_class) << c.source;
	}
	// While this spec runs, b already is the new object's copy of the series, so the append
	// reaches q and leaves p with [1].
	run("q: make p [append b 2]");
	EXPECT_EQ(molded("p/b"), "[1]") << "the prototype's series are copied";
	EXPECT_EQ(molded("q/b"), "[1 2]");
}

// get-x has no argument x, so its x is the field of whichever object holds the method. show takes
// x as an argument, which wins over the field. If a copied method kept its old binding, q/get-x
// would answer 1, and r/get-x would answer 2.
TEST_F(ObjectScripts, InheritedMethodsSeeTheNewObjectsFields) {
	run("p: make object! [x: 1 get-x: func [] [x] show: func [x] [x]]");
	run("q: make p [x: 2]");
	EXPECT_EQ(molded("q/get-x"), "2");
	EXPECT_EQ(molded("p/get-x"), "1");
	EXPECT_EQ(molded("q/show 5"), "5") << "arguments still shadow fields";
	run("r: copy q  r/x: 3");
	EXPECT_EQ(molded("r/get-x"), "3") << "copy rebinds methods too";
	EXPECT_EQ(molded("q/get-x"), "2");
}

// Both a path assignment and put notify, each adding word, old and new value to the log. The third
// assignment stores 10 over 10 and is still reported, as a 10 10.
TEST_F(ObjectScripts, OnChangeRunsWithTheWordTheOldAndTheNewValue) {
	run("log: copy []");
	run("o: make object! [a: 1 b: 2 on-change*: func [word old new] [append log word append log old append log new]]");
	EXPECT_EQ(molded("log"), "[]") << "assignments of the spec itself do not notify";
	run("o/a: 10");
	run("put o 'b 20");
	run("o/a: 10");
	EXPECT_EQ(molded("log", {.flat = true}), "[a 1 10 b 2 20 a 10 10]");
	EXPECT_EQ(molded("o/a"), "10");
	EXPECT_EQ(molded("reflect o 'events?"), "true");
	Cell log = run("log");
	EXPECT_EQ(block::vs_head(&log)->data1, run("o").data1) << "the word is bound to the object";
}

TEST_F(ObjectScripts, AHandlerRedefinedWithOtherLocalsIsRecounted) {
	run("log: copy []");
	run("o: make object! [a: 1 on-change*: func [w o n] [append log :n]]");
	run("o/a: 2");
	// The field is set before the notification: the new handler reports its
	// own assignment, with its /local words passed as none.
	run("o/on-change*: func [w o n /local x y] [x: 10 append log x append log y]");
	// The log now holds 2 from the first handler, 10 none from the assignment of the new handler,
	// and 10 none from this line. Keeping the first handler's count of locals, which was zero,
	// would leave x and y without their slots.
	run("o/a: 3");
	EXPECT_EQ(molded("log", {.flat = true}), "[2 10 none 10 none]");
}

// self in the inherited handler must mean q: the log shows 5, the value just set there, where p
// would give 1.
TEST_F(ObjectScripts, InheritedHandlersRunForTheNewObject) {
	run("log: copy []");
	run("p: make object! [a: 1 on-change*: func [w o n] [append log self/a append log w]]");
	run("q: make p []");
	run("q/a: 5");
	EXPECT_EQ(molded("log", {.flat = true}), "[5 a]");
}

// A wrong value in the spec is refused while the object is made. Replacing a working handler by a
// path with something that is not a function ends in a different error.
TEST_F(ObjectScripts, HandlerFieldsMustHoldFunctions) {
	struct Case {
		const char* source;
		errors::Id id;
	} cases[] = {
		{"make object! [on-change*: 1]", errors::id::script_bad_field_set},
		{"make object! [on-deep-change*: \"x\"]", errors::id::script_bad_field_set},
		{"o: make object! [a: 1 on-change*: func [w o n] []] o/on-change*: 5 o/a: 2", errors::id::script_invalid_obj_evt},
		{"make object! 5", errors::id::syntax_malconstruct},
	};
	for (const Case& c : cases) EXPECT_EQ(error_code(c.source), int32_t(c.id.code())) << c.source;
}

// ownership::check is called directly in place of the series actions, with the action word, index,
// part and, in the first call, the new value. Where no value is given the handler receives none.
TEST_F(ObjectScripts, OnDeepChangeRunsForSeriesOwnedByAField) {
	run("log: copy []");
	run("o: make object! [b: [1 [2]] s: \"ab\" "
		"on-deep-change*: func [owner word target action new index part] "
		"[append log word append log action append log new append log index append log part]]");
	EXPECT_EQ(molded("reflect o 'owner"), "true");
	Cell o = run("o");
	Cell b = field(o, "b"), s = field(o, "s");
	Cell* inner = block::vs_head(&b) + 1;
	Cell seven = int_cell(7);
	EXPECT_TRUE(ownership::check(&b, words::w_append, 1, 1, &seven));
	// The inner block is not itself a field, yet its change is reported under b, the field through
	// which the object owns it.
	EXPECT_TRUE(ownership::check(inner, words::w_appended, 0, 2));
	EXPECT_TRUE(ownership::check(&s, words::w_changed, 1, 1));
	EXPECT_EQ(molded("log", {.flat = true}), "[b append 7 1 1 b appended none 0 2 s changed none 1 1]");
	Cell plain = load("[1]");
	EXPECT_FALSE(ownership::check(&plain, words::w_append, 0, 1)) << "a series no object owns";
}

// A handler field is dropped from the normal mold, so the first object with on-change* shows just
// f; with all set it is kept, as in the last case.
TEST_F(ObjectScripts, ObjectsMoldInsideBlocksAndThemselves) {
	run("o: make object! [a: 1 me: none]");
	run("o/me: o");
	EXPECT_EQ(molded("o"), "make object! [\n    a: 1\n    me: make object! [...]\n]");
	EXPECT_EQ(molded("reduce [o]", {.flat = true}), "[make object! [a: 1 me: make object! [...]]]");
	EXPECT_EQ(molded("make object! [f: func [x] [x] on-change*: func [w o n] []]", {.flat = true}),
		"make object! [f: func [x][x]]")
		<< "handler fields are left out unless /all";
	EXPECT_EQ(molded("make object! [f: 1 on-change*: func [w o n] []]", {.all = true, .flat = true}),
		"make object! [f: 1 on-change*: func [w o n][]]");
}

}  // namespace
}  // namespace vyn::test::objects
