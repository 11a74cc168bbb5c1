#!/usr/bin/env python3
"""End to end: the headless program in a temporary home, driven over HTTP on 127.0.0.1 only.

A command posted with the control code starts the timer; the state file brings the running timer
back after a restart. Every wait is bounded; the program is always stopped."""

import json
import os
import re
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

VELMORA = sys.argv[1]
LINE = re.compile(r"^Open http://127\.0\.0\.1:(\d+)/ on another device\. Control code: (\d{6})$")


# A base port of this run's own, so that tests running side by side never meet each other's server.
BASE_PORT = 20000 + (os.getpid() * 7) % 30000


def start(home):
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"))
    process = subprocess.Popen([VELMORA, "--headless", "--loopback", "--port", str(BASE_PORT)], env=env,
                               stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
    deadline = time.time() + 15
    while time.time() < deadline:
        line = process.stdout.readline().strip()
        match = LINE.match(line)
        if match:
            return process, int(match.group(1)), match.group(2)
        if process.poll() is not None:
            break
    process.kill()
    raise AssertionError("no join line from the program: " + process.stderr.read())


def request(port, path, method="GET", body=None):
    req = urllib.request.Request(f"http://127.0.0.1:{port}{path}", data=body, method=method)
    try:
        with urllib.request.urlopen(req, timeout=5) as reply:
            return reply.status, reply.headers.get("Content-Type"), reply.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers.get("Content-Type"), error.read()


def state(port):
    status, kind, body = request(port, "/state")
    assert status == 200 and kind == "application/json", (status, kind)
    envelope = json.loads(body)
    return envelope["now"], envelope["data"]["state"]


def stop(process):
    process.terminate()
    try:
        code = process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        raise AssertionError("the program did not end at once on SIGTERM")
    assert code == 0, code


def main():
    help_text = subprocess.run([VELMORA, "--help"], capture_output=True, text=True, timeout=10)
    assert help_text.returncode == 0 and "--headless" in help_text.stdout, help_text
    version = subprocess.run([VELMORA, "--version"], capture_output=True, text=True, timeout=10)
    assert version.returncode == 0 and version.stdout.startswith("Velmora "), version
    for bad in (["--bogus"], ["--port"], ["--port", "0"], ["--port", "70000"], ["--port", "12ab"]):
        wrong = subprocess.run([VELMORA, *bad], capture_output=True, text=True, timeout=10)
        assert wrong.returncode == 2, (bad, wrong)

    with tempfile.TemporaryDirectory() as home:
        process, port, code = start(home)
        try:
            status, kind, page = request(port, "/")
            assert status == 200 and kind == "text/html; charset=utf-8" and b"<html" in page, (status, kind)
            _, before = state(port)
            assert before["running"] is False

            wrong_code = "000000" if code != "000000" else "111111"
            status, _, body = request(port, f"/cmd?code={wrong_code}", "POST", b'{"op":"start"}')
            assert (status, body) == (403, b'{"ok":false}'), (status, body)
            status, _, body = request(port, f"/cmd?code={code}", "POST", b'{"op":"start"}')
            assert (status, body) == (200, b'{"ok":true}'), (status, body)

            deadline = time.time() + 3
            while time.time() < deadline:
                _, running = state(port)
                if running["running"]:
                    break
                time.sleep(0.05)
            assert running["running"] is True and running["rev"] == before["rev"] + 1, running
        finally:
            stop(process)

        saved = os.path.join(home, "data", "Velmora", "Velmora.json")
        assert json.load(open(saved))["state"]["running"] is True

        process, port2, code2 = start(home)
        try:
            assert code2 == code, "the control code is kept across starts"
            _, again = state(port2)
            assert again["running"] is True and again["startedAt"] == running["startedAt"], again
        finally:
            stop(process)
    print("headless end-to-end: all checks passed")


if __name__ == "__main__":
    main()
