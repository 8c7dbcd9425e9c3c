#!/usr/bin/env python3
"""Reference results for the trigger-flag reduction, the flag windows and the up-sampling.

Written as the numpy one-liners they stand for, in plain Python so it runs without numpy:
  reduce:   x[:m*r].reshape(m, r), per row the first non-zero value (0 if none);
            collision when a row holds more than one non-zero value
  upsample: y = zeros(len(x)*n); y[::n] = n*x
  window:   concatenate(blocks)[-(history+block):], zero-padded in front
Run:  python3 resampling_reference.py > resampling_reference.txt
"""


class Lcg:
    """A small generator of our own, so the output does not change with the Python version."""

    def __init__(self, seed):
        self.state = seed

    def random(self):
        self.state = (self.state * 6364136223846793005 + 1442695040888963407) % 2**64
        return (self.state >> 11) / 2**53

    def randrange(self, a, b):
        return a + int(self.random() * (b - a))

    def choice(self, items):
        return items[self.randrange(0, len(items))]

    def uniform(self, a, b):
        return a + (b - a) * self.random()


rng = Lcg(20240611)


def reduce_flags(x, ratio, m):
    out, collision = [], False
    for j in range(m):
        row = [v for v in x[j * ratio:(j + 1) * ratio] if v != 0]
        out.append(row[0] if row else 0)
        collision |= len(row) > 1
    return out, collision


def upsample(x, n):
    y = [0.0] * (len(x) * n)
    y[::n] = [n * v for v in x]
    return y


def window(blocks, history, block):
    flat = [0] * (history + block) + [v for b in blocks for v in b]
    return flat[-(history + block):]


def ints(v):
    return ",".join(str(i) for i in v) or "-"


def floats(v):
    return ",".join(repr(float(f)) for f in v) or "-"


def sparse_flags(length, density):
    return [rng.choice([1, 2, 3]) if rng.random() < density else 0 for _ in range(length)]


print("# kind name params | input | expected")
# Reduction: the fixed cases, then random blocks of odd and round sizes.
fixed = [("spec_one", 4, [0, 1, 0, 0, 0, 0, 0, 0]), ("spec_collision", 4, [2, 1, 0, 0]),
         ("empty", 2, []), ("one", 1, [5]), ("ratio_one", 1, [0, 3, 0, 7]),
         ("tail_ignored", 3, [0, 0, 0, 0, 0, 0, 9])]
for name, ratio, x in fixed:
    m = len(x) // ratio
    out, col = reduce_flags(x, ratio, m)
    print(f"reduce {name} {ratio} {m} | {ints(x)} | {ints(out)} {int(col)}")
for length, ratio, density in [(7, 2, 0.4), (1023, 3, 0.05), (1024, 4, 0.1), (4096, 7, 0.02),
                               (8192, 16, 0.001), (1000, 10, 0.3)]:
    x = sparse_flags(length, density)
    m = length // ratio
    out, col = reduce_flags(x, ratio, m)
    print(f"reduce random_{length}_{ratio} {ratio} {m} | {ints(x)} | {ints(out)} {int(col)}")

# Up-sampling.
for name, n, x in [("spec", 3, [1.0, 2.0]), ("empty", 2, []), ("one", 1, [0.1]),
                   ("odd", 3, [rng.uniform(-1, 1) for _ in range(7)]),
                   ("long", 4, [rng.randrange(-10**7, 10**7) / 1000.0 for _ in range(1023)])]:
    print(f"upsample {name} {n} | {floats(x)} | {floats(upsample(x, n))}")

# Windows: history and block, then the blocks separated by ';'.
for name, history, block, count in [("spec", 4, 8, 2), ("longer_history", 11, 4, 5), ("first_block", 3, 5, 1),
                                    ("odd", 7, 1023, 3)]:
    blocks = [[rng.randrange(0, 3) for _ in range(block)] for _ in range(count)]
    text = ";".join(ints(b) for b in blocks)
    print(f"window {name} {history} {block} | {text} | {ints(window(blocks, history, block))}")
