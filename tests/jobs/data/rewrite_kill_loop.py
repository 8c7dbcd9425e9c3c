"""Kills a project replacement at random moments and checks that the destination project is
always the old or the new one.

usage: rewrite_kill_loop.py TEST_BINARY DIR ROUNDS
DIR holds src/p, src/q and dst/p; the test binary's RewriteWorker.Run replaces dst/p over and
over ("loop") and checks what a kill left ("verify")."""
import os
import random
import select
import signal
import subprocess
import sys
import time

binary, folder, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
rng = random.Random(7)


def run(mode):
    env = dict(os.environ, KM7_REWRITE_DIR=folder, KM7_REWRITE_MODE=mode)
    return subprocess.Popen([binary, "--gtest_filter=RewriteWorker.Run"], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)


for round_ in range(rounds):
    worker = run("loop")
    # Wait (bounded) until the worker has begun replacing.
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
            if not chunk:
                continue
            seen += chunk
    # The moment of the kill is what the loop varies.
    time.sleep(rng.uniform(0.0, 0.2))
    worker.send_signal(signal.SIGKILL)
    worker.wait(timeout=30)
    check = run("verify")
    out, _ = check.communicate(timeout=60)
    if check.returncode != 0:
        sys.stdout.write(out.decode("utf-8", "replace"))
        sys.exit("round %d: neither the old nor the new project" % round_)
sys.exit(0)
