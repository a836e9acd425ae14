"""Saves cut short by kill -9 at random moments, hundreds of times, on a
plain directory and on two FUSE mounts (a FAT image, and a folder that
refuses chmod). Each writer runs in fresh user and pid namespaces: every run
gets the same process id as the one before, and no root is needed. After
each kill the record holds a whole line, the old record or a newer one, and
the next run saves. Saves that go ahead without the lock keep their
temporary files from every other save, and stay whole or nothing."""

import os
import random
import re
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

WRITER = os.environ.get("TESSARN_RECORD_WRITER", "")
# What starts the writer on another architecture (an emulator), if anything.
RUNNER = shlex.split(os.environ.get("TESSARN_RUNNER", ""))
KILLS = int(os.environ.get("TESSARN_CRASH_KILLS", "300"))
# A FUSE filesystem answers every call through its own process: slower.
FUSE_KILLS = KILLS // 3
SEED = 15
WHOLE_LINE = re.compile(r"(\d+) \1 \1\n")
DEADLINE = 30.0
RECORD = "hs.txt"


def isolated(*args):
    """The writer as the first process of fresh user and pid namespaces."""
    return ["unshare", "--user", "--map-root-user", "--pid", "--fork", "--", *RUNNER, WRITER, *args]


def namespace_init(unshare):
    """The writer: the first process of the namespace, the child of unshare."""
    try:
        with open(f"/proc/{unshare.pid}/task/{unshare.pid}/children") as f:
            children = f.read().split()
    except OSError:
        return None
    return int(children[0]) if children else None


class Writer:
    """A writer that talks: it says when it holds the lock or is about to
    rename, and goes on when told."""

    def __init__(self, directory, *args):
        self.process = subprocess.Popen(isolated(directory, *args), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True)

    def says(self, expected):
        ready, _, _ = select.select([self.process.stdout], [], [], DEADLINE)
        line = self.process.stdout.readline().strip() if ready else "(nothing)"
        if line != expected:
            raise AssertionError(f"the writer said {line!r}, not {expected!r}")

    def go_on(self):
        self.process.stdin.write("go\n")
        self.process.stdin.close()
        return self.process.wait(timeout=DEADLINE)

    def kill(self):
        """Kills the writer; its unshare reports the kill on its way out."""
        os.kill(namespace_init(self.process), signal.SIGKILL)
        self.process.wait(timeout=DEADLINE)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        for stream in (self.process.stdin, self.process.stdout, self.process.stderr):
            stream.close()


