#!/usr/bin/env bash
# Makes the README's picture: the window on a private X server, after it has
# scanned a small page served from 127.0.0.1.
#   scripts/screenshot.sh [PROGRAM] [OUTPUT]   (defaults: build/bin/ardvane, docs/screenshot.png)
# Needs the Debian packages xvfb and python3-xlib (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."
program=${1:-build/bin/ardvane}
output=${2:-docs/screenshot.png}
if [ ! -x "$program" ]; then
  echo "screenshot: $program is missing; build it first (make build)" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"

# Debian's interpreter, which python3-xlib serves.
exec /usr/bin/python3 - "$program" "$output" <<'PYTHON'
import functools
import http.server
import os
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.abspath("tests/x11"))
from ardvanewindow import (COLORBUTTON1, EDIT1, TITLE, TREEVIEW1, count, is_lime, launch,
                           wait_for_layout)
from xsession import Xvfb, XvfbUnavailable

program, output = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])

LINKS = [
    "https://www.debian.org/",
    "https://www.qt.io/",
    "https://www.w3.org/TR/html52/",
    "/belgeler/kurulum.html",
    "/belgeler/sss.html",
    "mailto:iletisim@example.org",
]
PAGE = "<html><head><title>Ardvane demo</title></head><body>\n<ul>\n" + "".join(
    f'<li><a href="{link}">{link}</a></li>\n' for link in LINKS) + "</ul>\n</body></html>\n"


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def text_rows(shot, rect):
    """Counts the runs of pixel rows that hold lime text: one per list item."""
    left, top, right, bottom = rect
    runs, inside = 0, False
    for y in range(top, bottom):
        lit = count(shot, (left, y, right, y + 1), is_lime) > 0
        runs += lit and not inside
        inside = lit
    return runs


def main():
    with tempfile.TemporaryDirectory(prefix="ardvane-shot-") as home:
        site = os.path.join(home, "site")
        os.mkdir(site)
        with open(os.path.join(site, "index.html"), "w") as f:
            f.write(PAGE)
        server = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(QuietHandler, directory=site))
        threading.Thread(target=server.serve_forever, daemon=True).start()
        address = f"127.0.0.1:{server.server_address[1]}/index.html"
        try:
            with Xvfb(os.path.join(home, "xvfb.log")) as x, \
                    open(os.path.join(home, "ardvane.log"), "wb") as log:
                app = launch(x, program, home, log)
                try:
                    return shoot(x, app, address)
                finally:
                    if app.poll() is None:
                        app.kill()
                        app.wait()
        except XvfbUnavailable as e:
            print(f"screenshot: {e}", file=sys.stderr)
            return 1
        finally:
            server.shutdown()


def shoot(x, app, address):
    window = x.find_window(TITLE, timeout=15, still_running=lambda: app.poll() is None)
    if window is None:
        print("screenshot: the window did not appear", file=sys.stderr)
        return 1
    rect = x.geometry_on_screen(window)
    _, layout = wait_for_layout(x, window, rect)
    if layout is None:
        print("screenshot: the window was not painted as expected", file=sys.stderr)
        return 1

    # The address box holds "http://": click into it, go to its end, type
    # the rest; then press the scan button and move the pointer off it.
    ex, ey, ew, eh = EDIT1
    x.click(*layout.point(ex + ew - 10, ey + eh / 2))
    x.press_key("End")
    x.type_text(address)
    bx, by, bw, bh = COLORBUTTON1
    x.click(*layout.point(bx + bw / 2, by + bh / 2))
    x.click(*layout.point(300, 6))

    # Wait for the heading item and every link to show in the list.
    tx, ty, tw, th = TREEVIEW1
    rows = layout.box((tx + 4, ty + 2, tw - 24, th - 4), margin=-1)
    deadline = time.monotonic() + 20
    while text_rows(x.screenshot(), rows) < len(LINKS) + 1:
        if time.monotonic() > deadline:
            print("screenshot: the links did not show up in the list", file=sys.stderr)
            return 1
        time.sleep(0.1)
    left, top, width, height = rect
    x.screenshot().save_png(output, left, top, width, height)
    print(f"screenshot: wrote {os.path.relpath(output)}")
    return 0


sys.exit(main())
PYTHON
