#!/usr/bin/env python3
"""Reference bytes of length-prefixed chunks, built with struct only.

Each line of the output is "<name> <hex>". A chunk is a little-endian u32 length that counts its
own four bytes, then the fields; wide strings are a u32 byte count and UTF-16LE code units.
Run: python3 chunk_reference.py > chunk_reference.txt
"""
import struct


def wide(text):
    data = text.encode("utf-16-le")
    return struct.pack("<I", len(data)) + data


def narrow(text):
    data = text.encode("utf-8")
    return struct.pack("<I", len(data)) + data


def chunk(payload):
    return struct.pack("<I", 4 + len(payload)) + payload


records = {
    # a flag byte 1, a 32-bit integer 5 and the wide string "ab"
    "flag_int_ab": chunk(struct.pack("<Bi", 1, 5) + wide("ab")),
    "wide_abc": wide("abc"),
    "wide_empty": wide(""),
    "empty_chunk": chunk(b""),
    # int32 7, a nested chunk {double 1.5, narrow "xy"}, a wide text outside the BMP, int64 -2,
    # float 0.25
    "nested": chunk(
        struct.pack("<i", 7)
        + chunk(struct.pack("<d", 1.5) + narrow("xy"))
        + wide("\u00e9\u20ac\U0001F600")
        + struct.pack("<q", -2)
        + struct.pack("<f", 0.25)
    ),
    # a stored count 3 followed by the list of wide strings
    "string_list": chunk(struct.pack("<i", 3) + wide("") + wide("a") + wide("bc")),
    # a newer writer: flag, int, "ab", then a double the older reader does not know
    "newer_writer": chunk(struct.pack("<Bi", 1, 5) + wide("ab") + struct.pack("<d", 9.0)),
    # an empty nested chunk in place of an absent sub-record, then u16 0xBEEF
    "with_empty_nested": chunk(chunk(b"") + struct.pack("<H", 0xBEEF)),
}

for name, data in records.items():
    print(name, data.hex())
