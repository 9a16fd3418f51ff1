#!/usr/bin/env python3
"""Windows under a window manager: openbox on a private Xvfb.

Usage: openbox_x11.py VYN
The console must open where it was when it last quit, start after start;
a script's window must hear of being minimised, maximised and restored
when the window manager does it (wmctrl, xdotool).
"""
import os
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from window_x11 import Vyn, window_id, xdotool  # noqa: E402
from console_x11 import Console  # noqa: E402


def start_openbox(env):
    """openbox on the display, once it manages windows (wmctrl sees it). A
    start that dies or stalls on a loaded machine is tried again."""
    errors = b""
    for _ in range(3):
        log = tempfile.TemporaryFile()  # not a pipe: nobody drains it while the test runs
        proc = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=log)
        end = time.monotonic() + 30
        while time.monotonic() < end and proc.poll() is None:
            if subprocess.run(["wmctrl", "-m"], env=env, capture_output=True).returncode == 0:
                return proc
            time.sleep(0.1)
        proc.kill()
        proc.wait()
        log.seek(0)
        errors += log.read()
    raise SystemExit("openbox did not start: " + errors.decode("utf-8", "replace")[-400:])


def position(env, wid):
    """The client area's place on the screen, as xdotool reads it."""
    out = xdotool(env, "getwindowgeometry", wid)
    return tuple(int(n) for n in re.search(r"Position: (-?\d+),(-?\d+)", out).groups())


def place_tests(vyn_path, env, tmp):
    home = os.path.join(tmp, "home")
    os.makedirs(os.path.join(home, ".vyn", "Vyn-Console"))
    cfg_path = os.path.join(home, ".vyn", "Vyn-Console", "console-cfg.vyn")
    with open(cfg_path, "w") as f:
        f.write('Vyn [Purpose: "Vyn Console Configuration File"]\nwin-pos: (240, 130)\nwin-size: 500x300\n')
    places, saved = [], []
    for _ in range(3):
        c = Console(vyn_path, env, home)
        places.append(position(c.env, c.wid))
        c.type("quit")
        c.finish()
        saved.append(re.search(r"win-pos: \(([^)]*)\)", open(cfg_path).read()).group(1))
    check("the console opens where it quit, start after start", places, [places[0]] * 3)
    check("the saved place is the one it was given", saved, ["240, 130"] * 3)


STATES = r'''Vyn []
w: make face! [type: 'window offset: 100x100 size: 200x150 text: "states" flags: 'resize
	actors: make object! [
		on-minimize: func [f e][print "minimize"]
		on-maximize: func [f e][print ["maximize" f/size/x > 300 f/size/y > 300]]
		on-restore: func [f e][print ["restore" f/size]]
	]
]
print "ready"
view w
'''


def state_tests(vyn_path, env, tmp):
    vyn = Vyn(vyn_path, env, STATES, tmp)
    check("ready", vyn.lines(30, until="ready")[-1:], ["ready"])
    wid = window_id(env, "states")
    time.sleep(0.5)
    subprocess.run(["wmctrl", "-i", "-r", wid, "-b", "add,maximized_vert,maximized_horz"], env=env, timeout=10)
    check("maximised", vyn.lines(10, until="maximize true true")[-1:], ["maximize true true"])
    subprocess.run(["wmctrl", "-i", "-r", wid, "-b", "remove,maximized_vert,maximized_horz"], env=env, timeout=10)
    check("restored to its size", vyn.lines(10, until="restore 200x150")[-1:], ["restore 200x150"])
    xdotool(env, "windowminimize", "--sync", wid)
    check("minimised", vyn.lines(10, until="minimize")[-1:], ["minimize"])
    subprocess.run(["wmctrl", "-i", "-a", wid], env=env, timeout=10)
    check("shown again", vyn.lines(10, until="restore 200x150")[-1:], ["restore 200x150"])
    vyn.proc.kill()
    vyn.finish()


def main():
    def under_openbox(*tests):
        def run(vyn_path, env, tmp):
            wm = start_openbox(env)
            try:
                for test in tests:
                    test(vyn_path, env, tmp)
            finally:
                wm.terminate()
                wm.wait()
        return run
    return clipboard_x11.run_under_display(under_openbox(place_tests, state_tests), screen="1024x768x24")


if __name__ == "__main__":
    sys.exit(main())
