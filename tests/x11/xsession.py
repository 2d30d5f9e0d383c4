"""A private X server for the window tests and the screenshot script.

Starts Xvfb on a display number of its own choosing, finds top-level windows
by title, reads the screen into memory, sends mouse and keyboard input through
the XTEST extension and delivers the close request that a window manager
sends (WM_DELETE_WINDOW). Uses only python3-xlib, so nothing here needs a
window manager or image tools.
"""

import os
import select
import shutil
import struct
import subprocess
import time
import zlib

from Xlib import X, XK, Xatom, display
from Xlib.error import XError
from Xlib.ext import xtest
from Xlib.protocol import event

SCREEN_SIZE = (1024, 768)


class XvfbUnavailable(Exception):
    """Xvfb is missing or could not start: the caller skips rather than fails."""


class Screenshot:
    """The screen's pixels at one moment, as 8-bit red, green and blue."""

    def __init__(self, width, height, bgrx):
        self.width = width
        self.height = height
        self._data = bgrx

    def pixel(self, x, y):
        """Returns (r, g, b) at (x, y); raises IndexError outside the screen."""
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"pixel ({x}, {y}) lies outside the screen")
        i = (y * self.width + x) * 4
        d = self._data
        return d[i + 2], d[i + 1], d[i]

    def pixels(self, left, top, right, bottom):
        """Yields (x, y, (r, g, b)) for the rectangle [left, right) x [top, bottom),
        clipped to the screen."""
        left, top = max(left, 0), max(top, 0)
        right, bottom = min(right, self.width), min(bottom, self.height)
        d = self._data
        for y in range(top, bottom):
            i = (y * self.width + left) * 4
            for x in range(left, right):
                yield x, y, (d[i + 2], d[i + 1], d[i])
                i += 4

    def save_png(self, path, left=0, top=0, width=None, height=None):
        """Writes the rectangle (the whole screen by default) as an RGB PNG."""
        width = self.width - left if width is None else width
        height = self.height - top if height is None else height
        rows = bytearray()
        for y in range(top, top + height):
            start = (y * self.width + left) * 4
            bgrx = self._data[start:start + width * 4]
            rgb = bytearray(width * 3)
            rgb[0::3] = bgrx[2::4]
            rgb[1::3] = bgrx[1::4]
            rgb[2::3] = bgrx[0::4]
            rows += b"\0" + rgb

        def chunk(kind, body):
            crc = zlib.crc32(kind + body) & 0xFFFFFFFF
            return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", crc)

        header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                    + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


