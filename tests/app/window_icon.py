#!/usr/bin/env python3
"""The windows carry the program's icon, for task bars and window switchers that take it from the
window (_NET_WM_ICON) rather than from the desktop entry: on a virtual X server, the operator window
offers the icon in the usual hicolor sizes. Only 127.0.0.1 is served; every wait is bounded; every
process is stopped."""

import os
import re
import subprocess
import sys
import tempfile
import time

VELMORA = sys.argv[1]
BASE_PORT = 20000 + (os.getpid() * 13) % 30000
SIZES = {16, 22, 24, 32, 48, 64, 128, 256}


def start_server():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                               "-screen", "0", "1280x720x24"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 10
    while time.time() < deadline and not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        raise AssertionError("the virtual X server did not start")
    return server, ":" + number.decode().strip()


def operator_window(display):
    tree = subprocess.run(["xwininfo", "-display", display, "-root", "-tree"], capture_output=True, text=True,
                          timeout=10).stdout
    for line in tree.splitlines():
        match = re.match(r'\s*(0x[0-9a-f]+) "Velmora": \("velmora"', line)
        if match:
            return match.group(1)
    return None


def icon_sizes(display, window):
    # -len: the 256x256 picture alone is 65,538 numbers.
    shown = subprocess.run(["xprop", "-len", "4000000", "-display", display, "-id", window, "_NET_WM_ICON"],
                           capture_output=True, text=True, timeout=30).stdout
    return {int(w) for w, h in re.findall(r"Icon \((\d+) x (\d+)\)", shown) if w == h}


def main():
    server, display = start_server()
    program = None
    try:
        with tempfile.TemporaryDirectory() as home:
            env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
            env.pop("WAYLAND_DISPLAY", None)
            program = subprocess.Popen([VELMORA, "--loopback", "--port", str(BASE_PORT)], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            deadline = time.time() + 30
            sizes = set()
            while time.time() < deadline and not SIZES <= sizes:
                window = operator_window(display)
                if window:
                    sizes = icon_sizes(display, window)
                time.sleep(0.3)
            assert SIZES <= sizes, f"the operator window's icon sizes are {sorted(sizes)}, not {sorted(SIZES)}"
            print("icon sizes on the operator window:", sorted(sizes))
    finally:
        if program:
            program.terminate()
            try:
                program.wait(timeout=10)
            except subprocess.TimeoutExpired:
                program.kill()
        server.terminate()
        server.wait(timeout=10)


if __name__ == "__main__":
    main()
