# Reference for the polyline reducer: three random walks of 100000 points from a 32-bit LCG
# (the test rebuilds the same walks), reduced run by run, written as "x y" lines per walk.
# Run from this folder: python3 reduce_walks.py
NONE = 2**31 - 1
WALKS = [  # (columns, step spread)
    (800, 3),
    (2500, 1),
    (1000, 50),
]
N = 100000


def walk(columns, spread, seed):
    r, y = seed, 0
    for i in range(N):
        r = (1664525 * r + 1013904223) % 2**32
        y += (r >> 16) % (2 * spread + 1) - spread
        yield i * columns // N, y


def reduce(points):
    out = []
    def put(p):
        if not out or out[-1] != p:
            out.append(p)
    last = entry = (NONE, NONE)
    lo = hi = (0, 0)  # (min x, min y), (max x, max y)
    started = False
    for x, y in points:
        if x == last[0] and lo[0] == hi[0]:
            if (x, y) != last:
                lo, hi, last = (x, min(lo[1], y)), (x, max(hi[1], y)), (x, y)
        elif y == last[1] and lo[1] == hi[1]:
            lo, hi, last = (min(lo[0], x), y), (max(hi[0], x), y), (x, y)
        else:
            if started:
                for p in (entry, lo, hi, last):
                    put(p)
            else:
                put((x, y))
                started = True
            entry = last = lo = hi = (x, y)
    if started:
        for p in (entry, lo, hi, last):
            put(p)
    return out if len(out) >= 2 else []


for k, (columns, spread) in enumerate(WALKS):
    reduced = reduce(walk(columns, spread, 12345 + k))
    with open("walk%d.txt" % k, "w") as f:
        f.writelines("%d %d\n" % p for p in reduced)
    per_column = {}
    for x, _ in reduced:
        per_column[x] = per_column.get(x, 0) + 1
    print(k, len(reduced), max(per_column.values()))
