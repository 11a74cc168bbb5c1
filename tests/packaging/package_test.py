#!/usr/bin/env python3
"""Builds the Debian package with CPack into a temporary folder, unpacks it there with dpkg-deb and
checks what a user would get: exactly the installed files with their modes, the control fields
(library dependencies found by dpkg-shlibdeps, the recommended chime backend and fonts), a desktop
entry, icons, metadata and user unit that point at each other, and a program that runs from the
unpacked tree and reports the package's version. lintian, as distributions run it, reports no
error, no warning and no missing hardening, and no file names an example address. Everything
happens in the temporary folder.

A build configured without VELMORA_MAINTAINER is packaged here with a maintainer of the test's own
(DEBFULLNAME and DEBEMAIL, as a packager sets them), on the reserved .invalid domain."""

import argparse
import gzip
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

failures = []
EXAMPLE = re.compile(rb"(?i)[a-z0-9@.-]*(?:\bexample\.(?:com|net|org|edu)\b|[a-z0-9-]\.example\b(?!\.[a-z]|-))")


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=120, **kwargs).stdout


def field(deb, name):
    return run(["dpkg-deb", "--field", deb, name]).strip()


def package_names(relation_field):
    """The package names of a Depends or Recommends field, alternatives included."""
    names = set()
    for alternative in re.split(r"[,|]", relation_field):
        alternative = alternative.strip()
        if alternative:
            names.add(re.split(r"[\s(:]", alternative, maxsplit=1)[0])
    return names


