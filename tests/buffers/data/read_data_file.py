#!/usr/bin/env python3
"""Independent reader of a measurement data file: prints one line per block.

Header layout (131 bytes, little-endian, packed) read with struct only; a settings block is
skipped by its leading u32 length, and so are the flagged channel records; the data part is
skipped by the data-bytes field. Output per block:
pointId timeStamp startTime averagesShort settings ch1 ch2 lineCount dataBytes status averages linear firstDataByte
"""
import struct
import sys

HEADER = struct.Struct('<IQQiBiBBBifBdiiiIffdBIBifiiBf19si')
assert HEADER.size == 131

def main(path):
    data = open(path, 'rb').read()
    pos = 0
    lines = []
    while pos + 131 <= len(data):
        f = HEADER.unpack_from(data, pos)
        pos += 131
        (point, stamp, start, _mode, avg_short, _trig, settings, ch1, ch2, _sc, _sm, _ic, _speed,
         _unit, lines_n, data_bytes, status, _dc1, _dc2, _x0, _blocked, _r82, _form, averages,
         _lf, _mp, _el, _df, _len, _r108, linear) = f
        for flag in (settings, ch1, ch2):
            if flag:
                (length,) = struct.unpack_from('<I', data, pos)
                pos += length
        first = data[pos] if data_bytes > 0 else -1
        pos += data_bytes
        lines.append(f'{point} {stamp} {start} {avg_short} {settings} {ch1} {ch2} {lines_n} '
                     f'{data_bytes} {status} {averages} {linear} {first}')
    print(len(lines))
    for line in lines:
        print(line)

if __name__ == '__main__':
    main(sys.argv[1])
