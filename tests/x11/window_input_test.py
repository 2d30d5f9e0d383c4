#!/usr/bin/python3
"""The main window on a real X server, driven by real key and pointer input.

Starts a private Xvfb and a page server on 127.0.0.1, runs ardvane on Qt's
xcb platform and checks, on the screen and on the window's properties:

- the window lists' name: the icon name is "Ardvane", the caption stays
  "Ardvane by Morlet";
- the count stands clear of "Toplam Link :" (the designed 8 pixels) in the
  desktop's font;
- the list, which has the focus at start, shows a dotted focus mark in its
  text colour on the current row;
- Tab to the scan button and Return scans the typed address (the request
  reaches the server and the links fill the list);
- an item cut at a line break shows a tool tip when the pointer rests on it;
- Kaydet takes the hover colour under the pointer and gives it up when the
  pointer leaves, also after a save dialog that opened under the pointer was
  closed with Escape, and while a button held down on Temizle is dragged off
  (which then clears nothing).

Usage: window_input_test.py PROGRAM [FAILURE_SCREENSHOT]
Exit status: 0 passed, 1 failed, 77 skipped (Xvfb cannot start).
"""

import http.server
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
try:
    from xsession import Xvfb, XvfbUnavailable
    from ardvanewindow import (COLORBUTTON2, COLORBUTTON3, LABEL2, LABEL4, TITLE, TREEVIEW1,
                               count, is_black, is_lime, launch, report,
                               wait_for_layout)
except ImportError as e:
    sys.exit(f"FAIL: {e}: install the Debian package python3-xlib")

SKIP = 77
# What a pass has shown.
PASSED = "icon name, label gap, focus mark, Enter, tool tip, hover"
ICON_NAME = "Ardvane"
# The page's links: a plain one, one whose address holds a line break, and
# one longer than the list is wide.
LINKS = ["one.html", "https://example.test/a\r\nsecond-line.html",
         "https://example.test/" + "long" * 60 + ".html"]
PAGE = "<html><body>\n" + "".join(f'<a href="{link}">{i}</a>\n'
                                  for i, link in enumerate(LINKS)) + "</body></html>\n"


def is_white(rgb):
    """A button's face under the pointer: the desktop's caption text colour,
    white here (the face is black otherwise)."""
    return min(rgb) >= 200


class PageServer(http.server.ThreadingHTTPServer):
    """Serves PAGE for every GET on 127.0.0.1 at a port the system picks, and
    counts the requests."""

    def __init__(self):
        self.requests = 0

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(handler):
                self.requests += 1
                body = PAGE.encode()
                handler.send_response(200)
                handler.send_header("Content-Type", "text/html")
                handler.send_header("Content-Length", str(len(body)))
                handler.end_headers()
                handler.wfile.write(body)

            def log_message(handler, *args):
                pass

        super().__init__(("127.0.0.1", 0), Handler)


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if condition():
            return True
        time.sleep(0.05)
    return condition()


def lime_rows(shot, rect):
    """The (top, bottom) pixel rows of each run of rows that hold lime text."""
    left, top, right, bottom = rect
    runs, start = [], None
    for y in range(top, bottom):
        lit = count(shot, (left, y, right, y + 1), is_lime) > 0
        if lit and start is None:
            start = y
        elif not lit and start is not None:
            runs.append((start, y - 1))
            start = None
    return runs


