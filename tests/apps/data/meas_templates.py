#!/usr/bin/env python3
"""Independent reader and fixture writer of the basic measurement templates file "meas_templates".

  meas_templates.py dump FILE          prints one line per template: index, name, kind, subtype,
                                       settings block length; fails (exit 1) when the header is
                                       not the empty chunk of 4 bytes or a template chunk is not
                                       exactly 4 + 4 + name + settings block long
  meas_templates.py write KIND FILE    writes a fixture: header_only, name_only (one template
                                       chunk that ends after its name), truncated (two whole
                                       templates copied from SOURCE, then a chunk whose length
                                       runs past the end), long_name (a name count past its chunk)
  meas_templates.py write KIND FILE SOURCE   (truncated and long_name take their first
                                       templates from an existing file)

Layout, little-endian: u32 4 (header chunk); per template u32 L, u32 n, n bytes UTF-8 name, then
the settings block (u32 length counting itself, i32 kind, i32 subtype, ...).
"""
import struct
import sys


def u32(data, pos):
    if pos + 4 > len(data):
        raise EOFError(f'u32 at {pos} of {len(data)}')
    return struct.unpack_from('<I', data, pos)[0]


def chunks(data):
    if u32(data, 0) != 4:
        raise ValueError(f'header chunk is {u32(data, 0)} bytes, not 4')
    pos = 4
    out = []
    while pos < len(data):
        length = u32(data, pos)
        if length < 4 or pos + length > len(data):
            raise ValueError(f'template chunk of {length} at {pos} runs past {len(data)}')
        out.append(data[pos:pos + length])
        pos += length
    return out


def dump(path):
    data = open(path, 'rb').read()
    for index, chunk in enumerate(chunks(data)):
        n = u32(chunk, 4)
        name = chunk[8:8 + n].decode('utf-8')
        block = u32(chunk, 8 + n)
        kind, subtype = struct.unpack_from('<ii', chunk, 12 + n)
        if len(chunk) != 4 + 4 + n + block:
            raise ValueError(f'template {index}: chunk {len(chunk)} != 4 + 4 + {n} + {block}')
        print(f'{index}\t{name}\t{kind}\t{subtype}\t{block}')


def write(kind, path, source=None):
    header = struct.pack('<I', 4)
    if kind == 'header_only':
        data = header
    elif kind == 'name_only':
        name = 'Jen jméno'.encode('utf-8')
        data = header + struct.pack('<II', 8 + len(name), len(name)) + name
    elif kind == 'truncated':
        whole = chunks(open(source, 'rb').read())[:2]
        data = header + b''.join(whole) + struct.pack('<I', 4000) + b'\0' * 40
    elif kind == 'long_name':
        whole = chunks(open(source, 'rb').read())[:1]
        data = header + b''.join(whole) + struct.pack('<II', 12, 9) + b'abcd'
    else:
        raise ValueError(kind)
    open(path, 'wb').write(data)


def main(argv):
    try:
        if argv[1] == 'dump':
            dump(argv[2])
        elif argv[1] == 'write':
            write(argv[2], argv[3], argv[4] if len(argv) > 4 else None)
        else:
            raise ValueError(argv[1])
    except (ValueError, EOFError, UnicodeDecodeError, struct.error) as e:
        print(e, file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
