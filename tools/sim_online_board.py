#!/usr/bin/env python3
"""Simulated serial devices of an online installation, served on a pseudo-terminal.

The program's side opens the printed slave path as its COM port (KM7.cfg section of the device:
"port" any number >= 0, "device" the path). Every command is ASCII text ended by ";" and is
answered up to ";".

Mode "reset-unit" stands for the reset unit:
    RST:<address>,<hold hex>;  -> ACK;   (the board at the address is off for the hold time)
    WDT:0258;                  -> ACK;   (unit watchdog on)
    WDT:F5A0;                  -> ACK;   (unit watchdog off)
    RDY;                       -> ACK;   (or the text of --ready-answer)
    anything else              -> ERR:2;
Every command received is printed as one line "<seconds since start> <command>" on standard output
(and appended to --log when given), so a test can follow what the program sent.

    sim_online_board.py --mode reset-unit [--path-file FILE] [--log FILE] [--ready-answer TEXT]
                        [--garbage] [--seconds S]
"""

import argparse
import os
import select
import sys
import time
import tty


def answer_reset_unit(command, args):
    if args.garbage:
        return b"???;"
    if command.startswith("RST:"):
        return b"ACK;"
    if command in ("WDT:0258;", "WDT:F5A0;"):
        return b"ACK;"
    if command == "RDY;":
        return args.ready_answer.encode("ascii")
    return b"ERR:2;"


def serve(args):
    master, slave = os.openpty()
    # Raw from the start: no echo of a command back to the program before it sets the port up.
    tty.setraw(slave)
    path = os.ttyname(slave)
    if args.path_file:
        with open(args.path_file + ".tmp", "w") as f:
            f.write(path + "\n")
        os.replace(args.path_file + ".tmp", args.path_file)
    print("PATH " + path, flush=True)
    log = open(args.log, "a") if args.log else None
    start = time.monotonic()
    pending = b""
    end = start + args.seconds if args.seconds > 0 else None
    while end is None or time.monotonic() < end:
        ready, _, _ = select.select([master], [], [], 0.2)
        if not ready:
            continue
        try:
            chunk = os.read(master, 256)
        except OSError:
            # The program closed the port; the slave kept here stays open, so go on.
            time.sleep(0.05)
            continue
        pending += chunk
        while b";" in pending:
            raw, pending = pending.split(b";", 1)
            command = raw.decode("ascii", "replace") + ";"
            line = "%.3f %s" % (time.monotonic() - start, command)
            print(line, flush=True)
            if log:
                log.write(line + "\n")
                log.flush()
            os.write(master, answer_reset_unit(command, args))
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", choices=["reset-unit"], default="reset-unit")
    parser.add_argument("--path-file", help="write the slave path into this file")
    parser.add_argument("--log", help="append the commands received to this file")
    parser.add_argument("--ready-answer", default="ACK;", help='answer to "RDY;" (default ACK;)')
    parser.add_argument("--garbage", action="store_true", help="answer every command with garbage")
    parser.add_argument("--seconds", type=float, default=0, help="end after this many seconds (0: never)")
    args = parser.parse_args()
    try:
        return serve(args)
    except KeyboardInterrupt:
        return 0


if __name__ == "__main__":
    sys.exit(main())
