#!/usr/bin/env python3
"""Cost of the speaker's face: Velmora under a virtual X server at 1920x1080 with --show-display (the
operator window and the full-screen display window), a running countdown and a flashing message,
measured over 30 s of CPU time and by its peak memory; then headless chromium showing the browser
page's /display at the same size and state, measured the same way (all its processes). Everything
stays on 127.0.0.1.
Usage: bench/display_load.py [velmora binary] [seconds]"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
VELMORA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "src", "app", "velmora")
SECONDS = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
PORT = 20000 + (os.getpid() * 13) % 30000
CODE = "246810"
TICKS = os.sysconf("SC_CLK_TCK")


def start_x(home):
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                               "1920x1080x24"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.time() + 10
    while time.time() < deadline and not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


def group_cpu(pgid):
    """User plus system seconds of every live process in a process group."""
    total = 0
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as file:
                fields = file.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == pgid:
            total += int(fields[11]) + int(fields[12])
    return total / TICKS


def peak_memory_mb(pid):
    with open(f"/proc/{pid}/status") as file:
        for line in file:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return 0


def command(op, value=None, text=None):
    body = {"op": op}
    if value is not None:
        body["value"] = value
    if text is not None:
        body["text"] = text
    request = urllib.request.Request(f"http://127.0.0.1:{PORT}/cmd?code={CODE}", data=json.dumps(body).encode(),
                                     method="POST")
    urllib.request.urlopen(request, timeout=5).read()


def measure(pgid):
    before = group_cpu(pgid)
    time.sleep(SECONDS)
    return (group_cpu(pgid) - before) / SECONDS * 100


def stop(process):
    try:
        os.killpg(process.pid, signal.SIGTERM)
        process.wait(timeout=10)
    except (ProcessLookupError, subprocess.TimeoutExpired):
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(timeout=10)


def main():
    home = tempfile.mkdtemp()
    server, display = start_x(home)
    velmora = chromium = None
    try:
        os.makedirs(os.path.join(home, "config", "Velmora"))
        with open(os.path.join(home, "config", "Velmora", "Velmora.conf"), "w") as file:
            file.write(f"[General]\npairCode={CODE}\n")
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_RUNTIME_DIR=home)
        env.pop("WAYLAND_DISPLAY", None)
        velmora = subprocess.Popen([VELMORA, "--show-display", "--loopback", "--port", str(PORT)], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        deadline = time.time() + 15
        while True:
            try:
                command("set", 3600)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.2)
        command("title", text="Keynote")
        command("message", text="Please wrap up")
        command("flash", 1)
        command("start")
        time.sleep(3)
        velmora_cpu = measure(velmora.pid)
        velmora_memory = peak_memory_mb(velmora.pid)

        chromium = subprocess.Popen(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                                     "--window-size=1920,1080", f"--user-data-dir={home}/chromium", "--no-first-run",
                                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                     "--remote-debugging-port=0", f"http://127.0.0.1:{PORT}/display"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        time.sleep(5)
        chromium_cpu = measure(chromium.pid)
    finally:
        for process in (chromium, velmora):
            if process:
                stop(process)
        server.terminate()
        server.wait(timeout=10)
        shutil.rmtree(home, ignore_errors=True)

    print(f"Velmora (both windows, 1920x1080): {velmora_cpu:.1f} % of one core over {SECONDS:.0f} s, "
          f"peak memory {velmora_memory:.0f} MB")
    print(f"chromium /display (1920x1080):    {chromium_cpu:.1f} % of one core over {SECONDS:.0f} s")


if __name__ == "__main__":
    main()