class RecordCrash(unittest.TestCase):
    def setUp(self):
        self.assertTrue(WRITER, "set TESSARN_RECORD_WRITER")
        self.directory = tempfile.mkdtemp(prefix="tessarn-crash-")
        self.addCleanup(shutil.rmtree, self.directory, True)
        self.record = os.path.join(self.directory, RECORD)

    def mount(self, *command):
        """A FUSE filesystem over a folder of the test's own, as the record's
        directory. Root may always mount one; another user only where the
        machine lets everyone use /dev/fuse."""
        if os.geteuid() != 0 and not os.access("/dev/fuse", os.R_OK | os.W_OK):
            self.skipTest("this user may not use /dev/fuse (root, as in CI, may)")
        self.directory = tempfile.mkdtemp(prefix="tessarn-crash-mount-")
        self.addCleanup(os.rmdir, self.directory)
        subprocess.run([*command, self.directory], check=True, capture_output=True, timeout=DEADLINE)
        self.assertTrue(os.path.ismount(self.directory), f"{command[0]} mounted nothing")
        self.addCleanup(subprocess.run, ["fusermount", "-u", self.directory], check=True, timeout=DEADLINE)
        self.record = os.path.join(self.directory, RECORD)

    def content(self):
        with open(self.record) as f:
            return f.read()

    def value(self):
        text = self.content()
        self.assertTrue(WHOLE_LINE.fullmatch(text), f"the record is one whole line and nothing else: {text!r}")
        return int(text.split()[0])

    def leftovers(self):
        return sorted(n for n in os.listdir(self.directory) if n != RECORD)

    def write_record(self, text):
        with open(self.record, "w") as f:
            f.write(text)

    def saved_while_running(self, first):
        """True once a whole record of at least `first` is read. While a
        save renames, a FAT filesystem shows a reader no file, or one of
        zeros, for a moment: what is read then only means "not yet"."""
        try:
            match = WHOLE_LINE.fullmatch(self.content())
        except OSError:
            return False
        return match is not None and int(match.group(1)) >= first

    def kill_while_saving(self, delay, first):
        """Starts a writer, waits until it has saved once, so that it is in
        its loop of saves, and kills it with SIGKILL `delay` seconds later."""
        # Its unshare reports the kill on its way out (util-linux 2.38).
        unshare = subprocess.Popen(isolated(self.directory, str(first)), stderr=subprocess.DEVNULL)
        writer = None
        try:
            deadline = time.monotonic() + DEADLINE
            while writer is None or not self.saved_while_running(first):
                self.assertLess(time.monotonic(), deadline, "the writer never saved")
                self.assertIsNone(unshare.poll(), "the writer ended by itself")
                writer = writer or namespace_init(unshare)
            saving = time.monotonic()
            while time.monotonic() - saving < delay:
                pass
        finally:
            # A writer left running would save on, and hold its mount.
            writer = writer or namespace_init(unshare)
            if writer is not None:
                os.kill(writer, signal.SIGKILL)
            unshare.wait(timeout=DEADLINE)

    def kill_many_times(self, kills):
        self.write_record("0 0 0\n")
        chance = random.Random(SEED)
        left_behind = 0
        for kill in range(kills):
            before = self.value()
            self.kill_while_saving(chance.uniform(0.0, 0.005), before + 1)
            after = self.value()
            self.assertGreaterEqual(after, before, f"kill {kill}: the record went down")
            left_behind += bool(self.leftovers())

            following = after + 1_000_000
            old = os.stat(self.record).st_ino
            done = subprocess.run(isolated(self.directory, str(following), "--once"), timeout=DEADLINE)
            self.assertEqual(done.returncode, 0)
            self.assertEqual(self.content(), f"{following} {following} {following}\n",
                             f"kill {kill}: the next run saves")
            # The new file stood beside the old one before it took its
            # name: a record rewritten in place would keep its inode.
            self.assertNotEqual(os.stat(self.record).st_ino, old, f"kill {kill}: the record was replaced whole")
            self.assertEqual(self.leftovers(), [], f"kill {kill}: the next run tidies what was left")
        print(f"{kills} kills: {left_behind} left a temporary file, every record whole, every next run saved")
        self.assertGreater(left_behind, 0, "no kill came while a temporary file stood: the leftovers went untested")

    def test_every_kill_leaves_a_whole_record_and_the_next_run_saves(self):
        self.kill_many_times(KILLS)

    def test_on_a_fat_image_where_chmod_is_not_implemented(self):
        image = os.path.join(self.directory, "fat.img")
        subprocess.run(["mkfs.fat", "-C", image, "4096"], check=True, capture_output=True)
        self.mount("fusefat", "-o", "rw+", image)
        self.kill_many_times(FUSE_KILLS)

    def test_on_a_folder_that_refuses_chmod(self):
        self.mount("bindfs", "--chmod-deny", self.directory)
        self.kill_many_times(FUSE_KILLS)

    def test_saves_without_the_lock_keep_their_files_and_stay_whole(self):
        """One writer holds the lock past the time-out while two others
        save without it; then a save with the lock tidies up."""
        self.write_record("1 1 1\n")
        writers = []

        def writer(*args):
            w = Writer(self.directory, *args)
            writers.append(w)
            self.addCleanup(w.close)
            return w

        holder = writer("0", "--hold")
        holder.says("held")
        first = writer("9", "--pause")
        first.says("saving")
        self.assertEqual(self.content(), "1 1 1\n", "a save without the lock leaves the record until it lands")
        first_temporary = self.leftovers()
        self.assertEqual(len(first_temporary), 1, "the first save's temporary file stands")

        second = writer("7", "--pause")
        second.says("saving")
        self.assertEqual(len(self.leftovers()), 2, "the second save left the first one's file alone")
        second.kill()
        self.assertEqual(self.content(), "1 1 1\n", "a save killed before its rename leaves the old record")

        self.assertEqual(holder.go_on(), 0)
        done = subprocess.run(isolated(self.directory, "5", "--once"), timeout=DEADLINE)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(self.content(), "5 5 5\n")
        self.assertEqual(self.leftovers(), first_temporary,
                         "the save with the lock took the killed save's file and left the live one's")

        self.assertEqual(first.go_on(), 0)
        self.assertEqual(self.content(), "9 9 9\n", "the save that waited merges with the record now there")
        self.assertEqual(self.leftovers(), [])

    def test_a_save_without_the_lock_never_lowers_the_record(self):
        """A save that read the record, and is slow to land, while another
        game saves a higher score: it merges again, and keeps every field's
        best."""
        self.write_record("5 5 5\n")
        holder = Writer(self.directory, "0", "--hold")
        self.addCleanup(holder.close)
        holder.says("held")
        slow = Writer(self.directory, "3", "3", "11", "--pause")
        self.addCleanup(slow.close)
        slow.says("saving")
        done = subprocess.run(isolated(self.directory, "50", "1", "1", "--once"), timeout=DEADLINE)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(self.content(), "50 5 5\n")
        self.assertEqual(slow.go_on(), 0)
        self.assertEqual(self.content(), "50 5 11\n", "neither save lowered the other's record")
        self.assertEqual(holder.go_on(), 0)
        self.assertEqual(self.leftovers(), [])
