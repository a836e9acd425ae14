#!/usr/bin/env python3
"""Makes a release zip the same, byte for byte, from the same files:
members sorted by name, each with the time SOURCE_DATE_EPOCH gives (the last
commit's, in a release) or, without it, the time of the file, and modes
that do not depend on the umask of whoever built it. Each file is given the
time it has in the zip, so that the installer, made of the same files, has
them too.
    tools/make_zip.py ARCHIVE.zip FOLDER
The members sit under the folder's own name."""

import calendar
import os
import sys
import time
import zipfile

# A zip's times are two-second steps from 1980 on.
EARLIEST = 315532800


def member_time(path):
    seconds = os.environ.get("SOURCE_DATE_EPOCH")
    seconds = int(seconds) if seconds else int(os.stat(path).st_mtime)
    return time.gmtime(max(seconds, EARLIEST))[:6]


def main(archive, folder):
    top = os.path.basename(os.path.normpath(folder))
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            when = member_time(path)
            stamp = calendar.timegm(when)
            os.utime(path, (stamp, stamp))
            info = zipfile.ZipInfo(f"{top}/{name}", when)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3
            info.external_attr = 0o100644 << 16
            with open(path, "rb") as f:
                z.writestr(info, f.read())


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
