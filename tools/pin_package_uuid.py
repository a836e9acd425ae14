#!/usr/bin/env python3
"""Gives the web page's packed data a name made from its content. emscripten
names each package of preloaded files with a random UUID, written into the
page's script, so that two builds of the same files would differ; the same
files now always give the same script.
    tools/pin_package_uuid.py SCRIPT DATA NAMESPACE"""

import hashlib
import re
import sys
import uuid

def main(script, data, namespace):
    with open(data, "rb") as f:
        name = uuid.uuid5(uuid.UUID(namespace), "package " + hashlib.sha256(f.read()).hexdigest())
    with open(script, encoding="utf-8") as f:
        text = f.read()
    text, count = re.subn(r'"package_uuid": ?"[0-9a-f-]{36}"', f'"package_uuid":"{name}"', text)
    if count != 1:
        sys.exit(f"pin_package_uuid: {script} names {count} packages, not one")
    with open(script, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(*sys.argv[1:])
