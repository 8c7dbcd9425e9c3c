#!/usr/bin/env python3
"""Independent byte images of the channel group, measurement settings, tree entry, relay alarm,
balancing and project info blocks, built with struct from the documented layouts alone.
Writes groups_fixtures.txt beside this script: one "name hex" line per block.
Stored times (savedTime) are written as 0; the tests put the written time in their place."""
import os
import struct

DBL_MAX = 1.7976931348623157e308
FLT_MAX = 3.4028234663852886e38
INF = float("inf")


def chunk(payload):
    return struct.pack("<I", len(payload) + 4) + payload


def unit(uid, prefix):
    return chunk(struct.pack("<ii", uid, prefix) + bytes(20) + struct.pack("<i", 0))


EMPTY = chunk(b"")
MM_S = unit(5, 5)


def u16text(text):
    raw = text.encode("utf-16-le")
    return struct.pack("<I", len(raw)) + raw


# ---- relay alarm records ----
def levels(a, b, c, d):
    return chunk(struct.pack("<dddd", a, b, c, d))


def entry(relay, flags):
    return chunk(struct.pack("<I5B", relay, *flags))


def entry_list(entries, lv):
    return chunk(struct.pack("<I", len(entries)) + b"".join(entries) + lv)


def text_item(relay, v1, v2, flag, c1, c2, text):
    return chunk(struct.pack("<IiiBii", relay, v1, v2, flag, c1, c2) + u16text(text))


# ---- channel group ----
def trigger(mode=1, trig=0, pre=0, level=1.0, chan=0, runup=3, rspeed=1.0, rtime=1.0, aux1=0, aux2=1.0,
            ampl=0, hyst=1.0, rmin=0.0, rmax=FLT_MAX, neg=0):
    return chunk(struct.pack("<IIIfBIffIfBfffB", mode, trig, pre, level, chan, runup, rspeed, rtime, aux1, aux2,
                             ampl, hyst, rmin, rmax, neg))


def machine_class(group, foundation):
    return chunk(struct.pack("<BB", group, foundation))


def bearing(kind=2, option=0, bkind=0, name="", coef=(1.0, 1.0, 1.0, 0, 0, 0, 0, 0), extra=0):
    record = chunk(struct.pack("<i", bkind) + u16text(name) + struct.pack("<8d", *coef) + struct.pack("<I", extra))
    return chunk(struct.pack("<BB", kind, option) + record)


def typed(type_id, fields):
    return chunk(struct.pack("<I", type_id) + fields)


def value_with_unit(value, u):
    return chunk(struct.pack("<d", value) + u)


# The sensor blocks are kept whole by the group; their own layout lies elsewhere. An empty block
# stands for a sensor with all defaults.
def group(bearings=None, classes=None, trig=None, aux=0.0, settling=0, speed=EMPTY, save=1, route=0, mpx=0,
          mpxwait=10, diameter=None, wait=0, nxt=None, sensors=None):
    sensors = sensors or [EMPTY] * 4
    body = struct.pack("<I", 4) + b"".join(sensors)
    body += struct.pack("<I", 4) + EMPTY * 4
    body += struct.pack("<I", 1) + EMPTY
    body += trig or trigger()
    body += b"".join(classes or [machine_class(0, 0)] * 4)
    body += b"".join(bearings or [bearing()] * 4)
    body += struct.pack("<dI", aux, settling) + speed + struct.pack("<BBII", save, route, mpx, mpxwait)
    body += diameter or value_with_unit(0.0, unit(0, 4))
    body += struct.pack("<I", wait)
    body += struct.pack("<I", 1 if nxt else 0) + (nxt or b"")
    return chunk(body)


# ---- measurement settings ----
def default_definition():
    kind = struct.pack("<iffBiB", 0, 10.0, 1000.0, 0, 4096, 1) + MM_S + struct.pack("<B", 0) + EMPTY
    kind += struct.pack("<iIff", 0, 1, 0.0, 1000.0)
    return chunk(struct.pack("<ii", 1, 0) + chunk(kind))


def timed(state, time, values, tail):
    return chunk(struct.pack("<BQ4dI", state, time, *values, tail))


def f64vec(values):
    return struct.pack("<I", len(values)) + struct.pack("<%dd" % len(values), *values)


def regulator(allr, adaptive, save, vabs, vrel, vmin, first, minint, timeout, fd, mode, summary, fe):
    return chunk(struct.pack("<BBI", allr, adaptive, save) + f64vec(vabs) + f64vec(vrel) + f64vec(vmin) +
                 struct.pack("<BIIBIIB", first, minint, timeout, fd, mode, summary, fe))


def meas_settings(valid=1, flags=0, delay=None, online=0, reg=None, buffer=None, project=None, speed=EMPTY,
                  threshold=-INF, tid=0, usereg=1, words=(0, 0, 0), speeds=(1.0, 0.0, INF), aux=1, cond=(0, 0),
                  current=None):
    body = struct.pack("<BB", valid, flags) + default_definition() + EMPTY
    body += struct.pack("<II", *cond) + (current or timed(1, 0, (0, 0, 0, 0), 0))
    body += chunk(struct.pack("<BI", 1, delay)) if delay is not None else chunk(struct.pack("<B", 0))
    body += struct.pack("<I", online)
    body += struct.pack("<B", 1) + reg if reg else struct.pack("<B", 0)
    body += buffer or EMPTY
    body += project or EMPTY
    body += speed
    body += struct.pack("<dIB3I3dI", threshold, tid, usereg, *words, *speeds, aux)
    return chunk(body)


