import configparser
import os
import struct
import shutil
import subprocess
import tempfile

from harness import GameTest

BUILD = os.environ.get("TESSARN_BUILD", "")


class Install(GameTest):
    def setUp(self):
        super().setUp()
        self.assertTrue(BUILD, "set TESSARN_BUILD")
        self.root = tempfile.mkdtemp(prefix="tessarn-install-")
        self.addCleanup(shutil.rmtree, self.root, True)
        self.prefix = os.path.join(self.root, "prefix")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix],
                       check=True, capture_output=True, timeout=60)

    def test_the_launcher_plays_from_the_players_own_directory(self):
        data_home = os.path.join(self.root, "data")
        env = {"XDG_DATA_HOME": data_home, "HOME": self.root}
        game = self.start(command=[os.path.join(self.prefix, "games", "tessarn")], extra_env=env)
        self.assertEqual(self.leave_through_exit(game), 0)
        player_dir = os.path.join(data_home, "tessarn")
        self.assertEqual(sorted(os.listdir(player_dir)), ["form8.bmp", "hs.txt", "tlogo8.bmp"])
        with open(os.path.join(player_dir, "hs.txt")) as f:
            self.assertEqual(f.read(), "0 0 0\n")
        self.assertEqual(sorted(os.listdir(self.workdir)), ["form8.bmp", "tlogo8.bmp"],
                         "nothing is written where the launcher was started")

        # The second run finds its directory and its record.
        with open(os.path.join(player_dir, "hs.txt"), "w") as f:
            f.write("10 1 4\n")
        game = self.start(command=[os.path.join(self.prefix, "games", "tessarn")], extra_env=env)
        self.assertEqual(self.leave_through_exit(game), 0)
        with open(os.path.join(player_dir, "hs.txt")) as f:
            self.assertEqual(f.read(), "10 1 4\n")

    def test_the_desktop_entry_names_the_launcher_and_its_icon(self):
        entry = configparser.ConfigParser(interpolation=None)
        entry.read(os.path.join(self.prefix, "share", "applications", "tessarn.desktop"))
        section = entry["Desktop Entry"]
        self.assertEqual(section["Name"], "Tessarn")
        self.assertEqual(section["Exec"], "tessarn")
        self.assertEqual(section["StartupWMClass"], "Tessarn", "the class the window carries")
        self.assertTrue(os.access(os.path.join(self.prefix, "games", section["Exec"]), os.X_OK))
        for size in (16, 32, 48, 64, 128, 256):
            icon = os.path.join(self.prefix, "share", "icons", "hicolor", f"{size}x{size}", "apps",
                                section["Icon"] + ".png")
            with open(icon, "rb") as f:
                header = f.read(24)
            self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n", icon)
            self.assertEqual(struct.unpack(">II", header[16:24]), (size, size), icon)
