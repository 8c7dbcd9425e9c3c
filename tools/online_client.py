#!/usr/bin/env python3
"""A remote database client of the measuring program's online server.

Speaks the request/answer protocol of the two online services: every request is a 32-byte
header ("KELVO", command, parameter, id count, stop time, XOR check byte), the four list
commands are followed by their ids, and the answer is a 32-byte header with status, length,
CRC-32 and a command-specific word, followed by the data of the commands that return data.

Readings are collected with SEND, checked (XOR of the header, zlib.crc32 of the data, whole
records), stored, and only then acknowledged with ACK; a packet that fails its checks is asked
for again and never acknowledged.

    online_client.py [--host H] [--port P] ping
    online_client.py collect [--out DIR] [--max-packets N] [--json]
    online_client.py size | button-get | all-readings-get
    online_client.py actual ID
    online_client.py tarvel [--copied] [--out FILE] [--json]
    online_client.py one-reading [ID ...] | one-reading-button [ID ...]
    online_client.py all-readings on|off [--stop S] [ID ...]
    online_client.py button BITS [--stop S] [ID ...]
    online_client.py speed SOURCE_ID HZ
"""

import argparse
import json
import os
import socket
import struct
import sys
import zlib

SIGN = b"KELVO"
HEADER_SIZE = 32

CMD_PING = 0
CMD_SEND = 1
CMD_ACK = 2
CMD_BUTTON = 3
CMD_LOG = 4
CMD_SIZE = 5
CMD_ACTUAL = 6
CMD_BUTTON_GET = 7
CMD_ALL_READINGS = 8
CMD_ALL_READINGS_GET = 9
CMD_ONE_READING = 10
CMD_ONE_READING_BUTTON = 11
CMD_SPEED = 12
CMD_TARVEL_SERIALIZED = 13
CMD_TARVEL_COPIED = 14

LIST_COMMANDS = {CMD_BUTTON, CMD_ALL_READINGS, CMD_ONE_READING, CMD_ONE_READING_BUTTON}
DATA_COMMANDS = {CMD_SEND, CMD_ACTUAL, CMD_TARVEL_SERIALIZED, CMD_TARVEL_COPIED}

STATUS_TEXT = {0: "ok", 1: "wrong sign", 2: "unknown command", 4: "wrong check byte"}

# A reading record: u32 length of the rest, 128-byte name, u32 131, 131-byte block header,
# u32 data length D, D data bytes.
RECORD_NAME = 128
RECORD_HEADER = 131
RECORD_FIXED = 4 + RECORD_NAME + 4 + RECORD_HEADER + 4  # 271


class ProtocolError(Exception):
    pass


def check_byte(data):
    value = 0
    for b in data[:31]:
        value ^= b
    return value


def make_request(command, param=0, count=0, stop=0, count_is_float=None):
    head = bytearray(HEADER_SIZE)
    head[0:5] = SIGN
    head[5] = command
    struct.pack_into("<I", head, 6, param & 0xFFFFFFFF)
    if count_is_float is not None:
        struct.pack_into("<f", head, 10, count_is_float)
    else:
        struct.pack_into("<I", head, 10, count & 0xFFFFFFFF)
    struct.pack_into("<I", head, 14, stop & 0xFFFFFFFF)
    head[31] = check_byte(head)
    return bytes(head)


class Answer:
    def __init__(self, header, data):
        self.header = header
        self.data = data
        self.command = header[5]
        self.status = header[18]
        (self.length,) = struct.unpack_from("<I", header, 19)
        (self.crc,) = struct.unpack_from("<I", header, 23)
        (self.extra,) = struct.unpack_from("<I", header, 27)

    def crc_ok(self):
        expected = zlib.crc32(self.data) & 0xFFFFFFFF if self.data else 0
        return expected == self.crc


