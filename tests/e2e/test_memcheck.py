"""The real game under valgrind, as a player uses it: the menu, the help,
a game with pieces landed, a screenshot, and "Exit Tessarn"; and started
with every bitmap the fuzzer found a fault with. Any invalid access, use of
an undefined value or memory lost fails it."""

import os
import shutil
import tempfile

from harness import BIN, DATA, HELP_ENTRY, PLAYS, REFUSED, GameTest, not_under_wine

VALGRIND_ERRORS = 99
FUZZER_FINDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fuzz", "bitmap_regressions")


@not_under_wine("valgrind runs Linux programs")
class Memcheck(GameTest):
    def valgrind(self):
        """The game under valgrind, and the file its report goes to."""
        log = tempfile.NamedTemporaryFile(prefix="tessarn-memcheck-", suffix=".log", delete=False)
        log.close()
        self.addCleanup(os.remove, log.name)
        # valgrind runs one thread at a time; without a fair turn the game's
        # busy loop keeps the library's input thread from seeing a tap.
        return ["valgrind", "--fair-sched=yes", f"--error-exitcode={VALGRIND_ERRORS}", "--leak-check=full",
                "--errors-for-leak-kinds=definite,indirect", "--show-leak-kinds=definite,indirect",
                f"--log-file={log.name}", BIN], log.name

    def test_a_session_under_valgrind(self):
        command, log = self.valgrind()
        game = self.start(command=command)
        self.open_help(game)
        self.back_to_menu(game, HELP_ENTRY)
        self.choose(game, 0, lambda: self.shows_play_screen(game), "the play screen")
        self.hold_down_until_landed(game, 1)
        game.press("p", self.screenshot, "the screenshot")
        self.back_to_menu(game)
        status = self.leave_through_exit(game)
        with open(log) as f:
            report = f.read()
        self.assertEqual(status, 0, report)
        self.assertIn("ERROR SUMMARY: 0 errors", report)

    def test_every_bitmap_the_fuzzer_found(self):
        finds = sorted(os.listdir(FUZZER_FINDS))
        self.assertNotEqual(finds, [])
        for name in finds:
            for target in ("form8.bmp", "tlogo8.bmp"):
                with self.subTest(file=name, target=target):
                    for art in ("form8.bmp", "tlogo8.bmp"):
                        shutil.copy(os.path.join(DATA, art), self.workdir)
                    shutil.copy(os.path.join(FUZZER_FINDS, name), self.path(target))
                    command, log = self.valgrind()
                    # A find named "refused-..." is one the game must refuse.
                    expected = REFUSED if name.startswith("refused-") else PLAYS
                    self.assertEqual(self.outcome(f"{name} as {target}", command=command), expected)
                    with open(log) as f:
                        self.assertIn("ERROR SUMMARY: 0 errors", f.read())
