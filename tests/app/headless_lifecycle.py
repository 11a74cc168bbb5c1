#!/usr/bin/env python3
"""The headless program's life in a temporary home, over 127.0.0.1 only, every wait bounded:

- what browsers see is on disk: 100 rounds of change, wait until /state shows it, kill -9, restart;
- SIGHUP (the terminal closing) ends the program cleanly with the last change on disk;
- a second start on the same files says "Velmora is already running." and exits with status 1;
- a save that fails is reported once on standard error, and once more when saving works again."""

import json
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

VELMORA = sys.argv[1]
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 100
LINE = re.compile(r"^Open http://127\.0\.0\.1:(\d+)/ on another device\. Control code: (\d{6})$")
BASE_PORT = 20000 + (os.getpid() * 13) % 30000


class Program:
    def __init__(self, home, prefix=()):
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        self.process = subprocess.Popen([*prefix, VELMORA, "--headless", "--loopback", "--port", str(BASE_PORT)],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.errors = []
        deadline = time.time() + 15
        self.port = None
        while time.time() < deadline:
            line = self.process.stdout.readline().strip()
            match = LINE.match(line)
            if match:
                self.port, self.code = int(match.group(1)), match.group(2)
                break
            if self.process.poll() is not None:
                break
        if self.port is None:
            self.process.kill()
            raise AssertionError("no join line: " + self.process.stderr.read())
        # Standard error is read as it comes, so a line can be waited for.
        threading.Thread(target=self._read_errors, daemon=True).start()

    def _read_errors(self):
        for line in self.process.stderr:
            self.errors.append(line.rstrip("\n"))

    def request(self, path, body=None):
        req = urllib.request.Request(f"http://127.0.0.1:{self.port}{path}", data=body,
                                     method="POST" if body is not None else "GET")
        with urllib.request.urlopen(req, timeout=5) as reply:
            return reply.read()

    def state(self):
        return json.loads(self.request("/state"))["data"]["state"]

    def title(self, text):
        body = json.dumps({"op": "title", "text": text}).encode()
        assert self.request(f"/cmd?code={self.code}", body) == b'{"ok":true}'

    def wait_for(self, condition, what, limit=5):
        deadline = time.time() + limit
        while time.time() < deadline:
            if condition():
                return
            time.sleep(0.01)
        raise AssertionError("timed out waiting for " + what)

    def kill(self):
        self.process.kill()
        self.process.wait(timeout=5)


def saved_title(home):
    with open(os.path.join(home, "data", "Velmora", "Velmora.json")) as f:
        return json.load(f)["state"]["title"]


def save_then_kill(home):
    lost = 0
    previous = None
    for round in range(ROUNDS):
        program = Program(home)
        try:
            if previous is not None and program.state()["title"] != previous:
                lost += 1
            previous = f"Round {round}"
            program.title(previous)
            program.wait_for(lambda: program.state()["title"] == previous, "the change on /state")
        finally:
            program.kill()
    program = Program(home)
    try:
        if program.state()["title"] != previous:
            lost += 1
    finally:
        program.kill()
    print(f"save-then-kill: {ROUNDS} rounds, {lost} changes lost")
    assert lost == 0


def hangup_and_second_start(home):
    program = Program(home)
    try:
        second = subprocess.run([VELMORA, "--headless", "--loopback", "--port", str(BASE_PORT + 40)],
                                env=dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
                                         XDG_CONFIG_HOME=os.path.join(home, "config")),
                                capture_output=True, text=True, timeout=15)
        assert second.returncode == 1, second
        assert second.stderr.strip() == "Velmora is already running.", second.stderr
        program.title("Before the hang-up")
        program.process.send_signal(signal.SIGHUP)
        assert program.process.wait(timeout=5) == 0, "SIGHUP ends the program cleanly"
    except BaseException:
        program.kill()
        raise
    assert saved_title(home) == "Before the hang-up"


def save_problem_reported(home):
    # Root writes anywhere, so the program runs as an unprivileged user on a folder it owns, and
    # the folder is then made read-only.
    if os.geteuid() != 0 or not shutil.which("setpriv"):
        print("save problem: skipped (needs root and setpriv)")
        return
    nobody = pwd.getpwnam("nobody")
    os.chmod(home, 0o755)
    for folder in ("data", "data/Velmora", "config"):
        os.makedirs(os.path.join(home, folder), exist_ok=True)
    for root, dirs, files in os.walk(home):
        for name in dirs + files:
            os.chown(os.path.join(root, name), nobody.pw_uid, nobody.pw_gid)
    os.chown(home, nobody.pw_uid, nobody.pw_gid)
    program = Program(home, ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"])
    try:
        folder = os.path.join(home, "data", "Velmora")
        os.chmod(folder, 0o555)
        program.title("Not saved")
        problem = "Velmora cannot save the timer: its folder cannot be written to."
        program.wait_for(lambda: problem in program.errors, "the save problem on standard error")
        program.wait_for(lambda: program.state()["title"] == "Not saved", "browsers still following")
        os.chmod(folder, 0o755)
        program.wait_for(lambda: "Velmora saves the timer again." in program.errors, "the all-clear", limit=15)
        assert program.errors.count(problem) == 1, program.errors
        program.process.terminate()
        assert program.process.wait(timeout=5) == 0
    except BaseException:
        program.kill()
        raise
    assert saved_title(home) == "Not saved"


def main():
    with tempfile.TemporaryDirectory() as home:
        save_then_kill(home)
    with tempfile.TemporaryDirectory() as home:
        hangup_and_second_start(home)
    with tempfile.TemporaryDirectory() as home:
        save_problem_reported(home)
    print("headless lifecycle: all checks passed")


if __name__ == "__main__":
    main()
