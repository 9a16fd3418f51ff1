#!/usr/bin/env python3
"""The console window's caret under Xvfb.

Usage: console_caret_x11.py VYN
The caret shows only while its line is on the screen: scrolled away with
the wheel, or pushed off by a larger font (Ctrl+wheel), it must not stay
drawn over the output; back in view, it shows again. The blink time the
console starts with is GTK's own setting.
"""
import os
import re
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from console_x11 import Console  # noqa: E402
from window_x11 import xdotool  # noqa: E402


def caret_columns(rows, height):
    """Columns holding a one-pixel-wide dark stroke at least `height` tall
    (the caret: no glyph of the console's output is that tall and thin)."""
    found = set()
    width = len(rows[0]) - 30  # the scroll bar's thumb is on the right
    top = 30  # below the menu bar
    for x in range(1, width - 1):
        run = 0
        for y in range(top, len(rows)):
            p = rows[y][x]
            dark = sum(p) < 150 and sum(rows[y][x - 1]) > 600 and sum(rows[y][x + 1]) > 600
            run = run + 1 if dark else 0
            if run >= height:
                found.add(x)
                break
    return found


def caret_shown(c, height, within=1.4):
    """Whether the caret shows in a screenshot taken within `within` seconds:
    at least one blink; longer where a loaded machine may still be drawing."""
    deadline = time.monotonic() + within
    while True:
        if caret_columns(c.shot(), height):
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.35)


def caret_tests(vyn_path, env, tmp):
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(home, ".config", "gtk-3.0"))
    with open(os.path.join(home, ".config", "gtk-3.0", "settings.ini"), "w") as f:
        f.write("[Settings]\ngtk-cursor-blink-time=700\n")
    c = Console(vyn_path, env, home)  # GTK reads the settings under HOME

    c.type("print reduce [get-caret-blink-time gui-console-ctx/caret-rate]")
    check("blink time from GTK's setting", c.wait_for(r"\n\d+ [\d:.]+\n>> $").rstrip().splitlines()[-2:-1],
          ["700 0:00:00.7"])

    c.type("print gui-console-ctx/terminal/line-h")
    line_h = int(re.findall(r"\n(\d+)\n>> $", c.wait_for(r"\n\d+\n>> $"))[0])
    c.type("repeat i 80 [print i]")
    c.wait_for(r"\n80\n>> $")
    tall = line_h - 2
    check("caret shown at the prompt", caret_shown(c, tall, within=15), True)

    xdotool(c.env, "mousemove", "--window", c.wid, "200", "200")
    xdotool(c.env, "click", "4", "click", "4", "click", "4")
    time.sleep(0.6)
    check("scrolled up: no caret over the output", caret_shown(c, tall), False)
    xdotool(c.env, "click", "5", "click", "5", "click", "5")
    time.sleep(0.6)
    check("scrolled back: caret shown again", caret_shown(c, tall, within=15), True)

    # A larger font pushes the prompt's line below the window.
    xdotool(c.env, "keydown", "ctrl", "click", "4", "click", "4", "click", "4", "keyup", "ctrl")
    time.sleep(0.8)
    check("zoomed: no caret over the output", caret_shown(c, tall), False)
    c.type("quit")
    check("quits", c.finish()[0], 0)


def main():
    return clipboard_x11.run_under_display(caret_tests, screen="1280x1024x24")


if __name__ == "__main__":
    sys.exit(main())
