#!/usr/bin/env python3
"""Reference key names of measurement definitions, written with Python's own printf-style
formatting (C locale "%g" rules), independent of the program's formatter.

Output: meas_key_names.tsv, one definition per row. Non-ASCII bytes of the expected key are
written as \\xNN. Run: python3 meas_key_names.py > meas_key_names.tsv
"""
import random
import struct

# unit code -> ANSI symbol bytes as the unit table gives them
UNITS = {"mm/s": b"mm/s", "g": b"g", "um": b"\xb5m", "degC": b"\xb0C", "user": b"a\xb5b"}

def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]

FLOATS = [10.0, 0.5, 12.5, 1600.0, 25600.0, 1234.567, 0.0001, 1e-05, 1.5e7, 100000.0, 1000000.0,
          3.14159265, 0.0, 6400.0, 99999.9]

def kind_part(kind, r):
    ch, ch2 = r["ch"] + 1, r["ch2"] + 1
    hp, lp, rg, fs = r["hp"], r["lp"], r["range"], r["fs"]
    lines, ns, u, trig = r["lines"], r["ns"], UNITS[r["unit"]], r["trig"]
    rn = "R" if trig else "NS"
    frac = {1: 3, 2: 12, 3: 24}.get(r["oct"], 1)
    t = {
        1: lambda: b"stat_ch:%d_B:%g-%g_%s:%d_%s" % (ch, hp, lp, rn.encode(), ns, u),
        2: lambda: b"time_ch:%d_B:%g-%g_%s:%d_%s" % (ch, hp, lp, rn.encode(), ns, u),
        3: lambda: b"orbit_ch:%d;%d_B:%g_%s:%d_%s" % (ch, ch2, lp, rn.encode(), ns, u),
        4: lambda: b"spec_ch:%d_B:%g-%g_L:%d_%s" % (ch, hp, rg, lines, u),
        5: lambda: b"spec2_ch:%d;%d_B:%g-%g_L:%d_%s" % (ch, ch2, hp, rg, lines, u),
        6: lambda: b"speed_ch:%d_%s" % (ch, u),
        7: lambda: b"tolvek_ch:%d_FS:%g_NS:%d_%s" % (ch, fs, ns, u),
        8: lambda: b"tolvek2_ch:%d;%d_FS:%g_NS:%d_%s" % (ch, ch2, fs, ns, u),
        9: lambda: b"orda_ch:%d_%s" % (ch, u),
        10: lambda: (b"aps_ch:%d_f:%g" % (ch, r["freq"])) if r["freq"] > 0 else (b"aps_ch:%d_%s" % (ch, u)),
        11: lambda: b"fresp_ch:%d;%d_B:%g_L:%d" % (ch, ch2, rg, lines),
        12: lambda: b"estat_ch:%d_B:%g-%g_NS:%d_%s" % (ch, hp, lp, ns, u),
        13: lambda: b"espec_ch:%d_B:%g-%g_L:%d_%s" % (ch, hp, lp, lines, u),
        14: lambda: b"etime_ch:%d_B:%g-%g_NS:%d_%s" % (ch, hp, lp, ns, u),
        15: lambda: b"dc_ch:%d_%s" % (ch, u),
        16: lambda: b"centerline_ch:%d;%d_%s" % (ch, ch2, u),
        17: lambda: b"smax_ch:%d;%d_B:%g_%s:%d_%s" % (ch, ch2, lp, rn.encode(), ns, u),
        18: lambda: b"binary_ch:%d" % ch,
        19: lambda: b"octave_1/%d_ch:%d_%s" % (frac, ch, u),
        20: lambda: b"L_1/%d_ch:%d_%s" % (frac, ch, u),
        21: lambda: b"L_1/%d_ch:%d_%s" % (frac, ch, u),
        22: lambda: b"ceps_ch:%d_B:%g-%g_L:%d_%s" % (ch, hp, rg, lines, u),
        23: lambda: b"verdix_ch:%d" % ch,
        24: lambda: (b"phaseshift_ch:%d;%d_f:%g" % (ch, ch2, r["freq"])) if r["freq"] > 0
        else (b"phaseshift_ch:%d;%d_f:speed" % (ch, ch2)),
        25: lambda: b"record",
        27: lambda: b"ultrasound",
        28: lambda: b"forbit_ch:%d,%d_%s" % (ch, ch2, u),
        29: lambda: b"ordspec_ch:%d_%s" % (ch, u),
        33: lambda: b"complex_smax_ch:%d;%d_B:%g_%s:%d_%s" % (ch, ch2, lp, rn.encode(), ns, u),
        # kind 47 in the order of kinds 48 to 51: high-pass after Bmin, sampling rate after FS
        47: lambda: b"tolvek_etime_ch:%d_Bmin:%g_FS:%g_NS:%d_%s" % (ch, hp, fs, ns, u),
        48: lambda: b"tolvek_spec_ch:%d_Bmin:%g_FS:%g_L:%d_%s" % (ch, hp, fs, lines, u),
        49: lambda: b"tolvek_espec_ch:%d_Bmin:%g_FS:%g_L:%d_%s" % (ch, hp, fs, lines, u),
        50: lambda: b"tolvek_stat_ch:%d_Bmin:%g_FS:%g_NS:%d_%s" % (ch, hp, fs, ns, u),
        51: lambda: b"tolvek_estat_ch:%d_Bmin:%g_FS:%g_NS:%d_%s" % (ch, hp, fs, ns, u),
        52: lambda: b"tarvelpoint_ch:%d" % ch,
        53: lambda: b"vfd_bearing_ch:%d_B:%g-%g_%s" % (ch, hp, lp, u),
        54: lambda: b"vfd_bearing_spec_ch:%d_B:%g-%g_L:%d_%s" % (ch, hp, rg, lines, u),
    }
    return t[kind]() if kind in t else b""

