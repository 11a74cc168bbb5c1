#!/usr/bin/env python3
"""How the program starts, as a user would start it, in temporary homes, over 127.0.0.1 only, every
wait bounded, every process stopped:

- Qt's own options (-platform, -style, -reverse, -qwindowgeometry) are taken beside Velmora's;
- a display is DISPLAY or WAYLAND_DISPLAY: without one Velmora runs headless whatever QT_QPA_PLATFORM
  says, and says so on standard error, unless a platform is named with -platform;
- SIGTERM ends a window run at once with status 0, even while the countdown runs (nothing asks);
- a second start with windows brings the running window forward and exits 0; a headless second
  start says "Velmora is already running." and exits 1."""

import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

VELMORA = sys.argv[1]
BASE_PORT = 20000 + (os.getpid() * 17) % 30000
LINE = re.compile(r"^Open http://127\.0\.0\.1:(\d+)/ on another device\. Control code: (\d{6})$")


def environment(home, **extra):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_RUNTIME_DIR=home)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    env.update(extra)
    return env


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if condition():
            return True
        time.sleep(0.1)
    return False


def request(port, path, body=None):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body,
                                 method="POST" if body is not None else "GET")
    with urllib.request.urlopen(req, timeout=5) as reply:
        return reply.read()


def serving(port):
    try:
        return b'"state"' in request(port, "/state")
    except OSError:
        return False


def control_code(home):
    with open(os.path.join(home, "config", "Velmora", "Velmora.conf")) as f:
        match = re.search(r"^pairCode=(\d{6})$", f.read(), re.M)
    return match.group(1)


def stop(process):
    if process.poll() is None:
        process.kill()
        process.wait(timeout=10)


def window_run_takes_qt_options_quits_on_sigterm_and_comes_forward():
    with tempfile.TemporaryDirectory() as home:
        port = BASE_PORT
        first = subprocess.Popen([VELMORA, "-platform", "offscreen", "-style", "fusion", "-reverse",
                                  "-qwindowgeometry", "1000x700+0+0", "--loopback", "--port", str(port)],
                                 env=environment(home), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert wait_for(lambda: serving(port) or first.poll() is not None, 30), "no server"
            assert first.poll() is None, first.communicate()
            # A running countdown: quitting would ask the operator, but a signal never asks.
            code = control_code(home)
            body = json.dumps({"op": "toggle"}).encode()
            assert request(port, f"/cmd?code={code}", body) == b'{"ok":true}'
            assert wait_for(lambda: json.loads(request(port, "/state"))["data"]["state"]["running"], 5)

            # A second start with windows: the running window comes forward, the start ends with 0.
            second = subprocess.run([VELMORA, "-platform", "offscreen", "--loopback", "--port", str(port + 40)],
                                    env=environment(home, XDG_ACTIVATION_TOKEN="token-1"), capture_output=True,
                                    text=True, timeout=20)
            assert second.returncode == 0, second
            assert "already running" not in second.stderr, second.stderr
            # A headless second start: today's sentence and status 1.
            third = subprocess.run([VELMORA, "--headless", "--loopback", "--port", str(port + 40)],
                                   env=environment(home), capture_output=True, text=True, timeout=20)
            assert third.returncode == 1, third
            assert third.stderr.strip() == "Velmora is already running.", third.stderr
            assert first.poll() is None

            first.send_signal(signal.SIGTERM)
            assert first.wait(timeout=10) == 0, "SIGTERM ends the window run cleanly"
            out, err = first.communicate(timeout=5)
            assert "Unknown option" not in err and "velmora:" not in err, err
            with open(os.path.join(home, "data", "Velmora", "Velmora.json")) as f:
                assert json.load(f)["state"]["running"], "the running countdown was kept"
        finally:
            stop(first)


def no_display_means_headless_whatever_qt_qpa_platform_says():
    for platform in ("wayland", "offscreen", "xcb"):
        with tempfile.TemporaryDirectory() as home:
            program = subprocess.Popen([VELMORA, "--loopback", "--port", str(BASE_PORT + 80), "-style", "fusion"],
                                       env=environment(home, QT_QPA_PLATFORM=platform), stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE, text=True)
            try:
                line = program.stdout.readline().strip()
                assert LINE.match(line), (platform, line, program.poll())
                program.send_signal(signal.SIGTERM)
                assert program.wait(timeout=10) == 0
                err = program.stderr.read()
                assert "no display" in err and f"QT_QPA_PLATFORM={platform} is not used" in err, err
            finally:
                stop(program)
    # With a platform named on the command line the windows open without a display (a kiosk).
    with tempfile.TemporaryDirectory() as home:
        port = BASE_PORT + 120
        program = subprocess.Popen([VELMORA, "-platform", "offscreen", "--loopback", "--port", str(port)],
                                   env=environment(home), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            assert wait_for(lambda: serving(port) or program.poll() is not None, 30)
            assert program.poll() is None
            program.send_signal(signal.SIGTERM)
            assert program.wait(timeout=10) == 0
            out, err = program.communicate(timeout=5)
            assert out == "", "a window run prints no join line"
            assert "no display" not in err, err
        finally:
            stop(program)


def velmora_options_take_no_name_qt_uses():
    # Qt (xcb) takes these out of the command line before Velmora could see them.
    help_text = subprocess.run([VELMORA, "--help"], env=environment(tempfile.gettempdir()), capture_output=True,
                               text=True, timeout=20).stdout
    names = set(re.findall(r"--([a-z][a-z-]*)", help_text))
    qt_names = {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
                "qwindowtitle", "reverse", "session", "style", "stylesheet", "widgetcount", "display", "name",
                "title", "geometry", "nograb", "dograb", "sync", "visual"}
    assert names, help_text
    assert not names & qt_names, names & qt_names


def main():
    velmora_options_take_no_name_qt_uses()
    no_display_means_headless_whatever_qt_qpa_platform_says()
    window_run_takes_qt_options_quits_on_sigterm_and_comes_forward()
    print("start-up: Qt options, the display rule, SIGTERM and the second start behave")


if __name__ == "__main__":
    main()
