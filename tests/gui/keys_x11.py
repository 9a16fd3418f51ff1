#!/usr/bin/env python3
"""Where typed keys go, and what a password field lets out, under Xvfb.

Usage: keys_x11.py VYN
A base face given the focus by the layout takes the keys, ahead of a field
in the same window, until the field is clicked (it becomes the window's
selected face); a key or click that a script sends reaches the actors
as the same key or click typed by the user does. A password field shows
bullets only, and its text reaches neither the clipboard nor the debug
traces.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check, xclip_in  # noqa: E402
import clipboard_x11  # noqa: E402
from window_x11 import Vyn, pixels, window_id, xdotool  # noqa: E402

FOCUS = r"""Vyn []
ticks: 0
log: func [x][print mold x]
seen: func [e][reduce [e/type e/key e/offset e/flags e/down?]]
view/no-wait [
	title "vyn-keys"
	f: field 100 on-key [log reduce ['field event/key same? face face/parent/selected]]
	b: base 100x100 255.0.0 focus rate 20
		on-key-down [log seen event] on-key [log seen event] on-key-up [log seen event]
		on-down [log seen event] on-time [ticks: ticks + 1]
	s: button "Send" [
		send-event [type: 'key-down face: b key: #"a"]
		send-event [type: 'key face: b key: #"a"]
		send-event [type: 'key-up face: b key: #"a"]
		send-event [type: 'down face: b offset: 5x6]
		send-event make event! [face: b]
		log 'sent
	]
	t: button "Ticks" [log ticks > 0]
]
print [f/offset b/offset s/offset t/offset]
do-events
"""


def places(line):
    """The offsets the script printed, as (x, y) pairs."""
    return [tuple(int(n) for n in pair.split("x")) for pair in line.split()]


def focus_tests(vyn_path, env, tmp):
    vyn = Vyn(vyn_path, env, FOCUS, tmp)
    field, base, send, ticks = places(vyn.lines(20, count=1)[0])
    wid = window_id(env, "vyn-keys")
    xdotool(env, "windowfocus", "--sync", wid)
    time.sleep(0.3)

    def click(place, dx=5, dy=6):
        xdotool(env, "mousemove", "--window", wid, str(place[0] + dx), str(place[1] + dy), "click", "1")

    typed = ['[key-down #"A" 0x0 [] false]', '[key #"a" 0x0 [] false]', '[key-up #"A" 0x0 [] false]']
    xdotool(env, "type", "--delay", "50", "a")
    check("keys go to the focused base face, not to the field", vyn.lines(3, count=3), typed)
    click(base)
    check("a click on it", vyn.lines(3, count=1), ["[down none (5, 6) [down] true]"])
    xdotool(env, "type", "--delay", "50", "a")
    check("keys go to it after the click", vyn.lines(3, count=3), typed)

    # A click on the field makes it the window's selected face, and the
    # keys go to it.
    click(field)
    xdotool(env, "type", "--delay", "50", "z")
    check("a clicked field is selected and takes the keys", vyn.lines(3, count=1), ['[field #"z" true]'])

    # The script's own key and click: the same fields as the user's; an
    # event without a type goes nowhere, and no error comes out.
    click(send)
    check("sent events read as real ones", vyn.lines(3, until="sent"),
          typed + ["[down none (5, 6) [down] true]", "sent"])
    click(ticks)
    check("the base's timer ticks meanwhile", vyn.lines(3, count=1), ["true"])
    vyn.proc.kill()
    vyn.finish()


PASSWORD = r"""Vyn []
system/view/debug?: true
view/no-wait [
	title "vyn-password"
	p: field 200 password
	return
	plain: field 200 "abcdef"
	return
	bullets: field 200 "●●●●●●"
	return
	away: button "Away"
]
print ["places" p/offset plain/offset bullets/offset away/offset p/size]
do-events
"""


def password_tests(vyn_path, env, tmp):
    vyn = Vyn(vyn_path, env, PASSWORD, tmp)
    out = vyn.lines(20, until="never", count=1)
    while not out[-1].startswith("places"):
        out += vyn.lines(5, count=1)
    field, plain, bullets, away, size = places(out[-1][len("places "):])
    wid = window_id(env, "vyn-password")
    xdotool(env, "windowfocus", "--sync", wid)
    time.sleep(0.3)

    def click(place):
        xdotool(env, "mousemove", "--window", wid, str(place[0] + 20), str(place[1] + 8), "click", "1")
        time.sleep(0.3)

    click(field)
    xdotool(env, "type", "--delay", "50", "abcdef")
    time.sleep(0.3)

    # Copy and cut leave the clipboard as it was; the primary selection
    # holds no text either.
    xclip_in(env, b"before")
    xdotool(env, "key", "ctrl+a", "ctrl+c")
    time.sleep(0.3)
    xdotool(env, "key", "ctrl+a", "ctrl+x")
    time.sleep(0.3)
    board = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=env, capture_output=True, timeout=10)
    primary = subprocess.run(["xclip", "-o", "-selection", "primary"], env=env, capture_output=True, timeout=10)
    check("copy and cut keep the password off the clipboard", board.stdout, b"before")
    check("nor in the primary selection", b"abc" in primary.stdout, False)

    # With the focus elsewhere (no caret, no selection) the field shows what
    # a field of six bullets shows.
    xdotool(env, "key", "End")
    click(away)
    rows = pixels(env, wid)

    def inside(place):
        return [rows[y][place[0] + 2:place[0] + size[0] - 2] for y in range(place[1] + 2, place[1] + size[1] - 2)]

    check("password shown as bullets, not as its text",
          [inside(field) == inside(bullets), inside(field) != inside(plain)], [True, True])
    out += vyn.lines(1)
    check("debug traces never show the password",
          [line for line in out if "abc" in line or '#"a"' in line or '#"A"' in line], [])
    vyn.proc.kill()
    vyn.finish()


def main():
    return clipboard_x11.run_under_display(focus_tests, password_tests)


if __name__ == "__main__":
    sys.exit(main())
