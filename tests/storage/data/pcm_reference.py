#!/usr/bin/env python3
"""Reference codes of the PCM sample coder, computed independently with struct.

encode lines: "E <n> <full scale hex> <value hex> <code bytes hex> <overload 0|1>"
decode lines: "D <n> <full scale hex> <code bytes hex> <value hex> <overload 0|1>"
Doubles are given as the hex of their IEEE-754 bits (struct '<d'), so nothing is lost.
The coder: factor = full scale / maxCode; q = value / factor; q >= maxCode clips to maxCode and
q <= minCode to minCode (both flag an overload); otherwise q rounded half away from zero.
Decoding flags codes beyond +-(0x7E << (8n - 8)).
Run: python3 pcm_reference.py > pcm_reference.txt
"""
import math
import random
import struct


def dhex(x):
    return struct.pack("<d", x).hex()


def round_half_away(q):
    a = abs(q)
    f = math.floor(a)
    r = f + 1 if a - f >= 0.5 else f
    return int(r) if q >= 0 else -int(r)


def encode(value, fs, n):
    max_code = 2 ** (8 * n - 1) - 1
    min_code = -(2 ** (8 * n - 1))
    factor = fs / max_code
    q = value / factor
    if q >= max_code:
        return max_code, 1
    if q <= min_code:
        return min_code, 1
    return round_half_away(q), 0


def code_bytes(code, n):
    return (code & ((1 << (8 * n)) - 1)).to_bytes(n, "little")


def decode(data, fs, n):
    max_code = 2 ** (8 * n - 1) - 1
    code = int.from_bytes(data, "little", signed=True)
    limit = 0x7E << (8 * n - 8)
    factor = fs / max_code
    return code * factor, 1 if (code > limit or code < -limit) else 0


rng = random.Random(20240611)
for fs, n in ((13800.0, 1), (13800.0, 2), (13800.0, 3), (13800.0, 4), (127.0, 1), (1.0, 3)):
    max_code = 2 ** (8 * n - 1) - 1
    factor = fs / max_code
    values = [0.0, fs, -fs, fs * 0.999, -fs * 0.999, 2.5 * factor, -2.5 * factor, fs * 2, -fs * 2]
    values += [rng.uniform(-1.2 * fs, 1.2 * fs) for _ in range(150)]
    # quotients near a half step, where rounding decides
    values += [(rng.randrange(-max_code, max_code) + 0.5) * factor for _ in range(40)]
    for v in values:
        code, flag = encode(v, fs, n)
        print("E", n, dhex(fs), dhex(v), code_bytes(code, n).hex(), flag)
    codes = [bytes(n), b"\xff" * n, (1 << (8 * n - 1)).to_bytes(n, "little"),
             (0x7E << (8 * n - 8)).to_bytes(n, "little"), ((0x7E << (8 * n - 8)) + 1).to_bytes(n, "little")]
    codes += [bytes(rng.randrange(256) for _ in range(n)) for _ in range(60)]
    for c in codes:
        value, flag = decode(c, fs, n)
        print("D", n, dhex(fs), c.hex(), dhex(value), flag)
