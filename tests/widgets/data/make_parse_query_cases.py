#!/usr/bin/env python3
"""Writes parse_query_cases.txt: query texts with the pairs urllib.parse.parse_qsl gives them.

The browser's query parser is checked against this table. Only inputs on which both rules are
meant to agree are listed: every name is followed by "=", no pair is empty, escapes are complete
and decode to printable ASCII. (The parser keeps "&" inside a name that has no "=", keeps an empty
"=" pair in the middle, and refuses a broken escape; parse_qsl splits, drops or keeps those.)

Line format, tab-separated: the query, the number of pairs, then name and value of each pair.
Run from this folder: python3 make_parse_query_cases.py
"""
from urllib.parse import parse_qsl

QUERIES = [
    "",
    "a=1",
    "a=",
    "=x",
    "a=1&",
    "a=1=2",
    "a=1&b=%41+c",
    "a=1&b=2&c=3",
    "a=&b=",
    "a+b=c+d",
    "q=hello+world&lang=en",
    "x=%2B%26%3D",
    "k=%7e%7E",
    "u=a%2Bb+c",
    "sp=%20lead&t=trail%20",
    "path=%2Fhelp%2Findex.htm&id=12",
    "html=%3Cb%3E&Item1=5&item2=6",
    "x=%41%42%43&y=%61%62%63",
    "name=Pump+%231&speed=1480.5&unit=rpm",
]

with open("parse_query_cases.txt", "w", encoding="ascii", newline="\n") as out:
    for query in QUERIES:
        pairs = parse_qsl(query, keep_blank_values=True)
        fields = [query, str(len(pairs))]
        for name, value in pairs:
            fields += [name, value]
        for field in fields:
            assert "\t" not in field and "\n" not in field and field.isascii(), field
        out.write("\t".join(fields) + "\n")