def desktop_entry(path):
    entry = {}
    with open(path, encoding="utf-8") as f:
        group = None
        for line in f:
            line = line.strip()
            if line.startswith("["):
                group = line
            elif group == "[Desktop Entry]" and "=" in line:
                key, value = line.split("=", 1)
                entry[key] = value
    return entry


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cpack-config", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--app-id", required=True)
    # 0 for builds made without hardening on purpose (sanitizers, Debug): lintian's hardening tags
    # are expected there.
    parser.add_argument("--hardened", type=int, default=1)
    args = parser.parse_args()
    app = args.app_id

    work = tempfile.mkdtemp(prefix="velmora-package-")
    try:
        packager = dict(os.environ, DEBFULLNAME="Velmora package test", DEBEMAIL="package-test@velmora.invalid")
        run(["cpack", "--config", args.cpack_config, "-G", "DEB", "-B", os.path.join(work, "out")], env=packager)
        debs = [f for f in os.listdir(os.path.join(work, "out")) if f.endswith(".deb")]
        if not check(len(debs) == 1, f"cpack made one .deb, not {debs}"):
            return
        deb = os.path.join(work, "out", debs[0])

        # Control fields.
        check(field(deb, "Package") == "velmora", "the package is called velmora")
        check(field(deb, "Version") == args.version, f"the package version is {args.version}")
        depends = package_names(field(deb, "Depends"))
        for needed in ["libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libicu72", "libcanberra0", "liblo7",
                       "qt6-qpa-plugins"]:
            check(needed in depends, f"Depends names {needed}: {sorted(depends)}")
        recommends = package_names(field(deb, "Recommends"))
        for wanted in ["libcanberra-pulse", "sound-theme-freedesktop", "fonts-dejavu-core"]:
            check(wanted in recommends, f"Recommends names {wanted}: {sorted(recommends)}")
        # The display's typefaces are carried inside the program, so no font package is asked for.
        check("fonts-comfortaa" not in recommends and "fonts-comfortaa" not in depends,
              "the rounded typeface comes with the program, not from a package")
        check(field(deb, "Maintainer") != "", "the package names a maintainer")

        # Exactly the installed files, owned by root, with the modes dpkg expects.
        listing = run(["dpkg-deb", "--contents", deb]).splitlines()
        files = {}
        for line in listing:
            parts = line.split(None, 5)
            mode, owner, name = parts[0], parts[1], parts[5].split(" -> ")[0]
            check(owner == "root/root", f"{name} belongs to root, not {owner}")
            if not mode.startswith("d"):
                files[name.removeprefix("./")] = mode
        expected = {
            "usr/bin/velmora": "-rwxr-xr-x",
            f"usr/share/applications/{app}.desktop": "-rw-r--r--",
            f"usr/share/metainfo/{app}.metainfo.xml": "-rw-r--r--",
            f"usr/share/icons/hicolor/scalable/apps/{app}.svg": "-rw-r--r--",
            "usr/lib/systemd/user/velmora-headless.service": "-rw-r--r--",
            "usr/share/man/man1/velmora.1.gz": "-rw-r--r--",
            "usr/share/doc/velmora/README.md": "-rw-r--r--",
            "usr/share/doc/velmora/copyright": "-rw-r--r--",
            "usr/share/doc/velmora/changelog.gz": "-rw-r--r--",
            "usr/share/doc/velmora/examples/running-order.csv": "-rw-r--r--",
        }
        sizes = [16, 22, 24, 32, 48, 64, 128, 256]
        for size in sizes:
            expected[f"usr/share/icons/hicolor/{size}x{size}/apps/{app}.png"] = "-rw-r--r--"
        check(files == expected, "the package holds exactly the installed files:\n  got      "
              + "\n           ".join(f"{m} {n}" for n, m in sorted(files.items()))
              + "\n  expected " + "\n           ".join(f"{m} {n}" for n, m in sorted(expected.items())))

        root = os.path.join(work, "root")
        run(["dpkg-deb", "--extract", deb, root])
        usr = os.path.join(root, "usr")

        # The desktop entry starts the installed program and names the installed icon.
        entry = desktop_entry(os.path.join(usr, "share/applications", f"{app}.desktop"))
        check(entry.get("Exec", "").split()[:1] == ["velmora"], f"the entry runs velmora: {entry.get('Exec')}")
        check(entry.get("Icon") == app, f"the entry's icon is {app}: {entry.get('Icon')}")
        for size in sizes:
            check(png_size(os.path.join(usr, f"share/icons/hicolor/{size}x{size}/apps/{app}.png")) == (size, size),
                  f"the {size}x{size} icon is {size} pixels square")

        # The licence terms: Debian's machine-readable copyright file, naming the fonts' licences too.
        with open(os.path.join(usr, "share/doc/velmora/copyright"), encoding="utf-8") as f:
            copyright_text = f.read()
        check(copyright_text.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
              "the copyright file is in the machine-readable format")
        for licence in ("GPL-3.0+", "OFL-1.1"):
            check(f"License: {licence}\n" in copyright_text, f"the copyright file gives the {licence} terms")
        with gzip.open(os.path.join(usr, "share/doc/velmora/changelog.gz"), "rt", encoding="utf-8") as f:
            changelog = f.read()
        check(changelog.startswith(f"velmora ({args.version}) "), "the changelog begins with this version")

        # No file and no control field names an example address.
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                with open(path, "rb") as f:
                    data = f.read()
                if name.endswith(".gz"):
                    data = gzip.decompress(data)
                # As 8-bit text and as UTF-16 (Qt keeps string literals in the program as UTF-16).
                found = sorted({m.group(0).decode("latin-1") for text in (data, data[0::2], data[1::2])
                                for m in EXAMPLE.finditer(text)})
                check(not found, f"{os.path.relpath(path, root)} names {', '.join(found)}")
        control = run(["dpkg-deb", "--info", deb])
        found = sorted({m.group(0) for m in EXAMPLE.finditer(control.encode())})
        check(not found, f"the control fields name {', '.join(found)}")

        # lintian as distributions run it: no error, no warning, no hardening missing (in a hardened
        # build, the default for optimised builds).
        lintian = shutil.which("lintian")
        if check(lintian, "lintian is installed (tests/packages.txt)"):
            report = subprocess.run([lintian, "--display-info", "--tag-display-limit", "0", deb],
                                    capture_output=True, text=True, timeout=600)
            print(report.stdout + report.stderr)
            for line in report.stdout.splitlines():
                if line.startswith(("E:", "W:")) or (args.hardened and "hardening" in line):
                    failures.append("lintian: " + line)

        # The metadata, desktop entry and icons agree with each other as installed.
        tree = subprocess.run(["appstreamcli", "validate-tree", "--no-net", root], capture_output=True,
                              text=True, timeout=60)
        check(tree.returncode == 0, "appstreamcli validate-tree accepts the unpacked tree:\n" + tree.stdout + tree.stderr)
        with open(os.path.join(usr, f"share/metainfo/{app}.metainfo.xml"), encoding="utf-8") as f:
            metainfo = f.read()
        check(f'<release version="{args.version}"' in metainfo, "the metadata's release is the package version")

        # The user unit runs the installed program headless and restarts it whenever it ends.
        with open(os.path.join(usr, "lib/systemd/user/velmora-headless.service"), encoding="utf-8") as f:
            unit = f.read()
        check(re.search(r"^ExecStart=/usr/bin/velmora --headless$", unit, re.M), "the unit starts /usr/bin/velmora --headless")
        check(re.search(r"^Restart=always$", unit, re.M), "the unit restarts the program")
        check(re.search(r"^WantedBy=default\.target$", unit, re.M), "the unit can be enabled for the user's session")
        docs = re.search(r"^Documentation=file://(\S+)$", unit, re.M)
        check(docs and os.path.isfile(root + docs.group(1)), "the unit's documentation is in the package")
        check("@" not in unit.replace("%t", ""), "the unit has no placeholder left")

        # The program runs from the unpacked tree: no path of the build folder is needed.
        program = os.path.join(usr, "bin/velmora")
        check(stat.S_IMODE(os.stat(program).st_mode) & 0o111 == 0o111, "the program is executable")
        dynamic = run(["readelf", "--dynamic", program])
        check("RPATH" not in dynamic and "RUNPATH" not in dynamic, "the program carries no library search path")
        check(".debug_info" not in run(["readelf", "--sections", "--wide", program]), "the program is stripped")
        home = os.path.join(work, "home")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        shown = subprocess.run([program, "--version"], capture_output=True, text=True, timeout=20, env=env,
                               cwd=work)
        check(shown.returncode == 0, f"velmora --version ends with 0, not {shown.returncode}: {shown.stderr}")
        check(shown.stdout.strip() == f"Velmora {args.version}",
              f"velmora --version prints the package version: {shown.stdout!r}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
    for failure in failures:
        print("FAILED:", failure)
    print("package checks:", "failed" if failures else "passed")
    sys.exit(1 if failures else 0)
