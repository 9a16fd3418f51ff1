#!/usr/bin/env python3
"""Rich-text faces painted in a window under Xvfb, with their styles.

Usage: rich_text_x11.py VYN
A rich-text face's style list (set with `with`, by the layout's `data`
keyword or made by rtd-layout) shows: bold, the text colour and the
backdrop, each on its own range only.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from window_x11 import Vyn, pixels, window_id  # noqa: E402

RICH = r'''Vyn []
view/no-wait [
	title "vyn-rich-text"
	below
	plain: rich-text 300x40 "Hello world"
	styled: rich-text 300x40 "Hello world" with [data: [1x5 bold 7x5 255.0.0 backdrop 255.255.0]]
	keyword: rich-text 300x40 "Hello world" data [1x5 bold 7x5 255.0.0 backdrop 255.255.0]
]
made: rtd-layout [b "Hello" /b " " bg 255.255.0 red "world" /bg]
made/offset: as-pair 10 keyword/offset/y + 50
made/size: 300x40
win: last system/view/screens/1/pane
append win/pane made
win/size/y: made/offset/y + 50
cut: func [face n /local p][p: caret-to-offset face n to integer! p/x]
print ["places" plain/offset styled/offset keyword/offset made/offset cut styled 6 cut styled 7]
do-events
'''


def kind(p):
    r, g, b = p
    if r > 200 and g > 200 and b < 80:
        return "yellow"
    if r > 180 and g < 90 and b < 90:
        return "red"
    if r + g + b < 200:
        return "dark"
    return None


def census(rows, top, left, right):
    """How many pixels of each kind a face's first text line holds."""
    counts = {"yellow": 0, "red": 0, "dark": 0}
    for y in range(top, top + 20):
        for x in range(left, right):
            k = kind(rows[y][x])
            if k:
                counts[k] += 1
    return counts


def rich_text_tests(vyn_path, env, tmp):
    vyn = Vyn(vyn_path, env, RICH, tmp)
    out = vyn.lines(20, until="never", count=1)
    check("started", out[-1:][0][:6] if out else out, "places")
    words = out[-1].split()
    faces = [tuple(int(n) for n in pair.split("x")) for pair in words[1:5]]
    # Where "Hello" ends and "world" begins in the styled faces.
    space, world = int(words[5]), int(words[6])
    wid = window_id(env, "vyn-rich-text")
    time.sleep(0.5)
    rows = pixels(env, wid)
    plain, styled, keyword, made = [(census(rows, y, x, x + space), census(rows, y, x + world, x + world + 60))
                                    for x, y in faces]
    check("plain text: black only", [plain[0]["dark"] > 0, plain[1]["dark"] > 0, plain[0]["red"] + plain[1]["red"],
                                     plain[0]["yellow"] + plain[1]["yellow"]], [True, True, 0, 0])
    for name, (hello, world) in (("with data", styled), ("data keyword", keyword), ("rtd-layout", made)):
        check(f"{name}: bold Hello, darker than plain", hello["dark"] > plain[0]["dark"], True)
        check(f"{name}: Hello neither red nor backed", hello["red"] + hello["yellow"], 0)
        check(f"{name}: world red on yellow", [world["red"] > 20, world["yellow"] > 100, world["dark"]],
              [True, True, 0])
    vyn.proc.kill()
    vyn.finish()


def main():
    return clipboard_x11.run_under_display(rich_text_tests)


if __name__ == "__main__":
    sys.exit(main())
