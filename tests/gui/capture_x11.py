#!/usr/bin/env python3
"""`to image!` of shown faces, against what the X server shows.

Usage: capture_x11.py VYN
Starts its own Xvfb (at GDK_SCALE 1, then 2). A window, a native
control, a base face, the screen and a camera are turned into images;
each image's pixels are written out raw and compared with `import` of
the same window (the control: its rectangle of the window's shot).
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from window_x11 import Vyn, pixels, window_id  # noqa: E402

SCRIPT = r'''Vyn []
w: make face! [type: 'window offset: 40x30 size: 220x150 text: "capture" color: 30.60.200
	pane: reduce [
		bt: make face! [type: 'button offset: 10x10 size: 80x30 text: "Go"]
		ck: make face! [type: 'check offset: 10x50 size: 120x24 text: "Remember me" data: true]
		b: make face! [type: 'base offset: 100x60 size: 60x40 color: 200.20.20
			draw: [pen 255.255.0 line-width 3 line 0x0 59x39]]
	]
]
; The camera's frames change all the time: it lives in a window of its own.
w2: make face! [type: 'window offset: 300x30 size: 60x50 text: "camera"
	pane: reduce [cam: make face! [type: 'camera offset: 10x10 size: 40x30 selected: 1]]
]
dump: func [name face /local img][
	img: to image! face
	write rejoin [%shot- name %.bin] img/rgb
	print [name img/size]
]
view/no-wait w
view/no-wait w2
loop 40 [do-events/no-wait wait 0.02]
img: to image! cam
print ["camera" img/size copy/part form pick img 11x11 5]
; Stopped, the camera shows nothing more: the screen holds still.
cam/selected: none
loop 10 [do-events/no-wait wait 0.02]
dump "window" w
dump "button" bt
dump "check" ck
dump "base" b
dump "screen" system/view/screens/1
print "saved"
view w
'''


def raw_rows(path, width):
    data = open(path, "rb").read()
    return [[tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)]
            for y in range(len(data) // 3 // width)]


def crop(rows, x, y, w, h):
    return [row[x:x + w] for row in rows[y:y + h]]


def capture_tests_at(scale):
    def run(vyn_path, env, tmp):
        env = dict(env, GDK_SCALE=str(scale), VYN_FAKE_CAMERA="1")
        vyn = Vyn(vyn_path, env, SCRIPT, tmp)
        os.chdir(tmp)
        out = vyn.lines(60, until="saved")
        sizes = {line.split()[0]: line.split()[1] for line in out if len(line.split()) == 2}
        s = scale
        check(f"sizes at scale {s}", [sizes.get(n) for n in ("window", "button", "check", "base")],
              [f"{220 * s}x{150 * s}", f"{80 * s}x{30 * s}", f"{120 * s}x{24 * s}", f"{60 * s}x{40 * s}"])
        check(f"camera's frame at scale {s}", [line for line in out if line.startswith("camera")], ["camera 64x48 40.40"])
        wid = window_id(env, "capture")
        shot = pixels(env, wid)
        check(f"window equals its screenshot at scale {s}", raw_rows("shot-window.bin", 220 * s) == shot, True)
        for name, x, y, w, h in (("button", 10, 10, 80, 30), ("check", 10, 50, 120, 24), ("base", 100, 60, 60, 40)):
            check(f"{name} equals its part of the screenshot at scale {s}",
                  raw_rows(f"shot-{name}.bin", w * s) == crop(shot, x * s, y * s, w * s, h * s), True)
        root = pixels(env, "root")
        check(f"screen equals the root window at scale {s}", raw_rows("shot-screen.bin", len(root[0])) == root, True)
        vyn.proc.kill()
        vyn.finish()
    return run


def main():
    return clipboard_x11.run_under_display(capture_tests_at(1), capture_tests_at(2), screen="640x480x24")


if __name__ == "__main__":
    sys.exit(main())
