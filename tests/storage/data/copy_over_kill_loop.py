#!/usr/bin/python3
"""kill -9 loop over copies onto existing files and folders (the test binary in driver mode).

Usage: copy_over_kill_loop.py TEST_BINARY FOLDER ROUNDS. Each round starts the driver, which
writes the source of generation g (a file "f" and a folder "d" of three files, each beginning
"G%08d\\n" with g) and copies it with a CopierEx over FOLDER/dst/f and FOLDER/dst/d, reporting
"done g" after each complete copy, for g = first, first + 1, ...; the round kills it with SIGKILL
after a random time. Every item must then hold one whole generation, the last reported or the
one after it: the old content or the new one, never neither, never a mix. With the two-rename
folder swap (KM7_COPY_OVER_EXCHANGE=0) a folder may wait under "d.bck" for the listing, which the
round runs (the driver in recover mode) before looking; with the one-step swap the round looks
before the listing as well. After the listing no "d.err", "d.bck", "f.err" or marker is left.
Prints the rounds whose kill landed inside a replacement; exit 0 when every round holds and at
least one kill landed inside a replacement. Few kills do (the copies themselves are short beside
writing their sources), so rounds go on past ROUNDS, up to four times as many, until one has.
"""
import os
import pathlib
import random
import signal
import subprocess
import sys
import time

SIZES = {"f": 400_000, "d/x": 300_000, "d/y": 200_000, "d/z": 100_000}


def content(g, size):
    head = b"G%08d\n" % g
    body = bytes(((g * 7 + i * 13) & 0xFF) for i in range(256)) * (size // 256 + 1)
    return head + body[: size - len(head)]


def generation(path, size):
    """The generation the file holds whole, or None."""
    try:
        data = path.read_bytes()
    except OSError:
        return None
    if len(data) != size or not data.startswith(b"G"):
        return None
    try:
        g = int(data[1:9])
    except ValueError:
        return None
    return g if data == content(g, size) else None


def item_generations(dst):
    """(generation of f, generation of d); None for an item that is missing, cut or mixed."""
    f = generation(dst / "f", SIZES["f"])
    d = dst / "d"
    if not d.is_dir() or sorted(p.name for p in d.iterdir()) != ["x", "y", "z"]:
        return f, None
    gens = {generation(dst / name, size) for name, size in SIZES.items() if name.startswith("d/")}
    return f, (gens.pop() if len(gens) == 1 else None)


def run_driver(binary, folder, first, exchange, recover):
    env = dict(os.environ, KM7_COPY_OVER_DIR=str(folder), KM7_COPY_OVER_FIRST=str(first),
               KM7_COPY_OVER_EXCHANGE="1" if exchange else "0", KM7_TEST="1")
    if recover:
        env["KM7_COPY_OVER_RECOVER"] = "1"
    args = [binary, "--gtest_filter=CopyOverDriver.*"]
    return subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def reported(output):
    done = [int(line.split()[1]) for line in output.decode().splitlines() if line.startswith("done ")]
    return done[-1] if done else None


def main(binary, folder, rounds):
    folder = pathlib.Path(folder)
    dst = folder / "dst"
    # What the first round copies over: generation 0 of every item. Without it a kill that lands
    # before the first copy has ended (the driver starts slowly on a loaded machine) finds nothing
    # to hold, which is no fault of the copy.
    for name, size in SIZES.items():
        (dst / name).parent.mkdir(parents=True, exist_ok=True)
        (dst / name).write_bytes(content(0, size))
    rng = random.Random(105)
    # The generation each item held after the last round: a round killed before its first
    # complete copy may leave an item with it, and after a kill f and d may differ.
    previous = (0, 0)
    interrupted = 0
    round_no = 0
    while round_no < rounds or (interrupted == 0 and round_no < 4 * rounds):
        exchange = round_no % 2 == 0
        first = max(previous) + 1
        driver = run_driver(binary, folder, first, exchange, False)
        time.sleep(rng.uniform(0.05, 0.4))
        driver.send_signal(signal.SIGKILL)
        out, _ = driver.communicate()
        last = reported(out)
        allowed = [{last, last + 1} if last is not None else {previous[i], first} for i in range(2)]
        left = sorted(p.name for p in dst.iterdir()) if dst.exists() else []
        if left != ["d", "f"]:
            interrupted += 1
        before = item_generations(dst)
        assert before[0] in allowed[0], f"round {round_no}: f holds {before[0]}, expected one of {allowed[0]}"
        if exchange:
            assert before[1] in allowed[1], f"round {round_no}: d holds {before[1]}, expected one of {allowed[1]}"
        if before[0] != before[1]:
            interrupted += 1

        recover = run_driver(binary, folder, 0, exchange, True)
        recover.communicate(timeout=60)
        assert recover.returncode == 0, f"round {round_no}: the listing run failed"
        after = item_generations(dst)
        assert after[0] in allowed[0] and after[1] in allowed[1], f"round {round_no}: {after}, expected {allowed}"
        assert sorted(p.name for p in dst.iterdir()) == ["d", "f"], f"round {round_no}: {list(dst.iterdir())}"
        previous = after
        print(f"round {round_no}: {'exchange' if exchange else 'two renames'}, reported {last}, "
              f"left {left}, items {before} -> {after}")
        round_no += 1
    print(f"interrupted replacements: {interrupted}")
    return 0 if interrupted > 0 else 3


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
