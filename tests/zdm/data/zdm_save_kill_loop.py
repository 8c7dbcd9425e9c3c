#!/usr/bin/python3
"""kill -9 loop over the saves of a machine-model project (the test binary in driver mode).

Usage: zdm_save_kill_loop.py TEST_BINARY FOLDER ROUNDS. Each round starts the driver, which saves
generation after generation g = first, first + 1, ... of a frequency-response project in
FOLDER/project: direction 2 + g mod 6 gets the record of generation g (its time stamp and values
name g), and the reference (direction 1) is averaged and rewritten in place at every save; the
driver prints "done g" after each save. The round kills it with SIGKILL after a random time, then
runs the driver in check mode, which opens the project (no file may need repair) and prints the
generation of every direction's record, failing on a record that mixes two saves. Each direction
must hold its last reported generation or the one the kill interrupted: old or new, whole.
Prints what each round found; exit 0 when every round holds.
"""
import os
import pathlib
import random
import signal
import subprocess
import sys
import time

DIRECTIONS = 6


def direction_of(g):
    return 2 + g % DIRECTIONS


def run(binary, folder, first=None, check=False):
    env = dict(os.environ, KM7_ZDM_KILL_DIR=str(folder), KM7_TEST="1")
    if first is not None:
        env["KM7_ZDM_KILL_FIRST"] = str(first)
    if check:
        env["KM7_ZDM_KILL_CHECK"] = "1"
    args = [binary, "--gtest_filter=ZdmSaveKillDriver.*"]
    return subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)


def main(binary, folder, rounds):
    folder = pathlib.Path(folder)
    rng = random.Random(165)
    latest = {}  # direction -> the generation its record held after the last round
    last_done = 0
    interrupted = 0
    replaced = 0
    for round_no in range(rounds):
        first = last_done + 1
        driver = run(binary, folder, first)
        # The first round makes the project: give it time to reach its saves.
        time.sleep(rng.uniform(0.3, 0.6) if round_no == 0 else rng.uniform(0.02, 0.35))
        driver.send_signal(signal.SIGKILL)
        out, _ = driver.communicate()
        done = [int(line.split()[1]) for line in out.decode(errors="replace").splitlines() if line.startswith("done ")]
        if done:
            last_done = done[-1]
        in_progress = last_done + 1
        project = folder / "project"
        left = sorted(p.name for p in project.rglob("*") if p.name.endswith((".tmp", ".pending")))
        if left:
            interrupted += 1
        checker = run(binary, folder, check=True)
        text, _ = checker.communicate(timeout=120)
        text = text.decode(errors="replace")
        if checker.returncode != 0 or "\nok\n" not in "\n" + text:
            print(f"round {round_no}: the check failed after the kill (done up to {last_done}):\n{text}")
            return 1
        found = {}
        for line in text.splitlines():
            if line.startswith("record "):
                _, d, g = line.split()
                found[int(d)] = int(g)
        for d in range(2, 2 + DIRECTIONS):
            allowed = {latest.get(d)}
            for g in range(first, in_progress + 1):
                if direction_of(g) == d:
                    allowed.add(g)
            if found.get(d) not in allowed:
                print(f"round {round_no}: direction {d} holds {found.get(d)}, expected one of {sorted(allowed, key=str)}")
                return 1
        if direction_of(in_progress) in found and found[direction_of(in_progress)] == in_progress:
            replaced += 1  # the kill came after the record of the interrupted save was written
        latest = {d: found.get(d) for d in range(2, 2 + DIRECTIONS)}
        last_done = max([last_done] + [g for g in found.values()])
        print(f"round {round_no}: reported {done[-1] if done else None}, left {left}, records {found}")
    print(f"rounds {rounds}, with journal or temporary files left {interrupted}, new record without its report {replaced}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
