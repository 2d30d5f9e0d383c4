#!/usr/bin/python3
"""The main window on a real X server.

Starts a private Xvfb, runs ardvane on Qt's xcb platform, waits for its window
by title, checks its place, size and icon, samples a screenshot where the
layout puts the background, the labels, the list's heading item and the
buttons, then closes the window with the window manager's close request and
checks that the program ended.

The checks follow the layout's scale as read off the screen, so they hold
for any window font.

Usage: window_test.py PROGRAM [FAILURE_SCREENSHOT]
Exit status: 0 passed, 1 failed, 77 skipped (Xvfb cannot start).
"""

import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    from xsession import Xvfb, XvfbUnavailable
    from ardvanewindow import (BACKGROUND_SPOTS, CLIENT_POSITION, CLIENT_SIZE, COLORBUTTON1,
                               COLORBUTTON2, COLORBUTTON3, CONTENT, EDIT1, LABEL1, LABEL2,
                               LABEL3, LABEL4, TITLE, TREEVIEW1, count, is_aqua, is_black,
                               is_light, is_lime, launch, report, wait_for_layout)
except ImportError as e:
    sys.exit(f"FAIL: {e}: install the Debian package python3-xlib")

SKIP = 77
# What a pass has shown.
PASSED = "window, layout colours, icon and close request"
ICON_SIZES = {16, 32, 48, 128, 256}
# WM_CLASS's class part, which the desktop entry's StartupWMClass names.
WINDOW_CLASS = "Ardvane"


def check_screen(shot, layout):
    """Returns the list of failed expectations about the window's pixels."""
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    for spot in BACKGROUND_SPOTS:
        rgb = shot.pixel(*layout.point(*spot))
        expect(is_black(rgb), f"window background at designed {spot} is {rgb}, not black")

    # The counter stands at its designed place or, where "Toplam Link :" is
    # wider than designed, further right by as much: look for it past the
    # end of the designed label text.
    counter = (LABEL3[0] + 4, LABEL3[1], 36, LABEL3[3])
    for name, box in (("Label1 'URL :'", LABEL1), ("Label2 'Toplam Link :'", LABEL2),
                      ("Label3, the counter", counter), ("Edit1's text 'http://'", EDIT1)):
        lime = count(shot, layout.box(box, margin=2), is_lime)
        expect(lime >= 5, f"{name}: {lime} lime pixels in its box, expected lime text")

    aqua = count(shot, layout.box(LABEL4, margin=2), is_aqua)
    expect(aqua >= 50, f"Label4, the credits line: {aqua} aqua pixels in its box")
    stray = count(shot, layout.point(0, 0) + layout.point(CONTENT[0], 400), is_aqua)
    expect(stray == 0, f"{stray} aqua pixels above the credits line, where nothing is aqua")

    # The list: black inside, with its heading item in lime on the first row.
    left, top, width, _ = TREEVIEW1
    first_row = layout.box((left, top, width, 26))
    heading = count(shot, first_row, is_lime)
    expect(heading >= 30, f"TreeView1: {heading} lime pixels on its first row, "
           "expected the heading item 'Sitede Bulunan Linkler'")
    middle = layout.box((TREEVIEW1[0] + 20, 150, 600, 200), margin=-4)
    lit = count(shot, middle, lambda rgb: not is_black(rgb))
    expect(lit == 0, f"TreeView1: {lit} pixels that are not black below its heading item")

    # The buttons: a black face inside a light bevel, the caption in lime.
    for name, box in (("ColorButton1", COLORBUTTON1), ("ColorButton2", COLORBUTTON2),
                      ("ColorButton3", COLORBUTTON3)):
        x0, y0, x1, y1 = layout.box(box, margin=-3)
        inside = (x0, y0, x1, y1)
        area = max(1, (x1 - x0) * (y1 - y0))
        black = count(shot, inside, is_black)
        lime = count(shot, inside, is_lime)
        expect(black >= 0.5 * area, f"{name}: only {black} of {area} face pixels are black")
        expect(lime >= 5, f"{name}: {lime} lime pixels, expected its caption")
        bx, by, bw, bh = box
        # The bevel crosses the button's middle row near its designed left
        # edge (ColorButton3 lies over ColorButton2's last column).
        ex0, ey = layout.point(bx, by + bh / 2)
        reach = 3 + layout.uncertainty(bx)
        edge = (ex0 - reach, ey, ex0 + reach + 1, ey + 1)
        expect(count(shot, edge, is_light) >= 1, f"{name}: no light bevel at its left edge")
    return failures


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    failure_shot = sys.argv[2] if len(sys.argv) > 2 else None
    if not os.access(program, os.X_OK):
        print(f"FAIL: {program} is not an executable")
        return 1

    with tempfile.TemporaryDirectory(prefix="ardvane-x11-") as home:
        try:
            with Xvfb(os.path.join(home, "xvfb.log")) as server:
                return run(server, program, home, failure_shot)
        except XvfbUnavailable as e:
            print(f"SKIP: {e}")
            return SKIP


def run(server, program, home, failure_shot):
    log_path = os.path.join(home, "ardvane.log")
    with open(log_path, "wb") as log:
        app = launch(server, program, home, log)
    failures = []
    shot = None
    try:
        window = server.find_window(TITLE, timeout=15, still_running=lambda: app.poll() is None)
        if window is None:
            state = "exited with status %s" % app.poll() if app.poll() is not None \
                else "is running"
            failures.append(f"no window titled '{TITLE}' appeared; the program {state}")
            return report(PASSED, failures, log_path, None, failure_shot)

        left, top, width, height = server.geometry_on_screen(window)
        if (width, height) != CLIENT_SIZE:
            failures.append(f"client size is {width} x {height}, expected "
                            f"{CLIENT_SIZE[0]} x {CLIENT_SIZE[1]}")
        if (left, top) != CLIENT_POSITION:
            failures.append(f"window opened at {left},{top}, expected the designed place "
                            f"{CLIENT_POSITION[0]},{CLIENT_POSITION[1]}")

        wm_class = window.get_wm_class()
        if not wm_class or wm_class[1] != WINDOW_CLASS:
            failures.append(f"WM_CLASS is {wm_class}, the desktop entry expects {WINDOW_CLASS}")
        sizes = {w for w, h in server.icon_sizes(window) if w == h}
        if not ICON_SIZES <= sizes:
            failures.append(f"the window's icon has sizes {sorted(sizes)}, expected "
                            f"{sorted(ICON_SIZES)}")

        shot, layout = wait_for_layout(server, window, (left, top, width, height))
        if layout is None:
            failures.append("the credits line (aqua) never appeared, even in a larger window")
        else:
            failures += check_screen(shot, layout)

        if not server.request_close(window):
            failures.append("the window does not take WM_DELETE_WINDOW")
            return report(PASSED, failures, log_path, shot, failure_shot)
        try:
            status = app.wait(timeout=10)
            if status != 0:
                failures.append(f"the program ended with status {status} after closing")
        except subprocess.TimeoutExpired:
            failures.append("the program still runs 10 s after its window was asked to close")
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()
    return report(PASSED, failures, log_path, shot, failure_shot)




if __name__ == "__main__":
    sys.exit(main())
