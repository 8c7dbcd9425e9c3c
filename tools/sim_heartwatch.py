#!/usr/bin/env python3
"""Stands for the outside watchdog program of an online installation.

acqcore stamps the shared block "K1180_WATCHDOG" (a 12-byte header: i32 valid, i32 capacity,
i32 length; then a u64 FILETIME in UTC, 100 ns since 1601) about once a second, writes
"K1180_GLOBAL" (u32 record size 8, u32 module count) when measuring starts, and reads the stop
request "K1180_STOP_RQ" (i32: > 0 stops; 1 also switches the reset unit's watchdog off).
The blocks live in /dev/shm as "SharedKelvoData-<name>".

    sim_heartwatch.py watch [--seconds S] [--suffix X]   print the watchdog's age each second
    sim_heartwatch.py status [--suffix X]                print both blocks once (JSON)
    sim_heartwatch.py stop VALUE [--hold S] [--suffix X] write a stop request (and hold the block
                                                         open S seconds, default 0)

Started with no arguments (as acqcore starts its watchdog program) it watches until the
watchdog block is cleared.
"""

import argparse
import fcntl
import json
import mmap
import os
import struct
import sys
import time

SHM = "/dev/shm"
HEADER = struct.Struct("<iii")
FILETIME_EPOCH_OFFSET = 11644473600  # seconds from 1601-01-01 to 1970-01-01


def block_path(name):
    return os.path.join(SHM, "SharedKelvoData-" + name)


def read_block(name):
    """(valid, data) of a block, or None when it does not exist."""
    try:
        with open(block_path(name), "rb") as f:
            raw = f.read()
    except FileNotFoundError:
        return None
    if len(raw) < HEADER.size:
        return None
    valid, capacity, length = HEADER.unpack_from(raw, 0)
    length = max(0, min(length, capacity, len(raw) - HEADER.size))
    return valid, raw[HEADER.size:HEADER.size + length]


def now_filetime():
    return int((time.time() + FILETIME_EPOCH_OFFSET) * 10_000_000)


def status(suffix):
    out = {}
    watchdog = read_block("K1180_WATCHDOG" + suffix)
    if watchdog and len(watchdog[1]) >= 8:
        stamp = struct.unpack_from("<Q", watchdog[1])[0]
        out["watchdog"] = {"valid": watchdog[0], "filetime": stamp, "age_s": (now_filetime() - stamp) / 1e7}
    glob = read_block("K1180_GLOBAL" + suffix)
    if glob and len(glob[1]) >= 8:
        size, modules = struct.unpack_from("<II", glob[1])
        out["global"] = {"valid": glob[0], "size": size, "modules": modules}
    return out


def write_stop(value, suffix, hold):
    """Creates the stop block when missing and stores the value (an aligned 4-byte store). No lock
    is needed: acqcore reads a stop block that nobody holds and removes it after the stop. With
    `hold` the block is held open (a shared flock, as the program's own blocks are) that long.
    Run it as acqcore's user or as root: acqcore refuses a stop block of another user."""
    path = block_path("K1180_STOP_RQ" + suffix)
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o660)
    try:
        fcntl.flock(fd, fcntl.LOCK_SH)
        size = HEADER.size + 4
        if os.fstat(fd).st_size < size:
            os.ftruncate(fd, size)
        with mmap.mmap(fd, size) as m:
            struct.pack_into("<i", m, HEADER.size, value)
            HEADER.pack_into(m, 0, 1, 4, 4)
        # The program removes the block once it has served it (and one left over at its start).
        if hold > 0:
            time.sleep(hold)
    finally:
        os.close(fd)


def watch(seconds, suffix):
    end = time.monotonic() + seconds if seconds > 0 else None
    # A program that never stamps the block is given up on after a minute.
    first_deadline = time.monotonic() + 60
    seen = False
    while end is None or time.monotonic() < end:
        if not seen and time.monotonic() > first_deadline:
            print("no watchdog block", flush=True)
            return 1
        state = status(suffix)
        dog = state.get("watchdog")
        if dog:
            seen = True
            print("watchdog age %.2f s valid %d" % (dog["age_s"], dog["valid"]), flush=True)
            if dog["valid"] == 0:
                return 0
        elif seen:
            return 0
        time.sleep(1)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", nargs="?", default="watch", choices=["watch", "status", "stop"])
    parser.add_argument("value", nargs="?", type=int)
    parser.add_argument("--seconds", type=float, default=0)
    parser.add_argument("--hold", type=float, default=0.0, help="seconds the stop block is held open")
    parser.add_argument("--suffix", default="", help="block name suffix (tests)")
    args = parser.parse_args()
    if args.command == "status":
        print(json.dumps(status(args.suffix)))
        return 0
    if args.command == "stop":
        if args.value is None:
            parser.error("stop needs a VALUE")
        write_stop(args.value, args.suffix, args.hold)
        return 0
    return watch(args.seconds, args.suffix)


if __name__ == "__main__":
    sys.exit(main())
