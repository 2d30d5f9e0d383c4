#!/usr/bin/python3
"""Compares the link scan (html_links_dump) with html5lib's tokenizer
(html5lib_reference.py) over the hand-written pages in pages/, a few hundred
generated ones, and the inputs in the given fuzz corpus folders.

Each page is compared twice: with every row of the link table and the link
texts, and with the defaults. A difference fails the test and is shown with
the page's name and the first lines that differ.

    reference_test.py --dump PATH/html_links_dump --pages DIR [--corpus DIR]...

Exits with 77 (which CTest counts as skipped) when python3-html5lib is not
installed.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile

SKIPPED = 77

try:
    import html5lib  # noqa: F401
except ImportError:
    print("SKIPPED: python3-html5lib is not installed for %s "
          "(apt-get install python3-html5lib)" % sys.executable)
    sys.exit(SKIPPED)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import html5lib_reference as reference  # noqa: E402
import page_generator  # noqa: E402

GENERATED_PAGES = 300
GENERATED_LARGE_PAGES = 4  # past html5lib's 10,240-character chunks
MAX_CORPUS_FILES = 5000   # per folder: a long fuzz run keeps many


def read_dump(text):
    """{page path: [lines]} from html_links_dump's output."""
    pages = {}
    current = None
    for line in text.splitlines():
        if line.startswith("page "):
            current = pages.setdefault(line[5:], [])
        else:
            current.append(line)
    return pages


def run_dump(dump, options, paths):
    pages = {}
    # In batches, to stay within the command line's length.
    for start in range(0, len(paths), 500):
        batch = paths[start:start + 500]
        result = subprocess.run([dump] + options + batch, stdout=subprocess.PIPE, check=True)
        pages.update(read_dump(result.stdout.decode("ascii")))
    return pages


def first_difference(expected, got):
    for i in range(max(len(expected), len(got))):
        e = expected[i] if i < len(expected) else "(nothing)"
        g = got[i] if i < len(got) else "(nothing)"
        if e != g:
            return i, e, g
    return None


def describe(line):
    """A dump line with its hex fields shown as text."""
    fields = line.split(" ")
    try:
        if fields[0] == "link":
            text = "-" if fields[5] == "-" else repr(bytes.fromhex(fields[5]))
            return "%s %s line %s target %r text %s" % (
                fields[1], fields[2], fields[3], bytes.fromhex(fields[4]), text)
        if fields[0] == "base":
            return "base %r" % bytes.fromhex(fields[1])
    except (IndexError, ValueError):
        pass
    return line


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dump", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--corpus", action="append", default=[])
    args = parser.parse_args()

    paths = sorted(os.path.join(args.pages, name) for name in os.listdir(args.pages))
    corpus_count = 0
    for folder in args.corpus:
        if os.path.isdir(folder):
            names = sorted(os.listdir(folder))[:MAX_CORPUS_FILES]
            paths += [os.path.join(folder, name) for name in names]
            corpus_count += len(names)

    with tempfile.TemporaryDirectory() as scratch:
        generator = random.Random(20240611)
        for n in range(GENERATED_PAGES + GENERATED_LARGE_PAGES):
            size = 60000 if n < GENERATED_LARGE_PAGES else generator.randrange(200, 6000)
            path = os.path.join(scratch, "generated-%03d.html" % n)
            with open(path, "wb") as f:
                f.write(page_generator.page(generator, size))
            paths.append(path)

        runs = [
            (["--all", "--text"], range(len(reference.TABLE)), True),
            ([], None, False),
        ]
        failures = 0
        finds = 0
        for options, rows, with_text in runs:
            got = run_dump(args.dump, options, paths)
            for path in paths:
                with open(path, "rb") as f:
                    page = f.read()
                expected = reference.format_finds(*reference.scan(page, rows, with_text))
                finds += len(expected) - 1
                difference = first_difference(expected, got.get(path, []))
                if difference is None:
                    continue
                failures += 1
                if failures <= 20:
                    index, e, g = difference
                    print("DIFFERENT: %s (options %s), item %d:\n  html5lib: %s\n  scan:     %s"
                          % (path, " ".join(options) or "none", index, describe(e), describe(g)))
                    if path.startswith(scratch):
                        kept = os.path.join(os.getcwd(), os.path.basename(path))
                        with open(kept, "wb") as f:
                            f.write(page)
                        print("  page kept as %s" % kept)

    pages = len(paths)
    generated = GENERATED_PAGES + GENERATED_LARGE_PAGES
    print("compared %d pages (%d hand-written, %d generated, %d from fuzz corpora) twice, "
          "%d items in all" % (pages, pages - corpus_count - generated, generated,
                               corpus_count, finds))
    if failures:
        print("%d comparisons differ" % failures)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
