"""Under Wine: another program holds the record open, shared for reading
only, as a save begins (a virus scanner, the search indexer, another game
reading it). The save waits for it to let go, and lands."""

import os
import select
import subprocess
import unittest

from harness import DEADLINE, ON_WINE, RUNNER, GameTest, wait_for

HOLDER = os.environ.get("TESSARN_HOLD_RECORD", "")


@unittest.skipUnless(ON_WINE, "Windows's sharing modes; on Linux a rename never waits for a reader")
class WindowsRecord(GameTest):
    def test_a_save_waits_for_a_program_that_holds_the_record(self):
        self.assertTrue(HOLDER, "set TESSARN_HOLD_RECORD")
        game = self.start_game_and_land(2)
        holder = subprocess.Popen(RUNNER + [HOLDER], cwd=self.workdir, env=self.display.env(),
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.stdout.close)
        ready, _, _ = select.select([holder.stdout], [], [], DEADLINE)
        self.assertEqual(holder.stdout.readline().strip() if ready else "", "holding")

        # Leaving the game saves the record, while the holder holds it.
        self.back_to_menu(game)
        self.assertEqual(holder.wait(timeout=DEADLINE), 0, "the holder saw the save begin")
        self.assertEqual(holder.stdout.read().strip(), "let go")
        wait_for(lambda: self.record()[2] >= 2, what="the record to land once the holder let go",
                 seen=self.record)
        self.assertEqual([n for n in os.listdir(self.workdir) if n.startswith("hs.txt.")], [],
                         "no temporary file left")
        self.assertEqual(self.leave_through_exit(game), 0)
