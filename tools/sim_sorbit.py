#!/usr/bin/env python3
"""A simulated Sorbit wireless sensor on loopback, speaking the real bytes.

UDP: answers the 12-byte discovery request (words 1, 1, 0) with the 228-byte description.
TCP: one link at a time; 16-byte headers (key, command, parameter, length, little-endian u32),
battery status, the device document in and out, the measuring configuration, scan start/stop
and data packets of (8 + n + 8192 * n) f32 words.

Faults for tests: --huge-length answers the battery read with the length 0xFFFFFFFF and no
payload; --reject-document refuses the device document; a password other than --password is
answered as wrong; --vanish-after N closes the link after N data packets.

When both sockets listen, "<udp port> <tcp port>" is written to --ready-file (atomically).
The simulator ends by itself after --max-seconds.
"""
import argparse
import json
import math
import os
import socket
import struct
import threading
import time

KEY = 0x42524F53
DOC_KEY = KEY + 1
SAMPLES = 8192


def header(key, command, parameter, length):
    return struct.pack('<4I', key, command, parameter, length)


def read_exact(conn, count):
    data = b''
    while len(data) < count:
        chunk = conn.recv(count - len(data))
        if not chunk:
            raise ConnectionError('closed')
        data += chunk
    return data


class Sensor:
    def __init__(self, args):
        self.args = args
        self.channels = []
        self.rate = 32768
        self.streaming = threading.Event()
        self.packets_sent = 0

    def description(self):
        octets = [int(x) for x in self.args.reported_address.split('.')]
        params = [0] * 15
        params[2] = self.args.channels
        full_scale = (self.args.full_scale + [1.0] * 6)[:6]
        body = struct.pack('<4I', *octets)
        body += struct.pack('<2I', self.tcp_port, self.args.serial)
        body += struct.pack('<15I', *params)
        body += struct.pack('<12f', *([0.0] * 12))
        body += struct.pack('<I', 0)
        body += struct.pack('<6f', *full_scale)
        body += struct.pack('<12f', *([0.0] * 12))
        body += struct.pack('<I', 0)
        return header(KEY, 0x81, 0, len(body)) + body

    def serve_udp(self, udp):
        while True:
            data, sender = udp.recvfrom(64)
            if data == struct.pack('<3I', 1, 1, 0):
                if self.args.short_answer:
                    udp.sendto(self.description()[:100], sender)
                udp.sendto(self.description(), sender)

    def document(self):
        return json.dumps({'Device': [{
            'Name_rw': 'SORBIT', 'FirmwareVersion_rw': '002.015', 'SerialNumber_rw': self.args.serial,
            'WiFiPowerSaving_rw': True, 'MonitorState_rw': 0,
            'PreciseAccelerometer_rw': True, 'HighPassFilter_rw': False}]}, indent=4)

    def battery(self):
        words = struct.pack('<I', 2015) + struct.pack('<f', 3.9) + struct.pack('<2I', 0, 0)
        words += struct.pack('<5f', 24.5, 1800.0, 600.0, 87.9, 0.0)
        words += struct.pack('<f', 2000.0) + struct.pack('<3i', 12, 98, 3600)
        words += struct.pack('<3I', 0, 0, 0) + struct.pack('<i', -51)
        return words

    def stream(self, conn):
        n = len(self.channels)
        counter = 0
        period = SAMPLES / float(self.rate) / self.args.speed
        next_time = time.monotonic()
        frames = bytearray()
        # Channel k carries 0.1 * (k + 1) plus a small sine, so the values are known to tests.
        for j in range(SAMPLES):
            for k in range(n):
                value = 0.1 * (k + 1) + self.args.sine * math.sin(2.0 * math.pi * 100.0 * j / self.rate)
                frames += struct.pack('<f', value)
        while self.streaming.is_set():
            head = [0] * (8 + n)
            head[4] = 0x1234 + counter
            try:
                conn.sendall(struct.pack('<%dI' % len(head), *head) + bytes(frames))
            except OSError:
                return
            counter += 1
            self.packets_sent += 1
            if self.args.vanish_after and self.packets_sent >= self.args.vanish_after:
                self.streaming.clear()
                try:
                    conn.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                conn.close()
                return
            next_time += period
            delay = next_time - time.monotonic()
            if delay > 0:
                time.sleep(delay)

    def handle(self, conn):
        streamer = None
        try:
            while True:
                key, command, parameter, length = struct.unpack('<4I', read_exact(conn, 16))
                if key == KEY and command == 13:
                    if self.args.huge_length:
                        conn.sendall(header(KEY, 0x8D, 6, 0xFFFFFFFF))
                        continue
                    payload = self.battery()
                    conn.sendall(header(KEY, 0x8D, 6, len(payload)) + payload)
                elif key == DOC_KEY and command == 5:
                    text = read_exact(conn, length)
                    rejected = 1 if self.args.reject_document or b'"Password_w"' not in text else 0
                    message = b'document refused' if rejected else b''
                    conn.sendall(header(DOC_KEY, 0x95, rejected, len(message)) + message)
                elif key == KEY and command == 2:
                    payload = read_exact(conn, length)
                    words = struct.unpack('<%dI' % (len(payload) // 4), payload)
                    self.rate = words[8]
                    n = words[10]
                    self.channels = list(words[11:11 + n])
                    conn.sendall(header(KEY, 0x82, 0, 0))
                elif key == DOC_KEY and command == 6:
                    field = read_exact(conn, 128)
                    given = field.split(b'\0', 1)[0].decode('latin-1')
                    wrong = 0 if given == self.args.password else 1
                    text = self.document().encode()
                    conn.sendall(header(DOC_KEY, 0x96, wrong, len(text)) + text)
                elif key == KEY and command == 3:
                    read_exact(conn, length)
                    conn.sendall(header(KEY, 0x73, 0, 0))
                    self.streaming.set()
                    streamer = threading.Thread(target=self.stream, args=(conn,), daemon=True)
                    streamer.start()
                elif key == KEY and command == 4:
                    self.streaming.clear()
                else:
                    return
        except (ConnectionError, OSError):
            pass
        finally:
            self.streaming.clear()
            if streamer is not None:
                streamer.join()
            try:
                conn.close()
            except OSError:
                pass

    def serve_tcp(self, listener):
        while True:
            conn, _ = listener.accept()
            self.handle(conn)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--udp-port', type=int, default=0)
    parser.add_argument('--tcp-port', type=int, default=0)
    parser.add_argument('--ready-file', required=True)
    parser.add_argument('--serial', type=int, default=77)
    parser.add_argument('--channels', type=int, default=3)
    parser.add_argument('--full-scale', type=float, nargs='*', default=[2.0, 4.0, 4.0])
    parser.add_argument('--reported-address', default='10.9.9.9')
    parser.add_argument('--password', default='lotus')
    parser.add_argument('--huge-length', action='store_true')
    parser.add_argument('--reject-document', action='store_true')
    parser.add_argument('--short-answer', action='store_true')
    parser.add_argument('--vanish-after', type=int, default=0)
    parser.add_argument('--speed', type=float, default=1.0, help='data packets faster than real time')
    parser.add_argument('--sine', type=float, default=0.0)
    parser.add_argument('--max-seconds', type=float, default=60.0)
    args = parser.parse_args()

    udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    udp.bind(('127.0.0.1', args.udp_port))
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(('127.0.0.1', args.tcp_port))
    listener.listen(4)
    sensor = Sensor(args)
    sensor.tcp_port = listener.getsockname()[1]
    threading.Thread(target=sensor.serve_udp, args=(udp,), daemon=True).start()
    threading.Thread(target=sensor.serve_tcp, args=(listener,), daemon=True).start()
    temporary = args.ready_file + '.tmp'
    with open(temporary, 'w') as ready:
        ready.write('%d %d\n' % (udp.getsockname()[1], sensor.tcp_port))
    os.rename(temporary, args.ready_file)
    time.sleep(args.max_seconds)


if __name__ == '__main__':
    main()
