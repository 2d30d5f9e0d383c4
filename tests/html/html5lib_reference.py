"""The link finds of a page as html5lib's HTML tokenizer sees them: the
reference that html_links_dump (and the htmllinks fuzz target) must agree
with, written from the rules of the link scan without looking at its code.

The page's bytes are decoded as UTF-8 with surrogate escapes, so that every
byte that is not valid UTF-8 comes back out unchanged; character references
come out as UTF-8, as the scan gives them.

The bare tokenizer does not switch to raw text by itself: a browser's tree
builder does that after certain start tags, and so does scan() below. The
link text of an anchor is the text tokens from its start tag to the next
a start or end tag, leaving out those of raw-text elements.

Output, one line per item (the form html_links_dump prints):
    link TAG ATTRIBUTE LINE TARGET TEXT    TARGET, TEXT in hex; TEXT "-" if none
    base HREF                              hex; only when there is one
    end COUNT

Run as a program with --serve, it reads pages from standard input, each as
a 4-byte big-endian length and the bytes, and answers each with its lines in
the same framing (the fuzz target's reference).
"""

import re
import struct
import sys

from html5lib._tokenizer import HTMLTokenizer
from html5lib.constants import tokenTypes

# (tag, attribute, is a srcset); the first two rows are the default.
TABLE = [
    ("a", "href", False), ("area", "href", False), ("link", "href", False),
    ("img", "src", False), ("img", "srcset", True), ("script", "src", False),
    ("iframe", "src", False), ("frame", "src", False), ("source", "src", False),
    ("source", "srcset", True), ("embed", "src", False), ("video", "src", False),
    ("video", "poster", False), ("audio", "src", False), ("track", "src", False),
    ("input", "src", False), ("input", "formaction", False),
    ("button", "formaction", False), ("form", "action", False), ("object", "data", False),
    ("blockquote", "cite", False), ("q", "cite", False), ("ins", "cite", False),
    ("del", "cite", False),
]

# The tokenizer state a browser's tree builder sets after these start tags
# (noscript as with scripting on).
SWITCHES = {
    "script": "scriptDataState",
    "style": "rawtextState", "xmp": "rawtextState", "iframe": "rawtextState",
    "noembed": "rawtextState", "noframes": "rawtextState", "noscript": "rawtextState",
    "textarea": "rcdataState", "title": "rcdataState",
    "plaintext": "plaintextState",
}
# Elements whose text is not part of a link text.
HIDDEN_TEXT = {"script", "style", "xmp", "iframe", "noembed", "noframes", "noscript"}

ASCII_WHITESPACE = "\t\n\f\r "
C0_OR_SPACE = "".join(chr(c) for c in range(0x21))


class LineTokenizer(HTMLTokenizer):
    """Remembers the line of the last "<" read in the data state, and reads
    a NUL right after "<!--" or "<!---" as the HTML standard does."""

    tagLine = 0

    def tagOpenState(self):
        # The "<" has just been read, so the stream stands on its line.
        self.tagLine = self.stream.position()[0]
        return HTMLTokenizer.tagOpenState(self)

    # html5lib 1.1 stays in the comment start (dash) state after a NUL, so
    # that "<!--\0->" ends the comment; the standard reads the NUL in the
    # comment state, where "->" ends nothing.
    def commentStartState(self):
        data = self.stream.char()
        if data == "\u0000":
            self.currentToken["data"] += "\uFFFD"
            self.state = self.commentState
            return True
        self.stream.unget(data)
        return HTMLTokenizer.commentStartState(self)

    def commentStartDashState(self):
        data = self.stream.char()
        if data == "\u0000":
            self.currentToken["data"] += "-\uFFFD"
            self.state = self.commentState
            return True
        self.stream.unget(data)
        return HTMLTokenizer.commentStartDashState(self)


def clean_target(value):
    """What the URL parser does first: trim C0 controls and spaces, drop tabs
    and newlines inside."""
    value = value.strip(C0_OR_SPACE)
    return value.replace("\t", "").replace("\n", "").replace("\r", "")


