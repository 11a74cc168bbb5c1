#!/usr/bin/env python3
"""Every picture the README shows and every screenshot the AppStream metadata names is a PNG in the
repository, so neither a reader nor a software centre meets a broken picture. The metadata is read
from its template, which names the screenshots whether or not a build publishes them."""

import os
import re
import sys

source, metainfo = sys.argv[1], sys.argv[2]
failures = []


def is_png(path):
    try:
        with open(path, "rb") as f:
            return f.read(8) == b"\x89PNG\r\n\x1a\n"
    except OSError:
        return False


with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
    readme = f.read()
shown = re.findall(r"!\[[^\]]*\]\(([^)\s]+)\)", readme)
if not shown:
    failures.append("the README shows no pictures")
for picture in shown:
    if "://" not in picture and not is_png(os.path.join(source, picture)):
        failures.append(f"the README shows {picture}, which is not a PNG in the repository")

with open(metainfo, encoding="utf-8") as f:
    images = re.findall(r"<image[^>]*>([^<]+)</image>", f.read())
if not images:
    failures.append("the metadata names no screenshots")
for image in images:
    name = image.rsplit("/", 1)[-1]
    if not is_png(os.path.join(source, "docs", "pictures", name)):
        failures.append(f"the metadata's screenshot {name} is not in docs/pictures")

for failure in failures:
    print("FAILED:", failure)
sys.exit(1 if failures else 0)
