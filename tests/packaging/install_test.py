#!/usr/bin/env python3
"""Installs the build with `cmake --install` into temporary prefixes, as a user or a packager would,
and checks what lands there:

  unit       the systemd user unit goes where systemd looks for it: lib/systemd/user under a system
             prefix, share/systemd/user under a prefix in the home folder (~/.local), and names the
             installed program either way.
  addresses  no installed file (the program included) names an example address (example.org,
             example.com, name.example, ...): such an address reaches no one.

Usage: install_test.py unit|addresses BUILD_DIR"""

import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

EXAMPLE = re.compile(rb"(?i)[a-z0-9@.-]*(?:\bexample\.(?:com|net|org|edu)\b|[a-z0-9-]\.example\b(?!\.[a-z]|-))")
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def install(build, prefix, home):
    env = dict(os.environ, HOME=home)
    subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True,
                   text=True, timeout=300, env=env)


def files_under(root):
    for folder, _, names in os.walk(root):
        for name in names:
            yield os.path.join(folder, name)


def found_in(data):
    """The example addresses in some bytes, as 8-bit text or as UTF-16 (Qt keeps string literals in
    the program as UTF-16, one zero byte beside each ASCII letter)."""
    found = set()
    for text in (data, data[0::2], data[1::2]):
        found.update(m.group(0).decode("latin-1") for m in EXAMPLE.finditer(text))
    return sorted(found)


def example_addresses(path):
    """The example addresses in one file; compressed files are read unpacked."""
    with open(path, "rb") as f:
        data = f.read()
    if path.endswith(".gz"):
        data = gzip.decompress(data)
    return found_in(data)


def unit(build, work):
    home = os.path.join(work, "home")
    os.makedirs(home)
    for prefix, folder in ((os.path.join(home, ".local"), "share/systemd/user"),
                           (os.path.join(work, "usr"), "lib/systemd/user"),
                           (os.path.join(home, ".local") + "/", "share/systemd/user")):
        path = os.path.join(prefix, folder, "velmora-headless.service")
        install(build, prefix, home)
        if check(os.path.isfile(path), f"prefix {prefix}: the user unit is in {folder}"):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            program = os.path.join(os.path.normpath(prefix), "bin", "velmora")
            check(re.search(r"^ExecStart=" + re.escape(program) + r" --headless$", text, re.M),
                  f"prefix {prefix}: the unit starts {program}")
        others = [p for p in files_under(prefix) if p.endswith("velmora-headless.service") and p != path]
        check(not others, f"prefix {prefix}: no other copy of the unit: {others}")
        shutil.rmtree(prefix)


def addresses(build, work):
    prefix = os.path.join(work, "usr")
    install(build, prefix, os.path.join(work, "home"))
    count = 0
    for path in files_under(prefix):
        count += 1
        found = example_addresses(path)
        check(not found, f"{os.path.relpath(path, prefix)} names {', '.join(found)}")
    check(count > 10, f"the installation holds the program and its files, not {count} files")


def main():
    mode, build = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp(prefix="velmora-install-")
    try:
        {"unit": unit, "addresses": addresses}[mode](build, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print("FAILED:", failure)
    print("install checks:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
