"""Kills record conversions at random moments and checks that the old record is never lost.

usage: convert_kill_loop.py TEST_BINARY DIR ROUNDS
Each round gets its own folder with an old record "orig"; the test binary's ConvertWorker.Run
places copies of it as rec0, rec1, ... and converts them one after the other until it is killed.
After the kill every copy must be found whole: still the old file under its name, or under its
backup name beside a complete converted folder (or, between the two renames, under the backup
name alone)."""
import os
import random
import select
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import old_formats  # noqa: E402

binary, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(11)


def check(round_dir, original):
    names = set(os.listdir(round_dir))
    i = 0
    checked = 0
    while any(n.startswith("rec%d" % i) for n in names):
        rec = os.path.join(round_dir, "rec%d" % i)
        back = rec + "_back01"
        if os.path.isfile(rec):
            if open(rec, "rb").read() != original:
                return "rec%d: the old file changed" % i
        elif os.path.isdir(rec):
            if os.path.exists(os.path.join(rec, "error.km7")):
                return "rec%d: an unfinished folder took the name" % i
            if not os.path.isfile(back) or open(back, "rb").read() != original:
                return "rec%d: converted, but the old file is not under its backup name" % i
            for part in ("header", "data", "preview"):
                if not os.path.isfile(os.path.join(rec, part)):
                    return "rec%d: converted without %s" % (i, part)
        elif os.path.exists(back):
            if open(back, "rb").read() != original:
                return "rec%d: the backup differs from the old file" % i
        elif not os.path.exists(rec + ".part"):
            return "rec%d: the old file is gone" % i
        checked += 1
        i += 1
    return None if checked else "nothing was placed"


for round_ in range(rounds):
    round_dir = os.path.join(folder, "round%d" % round_)
    os.makedirs(round_dir)
    old_formats.write_record(3, os.path.join(round_dir, "orig"), {"blocks": "3"})
    original = open(os.path.join(round_dir, "orig"), "rb").read()
    env = dict(os.environ, KM7_CONVERT_DIR=round_dir)
    worker = subprocess.Popen([binary, "--gtest_filter=ConvertWorker.Run"], env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT)
    # Wait (bounded) until the worker has placed its first copy.
    deadline = time.monotonic() + 30
    seen = b""
    while b"ready" not in seen:
        left = deadline - time.monotonic()
        if left <= 0 or worker.poll() is not None:
            worker.kill()
            sys.exit("round %d: the worker did not start: %r" % (round_, seen))
        ready, _, _ = select.select([worker.stdout], [], [], left)
        if ready:
            chunk = os.read(worker.stdout.fileno(), 4096)
            if chunk:
                seen += chunk
    # The moment of the kill is what the loop varies.
    time.sleep(rng.uniform(0.0, 0.15))
    worker.send_signal(signal.SIGKILL)
    worker.wait(timeout=30)
    problem = check(round_dir, original)
    if problem:
        sys.exit("round %d: %s" % (round_, problem))
sys.exit(0)
