#!/usr/bin/env python3
"""Independent checks of language files for the text tests.

    language_file.py check FILE CATALOGUE      the file is a complete template of the catalogue
    language_file.py translate IN OUT          writes a translation of IN (every text prefixed)
    language_file.py same A B                  the two files have the same bytes

Exit status 0 on success; a message on standard error otherwise.
"""
import sys

PREFIX = "\u00dc\u0161-"  # "Üš-": non-ASCII, keeps every %-conversion of the text


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def catalogue(path):
    """Registered sections in registry order, each with its keys in order."""
    sections, order = {}, {}
    current = None
    for line in open(path, encoding="utf-8").read().split("\n"):
        if not line or line.startswith("#"):
            continue
        cells = line.split("\t")
        if cells[0] == "section":
            current = cells[1]
            sections[current] = []
            order[current] = int(cells[2])
        elif cells[0] == "entry":
            key = cells[2].replace("\\\\", "\0").replace("\\n", "\n").replace("\\t", "\t").replace("\0", "\\")
            sections[current].append(key)
    registered = sorted((n for n in sections if order[n]), key=lambda n: order[n])
    return [(n, sections[n]) for n in registered]


def read_language_file(path):
    data = open(path, "rb").read()
    if data[:2] != b"\xff\xfe":
        fail("%s does not start with FF FE" % path)
    text = data[2:].decode("utf-16-le")
    if "\n" in text.replace("\r\n", ""):
        fail("%s has a line feed without carriage return" % path)
    if "\r" in text.replace("\r\n", ""):
        fail("%s has a carriage return without line feed" % path)
    return text


def blocks(text):
    """[(section name, [(key, rest of line)])] as the file gives them."""
    result = []
    lines = text.split("\r\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        i += 1
        if not line.startswith("["):
            if line:
                fail("text outside a section: %r" % line)
            continue
        name = line[1:line.index("]")]
        body = []
        while i < len(lines) and lines[i]:
            key, _, rest = lines[i].partition("=")
            body.append((key, rest))
            i += 1
        result.append((name, body))
    return result


def check(path, catalogue_path):
    expected = catalogue(catalogue_path)
    if len(expected) != 75:
        fail("the catalogue registers %d sections" % len(expected))
    text = read_language_file(path)
    got = blocks(text)
    names = [n for n, _ in got]
    if names != [n for n, _ in expected]:
        fail("sections differ from the registry order: %s" % names)
    for (name, body), (_, keys) in zip(got, expected):
        if [k for k, _ in body] != keys:
            fail("keys of section %s differ" % name)
    if "WavAnimation" in names:
        fail("WavAnimation is written")
    if "\r\nLocale=*English #do not translate\r\n" not in text:
        fail("no Locale line")


def translate(source, target):
    out = []
    for name, body in blocks(read_language_file(source)):
        out.append("[%s]\r\n" % name)
        for key, rest in body:
            value, hash_mark, note = rest.partition(" #")
            value = value.lstrip("*")
            if name == "Localization":
                value = {"CodePageNum": "1250"}.get(key, value)
            else:
                value = PREFIX + value
            out.append("%s=%s%s%s\r\n" % (key, value, hash_mark, note))
        out.append("\r\n")
    open(target, "wb").write(b"\xff\xfe" + "".join(out).encode("utf-16-le"))


def main(argv):
    if len(argv) == 4 and argv[1] == "check":
        check(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "translate":
        translate(argv[2], argv[3])
    elif len(argv) == 4 and argv[1] == "same":
        if open(argv[2], "rb").read() != open(argv[3], "rb").read():
            fail("%s and %s differ" % (argv[2], argv[3]))
    else:
        fail(__doc__)


if __name__ == "__main__":
    main(sys.argv)
