#!/usr/bin/env python3
"""Independent reader of a measurement data file: prints one line per whole block.

Header layout (131 bytes, little-endian, packed) read with struct only; a settings block is
skipped by its leading u32 length, and so are the flagged channel records; the data part is
skipped by the data-bytes field. A block is whole when its header, records and data part all lie
inside the file (and, with --point, when it belongs to that point); the first block that is not
whole ends the reading. Output:
  the count of whole blocks, then per block
    pointId timeStamp startTime averagesShort settings ch1 ch2 lineCount dataBytes status averages
    linear firstDataByte firstDouble offset
  (firstDataByte -1 and firstDouble 0 for an empty data part; offset is where the block starts),
  then "end <offset after the last whole block> <file size>".

Usage: read_data_file.py FILE [--point N]
"""
import struct
import sys

HEADER = struct.Struct('<IQQiBiBBBifBdiiiIffdBIBifiiBf19si')
assert HEADER.size == 131


def read_blocks(data, point=None):
    """The whole blocks of `data` as (offset, header fields, data part), and where they end."""
    pos = 0
    end = 0
    blocks = []
    while pos + HEADER.size <= len(data):
        start = pos
        f = HEADER.unpack_from(data, pos)
        pos += HEADER.size
        if point is not None and f[0] != point:
            break
        whole = True
        for flag in (f[6], f[7], f[8]):  # settings, channel 1, channel 2 follow
            if not flag:
                continue
            if pos + 4 > len(data):
                whole = False
                break
            (length,) = struct.unpack_from('<I', data, pos)
            if length < 4 or pos + length > len(data):
                whole = False
                break
            pos += length
        data_bytes = f[15]
        if not whole or data_bytes < 0 or pos + data_bytes > len(data):
            break
        blocks.append((start, f, data[pos:pos + data_bytes]))
        pos += data_bytes
        end = pos
    return blocks, end


def main(argv):
    point = int(argv[3]) if len(argv) > 3 and argv[2] == '--point' else None
    with open(argv[1], 'rb') as f:
        data = f.read()
    blocks, end = read_blocks(data, point)
    print(len(blocks))
    for start, f, part in blocks:
        (point_id, stamp, start_time, _mode, avg_short, _trig, settings, ch1, ch2, _sc, _sm, _ic,
         _speed, _unit, lines_n, data_bytes, status, _dc1, _dc2, _x0, _blocked, _r82, _form,
         averages, _lf, _mp, _el, _df, _len, _r108, linear) = f
        first = part[0] if data_bytes > 0 else -1
        first_double = struct.unpack_from('<d', part, 0)[0] if data_bytes >= 8 else 0.0
        print(f'{point_id} {stamp} {start_time} {avg_short} {settings} {ch1} {ch2} {lines_n} '
              f'{data_bytes} {status} {averages} {linear} {first} {first_double!r} {start}')
    print(f'end {end} {len(data)}')


if __name__ == '__main__':
    main(sys.argv)
