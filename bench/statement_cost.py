#!/usr/bin/env python3
"""Counts the instructions one statement takes, run in a function's loop.

Usage: bench/statement_cost.py build/vyn [OTHER_VYN ...] --setup 'code' 'statement' ...
Each statement runs as the body of `loop n [...]` inside a function (whose
locals are b and u), once with n = 1,000 and once with n = 11,000, under
valgrind (callgrind); the difference over 10,000 is its cost per step, the
loop's own step included (a statement of one word, `g`, costs that much
alone). The setup runs first at the top level; it always defines g: 5.
With more than one executable, the costs print side by side.
"""
import sys
import tempfile
from pathlib import Path

from instruction_count import instructions


def total(vyn, source):
    with tempfile.TemporaryDirectory() as tmp:
        script = Path(tmp) / "statement.vyn"
        script.write_text(source)
        return instructions(vyn, script)


def cost(vyn, setup, statement):
    def source(n):
        return (f"Vyn []\ng: 5\n{setup}\n"
                f"step: func [n /local b u] [loop n [{statement}]]\nstep {n}\n")
    return (total(vyn, source(11000)) - total(vyn, source(1000))) // 10000


def main():
    args = sys.argv[1:]
    setup = ""
    if "--setup" in args:
        at = args.index("--setup")
        setup = args[at + 1]
        del args[at:at + 2]
    vyns = [a for a in args if Path(a).is_file()]
    statements = [a for a in args if a not in vyns]
    if not vyns or not statements:
        sys.exit(__doc__)
    vyns = [str(Path(v).resolve()) for v in vyns]
    failed = False
    for statement in statements:
        try:
            costs = [f"{cost(v, setup, statement):6}" for v in vyns]
        except RuntimeError as e:
            print(f"failed: {statement}\n{e}", file=sys.stderr)
            failed = True
            continue
        print("  ".join(costs) + f"  {statement}", flush=True)
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
