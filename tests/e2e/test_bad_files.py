import os
import pwd
import stat

from harness import DATA, PLAYS, REFUSED, GameTest, bmp_bytes, not_under_wine, wait_for

GOOD = bmp_bytes(16, 16)
# Each file in place of a bitmap, and what the game does with it.
BAD_BITMAPS = {
    "empty": (b"", REFUSED),
    "not a BMP": (b"this is not a bitmap at all\n", REFUSED),
    "truncated": (GOOD[:len(GOOD) - 200], PLAYS),
    "1x1": (bmp_bytes(1, 1), PLAYS),
    "24-bit": (bmp_bytes(16, 16, 24), PLAYS),
    "huge": (bmp_bytes(60000, 60000, 8, 0), REFUSED),
    "huge, top-down": (bmp_bytes(60000, -60000, 8, 0), REFUSED),
    "two billion wide": (bmp_bytes(2000000000, 1, 8, 0), REFUSED),
}


class BadFiles(GameTest):
    def test_bad_bitmaps_never_crash_or_hang_the_game(self):
        for target in ("form8.bmp", "tlogo8.bmp"):
            for name, (content, expected) in BAD_BITMAPS.items():
                with self.subTest(file=target, content=name):
                    with open(self.path(target), "wb") as f:
                        f.write(content)
                    self.assertEqual(self.outcome(f"{name} as {target}"), expected)
            with open(os.path.join(DATA, target), "rb") as good, open(self.path(target), "wb") as f:
                f.write(good.read())

    def test_a_directory_in_place_of_the_record(self):
        os.mkdir(self.path("hs.txt"))
        game = self.start()
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertTrue(os.path.isdir(self.path("hs.txt")))
        self.assertEqual(os.listdir(self.path("hs.txt")), [])

    @not_under_wine("Windows has no FIFOs, nor /dev/zero")
    def test_a_record_that_never_ends_or_never_answers(self):
        """A link to an endless device, and a FIFO no program writes to: the
        game starts with no record, plays, leaves normally, and leaves them
        as they were."""
        for name, make in (("a link to /dev/zero", lambda path: os.symlink("/dev/zero", path)),
                           ("a FIFO with no writer", os.mkfifo)):
            with self.subTest(record=name):
                if os.path.lexists(self.path("hs.txt")):
                    os.remove(self.path("hs.txt"))
                make(self.path("hs.txt"))
                before = self.kind_of(self.path("hs.txt"))
                game = self.start()
                self.start_game(game, 0)
                self.back_to_menu(game)
                self.assertEqual(self.leave_through_exit(game), 0)
                self.assertEqual(self.kind_of(self.path("hs.txt")), before)

    @staticmethod
    def kind_of(path):
        """What stands at the path: its file type, and a link's target."""
        return stat.S_IFMT(os.lstat(path).st_mode), os.readlink(path) if os.path.islink(path) else None

    @not_under_wine("the Wine prefix belongs to root; no other user can start the game through it")
    def test_a_working_directory_that_cannot_be_written(self):
        """Neither the screenshot nor the record can be written: the game
        plays on and leaves normally. The same P, once the directory can be
        written, shows that the game saw it."""
        if os.geteuid() != 0:
            closed, opened = 0o555, 0o755
            user = None
        else:
            closed, opened = 0o755, 0o777
            user = pwd.getpwnam("nobody").pw_uid
        os.chmod(self.workdir, closed)
        self.addCleanup(os.chmod, self.workdir, 0o755)
        game = self.start(user=user)
        self.start_game(game, 0)
        # P goes down first: the pass that pauses also saves the screenshot.
        game.key_down("p")
        try:
            self.set_paused(game, True)
            self.assertEqual(sorted(os.listdir(self.workdir)), ["form8.bmp", "tlogo8.bmp"])
            os.chmod(self.workdir, opened)
            saved = wait_for(self.screenshot, what="the screenshot, once the directory can be written")
        finally:
            game.key_up("p")
        self.assert_window_shows(game, saved)
        os.chmod(self.workdir, closed)

        self.back_to_menu(game)
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertEqual(sorted(os.listdir(self.workdir)), ["form8.bmp", "sshot.bmp", "tlogo8.bmp"])