class Checks:
    def __init__(self, server, window, layout):
        self.x = server
        self.window = window
        self.layout = layout
        self.failures = []

    def expect(self, condition, what):
        if not condition:
            self.failures.append(what)
        return condition

    def face(self, designed, shot=None):
        """Kaydet's or Temizle's face beside its caption."""
        bx, by, bw, bh = designed
        shot = shot or self.x.screenshot()
        return shot.pixel(*self.layout.point(bx + 6, by + bh / 2))

    def icon_name(self):
        icon = self.x.text_property(self.window, "_NET_WM_ICON_NAME")
        self.expect(icon == ICON_NAME, f"icon name is {icon!r}, expected {ICON_NAME!r}")
        title = self.x.window_title(self.window)
        self.expect(title == TITLE, f"caption is {title!r}, expected {TITLE!r}")

    def count_clear_of_label(self, shot):
        # The lime columns on the label's line, from "Toplam Link :" to the
        # credits line: the last run of them is the count "0".
        left, top, right, bottom = self.layout.box(LABEL2, margin=2)
        right = self.layout.point(LABEL4[0] - 4, 0)[0]
        columns = [x for x in range(left, right)
                   if count(shot, (x, top, x + 1, bottom), is_lime) > 0]
        if not self.expect(len(columns) > 10, "no text on the line of 'Toplam Link :'"):
            return
        start = len(columns) - 1
        while start > 0 and columns[start - 1] == columns[start] - 1:
            start -= 1
        gap = columns[start] - columns[start - 1] - 1
        need = round(7 * self.layout.scale)
        self.expect(gap >= need, f"the count starts {gap} pixels after 'Toplam Link :', "
                    f"expected the designed 8 (at least {need} between the glyphs)")

    def focus_mark(self):
        # The first row, the only one at start: the heading item, current,
        # with the focus in the list. A dotted line lights every other pixel
        # of the row's edges; a line of text lights far fewer.
        tx, ty, tw, _ = TREEVIEW1
        left, top, right, bottom = self.layout.box((tx, ty, tw, 40))
        widest = 0

        def marked():
            nonlocal widest
            shot = self.x.screenshot()
            widest = max(count(shot, (left, y, right, y + 1), is_lime) for y in range(top, bottom))
            return widest >= 0.3 * (right - left)

        self.expect(wait_until(marked, 5),
                    f"no focus mark in the text colour on the current row: at most {widest} "
                    f"lime pixels on one of its lines, {right - left} wide")

    def scan_by_keyboard(self, page_server, address):
        # The list has the focus: Tab to the address box, type, Tab to the
        # scan button, Return.
        self.x.press_key("Tab")
        self.x.press_key("End")
        self.x.type_text(address)
        self.x.press_key("Tab")
        self.x.press_key("Return")
        if not self.expect(wait_until(lambda: page_server.requests > 0, 10),
                           "Return on the focused scan button sent no request"):
            return None
        tx, ty, tw, th = TREEVIEW1
        area = self.layout.box((tx + 4, ty + 2, tw - 24, th - 4), margin=-1)
        rows = []

        def all_rows():
            rows[:] = lime_rows(self.x.screenshot(), area)
            return len(rows) >= len(LINKS) + 1

        self.expect(wait_until(all_rows, 15),
                    f"{len(rows)} rows in the list after the scan, expected {len(LINKS) + 1}")
        return rows

    def tool_tip(self, rows):
        if len(rows) < 3:
            return
        before = {w.id for w in self.x.viewable_windows(override_redirect=True)}
        y = (rows[2][0] + rows[2][1]) // 2
        x = self.layout.point(TREEVIEW1[0] + 60, 0)[0]
        self.x.move_pointer(x - 5, y)
        self.x.move_pointer(x, y)

        def tip_shown():
            return any(w.id not in before for w in self.x.viewable_windows(True))

        self.expect(wait_until(tip_shown, 5),
                    "no tool tip over the item cut at its line break")
        self.x.move_pointer(2, 2)

    def hover_after_dialog(self):
        bx, by, bw, bh = COLORBUTTON2
        over = self.layout.point(bx + bw / 2, by + bh / 2)
        outside = (2, 2)
        self.x.move_pointer(*outside)
        self.x.move_pointer(*over)
        self.expect(wait_until(lambda: is_white(self.face(COLORBUTTON2)), 5),
                    f"Kaydet under the pointer: face {self.face(COLORBUTTON2)}, expected white")
        self.x.press_button()
        self.x.release_button()
        dialog = None

        def dialog_open():
            nonlocal dialog
            others = [w for w in self.x.viewable_windows(False) if w.id != self.window.id]
            dialog = others[0] if others else None
            return dialog is not None

        if not self.expect(wait_until(dialog_open, 10), "Kaydet opened no save dialog"):
            return
        # Where a window manager would put it: under the pointer.
        dialog.configure(x=over[0] - 200, y=over[1] - 150)
        self.x.display.sync()
        time.sleep(0.3)
        self.x.press_key("Escape")
        self.expect(wait_until(lambda: not dialog_open(), 10), "Escape left the dialog open")
        for attempt in ("after the dialog", "hovered again"):
            if attempt == "hovered again":
                self.x.move_pointer(*over)
                wait_until(lambda: is_white(self.face(COLORBUTTON2)), 5)
            self.x.move_pointer(*outside)
            self.expect(wait_until(lambda: is_black(self.face(COLORBUTTON2)), 5),
                        f"Kaydet keeps the hover colour {self.face(COLORBUTTON2)} once the "
                        f"pointer left it ({attempt})")

    def drag_off(self, rows_before):
        bx, by, bw, bh = COLORBUTTON3
        over = self.layout.point(bx + bw / 2, by + bh / 2)
        outside = self.layout.point(bx + bw / 2, by - 40)
        self.x.move_pointer(*over)
        wait_until(lambda: is_white(self.face(COLORBUTTON3)), 5)
        self.x.press_button()
        self.x.move_pointer(*outside)
        self.expect(wait_until(lambda: is_black(self.face(COLORBUTTON3)), 5),
                    f"Temizle held and dragged off keeps the hover colour "
                    f"{self.face(COLORBUTTON3)}")
        self.x.release_button()
        time.sleep(0.3)
        self.expect(is_black(self.face(COLORBUTTON3)),
                    f"Temizle released off it: face {self.face(COLORBUTTON3)}")
        tx, ty, tw, th = TREEVIEW1
        area = self.layout.box((tx + 4, ty + 2, tw - 24, th - 4), margin=-1)
        rows = lime_rows(self.x.screenshot(), area)
        self.expect(len(rows) == rows_before,
                    f"{len(rows)} rows after a press on Temizle released off it, "
                    f"expected {rows_before}: nothing cleared")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    failure_shot = sys.argv[2] if len(sys.argv) > 2 else None
    if not os.access(program, os.X_OK):
        print(f"FAIL: {program} is not an executable")
        return 1
    page_server = PageServer()
    threading.Thread(target=page_server.serve_forever, daemon=True).start()
    try:
        with tempfile.TemporaryDirectory(prefix="ardvane-x11-") as home:
            try:
                with Xvfb(os.path.join(home, "xvfb.log")) as server:
                    return run(server, program, home, page_server, failure_shot)
            except XvfbUnavailable as e:
                print(f"SKIP: {e}")
                return SKIP
    finally:
        page_server.shutdown()
        page_server.server_close()


def run(server, program, home, page_server, failure_shot):
    log_path = os.path.join(home, "ardvane.log")
    with open(log_path, "wb") as log:
        app = launch(server, program, home, log)
    checks = None
    try:
        window = server.find_window(TITLE, timeout=15, still_running=lambda: app.poll() is None)
        if window is None:
            return report(PASSED, [f"no window titled '{TITLE}' appeared"], log_path, None,
                          failure_shot)
        server.activate(window)
        shot, layout = wait_for_layout(server, window, server.geometry_on_screen(window))
        if layout is None:
            return report(PASSED, ["the window was not painted as designed"], log_path, shot,
                          failure_shot)
        checks = Checks(server, window, layout)
        checks.icon_name()
        checks.count_clear_of_label(shot)
        checks.focus_mark()
        address = f"127.0.0.1:{page_server.server_address[1]}/page.html"
        rows = checks.scan_by_keyboard(page_server, address)
        if rows:
            checks.tool_tip(rows)
        checks.hover_after_dialog()
        if rows:
            checks.drag_off(len(rows))
        return report(PASSED, checks.failures, log_path, server.screenshot(), failure_shot)
    finally:
        if app.poll() is None:
            app.kill()
            app.wait()




if __name__ == "__main__":
    sys.exit(main())