class Xvfb:
    """A private Xvfb with a white root window (so that a black window shows
    up against it), for use in a `with` block."""

    def __init__(self, log_path):
        self.log_path = log_path
        self.process = None
        self.name = None
        self.display = None

    def __enter__(self):
        binary = shutil.which("Xvfb")
        if binary is None:
            raise XvfbUnavailable("Xvfb is not installed (Debian package xvfb)")
        read_end, write_end = os.pipe()
        width, height = SCREEN_SIZE
        with open(self.log_path, "wb") as log:
            try:
                self.process = subprocess.Popen(
                    [binary, "-displayfd", str(write_end), "-screen", "0",
                     f"{width}x{height}x24", "-nolisten", "tcp", "-wr", "-noreset"],
                    pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=log, stderr=log)
            except OSError as e:
                raise XvfbUnavailable(f"Xvfb could not be run: {e}") from e
        os.close(write_end)
        try:
            number = self._read_display_number(read_end)
        finally:
            os.close(read_end)
        if number is None:
            self.__exit__(None, None, None)
            raise XvfbUnavailable("Xvfb did not start: " + self._log_tail())
        self.name = f":{number}"
        self.display = display.Display(self.name)
        return self

    def __exit__(self, *exc):
        if self.display is not None:
            self.display.close()
            self.display = None
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return False

    def _read_display_number(self, fd, timeout=10.0):
        # Xvfb writes the number once it accepts connections; an empty read
        # means it exited first.
        text = b""
        deadline = time.monotonic() + timeout
        while not text.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not select.select([fd], [], [], remaining)[0]:
                return None
            piece = os.read(fd, 64)
            if not piece:
                return None
            text += piece
        return int(text.strip())

    def _log_tail(self):
        try:
            with open(self.log_path, errors="replace") as f:
                lines = f.read().strip().splitlines()
            return " | ".join(lines[-5:]) or "no output"
        except OSError:
            return "no output"

    @property
    def root(self):
        return self.display.screen().root

    def screenshot(self):
        """Reads the whole screen."""
        geometry = self.root.get_geometry()
        image = self.root.get_image(0, 0, geometry.width, geometry.height, X.ZPixmap, 0xFFFFFFFF)
        return Screenshot(geometry.width, geometry.height, image.data)

    def window_title(self, window):
        """The window's title (_NET_WM_NAME, else WM_NAME), or None."""
        utf8 = self.display.intern_atom("UTF8_STRING")
        name = window.get_full_property(self.display.intern_atom("_NET_WM_NAME"), utf8)
        if name is not None:
            value = name.value
            return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
        value = window.get_wm_name()
        return value.decode("latin-1") if isinstance(value, bytes) else value

    def find_window(self, title_prefix, timeout, still_running=lambda: True):
        """Waits until a viewable top-level window whose title starts with
        `title_prefix` exists and returns it; None after `timeout` seconds or
        once `still_running()` turns false."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and still_running():
            for window in self.root.query_tree().children:
                try:
                    title = self.window_title(window)
                    if (title or "").startswith(title_prefix) and \
                            window.get_attributes().map_state == X.IsViewable:
                        return window
                except XError:
                    continue  # the window went away while we looked
            time.sleep(0.05)
        return None

    def geometry_on_screen(self, window):
        """Returns (left, top, width, height) of the window's inside, in
        screen coordinates."""
        geometry = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        # translate_coords gives the root's origin in the window's terms.
        return -origin.x, -origin.y, geometry.width, geometry.height

    def icon_sizes(self, window):
        """The picture sizes in the window's _NET_WM_ICON, as (w, h) pairs."""
        prop = window.get_full_property(self.display.intern_atom("_NET_WM_ICON"),
                                        Xatom.CARDINAL, sizehint=1 << 22)
        sizes = []
        values = list(prop.value) if prop is not None else []
        i = 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            sizes.append((w, h))
            i += 2 + w * h
        return sizes

    def request_close(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager does for the close box.
        Returns False when the window does not take that protocol."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        if delete not in (window.get_wm_protocols() or []):
            return False
        message = event.ClientMessage(window=window, client_type=protocols,
                                      data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(message, event_mask=X.NoEventMask)
        self.display.flush()
        return True

    def activate(self, window):
        """Gives the window the keyboard focus, as a window manager does for
        the window it activates (without one, the keys go to whichever window
        is under the pointer and the program sees its window as inactive)."""
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()

    def resize(self, window, width, height):
        window.configure(width=width, height=height)
        self.display.flush()

    def click(self, x, y):
        """Moves the pointer to screen point (x, y) and clicks the left button."""
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def move_pointer(self, x, y):
        """Moves the pointer to screen point (x, y)."""
        xtest.fake_input(self.display, X.MotionNotify, x=x, y=y)
        self.display.sync()

    def press_button(self):
        """Presses the left button where the pointer is, and holds it."""
        xtest.fake_input(self.display, X.ButtonPress, 1)
        self.display.sync()

    def release_button(self):
        """Releases the left button where the pointer is."""
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def text_property(self, window, name):
        """The window's text property `name` (e.g. "_NET_WM_ICON_NAME") as a
        string, or None when the window does not have it."""
        prop = window.get_full_property(self.display.intern_atom(name), X.AnyPropertyType)
        if prop is None:
            return None
        value = prop.value
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else str(value)

    def viewable_windows(self, override_redirect):
        """The viewable top-level windows that a window manager would not (True)
        or would (False) manage: tool tips and menus are of the first kind."""
        found = []
        for window in self.root.query_tree().children:
            try:
                attributes = window.get_attributes()
                if attributes.map_state == X.IsViewable and \
                        bool(attributes.override_redirect) == override_redirect:
                    found.append(window)
            except XError:
                continue  # the window went away while we looked
        return found

    def press_key(self, keysym_name):
        """Presses and releases one key named by its keysym, e.g. "End"."""
        self._tap(XK.string_to_keysym(keysym_name))

    def type_text(self, text):
        """Types printable ASCII text on the server's keyboard map."""
        for ch in text:
            self._tap(XK.string_to_keysym(_KEYSYM_NAMES.get(ch, ch)))

    def _tap(self, keysym):
        codes = list(self.display.keysym_to_keycodes(keysym))
        if not codes:
            raise ValueError(f"no key produces keysym {keysym:#x}")
        keycode, index = min(codes, key=lambda c: c[1])
        shift = self.display.keysym_to_keycode(XK.string_to_keysym("Shift_L"))
        if index % 2 == 1:
            xtest.fake_input(self.display, X.KeyPress, shift)
        xtest.fake_input(self.display, X.KeyPress, keycode)
        xtest.fake_input(self.display, X.KeyRelease, keycode)
        if index % 2 == 1:
            xtest.fake_input(self.display, X.KeyRelease, shift)
        self.display.sync()


# Keysym names of the punctuation that addresses use; letters and digits are
# their own names.
_KEYSYM_NAMES = {
    ":": "colon", "/": "slash", ".": "period", "-": "minus", "_": "underscore",
    "?": "question", "=": "equal", "&": "ampersand", "#": "numbersign", "~": "asciitilde",
    "%": "percent", "+": "plus", " ": "space",
}
