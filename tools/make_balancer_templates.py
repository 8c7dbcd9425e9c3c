#!/usr/bin/env python3
"""Writes the balancing report templates bal1_templ.rtf (one plane) and bal2_templ.rtf (two planes)
into resources/KM7template. Placeholders are "$&KEY n m&&"; lines end in CR LF."""
import os
import sys


def row(label, value):
    return r"\trowd\cellx3600\cellx9000 " + label + r"\cell " + value + r"\cell\row"


def template(planes):
    L = []
    L.append(r"{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fswiss Arial;}}")
    L.append(r"\paperw11906\paperh16838\margl1134\margr1134\margt1134\margb1134\f0\fs20")
    L.append(r"{\pard\qc\b\fs32 $&CAPTION&&\par}")
    L.append(r"\pard")
    L.append(row("$&NAME&&", "$&NAME_VAL&&"))
    L.append(row("$&DATE&&", "$&DATE_VAL&&"))
    L.append(row("$&PLANES&&", "$&PLANES_VAL&&"))
    L.append(row("$&SPEED&&", "$&SPEED_VAL&&"))
    L.append(row("$&OPERATING_SPEED&&", "$&OPERATING_SPEED_VAL&&"))
    L.append(row("$&ROTOR_MASS&&", "$&ROTOR_MASS_VAL&&"))
    for n in range(1, planes + 1):
        if planes == 1:
            L.append(row("$&CORRECTION_RADIUS&&", "$&CORRECTION_RADIUS_VAL&&"))
        else:
            L.append(row("$&CORRECTION_RADIUS %d&&" % n, "$&CORRECTION_RADIUS_VAL %d&&" % n))
    L.append(row("$&QUALITY_GRADE&&", "$&QUALITY_GRADE_VAL&&"))
    L.append(row("$&REMOVE_TRIAL&&", "$&REMOVE_TRIAL_VAL&&"))
    L.append(row("$&BLADES&&", "$&BLADES_VAL&&"))
    for p in range(planes):
        L.append(r"{\pard\sb200\b $&PLANE %d&& / $&POINT %d&&\par}" % (p + 1, p + 1))
        L.append(r"\pard")
        L.append(row("$&UNBALANCE&&", "$&RUN 0 %d&&" % p))
        for t in range(planes):
            if planes == 1:
                L.append(row("$&TRIAL_MASS&&", "$&TRIAL_MASS_VAL %d&&" % t))
                L.append(row("$&TRIAL_RUN&&", "$&RUN %d %d&&" % (t + 1, p)))
                L.append(row("$&DF1&&", "$&DF1_VAL&&"))
            else:
                L.append(row("$&TRIAL_MASS %d&&" % (t + 1), "$&TRIAL_MASS_VAL %d&&" % t))
                L.append(row("$&TRIAL_RUN %d&&" % (t + 1), "$&RUN %d %d&&" % (t + 1, p)))
                L.append(row("$&DF2 %d %d&&" % (t, p), "$&DF2_VAL %d %d&&" % (t, p)))
        first = planes + 1
        L.append(row("$&CORRECTION_MASS&&", "$&MASS %d %d&&" % (planes, p)))
        L.append(row("$&QUALITY&&", "$&QUALITY_VAL %d %d&&" % (planes, p)))
        L.append(row("$&TEST_RUN&&", "$&EFFECT %d %d&&" % (first, p)))
        for n in range(1, 4):
            L.append(row("$&TRIM_MASS %d&&" % n, "$&MASS %d %d&&" % (first + n - 1, p)))
            L.append(row("$&TRIM_RUN %d&&" % n, "$&EFFECT %d %d&&" % (first + n, p)))
            L.append(row("$&QUALITY&&", "$&QUALITY_VAL %d %d&&" % (first + n, p)))
    L.append(r"{\pard\sb200\b $&QUALITY&&\par}")
    L.append(r"\pard")
    L.append(row("$&CORRECTION_MASS&&", "$&QUALITY_VAL_TOTAL %d&&" % planes))
    for n in range(1, 4):
        L.append(row("$&TRIM_RUN %d&&" % n, "$&QUALITY_VAL_TOTAL %d&&" % (planes + n)))
    L.append(r"{\pard\page\qc\b\fs28 $&VECTOR_CAPTION&&\par}")
    for p in range(planes):
        L.append(r"{\pard\qc $&PLANE %d&&\par}" % (p + 1))
        L.append(r"{\pard\qc $&VECTOR %d&&\par}" % (p + 1))
    L.append(r"{\pard\sb400\b $&NOTES&&\par}")
    L.append(r"\pard\par\par")
    L.append(row("$&BALANCED_BY&&", ""))
    L.append(row("$&REPORT_BY&&", ""))
    L.append(r"}")
    return ("\r\n".join(L) + "\r\n").encode("ascii")


def main(out):
    os.makedirs(out, exist_ok=True)
    for planes in (1, 2):
        with open(os.path.join(out, "bal%d_templ.rtf" % planes), "wb") as f:
            f.write(template(planes))


if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "KM7template"))
