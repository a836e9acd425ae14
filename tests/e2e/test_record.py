"""The best-ever record survives every way a session can end: requests to
stop, the display going away, another game in the same directory, a full
disk, files and directories that cannot be written, and filesystems that
cannot set a file's permissions."""

import os
import pwd
import shutil
import signal
import subprocess
import tempfile

from harness import GameTest, wait_for

RECORD = "hs.txt"


class Record(GameTest):
    def write_record(self, text, directory=None):
        with open(os.path.join(directory or self.workdir, RECORD), "w") as f:
            f.write(text)

    def land_pieces(self, game):
        """Starts a game of four and holds Down until two pieces have landed."""
        self.start_game(game, 0)
        self.hold_down_until_landed(game, 2)

    def assert_no_temporary_file(self, directory=None):
        directory = directory or self.workdir
        left = [n for n in os.listdir(directory) if n.startswith(RECORD + ".")]
        self.assertEqual(left, [], f"temporary files left in {directory}")

    def assert_ends_quietly(self, game):
        self.assertEqual(game.wait_exit(), 0)
        self.assertEqual(game.output(), b"", "the game prints nothing")

    def test_each_request_to_stop_saves_the_record(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT):
            with self.subTest(signal=sig.name):
                self.write_record("0 0 0\n")
                game = self.start()
                self.land_pieces(game)
                game.process.send_signal(sig)
                self.assert_ends_quietly(game)
                score, lines, pieces = self.record()
                self.assertGreaterEqual(pieces, 2, "the pieces landed in the game are in the record")
                self.assert_no_temporary_file()

    def test_a_request_to_stop_in_the_help_or_the_menu_saves_the_record(self):
        for place in ("menu", "help"):
            with self.subTest(place=place):
                self.write_record("3 2 1")
                game = self.start()
                if place == "help":
                    self.open_help(game)
                game.process.send_signal(signal.SIGTERM)
                self.assert_ends_quietly(game)
                with open(self.path(RECORD)) as f:
                    self.assertEqual(f.read(), "3 2 1\n", "the record is kept in its written form")

    def test_the_display_going_away_saves_the_record(self):
        self.write_record("0 0 0\n")
        game = self.start()
        self.land_pieces(game)
        self.display.process.kill()
        self.display.process.wait()
        self.assert_ends_quietly(game)
        self.assertGreaterEqual(self.record()[2], 2)
        self.assert_no_temporary_file()

    def test_the_record_is_on_disk_as_the_game_is_left(self):
        self.write_record("0 0 0\n")
        game = self.start()
        self.land_pieces(game)
        self.back_to_menu(game)
        wait_for(lambda: self.record()[2] >= 2, what="the record written on leaving the game",
                 seen=self.record)
        saved = self.record()
        # A crash later in the session loses nothing already earned.
        game.process.kill()
        game.process.wait()
        self.assertEqual(self.record(), saved)

    def test_two_games_never_lower_each_others_record(self):
        self.write_record("0 0 0\n")
        low = self.start()
        high = self.start()
        self.land_pieces(high)
        self.back_to_menu(high)
        self.assertEqual(self.leave_through_exit(high), 0)
        best = self.record()
        self.assertGreaterEqual(best[2], 2)

        # The game that read 0 0 0 before the other saved leaves last.
        low.focus()
        self.assertEqual(self.leave_through_exit(low), 0)
        self.assertEqual(self.record(), best)
        self.assert_no_temporary_file()

    def test_a_full_disk_keeps_the_old_record(self):
        if os.geteuid() != 0:
            self.skipTest("mounting a small file system needs root")
        disk = tempfile.mkdtemp(prefix="tessarn-full-")
        self.addCleanup(shutil.rmtree, disk, True)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k,mode=755", "tmpfs", disk],
                                 capture_output=True)
        if mounted.returncode != 0:
            self.skipTest(f"this machine does not allow mounting: {mounted.stderr.decode().strip()}")
        self.addCleanup(subprocess.run, ["umount", "-l", disk], capture_output=True)
        for name in ("form8.bmp", "tlogo8.bmp"):
            shutil.copy(self.path(name), disk)
        self.write_record("1 2 3\n", disk)

        game = self.start_in(disk)
        self.land_pieces(game)
        # Fill every block that is left.
        with open(os.path.join(disk, "filler"), "wb", buffering=0) as f:
            try:
                while True:
                    f.write(bytes(4096))
            except OSError:
                pass
        self.back_to_menu(game)
        self.assertEqual(self.leave_through_exit(game), 0)
        with open(os.path.join(disk, RECORD)) as f:
            self.assertEqual(f.read(), "1 2 3\n", "the old record is intact")
        self.assert_no_temporary_file(disk)

    def fuse_folder(self, *command):
        """A FUSE filesystem mounted over a folder of the test's own, with
        the game's bitmaps and a record of 0 0 0 in it. Root may always
        mount one; another user only where everyone may use /dev/fuse."""
        if os.geteuid() != 0 and not os.access("/dev/fuse", os.R_OK | os.W_OK):
            self.skipTest("this user may not use /dev/fuse (root, as in CI, may)")
        folder = tempfile.mkdtemp(prefix="tessarn-fuse-")
        self.addCleanup(os.rmdir, folder)
        subprocess.run([*command, folder], check=True, capture_output=True)
        self.assertTrue(os.path.ismount(folder), f"{command[0]} mounted nothing")
        self.addCleanup(subprocess.run, ["fusermount", "-u", folder], check=True)
        for name in ("form8.bmp", "tlogo8.bmp"):
            shutil.copyfile(self.path(name), os.path.join(folder, name))
        self.write_record("0 0 0\n", folder)
        return folder

    def assert_raised_on(self, folder):
        game = self.start_in(folder)
        self.land_pieces(game)
        self.back_to_menu(game)
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertGreaterEqual(self.record(folder)[2], 2, "the record is raised")
        self.assert_no_temporary_file(folder)

    def test_a_fat_image_that_cannot_set_permissions_takes_the_raised_record(self):
        image = self.path("fat.img")
        subprocess.run(["mkfs.fat", "-C", image, "4096"], check=True, capture_output=True)
        self.assert_raised_on(self.fuse_folder("fusefat", "-o", "rw+", image))

    def test_a_folder_that_refuses_chmod_takes_the_raised_record(self):
        backing = tempfile.mkdtemp(prefix="tessarn-fuse-backing-")
        self.addCleanup(shutil.rmtree, backing, True)
        self.assert_raised_on(self.fuse_folder("bindfs", "--chmod-deny", backing))

    def start_in(self, directory, **kwargs):
        previous, self.workdir = self.workdir, directory
        try:
            return self.start(**kwargs)
        finally:
            self.workdir = previous

    def as_nobody(self):
        """Root writes any file: the cases that need a refusal run as nobody."""
        return pwd.getpwnam("nobody").pw_uid if os.geteuid() == 0 else None

    def test_a_directory_that_cannot_be_written_keeps_a_writable_record_up_to_date(self):
        nobody = self.as_nobody()
        self.write_record("0 0 0\n")
        if nobody is not None:
            os.chown(self.path(RECORD), nobody, -1)
        else:
            os.chmod(self.workdir, 0o555)
            self.addCleanup(os.chmod, self.workdir, 0o755)
        game = self.start(user=nobody)
        self.land_pieces(game)
        self.back_to_menu(game)
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertGreaterEqual(self.record()[2], 2, "written in place")
        self.assert_no_temporary_file()

    def test_a_read_only_record_in_a_writable_directory_is_not_replaced(self):
        nobody = self.as_nobody()
        self.write_record("5 6 7\n")
        os.chmod(self.path(RECORD), 0o444)
        if nobody is not None:
            os.chown(self.workdir, nobody, -1)
        game = self.start(user=nobody)
        self.land_pieces(game)
        self.back_to_menu(game)
        self.assertEqual(self.leave_through_exit(game), 0)
        with open(self.path(RECORD)) as f:
            self.assertEqual(f.read(), "5 6 7\n")
        self.assertEqual(os.stat(self.path(RECORD)).st_mode & 0o777, 0o444)
        self.assert_no_temporary_file()

    def test_a_linked_record_is_written_through_its_link(self):
        elsewhere = tempfile.mkdtemp(prefix="tessarn-records-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        os.chmod(elsewhere, 0o755)
        target = os.path.join(elsewhere, "best.txt")
        with open(target, "w") as f:
            f.write("0 0 0\n")
        os.symlink(target, self.path(RECORD))
        game = self.start()
        self.land_pieces(game)
        game.process.send_signal(signal.SIGTERM)
        self.assert_ends_quietly(game)
        self.assertTrue(os.path.islink(self.path(RECORD)), "the link stays")
        self.assertEqual(os.readlink(self.path(RECORD)), target)
        self.assertGreaterEqual(self.record()[2], 2)
        self.assertEqual(sorted(os.listdir(elsewhere)), ["best.txt"])
        self.assert_no_temporary_file()
