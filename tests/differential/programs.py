"""Random Vyn programs of the kinds where a fast path of the evaluator may go
silently wrong: loops over numbers, strings, blocks and maps; functions with
locals, refinements and recursion; paths of every form; objects made from a
prototype; words rebound between runs; code changed while it runs; errors
and exits raised half-way.

A program is a list of lines, each one statement that the console evaluates
on its own (so that dropping a line leaves a program). Every loop is bounded
by a count, or by a counter stepped in its own condition; recursion by a
depth argument; nothing reads or writes a file. The same seed always makes
the same program.
"""
import random

# Names every program defines first, so that any later line may use them.
PRELUDE = [
    "x: 0 n: 0 k: 3 w: 0 u: 0",
    's: copy "ab"',
    "b: copy [1 2 3 4 5]",
    "m: make map! [a 1 b 2 c 3]",
    'proto: make object! [v: 1 name: "p" bump: func [d] [v: v + d] twice: does [v * 2]]',
    "o: make proto [v: 5]",
    "saved-plus: :+ saved-times: :*",
    "f0: func [a c] [a + c]",
    "grid: reduce [copy [0 1 0] copy [1 0 1] copy [0 0 1]] flags: append/dup copy [] false 4",
    'watched: make object! [cells: copy [1 2 3] seen: 0 on-deep-change*: func [o w t a n i p] [seen: seen + 1]]',
]


