#!/usr/bin/env python3
"""Touch gestures under Xvfb, from synthesized touches.

Usage: gestures_x11.py VYN TOUCH_PROBE
Xvfb has no touch device: the probe library, preloaded into vyn, puts GDK
touch events in GDK's queue as the X server's touches would arrive, one
two-finger gesture for each line written to its FIFO, around the pointer.
The faces log the gesture events they get: type, face, offset, picked.
"""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clipboard_x11 import check  # noqa: E402
import clipboard_x11  # noqa: E402
from window_x11 import Vyn, window_id, xdotool  # noqa: E402

SCRIPT = r"""Vyn []
log: func [face event /local p][
	p: event/picked
	if percent? p [p: round 100 * p]
	print mold reduce [event/type face/text event/offset p]
	'done
]
view/no-wait [
	title "vyn-gestures" size 400x300
	on-zoom [log face event] on-rotate [log face event] on-pan [log face event]
	on-two-tap [log face event] on-press-tap [log face event]
	at 50x50 b: base 200x150 "b"
		on-zoom [log face event] on-rotate [log face event] on-pan [log face event]
		on-two-tap [log face event] on-press-tap [log face event]
]
print "shown"
do-events
"""


def gesture_tests(vyn_path, env, tmp):
    fifo = os.path.join(tmp, "touches")
    os.mkfifo(fifo)
    # The probe opens the FIFO without waiting for a writer.
    env = dict(env, LD_PRELOAD=os.path.abspath(sys.argv[2]), VYN_TOUCH_FIFO=fifo,
               ASAN_OPTIONS=env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0")
    vyn = Vyn(vyn_path, env, SCRIPT, tmp)
    check("window shown", vyn.lines(60, until="shown")[-1:], ["shown"])
    wid = window_id(env, "vyn-gestures")
    time.sleep(0.3)
    writer = open(fifo, "w")

    def play(gesture, x, y, count):
        xdotool(env, "mousemove", "--window", wid, str(x), str(y))
        time.sleep(0.2)
        writer.write(gesture + "\n")
        writer.flush()
        return vyn.lines(5, count=count)

    # Over the base face (50x50 to 250x200 in the window): it is the target,
    # the offset is the gesture's point in it.
    check("a zoom: none first, then the ratio to the last one",
          play("zoom", 150, 100, 3), ['[zoom "b" (105, 50) none]', '[zoom "b" (110.5, 50) 110.0]',
                                      '[zoom "b" (116.55, 50) 110.0]'])
    check("a zoom again starts afresh", play("zoom", 150, 100, 3)[:1], ['[zoom "b" (105, 50) none]'])
    # One finger turns, then the other: the centre sways between.
    turn = play("rotate", 150, 100, 6)
    check("a turn: its angle since the start in degrees",
          [(line.startswith('[rotate "b" ('), line.rsplit(" ", 1)[-1]) for line in turn],
          [(True, f"{angle}]") for angle in (6, 12, 18, 24, 30, 36)])
    check("its point where the fingers' centre is", turn[1::2], ['[rotate "b" (100, 50) 12]', '[rotate "b" (100, 50) 24]',
                                                                  '[rotate "b" (100, 50) 36]'])
    check("a move: the fingers' distance",
          play("pan", 150, 100, 5), ['[pan "b" (108, 50) 60]', '[pan "b" (109, 50) 58]', '[pan "b" (110, 50) 60]',
                                     '[pan "b" (111, 50) 58]', '[pan "b" (112, 50) 60]'])
    check("two fingers tapping", play("two-tap", 150, 100, 1), ['[two-tap "b" (100, 50) 60]'])
    check("a tap beside a held finger", play("press-tap", 150, 100, 1), ['[press-tap "b" (100, 50) 40]'])
    # Outside every child face the window is the target.
    check("over no face, the window", play("two-tap", 320, 250, 1), ['[two-tap "vyn-gestures" (320, 250) 60]'])
    check("nothing more came", vyn.lines(1), [])
    writer.close()
    vyn.proc.kill()
    vyn.finish()


def main():
    return clipboard_x11.run_under_display(gesture_tests)


if __name__ == "__main__":
    sys.exit(main())
