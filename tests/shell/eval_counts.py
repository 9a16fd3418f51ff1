#!/usr/bin/env python3
"""Checks the counts of evaluated expressions of a build made with
-DVYN_EVAL_COUNTS=ON: what each form is counted for, that a run with the
fast paths off counts every expression as the general evaluator's, and when
the counts are written.

Usage: eval_counts.py VYN. Prints "N passed, N failed"; exits non-zero when a
case fails.
"""
import os
import subprocess
import sys
import tempfile
from pathlib import Path

FORMS = ["general", "quick", "leaf-calls", "paths", "frameless", "number-blocks", "pure-functions"]
ENV = {"VYN_HEADLESS": "1", "PATH": "/usr/bin:/bin"}
for key in ("VYN_GC_STRESS", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
    if key in os.environ:
        ENV[key] = os.environ[key]

# (title, script with a loop of N rounds, {form: least count a round adds}).
# Each script runs with N = 1 and N = 1001: the difference is that of 1000
# rounds, of which the first few may go the general way (caches are built).
CASES = [
    ("a loop body of number code runs as compiled statements",
     "x: 0 repeat i N [x: x + (i * 2) y: x] print x", {"number-blocks": 2}),
    ("a function body of number code runs compiled at each call",
     "sq: func [n] [n * n + 1] x: 0 repeat i N [x: x + sq i] print x", {"number-blocks": 1}),
    ("a pure function's run covers its recursion",
     "fib: func [n] [either n < 2 [n] [(fib n - 1) + (fib n - 2)]] loop N [fib 10] print fib 10",
     {"pure-functions": 1}),
    ("a quick call between compiled statements",
     "b: [1 2 3] y: 0 loop N [y: pick b 2 append [] y y: y * 2] print y", {"quick": 1, "number-blocks": 2}),
    ("a library function with a leaf entry",
     "b: [1 2 3] loop N [last b] print last b", {"leaf-calls": 1}),
    ("set-paths and paths to an object's field",
     "o: make object! [v: 1] loop N [o/v: 2 append [] o/v] print o/v", {"paths": 2}),
    ("any of expressions that run nothing takes no frame",
     "b: [1 2] c: [] loop N [append c any [none all [b empty? b]]] print length? c", {"frameless": 1}),
]
ROUNDS = 1000


def run(body, **env):
    """stdout, the counts written (None for no line) and the exit status of
    a script run with `env` added."""
    with tempfile.TemporaryDirectory() as tmp:
        script = Path(tmp) / "case.vyn"
        script.write_text("Vyn []\n" + body + "\n")
        res = subprocess.run([VYN, str(script)], cwd=tmp, env={**ENV, **env}, capture_output=True, text=True,
                             timeout=60)
    lines = [l for l in res.stderr.splitlines() if l.startswith("eval-counts:")]
    counts = None
    if lines:
        words = lines[-1].split()[1:]
        counts = {k: int(v) for k, v in zip(words[::2], words[1::2])}
    return res.stdout, counts, res.returncode


def check_case(title, script, least):
    def counts_of(rounds, **env):
        body = script.replace("N", str(rounds))
        out, counts, status = run(body, VYN_EVAL_COUNTS="1", **env)
        if status or counts is None or sorted(counts) != sorted(FORMS):
            raise AssertionError(f"status {status}, counts {counts} (want those of {FORMS})")
        return out, counts

    try:
        _, one = counts_of(1)
        out, many = counts_of(ROUNDS + 1)
        _, one_general = counts_of(1, VYN_COMPILED="0")
        general_out, many_general = counts_of(ROUNDS + 1, VYN_COMPILED="0")
    except AssertionError as e:
        return str(e)
    if out != general_out:
        return f"the outputs differ: {out!r} {general_out!r}"
    if any(many_general[f] for f in FORMS if f != "general"):
        return f"fast paths off, a form other than the general one counted: {many_general}"
    rounds = {f: many[f] - one[f] for f in FORMS}
    total = many_general["general"] - one_general["general"]
    for form, n in least.items():
        if rounds[form] < n * (ROUNDS - 10):
            return f"{ROUNDS} rounds counted {rounds[form]} for {form}, not about {n * ROUNDS}: {rounds}"
    # Each expression is counted once: the general evaluator was spared at
    # least the expressions the compiled forms took whole.
    taken = sum(rounds[f] for f in FORMS if f != "general")
    if not 0 <= rounds["general"] <= total - taken:
        return f"{ROUNDS} rounds: general {rounds['general']}, taken {taken}, of {total} expressions"
    return None


def check_written():
    """The counts are written only under VYN_EVAL_COUNTS=1, also when the
    script quits with a status or ends in an error."""
    for env, want in (({}, False), ({"VYN_EVAL_COUNTS": "0"}, False), ({"VYN_EVAL_COUNTS": "1"}, True)):
        _, counts, _ = run("print 1", **env)
        if (counts is not None) != want:
            return f"with {env}: counts {'not ' if want else ''}written"
    for body, status in (("print 1 quit-return 3", 3), ("print 1 1 / 0", 254)):
        _, counts, code = run(body, VYN_EVAL_COUNTS="1")
        if code != status or counts is None:
            return f"{body!r}: status {code}, counts {counts}"
    return None


# A loop run once with its callee changed, then again with the callee it was
# compiled for: the second run's rounds are compiled, also those that begin
# with a collection pending (the growing block asks for some) and so start
# the general way.
CALLEE_BACK = """f: func [x] [x + 1] g: func [x] [x * 2] h: :f c: copy []
run: func [n] [s: 0 repeat i n [s: s + f i  append c i] s]
run 3 CHANGE run 3 f: :h print run 200000"""


def check_callee_back():
    counts = {}
    for change in ("f: :g", ""):
        out, counts[change], status = run(CALLEE_BACK.replace("CHANGE", change), VYN_EVAL_COUNTS="1")
        if status or counts[change] is None or out.strip() != "20000300000.0":
            return f"{change!r}: status {status}, output {out!r}, counts {counts[change]}"
    changed, same = counts["f: :g"]["number-blocks"], counts[""]["number-blocks"]
    if changed < same - 10:
        return f"after a callee change {changed} statements ran compiled, without one {same}"
    return None


def main():
    global VYN
    VYN = os.path.abspath(sys.argv[1])
    passed = failed = 0
    checks = [(t, lambda t=t, b=b, l=l: check_case(t, b, l)) for t, b, l in CASES]
    checks.append(("the counts are written at every normal end, and only when asked for", check_written))
    checks.append(("a loop's earlier callee change leaves its later runs compiled", check_callee_back))
    for title, check in checks:
        fault = check()
        if fault:
            failed += 1
            print(f"FAIL {title}: {fault}")
        else:
            passed += 1
    print(f"{passed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
