#!/usr/bin/env python3
"""Reads acqcore's shared-memory state blocks as the outside watchdog does (mmap of the POSIX
objects in /dev/shm), in step with a test that writes them. Phases are signalled by files:
the script writes <out>.<phase> and waits for files the test writes. Exit 0 when every check held;
the reasons of a failure are written to <out>.

    read_blocks.py card NAME OUT    stamp advances, then stands after OUT.stopped, valid 0 after OUT.cleared
    read_blocks.py board NAME OUT [INPUTS]   binary inputs (offset 3608) INPUTS (80), valid 0 after
                                             OUT.cleared
"""

import calendar
import mmap
import os
import struct
import sys
import time

HEADER = struct.Struct("<iii")
CARD = struct.Struct("<IQi4sI4s4sB")
EPOCH = 11644473600


def local_filetime():
    return (calendar.timegm(time.localtime()) + EPOCH) * 10_000_000


def wait_file(path, seconds=10):
    end = time.monotonic() + seconds
    while not os.path.exists(path):
        if time.monotonic() > end:
            raise RuntimeError("no " + path)
        time.sleep(0.02)


def open_block(name, seconds=10):
    path = "/dev/shm/SharedKelvoData-" + name
    wait_file(path, seconds)
    with open(path, "rb") as f:
        return mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ)


def header(view):
    return HEADER.unpack_from(view, 0)


def card(name, out):
    view = open_block(name)
    valid, capacity, length = header(view)
    assert (valid, capacity, length) == (1, 33, 33), (valid, capacity, length)
    size, stamp1 = CARD.unpack_from(view, 12)[:2]
    assert size == 33, size
    assert abs(stamp1 - local_filetime()) < 60 * 10_000_000, (stamp1, local_filetime())
    # The stamp stands while the module's filters settle before measuring; then every block
    # refreshes it.
    end = time.monotonic() + 15
    while True:
        time.sleep(0.3)
        stamp2 = CARD.unpack_from(view, 12)[1]
        if stamp2 > stamp1 or time.monotonic() > end:
            break
        stamp1 = stamp2
    assert stamp2 > stamp1, ("stamp stands while running", stamp1, stamp2)
    open(out + ".phase1", "w").close()
    wait_file(out + ".stopped")
    stamp3 = CARD.unpack_from(view, 12)[1]
    time.sleep(0.3)
    stamp4 = CARD.unpack_from(view, 12)[1]
    assert stamp3 == stamp4, ("stamp moves after the stop", stamp3, stamp4)
    open(out + ".phase2", "w").close()
    wait_file(out + ".cleared")
    assert header(view)[0] == 0, "still valid"


def board(name, out, expected=80):
    view = open_block(name)
    end = time.monotonic() + 10
    while True:
        valid, capacity, length = header(view)
        inputs = struct.unpack_from("<I", view, 12 + 3608)[0]
        if valid == 1 and capacity == 3728 and length == 3728 and inputs == expected:
            break
        if time.monotonic() > end:
            raise AssertionError(("no inputs", expected, valid, capacity, length, inputs))
        time.sleep(0.02)
    kind = struct.unpack_from("<I", view, 12)[0]
    assert kind == 2, kind
    open(out + ".phase1", "w").close()
    wait_file(out + ".cleared")
    assert header(view)[0] == 0, "still valid"


def main():
    mode, name, out = sys.argv[1:4]
    try:
        if mode == "card":
            card(name, out)
        else:
            board(name, out, int(sys.argv[4]) if len(sys.argv) > 4 else 80)
    except Exception as e:  # the test shows the reason
        with open(out, "w") as f:
            f.write(repr(e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