def key(r):
    kind = r["kind"]
    out = b"%03u_" % r["id"]
    if kind == 34:
        out += b"density_d:%usec_i:%u_bpi:%u_" % (r["dur"], r["interval"], r["bands"])
        out += kind_part(r["base"], r)
    elif kind == 35:
        out += b"minmax_d:%usec_" % r["dur"]
        out += kind_part(r["base"], r)
    else:
        out += kind_part(kind, r)
    return out.replace(b"\xb5", b"u").replace(b"\xb0", b"o")

def escape(b):
    return "".join(chr(c) if 32 <= c < 127 and c != 92 else "\\x%02X" % c for c in b)

def main():
    rnd = random.Random(20240518)
    kinds = list(range(0, 56))
    cols = ["kind", "base", "id", "ch", "ch2", "hp", "lp", "range", "fs", "lines", "ns", "trig", "freq", "oct",
            "unit", "dur", "interval", "bands", "key"]
    print("\t".join(cols))
    rows = []
    for kind in kinds:
        for _ in range(3):
            rows.append(kind)
    for _ in range(60):
        rows.append(rnd.choice([34, 35]))
    for kind in rows:
        r = {
            "kind": kind,
            "base": rnd.choice([1, 2, 4, 12, 17, 47, 48, 53, 54, 34]) if kind in (34, 35) else 1,
            "id": rnd.choice([0, 5, 7, 42, 999, 1000, 123456]),
            "ch": rnd.randrange(0, 40),
            "ch2": rnd.randrange(0, 40),
            "hp": f32(rnd.choice(FLOATS)),
            "lp": f32(rnd.choice(FLOATS)),
            "range": f32(rnd.choice(FLOATS)),
            "fs": f32(rnd.choice(FLOATS)),
            "lines": rnd.choice([25, 400, 1600, 6400, 102400]),
            "ns": rnd.choice([64, 1024, 4096, 65536]),
            "trig": rnd.randrange(0, 2),
            "freq": rnd.choice([0.0, -1.0, 50.0, 12.345678901, 1e-7, 2.5e6]),
            "oct": rnd.randrange(0, 5),
            "unit": rnd.choice(list(UNITS)),
            "dur": rnd.choice([0, 60, 3600, 86400]),
            "interval": rnd.randrange(0, 10),
            "bands": rnd.randrange(0, 20),
        }
        r["key"] = key(r)
        vals = []
        for c in cols[:-1]:
            v = r[c]
            vals.append(repr(v) if isinstance(v, float) else str(v))
        vals.append(escape(r["key"]))
        print("\t".join(vals))

if __name__ == "__main__":
    main()
