#!/usr/bin/env python3
"""Checks the differential tester itself: usage tester_check.py VYN.

The same command twice agrees on every program; a command that prints one
wrong line whenever its program holds a `poke` is caught, and its
divergence is cut down to that one line; a seed always makes the same
program, and every program ends in time.
"""
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import programs  # noqa: E402


def tester(vyn, subject, out, seconds):
    return subprocess.run([sys.executable, str(HERE / "run_differential.py"), "--seconds", str(seconds),
                           "--oracle", vyn, "--subject", subject, "--out", out],
                          capture_output=True, text=True)


def main():
    vyn = str(Path(sys.argv[1]).resolve())
    failures, checks = [], []

    def check(name, ok, detail=""):
        checks.append(name)
        print(("ok   " if ok else "FAIL ") + name)
        if not ok:
            failures.append(name)
            if detail:
                print(detail)

    check("a seed makes the same program each time", programs.program(7) == programs.program(7))
    check("seeds make different programs", programs.program(7) != programs.program(8))

    # Each program of a few seeds ends well within the run limit.
    slowest = 0.0
    for seed in range(1, 6):
        start = time.monotonic()
        subprocess.run([vyn], input="\n".join(programs.program(seed)) + "\n", capture_output=True, text=True,
                       timeout=60, cwd=tempfile.gettempdir())
        slowest = max(slowest, time.monotonic() - start)
    check("programs end in time", slowest < 10, f"slowest took {slowest:.1f} s")

    with tempfile.TemporaryDirectory() as tmp:
        same = tester(vyn, vyn, tmp, 3)
        check("one command twice agrees", same.returncode == 0 and " 0 failed" in same.stdout,
              same.stdout + same.stderr)

        # Prints one more line when its input holds a poke.
        wrong = Path(tmp) / "wrong.sh"
        wrong.write_text(f'#!/bin/sh\ninput=$(cat)\nprintf "%s\\n" "$input" | "{vyn}"\n'
                         'case "$input" in *poke*) echo "== wrong";; esac\n')
        wrong.chmod(0o755)
        caught = tester(vyn, str(wrong), tmp, 600)
        saved = sorted(Path(tmp).glob("divergence-*.txt"))
        check("a divergence fails the run", caught.returncode == 1 and " 1 failed" in caught.stdout,
              caught.stdout + caught.stderr)
        lines = saved[0].read_text().splitlines() if saved else []
        check("it is reduced to the one line that shows it", len(lines) == 1 and "poke" in lines[0],
              "\n".join(lines))
        check("its outputs are saved beside it", bool(saved) and saved[0].with_suffix(".diff").exists())

    print(f"{len(checks) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
