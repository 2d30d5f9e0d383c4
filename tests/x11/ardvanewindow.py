"""What the tests and scripts know of Ardvane's main window on screen: where
the layout puts each control, the colours it shows, how to start the program
on a private X server and how to read the layout's scale off the screen.

The layout is designed for a window font 13 pixels high and scales with the
measured height; the scale is read off the screen (the aqua credits line
starts at x = 168 designed pixels, the list is 673 wide), so everything here
holds for any font.
"""

import os
import subprocess
import time

TITLE = "Ardvane by Morlet"
CLIENT_POSITION = (133, 168)
CLIENT_SIZE = (685, 435)

# Designed boxes in the client area: left, top, width, height.
LABEL1 = (8, 16, 28, 13)
LABEL2 = (8, 408, 64, 13)
LABEL3 = (80, 408, 3, 13)
LABEL4 = (168, 408, 353, 13)
TREEVIEW1 = (8, 48, 673, 353)
EDIT1 = (48, 16, 353, 21)
COLORBUTTON1 = (416, 16, 265, 25)
COLORBUTTON2 = (528, 408, 73, 17)
COLORBUTTON3 = (600, 408, 73, 17)
# Spots where no control stands: the window's own background shows.
BACKGROUND_SPOTS = [(4, 4), (300, 6), (408, 28), (680, 44), (4, 200), (130, 414)]
# The right and bottom edges of the controls, and the size the window takes
# when they do not fit at a large font.
CONTENT = (681, 425)
ENLARGED = (1000, 740)


# Anti-aliased text at small sizes is dimmer than its colour: a pixel counts
# as lime or aqua by the balance of its channels, not by their full values.
def is_lime(rgb):
    r, g, b = rgb
    return g >= 120 and max(r, b) <= 0.4 * g


def is_aqua(rgb):
    r, g, b = rgb
    return min(g, b) >= 120 and r <= 0.4 * min(g, b) and abs(g - b) <= 0.3 * max(g, b)


def is_black(rgb):
    return max(rgb) <= 16


def is_light(rgb):
    return min(rgb) >= 100


class Layout:
    """Maps designed client coordinates to screen pixels at a given scale."""

    def __init__(self, origin, scale):
        self.origin = origin
        self.scale = scale

    def point(self, x, y):
        return (self.origin[0] + round(x * self.scale), self.origin[1] + round(y * self.scale))

    def uncertainty(self, far_edge):
        """Pixels by which a designed coordinate may miss on screen."""
        return round(0.005 * far_edge * self.scale)

    def box(self, designed, margin=0):
        """The screen rectangle (left, top, right, bottom) of a designed box,
        widened by `margin` pixels (narrowed when negative) and by the
        uncertainty of the scale in the same direction."""
        left, top, width, height = designed
        slack = margin + (1 if margin >= 0 else -1) * self.uncertainty(left + width)
        x0, y0 = self.point(left, top)
        x1, y1 = self.point(left + width, top + height)
        return x0 - slack, y0 - slack, x1 + slack, y1 + slack


def count(shot, rect, predicate):
    return sum(1 for _, _, rgb in shot.pixels(*rect) if predicate(rgb))


def find_aqua(shot, area):
    """Returns the left-most and top-most aqua pixel in the area, or None."""
    found = [(x, y) for x, y, rgb in shot.pixels(*area) if is_aqua(rgb)]
    if not found:
        return None
    return min(x for x, _ in found), min(y for _, y in found)


def launch(server, program, home, log):
    """Starts the program on the server's display with Qt's X11 platform,
    its home, cache, configuration and runtime folders inside `home`, its
    output going to the open file `log`."""
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, 0o700, exist_ok=True)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("QT_", "WAYLAND"))}
    # No session bus: the program must not reach the desktop of whoever runs
    # the tests, and an address that fails at once spares D-Bus's autolaunch.
    env.update(DISPLAY=server.name, QT_QPA_PLATFORM="xcb", HOME=home,
               XDG_CACHE_HOME=os.path.join(home, "cache"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=runtime,
               DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(runtime, "no-bus"))
    return subprocess.Popen([program], env=env, cwd=home, stdin=subprocess.DEVNULL,
                            stdout=log, stderr=log)


def measure_scale(shot, origin, rough):
    """Refines a rough scale by the list's width on screen: its border is the
    only thing that is not black on a row through the middle of the list.
    Keeps the rough scale when no such border shows."""
    y = origin[1] + round(TREEVIEW1[1] * rough + TREEVIEW1[3] * rough / 2)
    right = origin[0] + round(CONTENT[0] * rough * 1.05)
    lit = [x for x, _, rgb in shot.pixels(origin[0], y, right, y + 1) if not is_black(rgb)]
    if len(lit) < 2:
        return rough
    scale = (max(lit) - min(lit) + 1) / TREEVIEW1[2]
    # Anything else lit on that row (a background that is not black) would
    # throw the measure off; the credits line bounds the error of the rough one.
    return scale if abs(scale - rough) <= 0.03 * rough else rough


def wait_for_layout(server, window, rect, timeout=10):
    """Waits for the window to be painted and returns (screenshot, layout),
    the scale read off the credits line; layout is None when it never shows.
    When a large font pushes controls out of the window, enlarges the window
    once (the controls keep their places)."""
    left, top, width, height = rect
    enlarged = False
    misses = 0
    shot = None
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shot = server.screenshot()
        painted = count(shot, (left, top, left + 120, top + 80), is_lime) > 0
        corner = find_aqua(shot, (left, top, left + width, top + height)) if painted else None
        if corner is not None:
            scale = measure_scale(shot, (left, top), (corner[0] - left) / LABEL4[0])
            need = (round(CONTENT[0] * scale) + 4, round(CONTENT[1] * scale) + 4)
            if need[0] <= width and need[1] <= height:
                return shot, Layout((left, top), scale)
        elif painted:
            misses += 1
        if not enlarged and (corner is not None or misses >= 5):
            width, height = ENLARGED
            server.resize(window, width, height)
            enlarged = True
        time.sleep(0.05)
    return shot, None


def report(passed, failures, log_path, shot, failure_shot):
    """Prints the test's verdict and returns its exit status: PASS with what
    was checked, or each failure, the screen as it was (when a screenshot was
    taken) and what the program printed."""
    if not failures:
        print(f"PASS: {passed}")
        return 0
    for failure in failures:
        print(f"FAIL: {failure}")
    if shot is not None and failure_shot:
        shot.save_png(failure_shot)
        print(f"screen saved to {failure_shot}")
    with open(log_path, errors="replace") as f:
        output = f.read().strip()
    if output:
        print("program output:\n" + output)
    return 1
