#!/usr/bin/python3
"""The desktop entry, the icon pictures and what `cmake --install` puts where.

Usage: desktop_files_test.py DESKTOP_DIR BUILD_DIR CMAKE
Exit status: 0 passed, 1 failed.
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

ICON_SIZES = (16, 32, 48, 128, 256)


def read_rgba_png(path):
    """Returns (width, height, rows of RGBA bytes); raises ValueError for a
    PNG that is not 8-bit RGBA."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\x89PNG\r\n\x1a\n"):
        raise ValueError("not a PNG file")
    pos, compressed, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
    width, height, depth, colour, _, _, interlace = header
    if (depth, colour, interlace) != (8, 6, 0):
        raise ValueError(f"bit depth {depth}, colour type {colour}, interlace {interlace}: "
                         "expected 8-bit RGBA (colour type 6), not interlaced")
    raw, stride, rows, previous = zlib.decompress(compressed), width * 4, [], bytearray(width * 4)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for x in range(stride):
            a = line[x - 4] if x >= 4 else 0
            b = previous[x]
            c = previous[x - 4] if x >= 4 else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        previous = line
    return width, height, rows


def check_icon(path, size):
    """Returns the failures of one icon picture: its size, its format, a
    transparent corner and an opaque globe in the middle."""
    try:
        width, height, rows = read_rgba_png(path)
    except (OSError, ValueError) as e:
        return [f"{path}: {e}"]
    failures = []
    if (width, height) != (size, size):
        failures.append(f"{path}: {width} x {height}, expected {size} x {size}")
        return failures
    if rows[0][3] != 0:
        failures.append(f"{path}: the top-left corner is not transparent")
    centre = rows[size * 2 // 5][size // 2 * 4 + 3]
    if centre != 255:
        failures.append(f"{path}: the globe's middle has alpha {centre}, expected opaque")
    return failures


def check_entry(entry):
    validator = shutil.which("desktop-file-validate")
    if validator is None:
        return ["desktop-file-validate is not installed (Debian package desktop-file-utils)"]
    result = subprocess.run([validator, entry], capture_output=True, text=True)
    failures = []
    if result.returncode != 0 or result.stdout.strip():
        failures.append(f"desktop-file-validate {entry}: {result.stdout.strip()}"
                        f"{result.stderr.strip()}")
    with open(entry, encoding="utf-8") as f:
        keys = dict(line.rstrip("\n").split("=", 1) for line in f if "=" in line)
    # The launcher finds the program and the icon by the names install gives them.
    for key, value in (("Exec", "ardvane"), ("Icon", "ardvane")):
        if keys.get(key) != value:
            failures.append(f"{entry}: {key}={keys.get(key)}, expected {value}")
    return failures


def check_installed_scanner(prefix):
    """The installed ardvane-scan finds the full scanner where install put it:
    a run that resolves links (--absolute) is handed over to it."""
    page = os.path.join(prefix, "page.html")
    with open(page, "w", encoding="utf-8") as f:
        f.write('<a href="x">x</a>')
    result = subprocess.run([os.path.join(prefix, "bin/ardvane-scan"), "--html", "--absolute",
                             "--base", "http://h/", "--file", page],
                            capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if result.returncode != 0 or result.stdout != "http://h/x\n":
        return [f"install: ardvane-scan --absolute gave {result.returncode}, "
                f"{result.stdout!r}, {result.stderr.strip()!r}"]
    return []


def check_install(build, cmake):
    failures = []
    with tempfile.TemporaryDirectory(prefix="ardvane-install-") as prefix:
        result = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                capture_output=True, text=True)
        if result.returncode != 0:
            return [f"cmake --install failed: {result.stderr.strip()}"]
        for program in ("bin/ardvane", "bin/ardvane-scan", "libexec/ardvane/ardvane-scan-net"):
            if not os.access(os.path.join(prefix, program), os.X_OK):
                failures.append(f"install: {program} missing or not executable")
        failures += check_installed_scanner(prefix)
        for size in ICON_SIZES:
            path = os.path.join(prefix, f"share/icons/hicolor/{size}x{size}/apps/ardvane.png")
            failures += check_icon(path, size)
        for path in ("share/icons/hicolor/scalable/apps/ardvane.svg",
                     "share/applications/ardvane.desktop"):
            if not os.path.isfile(os.path.join(prefix, path)):
                failures.append(f"install: {path} missing")
    return failures


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    desktop, build, cmake = sys.argv[1:]
    failures = check_entry(os.path.join(desktop, "ardvane.desktop"))
    for size in ICON_SIZES:
        failures += check_icon(os.path.join(desktop, "icons", f"ardvane-{size}.png"), size)
    failures += check_install(build, cmake)
    for failure in failures:
        print(f"FAIL: {failure}")
    if failures:
        return 1
    print("PASS: desktop entry, icons and install")
    return 0


if __name__ == "__main__":
    sys.exit(main())
