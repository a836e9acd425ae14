"""The Debian package used as a player would: installed with apt, started
from /usr/games under Xvfb, then purged, leaving nothing behind and the
machine's packages as they were. This is for a test machine: an install of
tessarn found there, left by an earlier run, is purged first."""

import os
import subprocess

from harness import GameTest

DEB = os.environ.get("TESSARN_DEB", "")
PACKAGE = "tessarn"
LAUNCHER = "/usr/games/tessarn"
APT_ENV = dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def installed_packages():
    listing = subprocess.run(["dpkg-query", "-W", "-f", "${db:Status-Status} ${Package}\n"],
                             capture_output=True, text=True, check=True).stdout
    return {line.split()[1] for line in listing.splitlines() if line.startswith("installed ")}


def apt_get(*args):
    return subprocess.run(["apt-get", "-y", "-q", *args], env=APT_ENV, capture_output=True, text=True, timeout=300)


class Package(GameTest):
    def setUp(self):
        if not DEB:
            self.skipTest("set TESSARN_DEB to the package tools/build_deb.sh made")
        if os.geteuid() != 0:
            self.skipTest("installing a package needs root")
        if PACKAGE in installed_packages():
            # Left by a run that was cut short: the test must start clean.
            print(f"test_package: purging the {PACKAGE} package an earlier run left installed")
            purged = apt_get("purge", PACKAGE)
            self.assertEqual(purged.returncode, 0, "could not purge the earlier install: " + purged.stdout + purged.stderr)
        self.before = installed_packages()
        self.assertNotIn(PACKAGE, self.before)
        super().setUp()

    def purge(self):
        """Purges the package and whatever its installation brought in."""
        brought_in = installed_packages() - self.before
        if brought_in:
            apt_get("purge", *sorted(brought_in))

    def test_the_installed_game_plays_and_purges_clean(self):
        installed = apt_get("install", os.path.abspath(DEB))
        self.addCleanup(self.purge)
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        files = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True, check=True).stdout.split()
        self.assertIn(LAUNCHER, files)

        self.assertGreaterEqual(self.play_as_a_player(LAUNCHER)[2], 1, "the landed piece is in the record")
        manual = subprocess.run(["man", "-w", "6", PACKAGE], capture_output=True, text=True)
        self.assertEqual(manual.stdout.strip(), "/usr/share/man/man6/tessarn.6.gz")

        purged = apt_get("purge", PACKAGE)
        self.assertEqual(purged.returncode, 0, purged.stdout + purged.stderr)
        self.assertNotIn(PACKAGE, installed_packages())
        left = [f for f in files if os.path.lexists(f) and not os.path.isdir(f)]
        self.assertEqual(left, [], "files of the package left after the purge")
        for directory in ("/usr/lib/games/tessarn", "/usr/share/games/tessarn", "/usr/share/doc/tessarn"):
            self.assertFalse(os.path.exists(directory), f"{directory} is left")
        self.assertEqual(installed_packages() - self.before, set(), "packages the installation brought in")
