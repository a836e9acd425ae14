"""Saves cut short by kill -9 at random moments, hundreds of times, each
writer in a fresh pid namespace, so that every run gets the same process id
as the one before. After each kill the record holds a whole line, the old
record or a newer one, and the next run saves."""

import os
import random
import re
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

WRITER = os.environ.get("TESSARN_RECORD_WRITER", "")
# What starts the writer on another architecture (an emulator), if anything.
RUNNER = shlex.split(os.environ.get("TESSARN_RUNNER", ""))
KILLS = int(os.environ.get("TESSARN_CRASH_KILLS", "300"))
SEED = 15
WHOLE_LINE = re.compile(r"(\d+) \1 \1\n")
DEADLINE = 30.0


def in_fresh_pid_namespace(*args):
    return ["unshare", "--pid", "--fork", "--", *RUNNER, WRITER, *args]


def namespace_init(unshare):
    """The writer: the first process of the namespace, the child of unshare."""
    try:
        with open(f"/proc/{unshare.pid}/task/{unshare.pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


class RecordCrash(unittest.TestCase):
    def setUp(self):
        self.assertTrue(WRITER, "set TESSARN_RECORD_WRITER")
        if os.geteuid() != 0:
            self.skipTest("a fresh pid namespace needs root")
        self.directory = tempfile.mkdtemp(prefix="tessarn-crash-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.record = os.path.join(self.directory, "hs.txt")

    def content(self):
        with open(self.record) as f:
            return f.read()

    def value(self):
        text = self.content()
        self.assertRegex(text, WHOLE_LINE, "the record is a whole line")
        return int(text.split()[0])

    def leftovers(self):
        return [n for n in os.listdir(self.directory) if n != "hs.txt"]

    def kill_while_saving(self, delay, first):
        """Starts a writer, waits until it has saved once, so that it is in
        its loop of saves, and kills it with SIGKILL `delay` seconds later."""
        unshare = subprocess.Popen(in_fresh_pid_namespace(self.directory, str(first)))
        deadline = time.monotonic() + DEADLINE
        writer = None
        while writer is None or self.value() < first:
            self.assertLess(time.monotonic(), deadline, "the writer never saved")
            self.assertIsNone(unshare.poll(), "the writer ended by itself")
            writer = writer or namespace_init(unshare)
        saving = time.monotonic()
        while time.monotonic() - saving < delay:
            pass
        os.kill(writer, 9)
        unshare.wait(timeout=DEADLINE)

    def test_every_kill_leaves_a_whole_record_and_the_next_run_saves(self):
        if subprocess.run(["unshare", "--pid", "--fork", "true"], capture_output=True).returncode != 0:
            self.skipTest("this machine does not allow a new pid namespace")
        with open(self.record, "w") as f:
            f.write("0 0 0\n")
        chance = random.Random(SEED)
        left_behind = 0
        for kill in range(KILLS):
            before = self.value()
            self.kill_while_saving(chance.uniform(0.0, 0.005), before + 1)
            after = self.value()
            self.assertGreaterEqual(after, before, f"kill {kill}: the record went down")
            left_behind += bool(self.leftovers())

            following = after + 1_000_000
            done = subprocess.run(in_fresh_pid_namespace(self.directory, str(following), "--once"), timeout=DEADLINE)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(self.content(), f"{following} {following} {following}\n",
                             f"kill {kill}: the next run saves")
            self.assertEqual(self.leftovers(), [], f"kill {kill}: the next run tidies what was left")
        print(f"{KILLS} kills: {left_behind} left a temporary file, every record whole, every next run saved")
        self.assertGreater(left_behind, 0, "no kill came while a temporary file stood: the leftovers went untested")
