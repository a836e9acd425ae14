#!/usr/bin/env python3
"""Makes a build of the web page whole, for offline play: names the build
from what its files hold, and writes the three files that name it, from
their templates in packaging/web: index.html (which asks for each file with
the build's name in its address, and shows the version), the app's manifest
and the service worker, which keeps every file of the build.
    tools/make_offline.py TEMPLATE_DIRECTORY PAGE_DIRECTORY VERSION
The page's directory holds the build's other files already; the same files
always give the same name, and so the same three files."""

import hashlib
import json
import os
import sys

# The files this tool writes, from TEMPLATE.in each; the worker last.
MADE = ("index.html", "tessarn.webmanifest", "service-worker.js")
NAME_LENGTH = 16


def build_files(folder):
    return sorted(name for name in os.listdir(folder) if name not in MADE)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def build_name(templates, folder, files, version):
    """A hash of everything the build's pages are made of."""
    digest = hashlib.sha256(version.encode())
    for name in MADE:
        digest.update(read(os.path.join(templates, name + ".in")))
    for name in files:
        data = read(os.path.join(folder, name))
        digest.update(f"\0{name}\0{len(data)}\0".encode())
        digest.update(data)
    return digest.hexdigest()[:NAME_LENGTH]


def write_made(templates, folder, name, build, version, kept):
    text = read(os.path.join(templates, name + ".in")).decode()
    text = text.replace("@BUILD@", build).replace("@VERSION@", version).replace("@FILES@", json.dumps(kept, indent=0))
    with open(os.path.join(folder, name), "w", newline="\n") as f:
        f.write(text)


def main(templates, folder, version):
    files = build_files(folder)
    build = build_name(templates, folder, files, version)
    for name in MADE[:-1]:
        write_made(templates, folder, name, build, version, {})
    # The worker, written last, names every other file and its hash.
    kept = {f"{name}?build={build}": hashlib.sha256(read(os.path.join(folder, name))).hexdigest()
            for name in sorted(files + list(MADE[:-1]))}
    write_made(templates, folder, MADE[-1], build, version, kept)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])