# ---- tree entry ----
def meas_definition(ident, name, parent, link, cell, auxc, kind, payload, codepage, trailer=None):
    name_bytes = name + bytes(50 - len(name))
    body = struct.pack("<I", ident) + name_bytes + struct.pack("<IIII", parent, link, cell, auxc)
    body += chunk(struct.pack("<I", kind) + payload)
    body += struct.pack("<I", codepage)
    body += struct.pack("<B", 1) + trailer if trailer else struct.pack("<B", 0)
    return chunk(body)


# ---- balancing ----
def balancer(mode=4, b=2, c=0, d=1, e=0, swa=0, speed=0.0, blades1=0, legacy=1, units=None, mass=0.0, r1=0.0,
             swc=0, grade=0.0, swd=0, blades2=0, r2=0.0, swf=0, opspeed=0.0, swg=0, count=1, f=0, g=3):
    u = units or [MM_S, unit(14, 4), unit(18, 4), unit(18, 3), unit(2, 5), unit(110, 4)]
    body = struct.pack("<5IBdBB", mode, b, c, d, e, swa, speed, blades1, legacy) + u[0] + u[1] + u[2]
    body += struct.pack("<ddBdBQBd", mass, r1, swc, grade, swd, 0, blades2, r2) + u[3] + u[4]
    body += struct.pack("<Bd", swf, opspeed) + u[5] + struct.pack("<B3I", swg, count, f, g)
    return chunk(body)


def run_value(v1, v2, u, code):
    return chunk(struct.pack("<dd", v1, v2) + u + struct.pack("<I", code))


def run_record(state, stateb, swa, time, words, bytes_, values, rv, weights, flags, angles):
    body = struct.pack("<BBBQ3IBB", state, stateb, swa, time, *words, *bytes_) + MM_S + unit(14, 4) + unit(18, 4)
    body += struct.pack("<7d", *values) + rv + struct.pack("<ddBB", *weights, *flags) + f64vec(angles)
    return chunk(body)


def fixtures():
    out = {}
    out["relay_levels"] = levels(1.5, DBL_MAX, -2.25, 1e-300)
    out["entry_list_empty"] = entry_list([], levels(0, 0, 0, 0))
    out["entry_list_two"] = entry_list([entry(3, (1, 0, 1, 0, 0)), entry(7, (0, 0, 0, 0, 1))],
                                       levels(10.0, 20.0, 30.0, 40.0))
    out["text_item"] = text_item(2, -5, 9, 1, 3, 4, "Rel\u00fc 5")
    out["trigger_default"] = trigger()
    out["group_default"] = group()
    geometry = (9.0, 7.94, 39.0, 0.0, 0.0, 0.0, 0.0, 0.0)
    out["group_custom"] = group(
        bearings=[bearing(0, 1, 5, "6205-2RS", geometry, 0), bearing(), bearing(1, 0, 0, "", geometry, 0),
                  bearing(0, 0, 2, "X" * 63, (1, 1, 1, 0, 0.4, 2.4, 3.6, 5.4), 1)],
        classes=[machine_class(2, 1), machine_class(0, 0), machine_class(3, 0), machine_class(4, 1)],
        trig=trigger(2, 1, 512, 0.25, 3, 1, 10.0, 2.0, 77, 0.5, 1, 0.125, 5.0, 100.0, 1),
        aux=float("nan"), settling=12, speed=typed(3, bytes(range(1, 13))), save=0, route=2, mpx=60, mpxwait=5,
        diameter=value_with_unit(0.5, unit(2, 5)), wait=30, nxt=group(nxt=group(settling=3)))
    out["meas_default"] = meas_settings()
    out["meas_custom"] = meas_settings(
        valid=0, flags=3, cond=(2, 41), current=timed(3, 133000000000000000, (1.0, 2.0, 3.0, 4.0), 9), delay=120,
        online=5, reg=regulator(1, 0, 3600, [1.5, 2.5], [], [0.25], 1, 60, 30, 1, 2, 7200, 1),
        buffer=timed(3, 5, (0.0, 7.5, 0.0, 0.0), 1), speed=typed(1, struct.pack("<dd", 50.0, 0.5)),
        threshold=2.5, tid=17, usereg=0, words=(1, 2, 3), speeds=(60.0, 10.0, 3000.0), aux=4)
    out["entry_measurement"] = meas_definition(12, b"Pump 1 DE", 11, 0, 0, 0, 3, meas_settings(), 0)
    out["entry_place"] = meas_definition(
        5, b"N" * 50, 4, 6, 7, 8, 2, group(nxt=group(wait=9)), 65001,
        trailer=entry_list([entry(1, (1, 1, 0, 0, 0))], levels(DBL_MAX, DBL_MAX, 4.0, DBL_MAX)))
    out["entry_machine"] = meas_definition(2, b"Fan", 1, 0, 0, 0, 1, chunk(struct.pack("<B", 1)), 1250)
    out["entry_root"] = meas_definition(1, b"Plant", 0, 0, 0, 0, 0, EMPTY, 0)
    out["balancer_count300"] = balancer(mode=2, b=1, c=1, swa=1, speed=1480.0, blades1=6, legacy=255, mass=12.5,
                                        r1=0.2, swc=1, grade=6.3, swd=1, blades2=1, r2=0.3, swf=1, opspeed=1500.0,
                                        swg=1, count=300, f=7, g=2)
    out["run_record"] = run_record(3, 1, 1, 99, (1, 2, 5), (4, 6), (1.0, 2.0, 3.0, DBL_MAX, DBL_MAX, 6.0, 7.0),
                                   run_value(0.75, 120.0, MM_S, 3), (DBL_MAX, 2.5), (1, 0), [0.0, 90.0, 45.5])
    out["project_info"] = chunk(struct.pack("<BIQ", 3, 77, 0))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "groups_fixtures.txt"), "w") as f:
        for name, data in fixtures().items():
            f.write("%s %s\n" % (name, data.hex()))


if __name__ == "__main__":
    main()
