#!/usr/bin/env python3
"""Velmora under a real Wayland compositor: sway's headless backend with two outputs of 1280x720
side by side (HEADLESS-1 at the left, HEADLESS-2 at the right), Velmora on QT_QPA_PLATFORM=wayland.

- --show-display puts the display full screen on HEADLESS-2 and the operator window on HEADLESS-1;
- killed with SIGKILL and started again, the display goes back to HEADLESS-2;
- started with one output (remembering the stage screen, or asked for the display), the display
  covers nothing, and an output made with `swaymsg create_output` receives it within 3 seconds.

Where windows are is read from `swaymsg -t get_tree`; `grim` takes pictures of the outputs into
VELMORA_SCREEN_PICTURES when that names a folder. sway refuses to run as root, so sway and Velmora
run as nobody (when the test runs as root) in a folder of their own holding a copy of the program.
The test is skipped (exit 77) only when sway cannot start. Only 127.0.0.1 is served; every wait is bounded; every process is
stopped."""

import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

VELMORA = sys.argv[1]
PICTURES = os.environ.get("VELMORA_SCREEN_PICTURES")
SKIP = 77
NOBODY = 65534
AS_ROOT = os.geteuid() == 0
AS_NOBODY = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] if AS_ROOT else []
BASE_PORT = 20000 + (os.getpid() * 13) % 30000
COME_BACK_SECONDS = 3
OPERATOR = "Velmora"
DISPLAY = "Velmora Display"


class CannotStart(Exception):
    pass


def owned_folder(path):
    os.makedirs(path, exist_ok=True)
    if AS_ROOT:
        os.chown(path, NOBODY, NOBODY)
    os.chmod(path, 0o700)
    return path


class Sway:
    """sway on the headless backend, as nobody, with its runtime folder in `home`."""

    def __init__(self, home, outputs):
        self.home = home
        self.runtime = owned_folder(os.path.join(home, f"run-{outputs}-{time.monotonic_ns()}"))
        config = os.path.join(home, "sway.conf")
        with open(config, "w") as file:
            file.write("xwayland disable\n"
                       "output HEADLESS-1 resolution 1280x720 position 0 0\n"
                       "output HEADLESS-2 resolution 1280x720 position 1280 0\n")
        os.chmod(config, 0o644)
        env = {"PATH": "/usr/bin:/bin", "HOME": home, "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_HEADLESS_OUTPUTS": str(outputs), "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        self.log = open(os.path.join(home, "sway.log"), "ab")
        self.process = subprocess.Popen(AS_NOBODY + ["sway", "-c", config], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        deadline = time.time() + 15
        self.socket = self.wayland = None
        while time.time() < deadline and self.process.poll() is None:
            sockets = glob.glob(os.path.join(self.runtime, "sway-ipc.*.sock"))
            displays = [name for name in os.listdir(self.runtime) if name.startswith("wayland-")
                        and not name.endswith(".lock")]
            if sockets and displays:
                self.socket, self.wayland = sockets[0], displays[0]
                try:
                    if len(self.outputs()) == outputs:
                        return
                except (subprocess.SubprocessError, ValueError):
                    pass
            time.sleep(0.1)
        self.stop()
        with open(os.path.join(home, "sway.log"), errors="replace") as file:
            tail = file.read()[-600:]
        raise CannotStart(f"sway did not start with {outputs} headless outputs:\n{tail}")

    def msg(self, *arguments):
        result = subprocess.run(AS_NOBODY + ["swaymsg", "-s", self.socket, "-r", *arguments], capture_output=True,
                                text=True, timeout=10)
        if result.returncode != 0:
            raise subprocess.SubprocessError(f"swaymsg {' '.join(arguments)}: {result.stdout}{result.stderr}")
        return json.loads(result.stdout) if result.stdout.strip() else None

    def outputs(self):
        return {output["name"]: output["rect"] for output in self.msg("-t", "get_outputs") if output["active"]}

    def windows(self):
        """Each window by title: its output, whether it is full screen, its rectangle."""
        found = {}

        def walk(node, output):
            if node.get("type") == "output":
                output = node["name"]
            if node.get("type") in ("con", "floating_con") and node.get("name") in (OPERATOR, DISPLAY):
                found[node["name"]] = {"output": output, "fullscreen": node.get("fullscreen_mode", 0) != 0,
                                       "rect": node["rect"], "visible": node.get("visible", True)}
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, output)

        walk(self.msg("-t", "get_tree"), None)
        return found

    def picture(self, output, name):
        if not PICTURES:
            return
        os.makedirs(PICTURES, exist_ok=True)
        inside = os.path.join(self.home, name + ".png")
        subprocess.run(AS_NOBODY + ["grim", "-o", output, inside], env=self.client_env(), timeout=20, check=True)
        shutil.copyfile(inside, os.path.join(PICTURES, name + ".png"))

    def client_env(self):
        return {"PATH": "/usr/bin:/bin", "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime,
                "WAYLAND_DISPLAY": self.wayland}

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout=10)
        self.log.close()


def wait_for(condition, seconds, step=0.1):
    deadline = time.time() + seconds
    while True:
        value = condition()
        if value or time.time() >= deadline:
            return value
        time.sleep(step)


