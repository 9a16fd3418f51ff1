#!/usr/bin/env python3
"""The input method under Xvfb: GTK's own compose input (Ctrl+Shift+U,
hex digits, space) typed with xdotool.

Usage: input_method_x11.py VYN
A window that takes the keys of the faces it draws gets the composition as `ime` events and
the composed character as one `key` event; the console takes the
character into its input line.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from console_x11 import Console  # noqa: E402
from window_x11 import Vyn, window_id, xdotool  # noqa: E402

SCRIPT = r'''Vyn []
w: make face! [type: 'window size: 200x60 text: "ime"
	actors: make object! [
		on-ime: func [f e][print ["ime" mold e/picked]]
		on-key: func [f e][print ["key" mold e/key]]
		on-key-down: func [f e][print ["key-down" mold e/key]]
	]
]
print "ready"
view w
'''

COMPOSE = ("ctrl+shift+u", "e", "9", "space")


def face_tests(vyn_path, env, tmp):
    vyn = Vyn(vyn_path, env, SCRIPT, tmp)
    vyn.lines(30, until="ready")
    wid = window_id(env, "ime")
    xdotool(env, "windowfocus", "--sync", wid)
    time.sleep(0.5)
    xdotool(env, "key", "--delay", "80", "a")
    check("plain typing stays key-down and key", vyn.lines(3, until='key #"a"'), ['key-down #"A"', 'key #"a"'])
    xdotool(env, "key", "--delay", "80", *COMPOSE)
    out = vyn.lines(5, until='ime ""')
    out += vyn.lines(1)
    check("composition shown as it grows, then the character",
          [line for line in out if line.startswith(("ime", "key "))],
          ['ime "u"', 'ime "ue"', 'ime "ue9"', 'ime ""', 'key #"é"'])
    # Ctrl and Shift are pressed before the input method sees a key.
    check("composing keys make no key events",
          [line for line in out if line.startswith("key-down") and "left-" not in line], [])
    vyn.proc.kill()
    vyn.finish()


def console_tests(vyn_path, env, tmp):
    home = os.path.join(tmp, "home")
    os.makedirs(home)
    c = Console(vyn_path, env, home)
    c.type('print "caf', enter=False)
    xdotool(c.env, "key", "--delay", "80", *COMPOSE[:3])
    time.sleep(0.3)
    xdotool(c.env, "key", "--delay", "80", COMPOSE[3])
    time.sleep(0.3)
    c.type('"')
    shown = c.wait_for(r"\ncafé\n>> $")
    check("the composed character joins the input line", shown.endswith('>> print "café"\ncafé\n>> '), True)
    c.type("quit")
    c.finish()


def main():
    return clipboard_x11.run_under_display(face_tests, console_tests, screen="1024x768x24")


if __name__ == "__main__":
    sys.exit(main())
