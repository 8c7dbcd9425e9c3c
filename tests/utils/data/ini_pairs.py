#!/usr/bin/env python3
"""Prints the sections and pairs of a UTF-16 INI file as configparser reads them (JSON)."""
import configparser
import json
import sys

raw = open(sys.argv[1], "rb").read()
assert raw[:2] == b"\xff\xfe", "no UTF-16LE byte-order mark"
text = raw[2:].decode("utf-16-le")
assert "\n" not in text.replace("\r\n", ""), "a line end other than CR LF"
assert "\r\n\r\n" not in text, "a blank line"
parser = configparser.ConfigParser(interpolation=None, strict=False, delimiters=("=",),
                                   comment_prefixes=(), empty_lines_in_values=False)
parser.optionxform = str
parser.read_string(text)
print(json.dumps([[s, [[k, v] for k, v in parser.items(s, raw=True)]] for s in parser.sections()]))
