"""Random pages full of what makes HTML tokenizing tricky, for the reference
test and the benchmark's cross-check: tags and attributes in every spelling,
character references at their edges, comments of every shape, raw text with
tags inside, script escapes, stray "<", odd bytes, and pages cut off
anywhere."""

TAGS = ["a", "A", "area", "link", "img", "IMG", "script", "iframe", "frame", "source",
        "embed", "video", "audio", "track", "input", "button", "form", "object",
        "blockquote", "q", "ins", "del", "base", "div", "span", "p", "b", "template",
        "svg", "abbr", "aside", "i", "h1"]
RAW = ["script", "style", "xmp", "iframe", "noembed", "noframes", "noscript", "textarea",
       "title", "SCRIPT", "Title"]
ATTRIBUTES = ["href", "HREF", "Href", "href", "href", "src", "src", "srcset", "SrcSet",
              "srcset", "poster", "action",
              "formaction", "data", "cite", "class", "id", "style", "hre", "hrefx",
              "=href", "x'", 'x"', "x<", "on\x00", "h\x00ref"]
REFERENCES = ["&amp;", "&amp", "&AMP", "&lt;", "&gt", "&quot;", "&copy", "&copy;",
              "&copy=", "&copyx", "&copy1", "&not", "&noti", "&notin", "&notin;",
              "&notit;", "&#65;", "&#65", "&#x41;", "&#X41", "&#x;", "&#;", "&#",
              "&#0;", "&#128;", "&#x80;", "&#x9F;", "&#x81;", "&#13;", "&#x110000;",
              "&#xD800;", "&#99999999999999;", "&#9;", "&#x20;", "&bogus;", "&;", "& ",
              "&", "&nGt;", "&NewLine;", "&Tab;", "&CounterClockwiseContourIntegral;",
              "&zwnj;", "&#x1F600;", "&ampamp;"]
WORDS = ["lorem", "ipsum", "x", "1<2", "a<b", "<3", "<>", "</>", "</ x>", "<?php ?>",
         "&", "==", "'", '"', "-->", "--", "<!", "<!-", "</", "\u00e9", "\u4e2d"]
SPACES = [" ", "  ", "\t", "\n", "\r\n", "\r", "\f", "\n\r", ""]
ODD_BYTES = [b"\x00", b"\xff", b"\xc3", b"\xe2\x82", b"\x80", b"\x0b", b"\x01", b"\x7f"]
COMMENTS = ["<!---->", "<!-->", "<!--->", "<!-- a -- b -->", "<!-- x --!>", "<!--<!-- -->",
            "<!-- <a href=c> -->", "<!--x--!->y-->", "<!---x--->", "<!DOCTYPE html>",
            "<!doctype html public \"x>y\">", "<!x>", "<![CDATA[ <a href=c> ]]>", "<?xml ?>",
            "</3 <a href=b>", "<!-- -- >-->", "<!--->-->", "<!-x-->"]
SCRIPT_BODIES = ["var a = '<a href=s>';", "<!-- <script> </script> --> <a href=s>",
                 "<!--<script>x</script>-->", "<!-- -->", "<!-->", "<!--->", "</scripts>",
                 "</script x='>'", "<!-- <script>a</script> <a href=s> -->", "<<!--a-->",
                 "<!--<script>-->", "<!--<SCRIPT/>--></script x>", "<!-- </script-->",
                 "<!--<script --></script>", "<script>", "<!--<scriptx>-->", "<!-- -- -->",
                 "if (a<!--b) c-->d;", "<!--<script>--!></script>-->"]


def pick(random, items):
    return items[random.randrange(len(items))]


def value(random):
    parts = []
    for _ in range(random.randrange(0, 5)):
        r = random.random()
        if r < 0.35:
            parts.append(pick(random, ["/p", "x.html", "?a=1", "#f", "http://h/",
                                       "a b", "a,b 2x, c.png 1x", "d.png (1,2), e.png",
                                       "f.png 1x,,g.png", ",", "  ", "u(,)v w", ">",
                                       "\u00fc", "a=b"]))
        elif r < 0.6:
            parts.append(pick(random, REFERENCES))
        elif r < 0.85:
            parts.append(pick(random, SPACES))
        else:
            parts.append(pick(random, ["\x00", "\x01", "\x7f", "'", '"', "`", "<", "="]))
    return "".join(parts)


def attribute(random):
    name = pick(random, ATTRIBUTES)
    r = random.random()
    if r < 0.15:
        return name
    eq = pick(random, ["=", " =", "= ", " = ", "\n=\t", "="])
    v = value(random)
    if r < 0.5:
        return name + eq + '"' + v.replace('"', "") + '"'
    if r < 0.75:
        return name + eq + "'" + v.replace("'", "") + "'"
    unquoted = "".join(c for c in v if c not in " \t\n\r\f>")
    return name + eq + unquoted


LINK_TAGS = ["a", "A", "a", "area", "img", "source", "video", "link", "base"]


def tag(random):
    name = pick(random, LINK_TAGS if random.random() < 0.6 else TAGS)
    attributes = [attribute(random) for _ in range(random.randrange(0, 5))]
    if random.random() < 0.3 and attributes:
        attributes.append(attributes[0])  # a repeated attribute
    text = "<" + name
    for i, a in enumerate(attributes):
        if i == 0:
            text += pick(random, [" ", " ", "\n", "\t", "/", "\r\n", "\f"]) + a
        else:
            text += pick(random, [" ", "  ", "\n", "\t", "/", "", " / "]) + a
    text += pick(random, [">", ">", ">", "/>", " >", " / >", "\n>"])
    if random.random() < 0.2:
        text = "</" + name + pick(random, [">", " x=y>", " href='>'>", "/>"])
    return text


def raw_element(random):
    name = pick(random, RAW)
    if name.lower() == "script":
        body = "".join(pick(random, SCRIPT_BODIES) for _ in range(random.randrange(1, 4)))
    else:
        body = "".join(pick(random, ["<a href=r>", "</" + name[:3], "</" + name + "x>",
                                     "text", "&amp;", "&copy", "<!-- -->", "\x00"])
                       for _ in range(random.randrange(1, 5)))
    end = pick(random, ["</%s>", "</%s >", "</%s/>", "</%s x='>'>", "</%s\n>"]) % name.upper()
    return "<%s>%s%s" % (name, body, end)


def page(random, size):
    """A page of roughly `size` bytes; now and then cut off or ended by
    plaintext or an unclosed comment."""
    out = []
    length = 0
    while length < size:
        r = random.random()
        if r < 0.3:
            piece = tag(random)
        elif r < 0.45:
            piece = pick(random, WORDS) + pick(random, SPACES)
        elif r < 0.55:
            piece = pick(random, REFERENCES)
        elif r < 0.65:
            piece = pick(random, COMMENTS)
        elif r < 0.73:
            piece = raw_element(random)
        elif r < 0.78:
            piece = pick(random, ["<template>", "</template>", "<a href=t>", "</a>",
                                  "<base href=' b '>", "<base>"])
        elif r < 0.83:
            piece = pick(random, SPACES)
        else:
            piece = pick(random, WORDS)
        data = piece.encode("utf-8")
        if random.random() < 0.03:
            data += pick(random, ODD_BYTES)
        out.append(data)
        length += len(data)
    data = b"".join(out)
    r = random.random()
    if r < 0.15:
        data = data[:random.randrange(len(data) + 1)]
    elif r < 0.2:
        data += b"<plaintext><a href=p>&amp;\x00"
    elif r < 0.25:
        data += b"<!-- unclosed <a href=u>"
    return data
