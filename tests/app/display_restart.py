#!/usr/bin/env python3
"""The display comes back after a crash: on a virtual X server with two screens, Velmora started
with --show-display puts the display window full screen on the second screen; killed with SIGKILL
and started again without options, it puts it there again. A start with the remembered screen away
leaves the display closed and keeps the screen remembered, to go there when it appears. Only
127.0.0.1 is served; every wait is bounded; every process is stopped."""

import os
import re
import signal
import subprocess
import sys
import tempfile
import time

VELMORA = sys.argv[1]
BASE_PORT = 20000 + (os.getpid() * 11) % 30000
SIZE = "1280x720"


def start_server(screens):
    read_end, write_end = os.pipe()
    args = ["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset"]
    for i in range(screens):
        args += ["-screen", str(i), SIZE + "x24"]
    server = subprocess.Popen(args, pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 10
    while time.time() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
        if number.endswith(b"\n"):
            break
    os.close(read_end)
    if not number.strip():
        server.kill()
        raise AssertionError("the virtual X server did not start")
    return server, ":" + number.decode().strip()


def display_geometry(display, screen):
    """The geometry of the window titled Velmora Display on one X screen, or None."""
    tree = subprocess.run(["xwininfo", "-display", f"{display}.{screen}", "-root", "-tree"], capture_output=True,
                          text=True, timeout=10).stdout
    for line in tree.splitlines():
        match = re.search(r'"Velmora Display".*?\s(\d+x\d+)\+(-?\d+)\+(-?\d+)', line)
        if match and match.group(1) == SIZE:
            return match.group(1)
    return None


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.2)
    return False


def start(display, home, *options):
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
    env.pop("WAYLAND_DISPLAY", None)
    return subprocess.Popen([VELMORA, "--loopback", "--port", str(BASE_PORT), *options], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    server, display = start_server(2)
    programs = []
    try:
        with tempfile.TemporaryDirectory() as home:
            first = start(display, home, "--show-display")
            programs.append(first)
            assert wait_for(lambda: display_geometry(display, 1), 20), "no full-screen display on the second screen"
            assert display_geometry(display, 0) is None
            settings = os.path.join(home, "config", "Velmora", "Velmora.conf")
            assert wait_for(lambda: os.path.exists(settings) and "displayScreen=" in open(settings).read(), 5)

            first.send_signal(signal.SIGKILL)
            first.wait(timeout=10)
            time.sleep(0.5)
            assert display_geometry(display, 1) is None

            second = start(display, home)
            programs.append(second)
            assert wait_for(lambda: display_geometry(display, 1), 20), "the display did not come back"
            second.terminate()
            assert second.wait(timeout=10) == 0
            # Quitting keeps the memory: the display was full screen when Velmora stopped.
            assert "displayScreen=" in open(settings).read()

        with tempfile.TemporaryDirectory() as home:
            # A remembered screen that is not attached: the display stays closed and waits for it.
            config = os.path.join(home, "config", "Velmora")
            os.makedirs(config)
            with open(os.path.join(config, "Velmora.conf"), "w") as file:
                file.write("[General]\ndisplayScreen=HDMI-7\ndisplayScreenSerial=ABC\n")
            third = start(display, home)
            programs.append(third)
            time.sleep(3)
            assert third.poll() is None, "the program ended"
            assert display_geometry(display, 1) is None and display_geometry(display, 0) is None
            third.terminate()
            assert third.wait(timeout=10) == 0
            assert "displayScreen=HDMI-7" in open(os.path.join(config, "Velmora.conf")).read()
    finally:
        for program in programs:
            if program.poll() is None:
                program.kill()
                program.wait(timeout=10)
        server.terminate()
        server.wait(timeout=10)
    print("display restart: ok")


if __name__ == "__main__":
    main()
