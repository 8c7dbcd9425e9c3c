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
Mode "board" stands for an online board (relays, current-loop outputs, binary inputs, watchdog):
    INIT;  RDY;  WDT:<hex>;    -> ACK;
    TBI;                       -> BIN:<inputs hex>,<reset flag hex>;   (the reset flag is 1 once
                                  after start and after a "reset" request, then 0)
    LOP:<nn>,<mA>;  REL:<nn>,<0|1>;  -> ACK;
    TEMP;                      -> <reading count hex>,<temperature>;   (the temperature board,
                                  which may share the line; --temperature, 21.5 by default)
    anything else              -> ERR:2;
Requests for the board arrive in the file given by --control (written whole, e.g. by rename); the
simulator reads and removes it, one request a line:
    inputs <hex>     the binary inputs from now on
    temp <number>    the temperature from now on
    reset            the next BIN: answer carries reset flag 1
    err <hex>        answer every command with ERR:<hex>;
    garbage          answer every command with "???;"
    long             answer every command with 40 bytes and no ";" in the first 15
    silent           answer nothing
    normal           answer normally again
    vanish           close the port and end (the board is gone)
--inputs and --reset-flag give the state at start.

Every command received is printed as one line "<seconds since start> <command>" on standard output
(and appended to --log when given), so a test can follow what the program sent. --link makes a
symbolic link to the slave path, so that a restarted simulator is found under the same name.

    sim_online_board.py --mode reset-unit|board [--path-file FILE] [--link PATH] [--log FILE]
                        [--control FILE] [--ready-answer TEXT] [--inputs HEX] [--reset-flag HEX]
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


class Board:
    """The state of a simulated online board."""

    def __init__(self, args):
        self.inputs = int(args.inputs, 16)
        self.reset_flag = int(args.reset_flag, 16)
        self.behaviour = "garbage" if args.garbage else "normal"
        self.error = 0
        self.temperature = args.temperature
        self.readings = 0

    def request(self, line):
        words = line.split()
        if not words:
            return True
        word = words[0]
        if word == "inputs" and len(words) > 1:
            self.inputs = int(words[1], 16)
        elif word == "temp" and len(words) > 1:
            self.temperature = float(words[1])
        elif word == "reset":
            self.reset_flag = 1
        elif word == "err" and len(words) > 1:
            self.behaviour = "err"
            self.error = int(words[1], 16)
        elif word in ("garbage", "long", "silent", "normal"):
            self.behaviour = word
        elif word == "vanish":
            return False
        return True

    def answer(self, command):
        if self.behaviour == "silent":
            return b""
        if self.behaviour == "garbage":
            return b"???;"
        if self.behaviour == "long":
            return b"X" * 40
        if self.behaviour == "err":
            return ("ERR:%x;" % self.error).encode("ascii")
        if command == "TBI;":
            text = "BIN:%x,%x;" % (self.inputs, self.reset_flag)
            self.reset_flag = 0
            return text.encode("ascii")
        if command == "TEMP;":
            self.readings += 1
            return ("%X,%.2f;" % (self.readings & 0xFFFF, self.temperature)).encode("ascii")
        if command in ("INIT;", "RDY;") or command.startswith(("WDT:", "LOP:", "REL:")):
            return b"ACK;"
        return b"ERR:2;"


def read_control(args, board):
    """Applies the requests of the control file; False when the board is to vanish."""
    if not args.control or not os.path.exists(args.control):
        return True
    try:
        with open(args.control) as f:
            lines = f.read().splitlines()
        os.remove(args.control)
    except OSError:
        return True
    for line in lines:
        if not board.request(line):
            return False
    return True


def serve(args):
    master, slave = os.openpty()
    # Raw from the start: no echo of a command back to the program before it sets the port up.
    tty.setraw(slave)
    path = os.ttyname(slave)
    if args.path_file:
        with open(args.path_file + ".tmp", "w") as f:
            f.write(path + "\n")
        os.replace(args.path_file + ".tmp", args.path_file)
    if args.link:
        if os.path.lexists(args.link):
            os.remove(args.link)
        os.symlink(path, args.link)
    print("PATH " + path, flush=True)
    board = Board(args) if args.mode == "board" else None
    log = open(args.log, "a") if args.log else None
    start = time.monotonic()
    pending = b""
    end = start + args.seconds if args.seconds > 0 else None
    while end is None or time.monotonic() < end:
        if board is not None and not read_control(args, board):
            break
        ready, _, _ = select.select([master], [], [], 0.05 if board is not None else 0.2)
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
            reply = board.answer(command) if board is not None else answer_reset_unit(command, args)
            if reply:
                os.write(master, reply)
    # Gone: the program's side of the line sees the end of the device.
    os.close(master)
    os.close(slave)
    if args.link and os.path.islink(args.link) and os.readlink(args.link) == path:
        os.remove(args.link)
    return 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--mode", choices=["reset-unit", "board"], default="reset-unit")
    parser.add_argument("--path-file", help="write the slave path into this file")
    parser.add_argument("--log", help="append the commands received to this file")
    parser.add_argument("--link", help="make this symbolic link to the slave path")
    parser.add_argument("--control", help="board: read requests from this file")
    parser.add_argument("--inputs", default="0", help="board: binary inputs at start (hex)")
    parser.add_argument("--reset-flag", default="1", help="board: reset flag of the first BIN: answer (hex)")
    parser.add_argument("--temperature", type=float, default=21.5, help="board: answer to TEMP; (default 21.5)")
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
