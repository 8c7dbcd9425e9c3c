#!/usr/bin/python3
"""Writes the online configuration fixtures of the online tests (run by hand; output committed).

online_utf16.cfg / online_utf8.cfg: the same [Queue] and [Regulator] values, UTF-16LE with a
byte-order mark and UTF-8 without one. regulators_utf16.cfg / regulators_utf8.cfg: id sections,
with odd bracket lines and one overlong line. online_cp1252.cfg: a Windows-1252 file ("µ" = 0xB5).
board.cfg: two online board sections.
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent

ONLINE = "\r\n".join([
    "[Queue]",
    "use queue=2abc",
    "optimal packet=  1000000",
    "memory packets=x5",
    "file packets=300 packets",
    "reporting interval [sec]=-5",
    "",
    "[Regulator]",
    "all readings=2",
    "check heads=0",
    "adaptive=1",
    "short dynamic max samples=4294967296",
    "statics interval save=99999999999",
    "abs=\u00b5m,10;mm/s,0.3;m/s,0.0003",
    "min=\u00b5m,1;mm/s,0.1",
    "rel=0.07,0.1",
    "n max rel=0.25xyz",
    "n min rel=abc",
    "log=3",
    "log lines=100",
    "min interval [sec]=  60",
    "always save first after condtion=1",
    "",
]) + "\r\n"

# An overlong line: "[12]" well inside its second piece of 1023 characters.
OVERLONG = "x" * 1500 + "[12]" + "y" * 1500

REGULATORS = "\r\n".join([
    "; ids 5 and 7",
    "[5,7]",
    "rel=0.3",
    "[,3,,4,]",
    "log=4",
    "log lines=abc",
    "[7,8]",
    "abs=mm/s,1",
    "rel=0.9",
    "[Regulator]",
    "[]",
    "]10[",
    "[11",
    "  [20]  ",
    "adaptive=0",
    OVERLONG,
    "",
]) + "\r\n"

BOARD = "\r\n".join([
    "[ONLINE BOARD]",
    "wdt=5000",
    "keep vals=1",
    "turn off when icp error=0",
    "[ONLINE BOARD 2]",
    "keep vals=0",
    "turn off when icp error=7",
    "",
])


def main():
    (HERE / "online_utf16.cfg").write_bytes(b"\xff\xfe" + ONLINE.encode("utf-16-le"))
    (HERE / "online_utf8.cfg").write_bytes(ONLINE.encode("utf-8"))
    (HERE / "online_cp1252.cfg").write_bytes(ONLINE.encode("cp1252"))
    (HERE / "regulators_utf16.cfg").write_bytes(b"\xff\xfe" + REGULATORS.encode("utf-16-le"))
    (HERE / "regulators_utf8.cfg").write_bytes(b"\xef\xbb\xbf" + REGULATORS.encode("utf-8"))
    (HERE / "board.cfg").write_bytes(BOARD.encode("utf-8"))


if __name__ == "__main__":
    main()
