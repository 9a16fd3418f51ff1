#!/usr/bin/env python3
"""Compares the JSON and CSV codecs of vyn with Python's json and csv modules.

Usage: codec_compare.py VYN [COUNT] [SEED]

Generates COUNT random JSON documents and COUNT random tables, then runs
vyn once over all of them:
- each document goes through load-json and to-json (compact, indented and
  /ascii); Python must read each output as the document it wrote (numbers
  compared by value: integers past 32 bits are floats in vyn);
- each table is written by Python's csv writer, read by load-csv and
  written again by to-csv; Python must read that output as the table.
Prints one line per difference and exits with 1 when there is any.
"""
import csv
import io
import json
import math
import random
import subprocess
import sys
import tempfile
from pathlib import Path

ALPHABET = ["a", "B", "z", " ", ",", '"', "\\", "/", "\n", "\r", "\t", "\x00", "\x01", "\x1f", "\x7f",
            "\u00a0", "\u00e9", "\u2028", "\u0085", "\u200b", "\ufeff", "\u4e2d", "\U0001f600", "\udc00",
            "\ud800", "1", "-", "+", ".", ":", "'", "#", "$", "%", "@", ";", "|"]


def text(rng, most=8):
    # Two lone surrogates side by side are written as a pair, which reads as one character.
    return "".join(rng.choice(ALPHABET) for _ in range(rng.randint(0, most))).replace("\ud800\udc00", "\ud800")


def number(rng):
    kind = rng.randrange(4)
    if kind == 0:
        return rng.randint(-2**31, 2**31 - 1)
    if kind == 1:
        return rng.randint(-2**40, 2**40)
    if kind == 2:
        return rng.choice([0.0, -0.0, 0.1, 1e-300, 1.7976931348623157e308, 5e-324, 123.456])
    return rng.uniform(-1e6, 1e6)


def value(rng, depth=0):
    kind = rng.randrange(7 if depth < 4 else 4)
    if kind == 0:
        return rng.choice([None, True, False])
    if kind == 1:
        return number(rng)
    if kind in (2, 3):
        return text(rng)
    if kind == 4:
        return [value(rng, depth + 1) for _ in range(rng.randint(0, 4))]
    return {text(rng, 4): value(rng, depth + 1) for _ in range(rng.randint(0, 4))}


def same(a, b):
    """Equal as JSON values, numbers by value."""
    if isinstance(a, bool) or isinstance(b, bool) or a is None or b is None:
        return a is b
    if isinstance(a, (int, float)) and isinstance(b, (int, float)):
        return a == b or (isinstance(a, float) and isinstance(b, float) and math.isnan(a) and math.isnan(b))
    if isinstance(a, str) or isinstance(b, str):
        return a == b
    if isinstance(a, list) and isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    if isinstance(a, dict) and isinstance(b, dict):
        return list(a) == list(b) and all(same(a[k], b[k]) for k in a)
    return False


def table(rng):
    width = rng.randint(1, 4)
    return [[text(rng).replace("\udc00", "").replace("\ud800", "").replace("\x00", "") for _ in range(width)]
            for _ in range(rng.randint(1, 5))]


# Runs in one vyn process: every in-N.json and in-N.csv of the directory.
VYN_SCRIPT = r"""Vyn []
dir: to-file system/script/args

; What comes out of one input file; a refusal goes to err-N.txt.
convert: func [file [file!] base [string!] /local text v out][
	out: func [prefix suffix data][write rejoin [dir prefix base suffix] data]
	text: to string! read/binary append copy dir file
	v: either find form file ".json" [load-json text][load-csv text]
	if error? v [return out "err-" ".txt" form v/arg1]
	either find form file ".json" [
		out "out-" ".json" to-json v
		out "pretty-" ".json" to-json/pretty v "  "
		out "ascii-" ".json" to-json/ascii v
	][
		out "out-" ".csv" to-csv v
	]
	none
]

foreach file read dir [
	name: form file
	if find/match name "in-" [
		base: copy/part skip name 3 find name "."
		if error? e: try [convert file base] [
			write rejoin [dir "err-" base ".txt"] form e
		]
	]
]
"""


def main():
    vyn = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 300
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    faults = []
    with tempfile.TemporaryDirectory() as tmp:
        d = Path(tmp)
        docs, tables = {}, {}
        for i in range(count):
            doc = value(rng)
            docs[i] = doc
            # A lone surrogate is no UTF-8: a document that holds one is written escaped.
            try:
                data = json.dumps(doc, ensure_ascii=rng.random() < 0.5).encode("utf-8")
            except UnicodeEncodeError:
                data = json.dumps(doc).encode("utf-8")
            (d / f"in-j{i}.json").write_bytes(data)
            rows = table(rng)
            # A text that starts with U+FEFF starts with a byte-order mark, which reading skips.
            rows[0][0] = rows[0][0].lstrip("\ufeff")
            tables[i] = rows
            out = io.StringIO(newline="")
            # A field holding a CR is quoted only when the line ends hold one.
            csv.writer(out, lineterminator="\r\n").writerows(rows)
            (d / f"in-c{i}.csv").write_bytes(out.getvalue().encode("utf-8"))
        script = d / "compare.vyn"
        script.write_text(VYN_SCRIPT, encoding="utf-8")
        proc = subprocess.run([vyn, str(script), str(d) + "/"], capture_output=True, timeout=600,
                              env={"VYN_HEADLESS": "1", "PATH": "/usr/bin:/bin", "HOME": tmp})
        if proc.returncode != 0 or proc.stdout.strip() or proc.stderr.strip():
            said = (proc.stdout + proc.stderr).decode("utf-8", "replace")[-2000:]
            faults.append(f"vyn: status {proc.returncode}: {said}")
        for i, doc in docs.items():
            err = d / f"err-j{i}.txt"
            if err.exists():
                faults.append(f"json {i}: refused: {err.read_text(errors='replace')} for {json.dumps(doc)}")
                continue
            for kind in ("out", "pretty", "ascii"):
                path = d / f"{kind}-j{i}.json"
                if not path.exists():
                    faults.append(f"json {i}: no {kind} output for {json.dumps(doc)}")
                    continue
                back = json.loads(path.read_bytes().decode("utf-8", "surrogatepass"))
                if not same(doc, back):
                    faults.append(f"json {i} ({kind}): {json.dumps(doc)} came back as {json.dumps(back)}")
        for i, rows in tables.items():
            err = d / f"err-c{i}.txt"
            if err.exists():
                faults.append(f"csv {i}: refused: {err.read_text(errors='replace')} for {rows!r}")
                continue
            path = d / f"out-c{i}.csv"
            if not path.exists():
                faults.append(f"csv {i}: no output for {rows!r}")
                continue
            back = list(csv.reader(io.StringIO(path.read_bytes().decode("utf-8"), newline="")))
            if back != rows:
                faults.append(f"csv {i}: {rows!r} came back as {back!r}")
    for f in faults:
        print(f)
    print(f"{count} documents and {count} tables compared, {len(faults)} differences")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