class OnlineClient:
    def __init__(self, host="127.0.0.1", port=37161, timeout=30.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def close(self):
        self.sock.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def _recv_exactly(self, n):
        parts = []
        while n > 0:
            chunk = self.sock.recv(min(n, 1 << 20))
            if not chunk:
                raise ProtocolError("connection closed by the server")
            parts.append(chunk)
            n -= len(chunk)
        return b"".join(parts)

    def request(self, command, param=0, ids=(), stop=0, speed=None):
        ids = list(ids)
        count = len(ids) if command in LIST_COMMANDS else 0
        head = make_request(command, param, count, stop, speed)
        payload = head + b"".join(struct.pack("<I", i & 0xFFFFFFFF) for i in ids) if count else head
        self.sock.sendall(payload)
        header = self._recv_exactly(HEADER_SIZE)
        if header[:5] != SIGN:
            raise ProtocolError("answer without sign")
        if header[31] != check_byte(header):
            raise ProtocolError("answer with a wrong check byte")
        status = header[18]
        if status != 0:
            raise ProtocolError("server status %d (%s)" % (status, STATUS_TEXT.get(status, "?")))
        data = b""
        if command in DATA_COMMANDS:
            (length,) = struct.unpack_from("<I", header, 19)
            data = self._recv_exactly(length) if length else b""
        return Answer(header, data)

    # --- the commands ---
    def ping(self):
        return self.request(CMD_PING)

    def send(self):
        return self.request(CMD_SEND)

    def ack(self):
        """True while the server says the queue still holds readings."""
        return self.request(CMD_ACK).length == 1

    def size(self):
        a = self.request(CMD_SIZE)
        return a.length | (a.crc << 32)

    def actual(self, measurement_id):
        a = self.request(CMD_ACTUAL, measurement_id)
        if not a.crc_ok():
            raise ProtocolError("actual values with a wrong CRC")
        return a

    def tarvel(self, copied=False):
        a = self.request(CMD_TARVEL_COPIED if copied else CMD_TARVEL_SERIALIZED)
        if not a.crc_ok():
            raise ProtocolError("Tarvel tree with a wrong CRC")
        return a

    def button(self, bits, ids=(), stop=0):
        return self.request(CMD_BUTTON, bits, ids, stop)

    def button_get(self):
        return self.request(CMD_BUTTON_GET).length

    def all_readings(self, on, ids=(), stop=0):
        return self.request(CMD_ALL_READINGS, 1 if on else 0, ids, stop)

    def all_readings_get(self):
        return self.request(CMD_ALL_READINGS_GET).length

    def one_reading(self, ids=(), button=False):
        return self.request(CMD_ONE_READING_BUTTON if button else CMD_ONE_READING, 0, ids)

    def speed(self, source_id, hz):
        return self.request(CMD_SPEED, source_id, speed=float(hz))

    def log(self):
        return self.request(CMD_LOG)


def split_records(packet):
    """The reading records of one SEND packet; raises ProtocolError on a cut or odd record."""
    records = []
    at = 0
    while at < len(packet):
        if len(packet) - at < 4:
            raise ProtocolError("cut record length at %d" % at)
        (rest,) = struct.unpack_from("<I", packet, at)
        end = at + 4 + rest
        if rest < RECORD_FIXED - 4 or end > len(packet):
            raise ProtocolError("record at %d claims %d bytes" % (at, rest))
        records.append(decode_record(packet[at:end]))
        at = end
    return records


def decode_record(record):
    name = record[4:4 + RECORD_NAME].split(b"\0", 1)[0].decode("utf-8", "replace")
    (header_size,) = struct.unpack_from("<I", record, 4 + RECORD_NAME)
    if header_size != RECORD_HEADER:
        raise ProtocolError("record header size %d" % header_size)
    header = record[136:136 + RECORD_HEADER]
    (data_length,) = struct.unpack_from("<I", record, 267)
    if RECORD_FIXED + data_length != len(record):
        raise ProtocolError("record data length %d does not fill the record" % data_length)
    return {"name": name, "header": header, "data": record[RECORD_FIXED:], "raw": record}


# The Tarvel value tree: framed node records in post-order (each node after its children, the
# root last). Frame, 2256 bytes: "kvlo", i32 node id, the 2244-byte value record, "olvk".
# Value record: 0 u32 size 2244; 4 speed, 32 overall 1, 60 overall 2, 88 overall 3 (28 bytes
# each: u32 size, f64 value, u32 flags, i32 point id, u64 FILETIME); 116 six indicator blocks of
# 354 bytes (machine, bearing, unbalance, looseness, misalignment, other); 2240 i32 status.
# Block: 0 u32 size, 4 u8 used, 5 four 57-byte averages, 233 live value (u32 size, u64 time,
# u32 flags, f64 live, f64 minimum, f64 maximum, i32 status, u8 valid), ...
TARVEL_FRAME = 2256
TARVEL_RECORD = 2244
TARVEL_BLOCKS = ("machine", "bearing", "unbalance", "looseness", "misalignment", "other")


def decode_tarvel(payload):
    """The nodes of a Tarvel tree payload; raises ProtocolError on a cut or badly framed one."""
    if len(payload) % TARVEL_FRAME != 0:
        raise ProtocolError("Tarvel payload of %d bytes is not whole frames" % len(payload))
    nodes = []
    for at in range(0, len(payload), TARVEL_FRAME):
        frame = payload[at:at + TARVEL_FRAME]
        if frame[:4] != b"kvlo" or frame[-4:] != b"olvk":
            raise ProtocolError("Tarvel frame at %d has wrong marks" % at)
        (node_id,) = struct.unpack_from("<i", frame, 4)
        record = frame[8:8 + TARVEL_RECORD]
        (size,) = struct.unpack_from("<I", record, 0)
        if size != TARVEL_RECORD:
            raise ProtocolError("Tarvel record of node %d claims %d bytes" % (node_id, size))
        speed, speed_flags = struct.unpack_from("<dI", record, 8)
        blocks = {}
        for k, name in enumerate(TARVEL_BLOCKS):
            b = 116 + 354 * k
            live, = struct.unpack_from("<d", record, b + 233 + 16)
            flags, = struct.unpack_from("<I", record, b + 233 + 12)
            status, = struct.unpack_from("<i", record, b + 233 + 40)
            blocks[name] = {"used": record[b + 4], "live": live, "flags": flags, "status": status}
        (status,) = struct.unpack_from("<i", record, 2240)
        nodes.append({"id": node_id, "speed": speed, "speed_flags": speed_flags, "status": status,
                      "blocks": blocks})
    return nodes


def next_packet_number(out_dir):
    """One above the highest "packet-N.bin" in the folder (0 for none or no folder)."""
    highest = -1
    if os.path.isdir(out_dir):
        for name in os.listdir(out_dir):
            if name.startswith("packet-") and name.endswith(".bin") and name[7:-4].isdigit():
                highest = max(highest, int(name[7:-4]))
    return highest + 1


def collect(client, out_dir=None, max_packets=None, until_empty=True):
    """Fetches, checks, stores and acknowledges packets; returns the records."""
    collected = []
    packets = 0
    failures = 0
    # Packets are numbered on from those a former run left in the folder: an acknowledged
    # packet is gone from the server, so its file must never be overwritten.
    first = next_packet_number(out_dir) if out_dir else 0
    while max_packets is None or packets < max_packets:
        answer = client.send()
        if answer.length == 0:
            break
        if not answer.crc_ok():
            failures += 1
            if failures > 3:
                raise ProtocolError("packet keeps failing its CRC")
            continue  # asked again; never acknowledged
        records = split_records(answer.data)
        if out_dir:
            os.makedirs(out_dir, exist_ok=True)
            path = os.path.join(out_dir, "packet-%06d.bin" % (first + packets))
            with open(path + ".tmp", "wb") as f:
                f.write(answer.data)
                f.flush()
                os.fsync(f.fileno())
            os.replace(path + ".tmp", path)
        collected.extend(records)
        packets += 1
        failures = 0
        more = client.ack()
        if not more and until_empty:
            break
    return collected


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=37161)
    parser.add_argument("--timeout", type=float, default=30.0)
    sub = parser.add_subparsers(dest="command", required=True)
    sub.add_parser("ping")
    c = sub.add_parser("collect")
    c.add_argument("--out")
    c.add_argument("--max-packets", type=int)
    c.add_argument("--json", action="store_true", help="print one JSON line per record")
    sub.add_parser("size")
    sub.add_parser("button-get")
    sub.add_parser("all-readings-get")
    a = sub.add_parser("actual")
    a.add_argument("id", type=int)
    t = sub.add_parser("tarvel")
    t.add_argument("--copied", action="store_true")
    t.add_argument("--out")
    t.add_argument("--json", action="store_true", help="print one JSON line per node")
    for name in ("one-reading", "one-reading-button"):
        p = sub.add_parser(name)
        p.add_argument("ids", type=int, nargs="*")
    p = sub.add_parser("all-readings")
    p.add_argument("state", choices=["on", "off"])
    p.add_argument("--stop", type=int, default=0)
    p.add_argument("ids", type=int, nargs="*")
    p = sub.add_parser("button")
    p.add_argument("bits", type=int)
    p.add_argument("--stop", type=int, default=0)
    p.add_argument("ids", type=int, nargs="*")
    p = sub.add_parser("speed")
    p.add_argument("source", type=int)
    p.add_argument("hz", type=float)
    args = parser.parse_args(argv)

    try:
        with OnlineClient(args.host, args.port, args.timeout) as client:
            if args.command == "ping":
                client.ping()
                print("pong")
            elif args.command == "collect":
                records = collect(client, args.out, args.max_packets)
                for r in records:
                    if args.json:
                        print(json.dumps({"name": r["name"], "data_bytes": len(r["data"]), "record_bytes": len(r["raw"])}))
                print("%d records" % len(records), file=sys.stderr)
            elif args.command == "size":
                print(client.size())
            elif args.command == "button-get":
                print(client.button_get())
            elif args.command == "all-readings-get":
                print(client.all_readings_get())
            elif args.command == "actual":
                a = client.actual(args.id)
                print("%d bytes, counter %d" % (len(a.data), a.extra))
            elif args.command == "tarvel":
                a = client.tarvel(args.copied)
                if args.out:
                    with open(args.out, "wb") as f:
                        f.write(a.data)
                if args.json:
                    for node in decode_tarvel(a.data):
                        print(json.dumps(node))
                print("%d bytes, counter %d" % (len(a.data), a.extra), file=sys.stderr if args.json else sys.stdout)
            elif args.command in ("one-reading", "one-reading-button"):
                client.one_reading(args.ids, button=args.command == "one-reading-button")
            elif args.command == "all-readings":
                client.all_readings(args.state == "on", args.ids, args.stop)
            elif args.command == "button":
                client.button(args.bits, args.ids, args.stop)
            elif args.command == "speed":
                client.speed(args.source, args.hz)
    except (OSError, ProtocolError) as e:
        print("online_client: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
