"""Float32 replay of the percent-grid edge helpers.

Prints the bits of every edge as 8 hex digits, one per line, for the test to compare:
  float_steps.py steps END START MARGIN COUNT
  float_steps.py weighted END START MARGIN W1 W2 ...
"""
import sys

import numpy as np

f = np.float32


def steps(end, start, margin, count):
    step = f(f(end) - f(f(start) + f(margin))) / f(count)
    return [f(f(start) + f(f(i) * step)) for i in range(count + 1)]


def weighted(end, start, margin, weights):
    weights = [f(w) for w in weights]
    total = f(0)
    for w in weights:
        total = f(total + w)
    length = f(f(end) - f(f(start) + f(margin)))
    edge = f(start)
    edges = [edge]
    for w in weights:
        edge = f(edge + f(f(length * w) / total))
        edges.append(edge)
    return edges


def main(argv):
    kind, numbers = argv[1], [float(a) for a in argv[2:]]
    if kind == "steps":
        edges = steps(numbers[0], numbers[1], numbers[2], int(numbers[3]))
    else:
        edges = weighted(numbers[0], numbers[1], numbers[2], numbers[3:])
    for e in np.array(edges, dtype=np.float32).view(np.uint32):
        print("%08x" % e)


if __name__ == "__main__":
    main(sys.argv)
