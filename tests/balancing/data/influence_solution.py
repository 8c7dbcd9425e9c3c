#!/usr/bin/env python3
"""The correction weights of field balancing by influence coefficients, solved with numpy.

  influence_solution.py 1 V0 V1 WT [V]
      one plane: W = -V0 * WT / (V1 - V0); with V, the weight that corrects the vibration V
      of a later run through the same influence: W = -V * WT / (V1 - V0)
  influence_solution.py 2 V0A V0B V1A V1B V2A V2B T1 T2 [VA VB]
      two planes, both trial weights removed: A W = -V0 with
      A[i][j] = (Vj(point i) - V0(point i)) / Tj; with VA VB, the weights that correct the
      vibration of a later run through the same influences: A W = -V

Every vector is "amplitude@degrees". Prints one line per plane: the mass and the angle in
degrees within (-180, 180], "%.9g %.9g".
"""
import sys

import numpy as np


def vector(text):
    amplitude, degrees = (float(x) for x in text.split('@'))
    return amplitude * np.exp(1j * np.deg2rad(degrees))


def main(argv):
    planes = int(argv[1])
    v = [vector(x) for x in argv[2:]]
    if planes == 1 and len(v) in (3, 4):
        v0, v1, wt = v[0:3]
        now = v[3] if len(v) == 4 else v0
        weights = np.array([-now * wt / (v1 - v0)])
    elif planes == 2 and len(v) in (8, 10):
        v0 = np.array(v[0:2])
        v1 = np.array(v[2:4])
        v2 = np.array(v[4:6])
        trial = np.array(v[6:8])
        now = np.array(v[8:10]) if len(v) == 10 else v0
        a = np.column_stack([(v1 - v0) / trial[0], (v2 - v0) / trial[1]])
        weights = np.linalg.solve(a, -now)
    else:
        sys.exit('usage: influence_solution.py 1 V0 V1 WT [V] | 2 V0A V0B V1A V1B V2A V2B T1 T2 [VA VB]')
    for w in weights:
        angle = float(np.angle(w, deg=True))
        if angle <= -180.0:
            angle += 360.0
        print('%.9g %.9g' % (abs(w), angle))


if __name__ == '__main__':
    main(sys.argv)
