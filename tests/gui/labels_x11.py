#!/usr/bin/env python3
"""Captions of layout-made controls show whole at their default sizes.

Usage: labels_x11.py VYN
Starts its own Xvfb. Each captioned face of a layout is shown twice: at
the size the layout gives it and 300 wide. Its caption is whole when the
default-size face shows the same pixels as the left part of the wide one
(a clipped or shortened caption differs). Group boxes draw their caption
(whole when it is wider than their faces),
in a layout and in the console's Settings dialog (Alt+O).
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from console_x11 import Console  # noqa: E402
from window_x11 import Vyn, pixels, window_id, xdotool  # noqa: E402

CAPTIONS = [("check", "Remember me"), ("check", "Mouse Copy&Paste"), ("check", "Dark Mode"),
            ("radio", "Choice here"), ("text", "Password:"), ("text 60", "Password:"),
            ("text", "Buffer Lines:")]

SCRIPT = r'''Vyn []
faces: [FACES]
spec: copy [below]
foreach [style caption] faces [
	append spec load style append spec caption
	; The same face 300 wide.
	append spec first to block! load style append spec 300 append spec caption
]
append spec [g: group-box "Background color" [base 150x20]]
; A caption wider than the box's content, and the same box 300 wide.
append spec [group-box "A caption wider than its faces" [base 20x20]]
append spec [group-box "A caption wider than its faces" [base 20x20] with [size: as-pair 300 size/y]]
w: layout spec
w/text: "labels"
view/no-wait w
loop 30 [do-events/no-wait wait 0.02]
n: 0
foreach f w/pane [
	n: n + 1
	img: to image! f
	write rejoin [%face- n %.bin] img/rgb
	print [n img/size]
]
print "saved"
view w
'''.replace("FACES", " ".join(f'"{s}" "{c}"' for s, c in CAPTIONS))


def rows(path, width):
    if not os.path.exists(path):
        return []
    data = open(path, "rb").read()
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(len(data) // 3 // width)]


def dark(pixel):
    return sum(pixel) < 300


def caption_tests(vyn_path, env, tmp):
    vyn = Vyn(vyn_path, env, SCRIPT, tmp)
    out = vyn.lines(60, until="saved")
    sizes = {}
    for line in out:
        parts = line.split()
        if len(parts) == 2 and parts[0].isdigit():
            w, h = parts[1].split("x")
            sizes[int(parts[0])] = (int(w), int(h))
    check("every face captured", sorted(sizes), list(range(1, 2 * len(CAPTIONS) + 4)))
    os.chdir(tmp)
    for i, (style, caption) in enumerate(CAPTIONS):
        n = 2 * i + 1
        (w, h), (wide_w, _) = sizes.get(n, (1, 1)), sizes.get(n + 1, (1, 1))
        shown = rows(f"face-{n}.bin", w)
        wide = rows(f"face-{n + 1}.bin", wide_w)
        # Whole: the wide face shows nothing right of the default width (a
        # clipped caption goes on there), and the same pixels left of it
        # (an ellipsis differs).
        rest_clear = all(len(set(row[w:])) <= 1 for row in wide)
        check(f"{style} {caption!r} whole at {w}x{h}", [shown == [row[:w] for row in wide], rest_clear], [True, True])
    g = 2 * len(CAPTIONS) + 1
    gw, gh = sizes.get(g, (1, 1))
    caption_strip = rows(f"face-{g}.bin", gw)[:12]
    check("a group box shows its caption", sum(dark(p) for row in caption_strip for p in row) > 30, True)
    # The wide caption: the same pixels as in the 300 wide box up to the
    # frame's right edge, and no text beyond it there.
    (w, h), (wide_w, _) = sizes.get(g + 1, (1, 1)), sizes.get(g + 2, (1, 1))
    shown = rows(f"face-{g + 1}.bin", w)[:14]
    wide = rows(f"face-{g + 2}.bin", wide_w)[:14]
    edge = w - 2
    check(f"a group box {w} wide shows its wide caption whole",
          [[row[:edge] for row in shown] == [row[:edge] for row in wide], [x for row in wide for x, p in enumerate(row) if x >= edge and dark(p)]],
          [True, []])
    vyn.proc.kill()
    vyn.finish()


def settings_tests(vyn_path, env, tmp):
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    c = Console(vyn_path, env, home)
    c.keys("alt+o")
    settings = window_id(c.env, "Settings")
    time.sleep(0.8)
    shot = pixels(c.env, settings)
    # The first swatch (black, 20 wide) starts the first row of 15 dark
    # pixels in a row; the group box's caption lies above it.
    def run(row):
        best = n = 0
        for p in row:
            n = n + 1 if dark(p) else 0
            best = max(best, n)
        return best
    first = next((y for y, row in enumerate(shot) if run(row) >= 15), 0)
    above = sum(dark(p) for row in shot[:first] for p in row)
    check("Settings: the colour group shows its caption above its swatches", above > 30, True)
    xdotool(c.env, "key", "Escape")
    c.proc.kill()
    c.finish()


def main():
    return clipboard_x11.run_under_display(caption_tests, settings_tests, screen="1024x768x24")


if __name__ == "__main__":
    sys.exit(main())
