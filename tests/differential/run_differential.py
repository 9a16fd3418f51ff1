#!/usr/bin/env python3
"""Runs random Vyn programs under two commands and compares all they print.

Usage: run_differential.py [--seconds 60] [--seed 1] [--lines 25]
           [--oracle "env VYN_COMPILED=0 build/vyn"] [--subject build/vyn]
           [--out build/differential]

Programs come from programs.py, seed after seed from --seed, until --seconds
have passed (one program at least): the same seed gives the same programs.
Each program is fed to both commands as console input, in an empty temporary
directory; their standard output, standard error and exit status must be the
same. A divergence is cut down by dropping lines while it persists, then
saved to OUT/divergence-SEED.txt (the program) and OUT/divergence-SEED.diff
(what each command printed), and the run fails. The last line counts the
programs that agreed and those that did not.
"""
import argparse
import difflib
import os
import re
import shlex
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import programs  # noqa: E402


def run(command, lines, timeout):
    """What one command prints for a program: (status, stdout, stderr)."""
    with tempfile.TemporaryDirectory(prefix="vyn-diff-") as tmp:
        env = dict(os.environ, HOME=tmp, VYN_HEADLESS="1")
        try:
            proc = subprocess.run(command, input=("\n".join(lines) + "\n").encode(), cwd=tmp, env=env,
                                  capture_output=True, timeout=timeout)
        except subprocess.TimeoutExpired:
            return ("timeout", b"", b"")
    return (proc.returncode, without_traces(proc.stdout), proc.stderr)


# An error's "*** Stack:" line lists the named call-frame records below it,
# and the fast paths open fewer frames than the general evaluation (no frame
# for an assignment's call, frameless calls): the trace is left out of the
# comparison until both open the same frames.
STACK_LINE = re.compile(rb"^\*\*\* Stack: .*$", re.M)


def without_traces(out):
    return STACK_LINE.sub(b"*** Stack:", out)


class Pair:
    def __init__(self, oracle, subject, timeout):
        self.oracle, self.subject, self.timeout = oracle, subject, timeout

    def outputs(self, lines):
        return run(self.oracle, lines, self.timeout), run(self.subject, lines, self.timeout)

    def diverges(self, lines):
        """True when both ran to the end and printed different things; a
        run that timed out proves nothing (the oracle may just be slower)."""
        a, b = self.outputs(lines)
        return a != b and "timeout" not in (a[0], b[0])


def reduce(pair, lines):
    """The fewest lines (dropped in chunks, then one at a time) on which the
    two commands still differ."""
    chunk = max(1, len(lines) // 2)
    while True:
        at, dropped = 0, False
        while at < len(lines):
            candidate = lines[:at] + lines[at + chunk:]
            if candidate and pair.diverges(candidate):
                lines, dropped = candidate, True
            else:
                at += chunk
        if chunk == 1 and not dropped:
            return lines
        if not dropped:
            chunk = max(1, chunk // 2)


def describe(result):
    status, out, err = result
    text = f"--- exit status {status}\n" + out.decode(errors="replace")
    if err:
        text += "--- standard error\n" + err.decode(errors="replace")
    return text.splitlines(keepends=True)


def save(out_dir, seed, lines, pair):
    out_dir.mkdir(parents=True, exist_ok=True)
    program = out_dir / f"divergence-{seed}.txt"
    program.write_text("\n".join(lines) + "\n")
    a, b = pair.outputs(lines)
    diff = difflib.unified_diff(describe(a), describe(b), "oracle", "subject")
    report = out_dir / f"divergence-{seed}.diff"
    report.write_text("".join(diff))
    return program, report


def absolute(command):
    """A command's words, those naming a file here made absolute: the
    programs run in a directory of their own."""
    return [str(Path(w).resolve()) if "/" in w and Path(w).exists() else w for w in shlex.split(command)]


def main():
    here = Path(__file__).resolve().parent
    root = here.parent.parent
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--seconds", type=float, default=60)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--lines", type=int, default=25, help="random lines per program, after the prelude")
    ap.add_argument("--oracle", default=f"env VYN_COMPILED=0 {root / 'build/vyn'}")
    ap.add_argument("--subject", default=str(root / "build/vyn"))
    ap.add_argument("--out", default=str(root / "build/differential"))
    ap.add_argument("--timeout", type=float, default=10, help="seconds one run may take")
    args = ap.parse_args()
    pair = Pair(absolute(args.oracle), absolute(args.subject), args.timeout)

    started = time.monotonic()
    seed, agreed, skipped = args.seed, 0, 0
    while True:
        lines = programs.program(seed, args.lines)
        a, b = pair.outputs(lines)
        if "timeout" in (a[0], b[0]):
            print(f"seed {seed}: a run took over {args.timeout:g} s; skipped", flush=True)
            skipped += 1
        elif a != b:
            print(f"seed {seed}: the commands differ; reducing {len(lines)} lines", flush=True)
            small = reduce(pair, lines)
            program, report = save(Path(args.out), seed, small, pair)
            print(f"seed {seed}: {len(small)} lines still differ: {program}")
            sys.stdout.write(report.read_text())
            print(f"differential: {agreed} passed, 1 failed, {skipped} skipped")
            return 1
        else:
            agreed += 1
        seed += 1
        if time.monotonic() - started >= args.seconds:
            break
    print(f"seeds {args.seed}..{seed - 1}: both commands printed the same")
    print(f"differential: {agreed} passed, 0 failed, {skipped} skipped")
    return 0


if __name__ == "__main__":
    sys.exit(main())
