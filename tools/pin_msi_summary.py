#!/usr/bin/env python3
"""Gives a Windows installer made by wixl a package code made from what it
installs (the version and every file of the folder, by name and content),
and the time of SOURCE_DATE_EPOCH (the last commit's, in a release) as its
creation and last-saved times, where wixl puts a random code and the time
it ran. Two installers of the same files are the same package; any change
to a file makes another. Nothing else in the file changes, nor its size.
    tools/pin_msi_summary.py INSTALLER.msi NAMESPACE VERSION FOLDER
NAMESPACE is the UUID the codes are made in."""

import hashlib
import os
import struct
import sys
import uuid

import olefile

SUMMARY = "\x05SummaryInformation"
REVISION_NUMBER, CREATED, LAST_SAVED = 9, 12, 13
VT_LPSTR, VT_FILETIME = 30, 64
# FILETIME counts tenths of a microsecond from 1601.
SECONDS_FROM_1601_TO_1970 = 11644473600
# The property set: a 28-byte header, then the first section's format id
# (16 bytes) and its offset.
FIRST_SECTION_OFFSET_AT = 44


def properties(data):
    section = struct.unpack_from("<I", data, FIRST_SECTION_OFFSET_AT)[0]
    count = struct.unpack_from("<I", data, section + 4)[0]
    for i in range(count):
        pid, offset = struct.unpack_from("<II", data, section + 8 + 8 * i)
        at = section + offset
        yield pid, struct.unpack_from("<I", data, at)[0] & 0xFFFF, at


def pin(data, package_code, seconds):
    code = ("{" + package_code.upper() + "}").encode("ascii") + b"\0"
    pinned = set()
    for pid, kind, at in properties(data):
        if pid == REVISION_NUMBER and kind == VT_LPSTR:
            size = struct.unpack_from("<I", data, at + 4)[0]
            if size != len(code):
                sys.exit(f"pin_msi_summary: a package code of {size} bytes, not {len(code)}")
            data[at + 8:at + 8 + size] = code
            pinned.add(pid)
        elif pid in (CREATED, LAST_SAVED) and kind == VT_FILETIME and seconds is not None:
            struct.pack_into("<Q", data, at + 4, (seconds + SECONDS_FROM_1601_TO_1970) * 10_000_000)
            pinned.add(pid)
    if REVISION_NUMBER not in pinned:
        sys.exit("pin_msi_summary: the summary has no package code")


def contents_hash(folder):
    """The SHA-256 of every file under the folder, by relative name and
    content, in the order of the names."""
    digest = hashlib.sha256()
    names = sorted(os.path.relpath(os.path.join(d, f), folder).replace(os.sep, "/")
                   for d, _, files in os.walk(folder) for f in files)
    for name in names:
        with open(os.path.join(folder, name), "rb") as f:
            content = f.read()
        digest.update(f"{name}\0{len(content)}\0".encode() + content)
    return digest.hexdigest()


def made_package_code(namespace, version, folder):
    return str(uuid.uuid5(uuid.UUID(namespace), f"package {version} {contents_hash(folder)}"))


def main(path, namespace, version, folder):
    code = made_package_code(namespace, version, folder)
    seconds = os.environ.get("SOURCE_DATE_EPOCH")
    with olefile.OleFileIO(path, write_mode=True) as ole:
        data = bytearray(ole.openstream(SUMMARY).read())
        pin(data, code, int(seconds) if seconds else None)
        ole.write_stream(SUMMARY, bytes(data))


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