class Velmora:
    def __init__(self, sway, home, program, *options):
        env = dict(sway.client_env(), QT_QPA_PLATFORM="wayland", XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "data"), LANG="C.UTF-8")
        self.process = subprocess.Popen(AS_NOBODY + [program, "--loopback", "--port", str(BASE_PORT), *options],
                                        env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        cwd=home)

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(timeout=10)
        return self.process.returncode


def placed(sway, output):
    """True when the display is full screen on `output` and the operator window is on another one."""
    windows = sway.windows()
    display, operator = windows.get(DISPLAY), windows.get(OPERATOR)
    return bool(display and operator and display["fullscreen"] and display["output"] == output
                and operator["output"] != output)


def remembered(home):
    path = os.path.join(home, "config", "Velmora", "Velmora.conf")
    if not os.path.exists(path):
        return None
    for line in open(path):
        if line.startswith("displayScreen="):
            return line.split("=", 1)[1].strip()
    return None


def one_output_then_a_new_one(root, program, home, options, label):
    """Starts Velmora on a single output; the display must cover nothing until a new output comes
    and then be full screen there within COME_BACK_SECONDS."""
    sway = Sway(root, 1)
    velmora = None
    try:
        velmora = Velmora(sway, home, program, *options)
        assert wait_for(lambda: OPERATOR in sway.windows(), 20), f"{label}: no operator window"
        time.sleep(2)  # time enough to go full screen, were it to
        windows = sway.windows()
        assert DISPLAY not in windows, f"{label}: the display covers the only output: {windows}"
        assert velmora.process.poll() is None, f"{label}: Velmora ended"
        sway.picture("HEADLESS-1", f"wayland-{label}-1-one-output")

        before = set(sway.outputs())
        sway.msg("create_output")
        started = time.time()
        new = wait_for(lambda: set(sway.outputs()) - before, 5)
        assert len(new) == 1, f"{label}: create_output made {new}"
        new = new.pop()
        arrived = wait_for(lambda: placed(sway, new), COME_BACK_SECONDS + 2, step=0.05)
        took = time.time() - started
        assert arrived and took <= COME_BACK_SECONDS, \
            f"{label}: the display reached {new} after {took:.1f} s: {sway.windows()}"
        print(f"{label}: the display was full screen on the new output {new} after {took:.2f} s")
        sway.picture("HEADLESS-1", f"wayland-{label}-2-operator")
        sway.picture(new, f"wayland-{label}-3-new-output")
        assert velmora.stop() == 0
    finally:
        if velmora:
            velmora.stop(signal.SIGKILL)
        sway.stop()


def main():
    missing = [name for name in ("sway", "swaymsg", "grim", "setpriv") if not shutil.which(name)]
    if missing:
        print(f"Not installed: {', '.join(missing)} (scripts/packages.txt lists them).")
        return 1
    root = tempfile.mkdtemp(prefix="velmora-wayland-")
    try:
        owned_folder(root)
        program = os.path.join(root, "velmora")
        shutil.copyfile(VELMORA, program)
        os.chmod(program, 0o755)
        try:
            sway = Sway(root, 2)
        except CannotStart as problem:
            print(f"{problem}\nThe Wayland compositor cannot start here; skipped.")
            return SKIP

        home = owned_folder(os.path.join(root, "home"))
        velmora = None
        try:
            assert set(sway.outputs()) == {"HEADLESS-1", "HEADLESS-2"}, sway.outputs()
            velmora = Velmora(sway, home, program, "--show-display")
            assert wait_for(lambda: placed(sway, "HEADLESS-2"), 20), f"not full screen on HEADLESS-2: {sway.windows()}"
            windows = sway.windows()
            assert windows[OPERATOR]["output"] == "HEADLESS-1" and not windows[OPERATOR]["fullscreen"], windows
            assert windows[DISPLAY]["rect"] == sway.outputs()["HEADLESS-2"], windows
            assert wait_for(lambda: remembered(home) == "HEADLESS-2", 5)
            sway.picture("HEADLESS-1", "wayland-1-operator-output")
            sway.picture("HEADLESS-2", "wayland-2-display-output")

            velmora.stop(signal.SIGKILL)
            assert wait_for(lambda: not sway.windows(), 10), "the windows outlived Velmora"
            velmora = Velmora(sway, home, program)
            assert wait_for(lambda: placed(sway, "HEADLESS-2"), 20), f"the display did not come back: {sway.windows()}"
            assert velmora.stop() == 0
            assert remembered(home) == "HEADLESS-2"
        finally:
            if velmora:
                velmora.stop(signal.SIGKILL)
            sway.stop()

        # The same home remembers HEADLESS-2; a fresh one asks for the display at start.
        one_output_then_a_new_one(root, program, home, [], "remembered")
        fresh = owned_folder(os.path.join(root, "fresh"))
        one_output_then_a_new_one(root, program, fresh, ["--show-display"], "asked")
    except CannotStart as problem:
        print(f"{problem}\nThe Wayland compositor cannot start here; skipped.")
        return SKIP
    finally:
        shutil.rmtree(root, ignore_errors=True)
    print("wayland screens: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