def srcset_urls(value):
    """The URLs of the image candidates, by the srcset parsing steps (the
    descriptors are read past but not judged)."""
    urls = []
    position = 0
    end = len(value)
    while True:
        while position < end and (value[position] in ASCII_WHITESPACE or value[position] == ","):
            position += 1
        if position >= end:
            return urls
        start = position
        while position < end and value[position] not in ASCII_WHITESPACE:
            position += 1
        url = value[start:position]
        if url.endswith(","):
            urls.append(url.rstrip(","))
            continue
        # Descriptor tokenizer: in descriptor, in parens, after descriptor.
        while position < end and value[position] in ASCII_WHITESPACE:
            position += 1
        state = "in descriptor"
        while True:
            c = value[position] if position < end else None
            if state == "in descriptor":
                if c is None:
                    break
                if c in ASCII_WHITESPACE:
                    state = "after descriptor"
                elif c == ",":
                    position += 1
                    break
                elif c == "(":
                    state = "in parens"
            elif state == "in parens":
                if c is None:
                    break
                if c == ")":
                    state = "in descriptor"
            else:  # after descriptor
                if c is None:
                    break
                if c not in ASCII_WHITESPACE:
                    state = "in descriptor"
                    continue  # the same character again
            position += 1
        urls.append(url)


def collapse(text):
    text = text.replace("\x00", "")
    return " ".join(w for w in re.split("[\t\n\f\r ]+", text) if w)


def encode(text):
    return text.encode("utf-8", "surrogateescape")


def scan(page, rows=None, with_text=False):
    """The finds of `page` (bytes): a list of (tag, attribute, line, target,
    text or None) as bytes where they are text, and the base href or None.
    `rows`: indices into TABLE, by default the first two."""
    selected = {}
    for row in (rows if rows is not None else (0, 1)):
        tag, attribute, is_srcset = TABLE[row]
        selected[(tag, attribute)] = is_srcset
    tokenizer = LineTokenizer(page.decode("utf-8", "surrogateescape"))
    finds = []
    base = None
    collecting = None  # the index of the anchor find whose text is being read
    pieces = []
    hidden = False

    def finish():
        finds[collecting][4] = encode(collapse("".join(pieces)))

    for token in tokenizer:
        kind = token["type"]
        if kind == tokenTypes["StartTag"]:
            name = token["name"]
            attributes = token["data"]
            if name == "a" and collecting is not None:
                finish()
                collecting = None
            if name == "base" and base is None and "href" in attributes:
                base = encode(clean_target(attributes["href"]))
            for attribute, value in attributes.items():
                if (name, attribute) not in selected:
                    continue
                targets = srcset_urls(value) if selected[(name, attribute)] else [value]
                for target in targets:
                    finds.append([name, attribute, tokenizer.tagLine,
                                  encode(clean_target(target)), None])
                if name == "a" and with_text:
                    collecting = len(finds) - 1
                    pieces = []
            if name in SWITCHES:
                tokenizer.state = getattr(tokenizer, SWITCHES[name])
                hidden = name in HIDDEN_TEXT
        elif kind == tokenTypes["EndTag"]:
            # Inside raw text the only end tag is the one that ends it.
            hidden = False
            if token["name"] == "a" and collecting is not None:
                finish()
                collecting = None
        elif kind in (tokenTypes["Characters"], tokenTypes["SpaceCharacters"]):
            if collecting is not None and not hidden:
                pieces.append(token["data"])
    if collecting is not None:
        finish()
    return finds, base


def format_finds(finds, base):
    lines = []
    for tag, attribute, line, target, text in finds:
        lines.append("link %s %s %d %s %s" % (tag, attribute, line, target.hex(),
                                              "-" if text is None else text.hex()))
    if base is not None:
        lines.append("base " + base.hex())
    lines.append("end %d" % len(finds))
    return lines


def serve():
    """Answers pages from standard input (see the module's comment): every
    row of the table, with the link texts."""
    source = sys.stdin.buffer
    sink = sys.stdout.buffer
    all_rows = range(len(TABLE))
    while True:
        head = source.read(4)
        if len(head) < 4:
            return
        (length,) = struct.unpack(">I", head)
        page = source.read(length)
        answer = "\n".join(format_finds(*scan(page, all_rows, True))).encode("ascii")
        sink.write(struct.pack(">I", len(answer)) + answer)
        sink.flush()


if __name__ == "__main__":
    if sys.argv[1:] == ["--serve"]:
        serve()
    else:
        sys.exit("usage: html5lib_reference.py --serve")
