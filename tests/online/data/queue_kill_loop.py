#!/usr/bin/python3
"""kill -9 loop over the online queue driver (the test binary in driver mode).

Usage: queue_kill_loop.py TEST_BINARY QUEUE_FOLDER ROUNDS. Each round starts the driver, which
adopts the folder's packet files and then pushes and sends records, kills it with SIGKILL after a
short random time, notes the whole records of the packet files in number order, and restarts the
driver for adoption only. The folder must then hold file.packet.0…k, each of whole records only,
whose records are those noted, in the same order. Exit 0 when every round holds.
"""
import os
import pathlib
import random
import re
import signal
import struct
import subprocess
import sys
import time

PACKET = re.compile(r"^file\.packet\.(\d+)$")


def whole_records(data):
    """The record numbers of the whole records at the start of the bytes, and their length."""
    seqs, at = [], 0
    while at + 4 <= len(data):
        (length,) = struct.unpack_from("<I", data, at)
        if at + 4 + length > len(data):
            break
        (seq,) = struct.unpack_from("<Q", data, at + 4)
        seqs.append(seq)
        at += 4 + length
    return seqs, at


def entries(folder):
    # The driver makes the folder with its first packet: a driver killed before has none.
    return list(folder.iterdir()) if folder.exists() else []


def packet_files(folder):
    files = []
    for entry in entries(folder):
        match = PACKET.match(entry.name)
        if match:
            files.append((int(match.group(1)), entry))
    return sorted(files)


def run_driver(binary, folder, seq, adopt_only):
    env = dict(os.environ, KM7_QUEUE_DRIVER_DIR=str(folder), KM7_QUEUE_DRIVER_SEQ=str(seq), KM7_TEST="1")
    if adopt_only:
        env["KM7_QUEUE_DRIVER_ADOPT_ONLY"] = "1"
    args = [binary, "--gtest_filter=OnlineQueueDriver.*"]
    return subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main(binary, folder, rounds):
    folder = pathlib.Path(folder)
    rng = random.Random(80)
    for round_no in range(rounds):
        driver = run_driver(binary, folder, round_no * 10_000_000, False)
        time.sleep(rng.uniform(0.05, 0.4))
        driver.send_signal(signal.SIGKILL)
        driver.wait()
        noted = []
        for _, path in packet_files(folder):
            seqs, _ = whole_records(path.read_bytes())
            noted.extend(seqs)
        assert noted == sorted(noted), f"round {round_no}: records out of order before the restart"

        adopt = run_driver(binary, folder, 0, True)
        assert adopt.wait(timeout=60) == 0, f"round {round_no}: adoption run failed"
        files = packet_files(folder)
        assert [n for n, _ in files] == list(range(len(files))), f"round {round_no}: {[n for n, _ in files]}"
        assert all(PACKET.match(p.name) for p in entries(folder)), "foreign entries left"
        after = []
        for _, path in files:
            data = path.read_bytes()
            seqs, whole = whole_records(data)
            assert whole == len(data) and data, f"round {round_no}: {path.name} holds a cut record"
            after.extend(seqs)
        assert after == noted, f"round {round_no}: {len(after)} records after the restart, {len(noted)} before"
        print(f"round {round_no}: {len(files)} packet files, {len(after)} records")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