class Generator:
    def __init__(self, seed):
        self.r = random.Random(seed)
        self.functions = ["f0"]   # two arguments each
        self.loop_vars = []       # integer words bound by the loops around
        self.depth = 0
        self.counter = 0

    # -------------------------------------------------------------- helpers

    def pick(self, *choices):
        return self.r.choice(choices)

    def small(self, low=0, high=9):
        return str(self.r.randint(low, high))

    def fresh(self, stem):
        self.counter += 1
        return f"{stem}{self.counter}"

    # ---------------------------------------------------------- expressions

    def number(self, depth=0):
        """An expression whose value is mostly a number."""
        r = self.r.random()
        if depth > 2 or r < 0.3:
            return self.atom()
        if r < 0.65:
            # Operators run left to right: a compound operand is put in parens.
            op = self.pick("+", "+", "-", "*", "//", "+", "-")
            right = self.number(depth + 1)
            if op == "//":
                right = self.small(1, 7)
            return f"({self.number(depth + 1)} {op} {right})"
        if r < 0.8 and self.functions:
            return f"({self.r.choice(self.functions)} {self.atom()} {self.atom()})"
        return self.pick(
            "length? b", "length? s", "o/v", "o/twice", "x", "n",
            f"any [b/{self.small(1, 9)} {self.small()}]",
            f"either {self.condition(depth + 1)} [{self.atom()}] [{self.atom()}]",
            f"pick b {self.small(1, 6)}",
            f"(m/{self.pick('a', 'b', 'c')} + 0)",
            f"b/({self.small(1, 4)} + 1)",
            f"mod {self.atom()} {self.small(-2, 7)}",
            f"({self.atom()} // {self.atom()})",
            f"any [last b 0]",
        )

    def atom(self):
        choices = ["x", "n", "k", self.small(), self.small(-3, 20), "1.5", "b/1", "b/2", "m/a", "o/v"]
        if self.loop_vars:
            choices += self.loop_vars * 3
            choices.append(f"b/:{self.r.choice(self.loop_vars)}")
        return self.r.choice(choices)

    def condition(self, depth=0):
        a, c = self.number(depth + 1), self.number(depth + 1)
        return self.pick(f"{a} < {c}", f"{a} = {c}", f"even? {a}", f"{a} >= {c}",
                         f"all [{a} > 1 {c}]", f"any [{a} = 2 none]",
                         "empty? b", "not empty? s", "last? b", f"empty? skip b {a}")

    def text(self):
        # Never s itself: appending a string to itself in a loop doubles it each time.
        return self.pick('"xy"', f"form {self.atom()}", f'rejoin ["t" {self.atom()}]',
                         "copy/part s 2", f'pick "abcdef" {self.small(1, 6)}', "uppercase copy/part s 3")

    def lit_block(self):
        n = self.r.randint(0, 5)
        return "[" + " ".join(self.pick(self.small(), self.small(), '"q"', "1.5", "none") for _ in range(n)) + "]"

    # ----------------------------------------------------------- statements

    def simple(self):
        """One statement of a loop or function body."""
        i = self.atom()
        choices = [
            lambda: f"x: x + {self.number()}",
            lambda: f"n: n + 1",
            lambda: f"x: n: {self.number()}",
            lambda: f"append b {self.number()}",
            lambda: f"append s {self.text()}",
            lambda: f"m/{self.pick('a', 'b', 'd')}: {self.number()}",
            lambda: f"put m {self.pick('1', '2', quote('z'))} {self.number()}",
            lambda: f"poke b {self.small(1, 5)} {self.number()}",
            lambda: f"b/{self.small(1, 5)}: {self.number()}",
            lambda: f"b/({self.small(0, 3)} + 1): x: {self.number()}",
            lambda: f"o/bump {self.number()}",
            lambda: f"o/v: o/v + {self.atom()}",
            lambda: f"x: x + o/twice",
            lambda: f"x: any [m/zz b/{self.small(6, 9)} {i}]",
            lambda: f"x: either all [b/1 m/a o/v] [{i}] [0]",
            lambda: f"if (length? b) > 12 [clear skip b 5]",
            lambda: f"if (length? s) > 20 [clear skip s 4]",
        ]
        if self.loop_vars:
            v = self.r.choice(self.loop_vars)
            choices += [
                lambda: f"b/:{v}: {self.number()}",
                lambda: f"if {self.condition()} [break]",
                lambda: f"if {self.condition()} [continue]",
                lambda: f"x: x + any [b/:{v} 0]",
                lambda: f"unless any [flags/:{v} b/:{v}] [flags/:{v}: true x: x + 1]",
                lambda: f"if all [flags/:{v} {self.condition()}] [flags/:{v}: false]",
                lambda: f"grid/(1 + ({v} // 3))/:{v}: {self.number()}",
                lambda: f"x: x + any [grid/:{v}/:{v} 0]",
                lambda: f"flags/:{v}: b/:{v}: {self.atom()}",
                lambda: f"if any [flags/:{v} b/{self.small(1, 9)} b/:{v}] [x: x + 1]",
                lambda: f"x: either all [b/:{v} b/{self.small(1, 9)} flags/:{v}] [x + 1] [x - 1]",
            ]
        return self.r.choice(choices)()

    def body(self):
        self.depth += 1
        parts = []
        for _ in range(self.r.randint(1, 3)):
            nest = self.depth < 3
            if nest and self.r.random() < 0.2:
                parts.append(self.loop())
            elif nest and self.r.random() < 0.2:
                parts.append(f"if {self.condition()} [{self.body()}]")
            elif nest and self.r.random() < 0.1:
                parts.append(f"either {self.condition()} [{self.body()}] [{self.body()}]")
            else:
                parts.append(self.simple())
        self.depth -= 1
        return " ".join(parts)

    def loop(self):
        count = self.small(0, 12)
        kind = self.r.randrange(7)
        if kind == 0:
            var = self.fresh("i")
            self.loop_vars.append(var)
            text = f"repeat {var} {count} [{self.body()}]"
            self.loop_vars.pop()
            return text
        if kind == 1:
            return f"loop {count} [{self.body()}]"
        if kind == 2:
            var = self.fresh("e")
            source = self.pick("copy b", self.lit_block(), "[1 2 3 4]")
            self.loop_vars.append(var)
            text = f"foreach {var} {source} [if number? {var} [{self.body()}]]"
            self.loop_vars.pop()
            return text
        if kind == 3:
            var = self.fresh("c")
            return f"foreach {var} copy s [append s {var} if (length? s) > 30 [break]]"
        if kind == 4:
            guard = self.fresh("w")
            return f"{guard}: 0 while [({guard}: {guard} + 1) <= {count}] [{self.body()}]"
        if kind == 5:
            # The counter steps first, and ends the loop even when a
            # continue passed over the condition at the end.
            guard = self.fresh("u")
            return (f"{guard}: 0 until [{guard}: {guard} + 1 if {guard} > {int(count) + 1} [break] "
                    f"{self.body()} {guard} >= {count}]")
        key, val = self.fresh("p"), self.fresh("q")
        return f"foreach [{key} {val}] [a 1 b 2 c 3] [m/:{key}: {val} + {self.atom()}]"

    # ---------------------------------------------------------------- lines

    def line(self):
        kinds = [
            (8, self.loop),
            (3, self.define_function),
            (3, self.call_functions),
            (2, self.recursion),
            (2, self.pure_calls),
            (2, self.settled_calls),
            (3, self.paths),
            (3, self.grids),
            (3, self.objects),
            (2, self.rebind),
            (2, self.typed_calls),
            (2, self.value_natives),
            (3, self.code_change),
            (3, self.code_writes),
            (3, self.errors_and_exits),
            (3, self.branches),
            (3, self.cases),
            (2, self.copies),
            (2, self.texts),
            (1, lambda: self.pick("b", "s", "m", "o/v", "x", "n", "mold o")),
            (1, lambda: f"x: {self.number()}"),
        ]
        total = sum(weight for weight, _ in kinds)
        at = self.r.uniform(0, total)
        for weight, make in kinds:
            at -= weight
            if at <= 0:
                return make()
        return kinds[0][1]()

    def define_function(self):
        name = self.fresh("f")
        saved = self.loop_vars
        self.loop_vars = ["a", "c", "t"]
        body = self.body()
        self.loop_vars = saved
        refinement = self.pick("", " /opt d", " /opt d /more")
        tail = ""
        if refinement:
            tail = f" if opt [t: t + d]"
            if "more" in refinement:
                tail += " if more [t: t * 2]"
        line = f"{name}: func [a c{refinement} /local t] [t: a + c {body}{tail} t]"
        if name not in self.functions:
            self.functions.append(name)
        return line

    def call_functions(self):
        f = self.r.choice(self.functions)
        args = f"{self.atom()} {self.atom()}"
        return self.pick(
            f"x: {f} {args}",
            f"repeat {self.fresh('i')} {self.small(1, 9)} [x: x + {f} {args}]",
            f"x: 0 loop {self.small(1, 9)} [x: {f} x {self.atom()}]",
            f"reduce [{f} {args} attempt [{f}/opt {args} 2]]",
        )

    def recursion(self):
        name = self.fresh("r")
        depth = self.small(0, 25)
        return self.pick(
            f"{name}: func [d acc] [either d <= 0 [acc] [{name} d - 1 acc + d]] {name} {depth} 0",
            f"{name}: func [d] [either d < 2 [d] [({name} d - 1) + {name} d - 2]] {name} {self.small(0, 12)}",
            f"{name}: func [d /local t] [t: d if d > 0 [t: t + {name} d - 1] t] {name} {depth}",
        )

    def pure_calls(self):
        # Functions that change nothing, called over and over from a loop
        # while a function they call is redefined, a global they read
        # changes, or they meet a value their compiled form does not take.
        name = self.fresh("p")
        inner = self.fresh("p")
        glob = self.fresh("g")
        count = self.small(1, 6)
        value = self.pick(self.atom(), quote("s"), "none", "[1 2]", "1.5")
        return self.pick(
            f"{inner}: func [a] [reduce [a]] {name}: func [t] [{inner} t/1] x: copy [] "
            f"repeat i {count} [append x {name} reduce [i] if i = 2 [{inner}: func [a] [a * 10]]] x",
            f"{glob}: 1 {name}: func [t] [reduce [t {glob}]] x: copy [] repeat i {count} [append x {name} i {glob}: {value}] x",
            f"{name}: func [t] [either t/1 [t/1] [0]] x: copy [] "
            f"foreach v reduce [[1] [none] [{value}] {quote('ab')} [[3]]] [append x attempt [{name} v]] x",
            f"{name}: func [t] [t/2] x: 0 r: try [repeat i {count} [x: x + {name} reduce [i i * 2] if i = 2 [x: {name} 5]]] reduce [x error? r]",
        )

    def settled_calls(self):
        # Functions called more times than it takes to settle which form
        # their bodies run in, then changed: the body edited in place, the
        # function redefined, an error, a return or an exit met.
        name = self.fresh("s")
        count = self.r.randint(9, 14)
        at = self.small(1, count)
        return self.pick(
            f"{name}: func [t] [either empty? t [0] [1 + {name} next t]] x: 0 "
            f"repeat i {count} [x: x + {name} [1 2 3] if i = {at} [poke body-of :{name} 4 [{self.small(2, 9)}]]] x",
            f"n: 1 {name}: func [k] [n: n * 3 + 1 // 1000 n // k] x: 0 "
            f"repeat i {count} [x: x + {name} 7 if i = {at} [poke body-of :{name} 4 {self.small(2, 9)}]] x",
            f"{name}: func [a] [a + 1] x: 0 repeat i {count} [x: x + {name} i if i = {at} [{name}: func [a] [a * 2]]] x",
            f"{name}: func [a] [a + 1] x: 0 r: try [repeat i {count} [x: x + {name} i if i = {at} [{name}: func [a] [a / 0]]]] "
            f"reduce [x error? r]",
            f"{name}: func [a] [loop 3 [if a > {at} [return a * 10]] a] x: 0 repeat i {count} [x: x + {name} i] x",
            f"{name}: func [a] [foreach e [1 2 3] [if e = a [n: n + 1 exit]] a] n: 0 repeat i {count} [{name} i] n",
            f"{name}: func [a /local t] [if a = {at} [t: a] t] x: copy [] repeat i {count} [append x {name} i] x",
            # A branch's word turned from a function into a value, a loop's test from one function into another.
            f"k{name}: func [] [1] {name}: func [c] [either c [k{name} + 1] [0]] x: copy [] "
            f"repeat i {count} [append x {name} odd? i if i = {at} [k{name}: {self.small(2, 9)}]] x",
            f"{name}: func [s] [not empty? s] x: 0 s: [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15] "
            f"while [{name} s] [s: next s x: x + 1 if x = {at} [{name}: func [s] [false]]] x",
        )

    def paths(self):
        i = self.small(1, 5)
        return self.pick(
            f"reduce [b/{i} b/:k b/({i} - 1 + 1) m/a m/({quote('b')}) o/v]",
            f"q: b/{i}: m/c: o/v: {self.number()} reduce [q b/{i} m/c o/v]",
            f"nest: reduce [copy b make map! [k [1 2 3]] o] nest/1/{i}: 7 nest/2/k/2: 9 nest/3/v: 4 reduce [nest/1/{i} nest/2/k nest/3/v]",
            f"reduce [any [b/9 m/zz o/v] all [b/1 m/a b/{i}] any [m/zz none]]",
            f"repeat {self.fresh('j')} 5 [b/:k: b/:k + 1 m/(k): {self.atom()}] reduce [b m]",
            f"g: :b/{i} x: :m/a reduce [g x]",
            f"k: {self.small(1, 5)} b/:k: k * 10 b",
        )

    def grids(self):
        """Paths of get-words and parens into nested blocks, read and set
        from loops and function bodies, with chained stores, stores into
        the running code and into blocks an object's field owns."""
        i, j = self.fresh("y"), self.fresh("z")
        count = self.small(0, 5)
        name = self.fresh("nb")
        cell = self.pick(f"grid/:{i}/:{j}", f"grid/({i})/:{j}", f"grid/:{i}/({j} + 0)")
        return self.pick(
            f"x: 0 repeat {i} 3 [repeat {j} 3 [x: x + {cell} {cell}: {cell} + {self.atom()}]] reduce [x grid]",
            f"repeat {i} {count} [unless any [flags/:{i} b/:{i}] [flags/:{i}: b/:{i}: true] flags/:{i}: false] reduce [flags b]",
            f"{name}: func [g r c /local t] [t: 0 repeat {j} 3 [if {j} <> c [t: t + g/:r/:{j}]] g/:r/:c: t t] reduce [{name} grid 1 2 {name} grid {self.small(1, 4)} {self.small(1, 3)}]",
            f"x: 0 repeat {i} {count} [flags/:{i}: grid/1/:{i}: x: {self.number()}] reduce [x flags grid/1]",
            f"repeat {i} {count} [watched/cells/:{i}: {i} * 2] reduce [watched/cells watched/seen]",
            f"code: [x: 1 x: 2] x: 0 repeat {i} {count} [do code code/4: {i}] reduce [x code]",
            f"{i}: {self.pick('0', '4', '-1', '1.5', quote('k'), 'none')} attempt [grid/:{i}/1: 5] attempt [x: grid/:{i}/1] reduce [x grid]",
            f"o/v: copy [1 2 3] repeat {i} 3 [o/v/:{i}: o/v/:{i} * 10] o/v",
            f"x: 0 foreach r grid [repeat {j} 3 [either r/:{j} = 1 [x: x + {j}] [r/:{j}: {self.atom()}]]] reduce [x grid]",
        )

    def objects(self):
        count = self.small(1, 8)
        return self.pick(
            f"objs: copy [] repeat {self.fresh('i')} {count} [append objs make proto [v: {self.atom()}]] x: 0 foreach ob objs [ob/bump {self.atom()} x: x + ob/twice] x",
            f"o: make proto [v: {self.number()} bump: func [d] [v: v * d]] o/bump 2 o/twice",
            f"o: make o [v: v + 1 twice: does [v * 3]] loop {count} [o/bump 1] o/twice",
            f"proto: make proto [extra: {self.atom()} bump: func [d] [v: v + d + extra]] ob: make proto [] ob/bump 1 ob/v",
            f"loop {count} [o/bump 1 x: x + o/v] x",
            # Methods that set their object's fields, over more objects of one
            # prototype than the lookups of single objects keep.
            f"mover: make object! [p: 0 q: {self.atom()} step: func [d] [p: p + d q: negate q if p > {count} [p: p - d * 2] p]] "
            f"objs: collect [repeat {self.fresh('i')} {self.pick('3', '700', '1300')} [keep make mover [p: {self.small()}]]] "
            f"x: 0 loop 2 [foreach ob objs [x: x + ob/step {self.atom()} ob/q: ob/q + 1]] reduce [x reflect objs/1 'changed]",
            f"seen: 0 watched: make proto [on-change*: func [wd old new] [seen: seen + 1]] "
            f"loop {count} [watched/bump {self.atom()}] reduce [seen watched/v]",
            f"other: make object! [name: 0 v: {self.atom()} twice: does [v]] x: 0 "
            f"foreach ob reduce [o other o other] [x: x + ob/twice ob/v: ob/v + 1] x",
        )

    def rebind(self):
        f = self.r.choice(self.functions)
        count = self.small(1, 6)
        return self.pick(
            # An operator bound to another action between two runs of the same code.
            f"r1: {f} 2 3 +: :- r2: {f} 2 3 +: :saved-plus reduce [r1 r2]",
            f"x: 0 repeat i {count} [x: x + i] +: :* repeat i {count} [x: x + i] +: :saved-plus x",
            f"+: :- x: 0 loop {count} [x: x + 2] +: :saved-plus x",
            # A function redefined between calls from the same loop.
            f"{f}: func [a c] [a * c] x: 0 repeat i {count} [x: x + {f} i 2] x",
            f"x: 0 repeat i {count} [x: x + {f} i 1 if i = 2 [{f}: func [a c] [a - c]]] x",
            # A library function's word bound to another function while a loop calls it.
            f"em: :empty? x: 0 repeat i {count} [if em b [x: x + 1] if i = 2 [em: func [v] [true]]] x",
            f"md: :mod x: 0 repeat i {count} [x: x + md i 3 if i = 2 [md: func [a c] [a * c]]] x",
            # A word an action's or a library function's argument reads turned
            # from a function into a plain value while a loop calls them, or back.
            f"gv: {self.pick('func [] [1]', '2', 'none')} x: copy [] repeat i {count} [append x attempt [pick [10 20 30] 1 + gv] "
            f"append x attempt [last? pick [[1] [2 3]] gv] if i = 2 [gv: {self.pick('func [] [0]', '1', quote('s'))}]] x",
            # A field or variable whose type changes between runs.
            f"o/v: {self.pick('1.5', quote('str'), 'none', '[1]', '2')} attempt [o/bump 1] o/v",
            f"x: {self.pick('1.5', quote('s'), '1')} loop {count} [x: x + 1] x",
            f"b/1: {self.pick('1.5', quote('t'), '2x3')} attempt [loop {count} [b/1: b/1 + 1]] b",
        )

    def typed_calls(self):
        # Functions with typed and quoted arguments, natives of every argument
        # mode, wrong types caught half-way, and a typed function rebound to
        # another shape while a loop calls it.
        name = self.fresh("k")
        count = self.small(1, 6)
        arg = self.pick(self.atom(), quote("s"), "none", "[1 2]", "'w", "1.5")
        return self.pick(
            f"{name}: func [a [integer! float!] c [integer!]] [a * c] reduce [{name} {self.atom()} 2 attempt [{name} {arg} 3]]",
            f"{name}: func [a [integer!] c [block!]] [append c a] x: copy [] repeat i {count} [{name} i x] x",
            f"{name}: func ['w [word!] :v] [reduce [w :v]] reduce [{name} foo (1 + 2) attempt [{name} 5 6]]",
            f"{name}: func [a [integer!]] [a + 1] x: copy [] repeat i {count} [append x {name} i 2 if i = 2 [{name}: func [a [integer!] c [integer!]] [a * c]]] x",
            f"x: 0 r: try [repeat i {count} [x: x + remainder i {self.pick('3', '0', quote('t'))}]] reduce [x error? r]",
            f"bk: [1 2 3] x: copy [] repeat i {count} [append x pick bk i poke bk 1 i] reduce [x bk]",
            f"{name}: func [a [integer!] c [integer!]] [a - c] r: try [{name} 1 {name} {arg} 2] reduce [error? r]",
        )

    def value_natives(self):
        # Natives that compute a value of plain arguments (run with no frame
        # when no code needs to run for them), wrong types and errors caught
        # half-way, the word rebound while a loop calls it; find of a char in
        # a bitset.
        name = self.fresh("v")
        count = self.small(1, 6)
        arg = self.pick(self.atom(), quote("s"), "none", "'w", "1.5", "-2")
        native = self.pick("shift", "max", "min")
        test = self.pick("zero?", "negative?", "positive?", "sign?", "square-root", "log-2")
        return self.pick(
            f"reduce [attempt [{native} {self.atom()} {arg}] attempt [{test} {arg}] attempt [({native} {arg} 2) + 1]]",
            f"{name}: func [a] [{test} a] x: copy [] repeat i {count} [append x attempt [{name} i - 3]] x",
            f"keep: :{native} x: copy [] repeat i {count} [append x {native} i 2 if i = 2 [{native}: func [a c] [a * c]]] {native}: :keep x",
            f"r: try [repeat i {count} [x: {native} x {arg}]] reduce [x error? r]",
            f"{name}: charset {quote(self.pick('abc', 'xyz', 'a'))} x: copy [] foreach c {quote('abcz')} [append x find {name} c] reduce [x find complement {name} #\"q\"]",
            f"{name}: make map! [] foreach w [a b a c a] [put {name} w {self.pick('1 +', '2 *', '')} any [select {name} w {self.pick('0', 'none', arg)}]] {name}",
            f"x: {self.atom()} reduce [all [x > 1 not x = 3] any [pick b 9 x] 1 + any [pick b 1 0]]",
        )

    def code_change(self):
        count = self.small(2, 7)
        return self.pick(
            f"code: [x: x + 1] x: 0 loop {count} [do code if x = 2 [poke code 4 {self.small(2, 9)}]] x",
            f"body: [x: x + 1 if x < {count} [append body [n: n + 1]]] x: 0 n: 0 loop 3 body reduce [x n]",
            f"body: [x: x + 1] x: 0 loop {count} body append body [x: x * 2] loop {count} body x",
            f"br: [x: x + 1] x: 0 loop {count} [either even? n [do br] [x: x + 10] n: n + 1 change next next br quote -] x",
            f"code: [n: n + 1 if n < 50 [poke code 4 n]] n: 0 loop {count} [do code] reduce [n code]",
            f"f-body: [a + c] g: func [a c] f-body x: g 1 2 poke f-body 2 quote * reduce [x g 1 2]",
            f"blk: [x: x + 1] x: 0 repeat i {count} [do blk if i = 2 [change at blk 3 quote *]] x",
            f"src: [1 2 3] x: 0 foreach e src [x: x + e if e = 2 [append src 4]] x",
            f"br: [x: x + 1 n: n + 2] c: compose/only [if true (br)] x: 0 n: 0 "
            f"loop {count} [do c if x = 2 [{self.pick('remove/part br 4', 'append br [n: n * 3]', 'clear next br')}]] reduce [x n]",
        )

    def code_writes(self):
        """Code run compiled, then edited in place by a native that writes
        blocks, a poke or a set-path: between runs, while it runs, and in a
        copy made before it first ran that shares its compiled form."""
        count = self.small(1, 5)
        at = self.small(1, 3)

        def edit(t):
            i, j = self.small(1, 10), self.small(1, 10)
            value = self.atom()
            return self.pick(
                f"append {t} [x: x + {value}]",
                f"insert at {t} {i} {value}",
                f"change at {t} {i} {value}",
                f"change/part at {t} {i} [n: n * 2] 3",
                f"poke {t} {i} {value}",
                f"{t}/{i}: {value}",
                f"loop 1 [poke {t} {i} {value}]",
                f"loop 1 [{t}/{i}: {value}]",
                f"remove at {t} {i}",
                f"take/part at {t} {i} 2",
                f"clear at {t} {i}",
                f"reverse/part at {t} {i} {self.small(2, 4)}",
                f"swap at {t} {i} at {t} {j}",
                f"put {t} 'n {value}",
                f"remove-each e at {t} {i} [integer? e]",
                f"parse {t} [some [change integer! {value} | skip]]",
                f"sort/part at {t} {i} 2",
            )

        # No attempt around the edit and the run after it: attempt's call
        # would have the code checked again whatever the edit did.
        code = "[x: x + 1 n: n * 2 + x]"
        return self.pick(
            f"cw: {code} x: 0 n: 1 loop {count} cw {edit('cw')} loop {count} cw reduce [x n cw]",
            f"cw: {code} cw2: copy/deep cw x: 0 n: 1 loop {count} cw loop {count} cw2 {edit('cw2')} "
            f"loop {count} cw2 loop {count} cw reduce [x n cw2]",
            f"cw: [x: x + 1 n: n * 2 + x if x = {at} [{edit('cw')}]] x: 0 n: 1 loop 4 cw reduce [x n cw]",
        )

    def errors_and_exits(self):
        count = self.small(2, 9)
        f = self.r.choice(self.functions)
        name = self.fresh("h")
        return self.pick(
            f"r: try [loop {count} [x: x + 1 if x > {self.small(1, 5)} [1 / 0]]] reduce [x error? r]",
            f"x: 0 attempt [repeat i {count} [x: x + i if i = 3 [do make error! {quote('stop')}]]] x",
            f"catch [repeat i {count} [if i > {self.small(1, 5)} [throw i * 10]] -1]",
            f"catch/name [loop {count} [x: x + 1 throw/name x 'out] 0] 'out",
            f"{name}: func [d] [if d > 2 [throw d] d] x: catch [repeat i {count} [x: x + {name} i]] x",
            f"{name}: func [] [repeat i 10 [foreach e [1 2 3] [if i * e > {count} [return i * e]]] -1] {name}",
            f"x: 0 loop {count} [x: x + 1 if x > 2 [break]] x",
            f"x: 0 repeat i {count} [if odd? i [continue] x: x + i] x",
            f"x: 0 while [true] [x: x + 1 if x > {count} [break]] x",
            f"{name}: func [] [loop 3 [x: x + 1 break] x] x: 0 {name}",
            f"x: 0 r: try [repeat i {count} [x: x + {f} i none]] reduce [x error? r]",
            f"x: 0 repeat i {count} [attempt [if odd? i [1 / 0] x: x + i]] x",
            f"{name}: func [d] [either d > 0 [try [{name} d - 1]] [1 / 0]] error? {name} {count}",
        )

    def branches(self):
        """Conditions of all and any, nested, and branches of several
        statements, in loops over values some of which the compiled steps
        decline half-way through a branch."""
        count = self.small(0, 8)
        e, i = self.fresh("e"), self.fresh("i")
        values = " ".join(self.pick("1", "2", "3", "0", "1.5", "none", '"s"', "2x2", "-4") for _ in range(6))
        cond = self.pick(f"all [{e} <> 0 any [{e} = 1 {e} > 2]]", f"any [{e} = 2 all [x > 3 {e} <> 0]]",
                         f"all [{e} {e} <> 3]", f"any [all [{e} = 1 {e} = 1] {e} = 3]")
        return self.pick(
            f"x: 0 n: 0 foreach {e} [{values}] [if {cond} [t: {e} * 2 x: x + t n: n + 1]] reduce [x n]",
            f"x: 0 n: 0 foreach {e} [{values}] [unless {cond} [t: {e} + 1 if t > 2 [t: 2] x: x + t]] reduce [x n]",
            f"x: 0 repeat {i} {count} [either any [{i} = 2 all [{i} > 3 odd? {i}]] [w: {i} + x x: w] "
            f"[u: x - {i} if u < 0 [u: 0] x: u + {self.atom()}]] x",
            f"x: 0 n: 0 repeat {i} {count} [if all [{i} > 1 {self.condition()}] [n: n + {i} x: x + n]] reduce [x n]",
            f"{i}: 0 x: 0 foreach dy [-1 0 1] [{i}: 2 + dy if {i} < 1 [{i}: 3] foreach dx [-1 0 1] "
            f"[unless all [dy = 0 dx = 0] [w: 2 + dx if w > 3 [w: 1] x: x + grid/:{i}/:w]]] x",
            # A foreach nested in another's body of several statements, and a
            # branch that stores before a value it declines.
            f"x: 0 n: 0 loop 1 [foreach {e} [{values}] [n: n + 1 foreach {i} [{values}] [if {e} = {i} [x: x + {e}]]] "
            f"n: n * 2] reduce [x n]",
            f"x: 1 y: 0 repeat {i} {count} [if x > 0 [x: x - {i} y: y + {self.atom()}]] reduce [x y]",
            # A word set in a branch, read and set again, a put and a store
            # into a block before a value declined, and a foreach whose
            # series is declined after a branch that stored.
            f"x: 0 w: 1 z: 0 foreach {e} [{values}] [either {e} = 1 [w: 5] [z: 0] y: w + 1 w: y * 2 x: x + {e}] "
            f"reduce [x w z]",
            f"x: 0 m: make map! [k 0] v: [0] foreach {e} [{values}] [if x < 50 [put m 'k (select m 'k) + 1 "
            f"v/1: v/1 + 1 x: x + {e}]] reduce [x select m 'k v]",
            f"x: 0 y: 0 attempt [loop 1 [if y < 5 [x: x + 1 y: y + x] foreach {e} {self.pick('b', '5', 'none', '[1 s]')} "
            f"[x: x + {e}] x: x * 2]] reduce [x y]",
        )

    def cases(self):
        """case over conditions the quick paths work out and ones they
        decline (calls, assignments), branches that are no blocks, that
        exit, or that rebind a word a later condition reads; and trees of
        blocks whose leaves are empty blocks, walked through case."""
        count = self.small(0, 9)
        i, name = self.fresh("i"), self.fresh("cs")
        conds = [self.condition(), self.condition(), f"{i} = {self.small(0, 5)}", f"x: {self.atom()}",
                 f"(length? b) > {self.small(0, 9)}", "empty? []", f"{self.r.choice(self.functions)} {i} 1",
                 "false", "none", f"b/{self.small(1, 9)}", f"odd? {i}"]
        branches = [f"[x: x + {i}]", f"[{self.number()}]", "[]", f"[n: n + 1 x]", self.small(), "[break]",
                    "[continue]", f"[lim: lim + {self.small(1, 4)} {i}]"]
        parts = " ".join(f"{self.r.choice(conds)} {self.r.choice(branches)}" for _ in range(self.r.randint(1, 4)))
        tail = self.pick("true [0]", "", f"{i} < lim [lim]")
        tree = self.fresh("t")
        return self.pick(
            f"lim: {self.small(1, 6)} x: 0 n: 0 r: copy [] repeat {i} {count} [append r case [{parts} {tail}]] reduce [x n r]",
            f"lim: 3 x: 0 n: 0 {name}: func [{i}] [case [{parts} {tail}]] attempt [reduce [{name} 1 {name} 4 x n]]",
            f"lim: 2 x: 0 n: 0 {i}: {self.small()} attempt [case/all [{parts} {tail}]]",
            f"{name}: func [t k] [either tail? t [append t reduce [k 1 copy [] copy []]] [case [k < t/1 [{name} t/3 k] "
            f"k > t/1 [{name} t/4 k] true [t/2: t/2 + 1]]]] {tree}: copy [] "
            f"foreach k [{' '.join(self.small(0, 20) for _ in range(int(count) + 3))}] [{name} {tree} k] "
            f"{name}-n: func [t] [either empty? t [0] [1 + ({name}-n t/3) + {name}-n t/4]] reduce [{name}-n {tree} {tree}/1]",
        )

    def copies(self):
        """Copies of code that share a compiled form: methods of objects made
        from a prototype, copies of loop bodies, bodies of one shape bound
        to other contexts, and copies changed after they ran."""
        count = self.small(1, 9)
        i = self.fresh("i")
        value = self.pick(i, "1.5", '"x"', "none", f"{i} * 3", "2x2")
        return self.pick(
            f"pr: make object! [v: {self.atom()} e: func [] [v * 2 + (v - 1)]] "
            f"cs: collect [repeat {i} {self.pick('5', '90', '300')} [keep make pr [v: {value}]]] "
            f"x: 0 attempt [foreach c cs [x: x + c/e]] x",
            f"cd: [x: x + 1 n: n + x] cd2: copy/deep cd loop {count} cd loop {count} cd2 "
            f"poke cd2 {self.small(1, 7)} {self.atom()} attempt [loop 2 cd2] reduce [x n]",
            f"p1: context [a: {self.atom()} b: 2 f: does [a * b + a]] p2: context [b: {self.atom()} a: 3 f: does [a * b + a]] "
            f"x: 0 loop {count} [x: x + p1/f + p2/f] x",
            f"w: {self.atom()} q1: make object! [w: 5 f: does [w + w * 2]] q2: does [w + w * 2] reduce [q1/f q2 q1/f q2]",
        )

    def texts(self):
        """Text and set natives with their own quick ways: pad (whose body
        takes the call once a word it reads is set), split, trim/with, find
        of a text in a block, switch over words, set operations on integers."""
        n = self.small(-2, 8)
        word = self.pick("form", "insert", "tail", "any")
        other = {"form": 'func [v] ["F"]', "insert": 'func [s v /dup c] [append s "!"]',
                 "tail": "func [s] [s]", "any": "func [b] [" + char("-") + "]"}[word]
        cut = self.pick(quote(","), char(","), quote(",,"), quote("B"))
        taken = self.pick(quote(",."), char("."), quote("A"))
        name = self.pick("'alpha", "'beta", "'ALPHA", "1")
        return self.pick(
            f"pad {self.text()} {n}",
            f"pad/left {self.atom()} {n}",
            f"pad/with copy/part s 3 {n} {char('*')}",
            f"pad/left/with next copy s {n} {char('0')}",
            f"saved: :{word} r: pad copy s {n} {word}: {other} r2: pad copy s {n} {word}: :saved reduce [r r2 pad copy s {n}]",
            f"x: 0 repeat i {self.small(2, 6)} [x: x + length? pad form i {n}] x",
            f'split rejoin [s "," {self.text()} ",," s] {cut}',
            'split form b " "',
            f'trim/with rejoin [s ".," {self.text()}] {taken}',
            f'index? any [find ["q" "xy" "ab" "AB"] {self.text()} [0]]',
            f"switch {name} [alpha [1] beta [2] 1 [3]]",
            f"{self.pick('intersect', 'union', 'exclude', 'difference')} copy b {self.lit_block()}",
            "unique append copy b b",
        )

    def program(self, lines):
        return PRELUDE + [self.line() for _ in range(lines)]


def quote(text):
    return '"' + text + '"'


def char(c):
    return '#"' + c + '"'


def program(seed, lines=25):
    """The program of a seed: a list of lines."""
    return Generator(seed).program(lines)


if __name__ == "__main__":
    import sys
    print("\n".join(program(int(sys.argv[1]) if len(sys.argv) > 1 else 1)))
