#!/usr/bin/env python3
"""Counts the instructions the whole programs of bench/programs/ take.

Usage: bench/programs_count.py build/vyn [OTHER_VYN ...] [--only NAME ...]
Each program runs once under valgrind (callgrind), at a reduced size so that
a run takes seconds: the counts do not vary from run to run, so a change of
a fraction of a percent shows, which timings on a busy machine hide. With
more than one executable, each column after the first gives its count's
change over the first's. The reduced programs print other figures than the
full ones: only the counts are compared.
"""
import re
import sys
import tempfile
from pathlib import Path

from instruction_count import instructions

HERE = Path(__file__).parent / "programs"
# Each program and the substitutions that shrink it.
REDUCED = {
    "binary_trees": [(r"max-depth: 15", "max-depth: 11")],
    "nbody": [(r"loop 100000 \[advance", "loop 5000 [advance")],
    "spectral_norm": [(r"^n: 300", "n: 80")],
    "fannkuch": [(r"fannkuch 9", "fannkuch 7")],
    "mandelbrot": [(r"^size: 400", "size: 100")],
    "word_freq": [(r"300000", "20000")],
    "string_build": [(r"200000", "15000")],
    "data_walk": [(r"^loop 100 \[", "loop 5 [")],
}


def reduced_source(name):
    text = (HERE / f"{name}.vyn").read_text()
    for pattern, replacement in REDUCED[name]:
        text, n = re.subn(pattern, replacement, text, flags=re.M)
        if n == 0:
            raise RuntimeError(f"{name}: '{pattern}' not found; update REDUCED")
    return text


def main():
    args = sys.argv[1:]
    names = list(REDUCED)
    if "--only" in args:
        at = args.index("--only")
        names = args[at + 1:]
        args = args[:at]
    if not args:
        sys.exit(__doc__)
    vyns = [str(Path(a).resolve()) for a in args]
    print(f"{'program':<14}" + "".join(f"{a[-16:]:>16}" for a in args))
    for name in names:
        with tempfile.TemporaryDirectory() as tmp:
            script = Path(tmp) / f"{name}.vyn"
            script.write_text(reduced_source(name))
            counts = [instructions(v, script) for v in vyns]
        cells = [f"{counts[0]:16,}"]
        cells += [f"{(c - counts[0]) * 100 / counts[0]:+15.2f}%" for c in counts[1:]]
        print(f"{name:<14}" + "".join(cells), flush=True)


if __name__ == "__main__":
    main()
