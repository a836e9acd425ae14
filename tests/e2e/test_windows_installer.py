"""Under Wine: the Windows installer used as a player would. It installs
with no administrator into the player's own programs folder, with a
Start-menu entry and an entry in the installed programs; the game plays
there and keeps its record there; a later version replaces an earlier one
and keeps the record; uninstalling takes away every file it put there and
leaves the player's record and screenshot. The installs go into a Wine
prefix of the module's own, so no earlier run can leave anything in it."""

import glob
import os
import shutil
import subprocess
import tempfile
import unittest

from harness import LINE_END, ON_WINE, RUNNER, GameTest

INSTALLER = os.environ.get("TESSARN_MSI", "")
EARLIER_INSTALLER = os.environ.get("TESSARN_MSI_EARLIER", "")
VERSION = os.environ.get("TESSARN_VERSION", "")
INSTALLED_FILES = ["LICENSE.txt", "README.txt", "form8.bmp", "tessarn.exe", "tlogo8.bmp"]
PLAYERS_FILES = {"hs.txt": b"120 12 45" + LINE_END, "sshot.bmp": b"BM a screenshot"}
# Where it installs, under the player's profile: %LOCALAPPDATA%\Programs\Tessarn.
INSTALL_FOLDER = ("AppData", "Local", "Programs", "Tessarn")
UNINSTALL_KEYS = [r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall",
                  r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"]
prefix = None


def setUpModule():
    global prefix
    if ON_WINE and INSTALLER:
        prefix = tempfile.mkdtemp(prefix="tessarn-wineprefix-")
        os.rmdir(prefix)  # tools/wine_run.sh makes a prefix where there is none
        os.environ["WINEPREFIX"] = prefix


def tearDownModule():
    if prefix:
        subprocess.run(["/usr/lib/wine/wineserver64", "-k"], env=dict(os.environ, WINEPREFIX=prefix))
        shutil.rmtree(prefix, True)


def user_folder(*parts):
    """A folder of the player's profile in the prefix, as Linux sees it."""
    found = [u for u in glob.glob(os.path.join(prefix, "drive_c", "users", "*")) if not u.endswith("Public")]
    return os.path.join(found[0], *parts)


@unittest.skipUnless(ON_WINE, "the Windows installer, tested under Wine")
class WindowsInstaller(GameTest):
    def setUp(self):
        self.assertTrue(INSTALLER and EARLIER_INSTALLER and VERSION,
                        "set TESSARN_MSI, TESSARN_MSI_EARLIER and TESSARN_VERSION")
        super().setUp()
        self.install_dir = None
        # Each test starts with nothing installed and no player's files.
        for left in glob.glob(os.path.join(prefix, "drive_c", "users", "*", *INSTALL_FOLDER)):
            shutil.rmtree(left)
        self.addCleanup(self.uninstall_what_is_left)

    def uninstall_what_is_left(self):
        """After a test that failed half way, so that the next starts clean."""
        if self.listed_versions():
            for installer in (INSTALLER, EARLIER_INSTALLER):
                self.wine("msiexec", "/x", installer, "/qn")

    def msiexec(self, action, installer):
        done = self.wine("msiexec", action, installer, "/qn")
        self.assertEqual(done.returncode, 0, f"msiexec {action} {installer}: {done.stdout}{done.stderr}")
        self.install_dir = user_folder(*INSTALL_FOLDER)

    def shortcut(self):
        return user_folder("AppData", "Roaming", "Microsoft", "Windows", "Start Menu", "Programs", "Tessarn.lnk")

    def listed_versions(self):
        """The DisplayVersion of every Tessarn in the installed programs."""
        versions = []
        for key in UNINSTALL_KEYS:
            listing = self.wine("reg", "query", key, "/s").stdout
            for entry in listing.split("\n\n"):
                # Each value is a line of name, type and value.
                fields = {}
                for line in entry.splitlines():
                    parts = line.split(None, 2)
                    if len(parts) == 3:
                        fields[parts[0]] = parts[2]
                if fields.get("DisplayName") == "Tessarn":
                    self.assertEqual(fields.get("Publisher"), "The Tessarn developers")
                    versions.append(fields.get("DisplayVersion"))
        return versions

    def write_players_files(self):
        for name, content in PLAYERS_FILES.items():
            with open(os.path.join(self.install_dir, name), "wb") as f:
                f.write(content)

    def assert_players_files_kept(self):
        for name, content in PLAYERS_FILES.items():
            with open(os.path.join(self.install_dir, name), "rb") as f:
                self.assertEqual(f.read(), content, f"{name} is the player's and stays")

    def uninstall_and_check(self):
        self.msiexec("/x", INSTALLER)
        self.assertEqual(sorted(os.listdir(self.install_dir)), sorted(PLAYERS_FILES),
                         "every installed file is gone, the player's are left")
        self.assert_players_files_kept()
        self.assertFalse(os.path.exists(self.shortcut()), "the Start-menu entry is gone")
        self.assertEqual(self.listed_versions(), [], "no longer in the installed programs")

    def test_installs_for_the_player_plays_there_and_uninstalls_leaving_the_record(self):
        self.msiexec("/i", INSTALLER)
        self.assertEqual(sorted(os.listdir(self.install_dir)), INSTALLED_FILES)
        self.assertEqual(self.listed_versions(), [VERSION])
        products = self.wine("reg", "query", r"HKCU\Software\Microsoft\Installer\Products", "/s").stdout
        self.assertRegex(products, r"ProductIcon\s+REG_SZ\s+\S.*\\tessarn\.ico",
                         "the installed programs show the game's icon")

        # The entry starts the game in its own folder, with its icon.
        with open(self.shortcut(), "rb") as f:
            link = f.read()
        folder = "\\".join(("C:", "users", os.path.basename(user_folder()), *INSTALL_FOLDER, ""))
        self.assertIn(folder.encode("utf-16-le"), link, "the working folder is the install folder")
        self.assertIn("tessarn.ico".encode("utf-16-le"), link, "the entry has the game's icon")

        game = self.start(workdir=self.install_dir, command=RUNNER + [os.path.join(self.install_dir, "tessarn.exe")])
        self.assertEqual(self.leave_through_exit(game), 0)
        self.assertEqual(self.record(self.install_dir), [0, 0, 0], "the record is written in the install folder")

        self.write_players_files()
        self.uninstall_and_check()

    def test_a_later_version_replaces_an_earlier_one_and_keeps_the_record(self):
        self.msiexec("/i", EARLIER_INSTALLER)
        earlier = self.listed_versions()
        self.assertEqual(len(earlier), 1)
        self.assertNotEqual(earlier, [VERSION])
        self.write_players_files()

        self.msiexec("/i", INSTALLER)
        self.assertEqual(self.listed_versions(), [VERSION], "the later version alone is listed")
        self.assertEqual(sorted(os.listdir(self.install_dir)), sorted(INSTALLED_FILES + list(PLAYERS_FILES)))
        self.assert_players_files_kept()
        self.uninstall_and_check()
