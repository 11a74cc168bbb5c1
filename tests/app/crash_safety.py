#!/usr/bin/env python3
"""Crash safety: the headless program is killed with SIGKILL at random moments while commands stream
in, and started again, 200 times. After every kill the state file is a whole JSON object (never moved
aside as unreadable) holding the newest state the server had served before the kill, or a newer one,
and the next start serves what the file holds. Talks to 127.0.0.1 only; every wait is bounded."""

import http.client
import json
import os
import random
import re
import signal
import subprocess
import sys
import tempfile
import threading
import time

VELMORA = sys.argv[1]
KILLS = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 200
# While the server is handed each state before it is on disk, a kill can lose states already served:
# with this flag such losses are counted and shown instead of failing the test.
SERVED_MAY_BE_LOST = "--served-may-be-lost" in sys.argv
LINE = re.compile(r"^Open http://127\.0\.0\.1:(\d+)/ on another device\. Control code: (\d{6})$")
BASE_PORT = 20000 + (os.getpid() * 13) % 30000


class Run:
    """One life of the program: the process, its port and code, and the newest state served to us."""

    def __init__(self, home, seed):
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        self.process = subprocess.Popen([VELMORA, "--headless", "--loopback", "--port", str(BASE_PORT)],
                                        env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.random = random.Random(seed)
        self.lock = threading.Lock()
        self.killed = False
        self.served_rev = None  # the highest rev in a /state reply received whole before the kill
        self.first_served = None
        self.port = None
        self.code = None

    def wait_until_ready(self, limit=20):
        deadline = time.time() + limit
        while time.time() < deadline:
            line = self.process.stdout.readline().strip()
            match = LINE.match(line)
            if match:
                self.port, self.code = int(match.group(1)), match.group(2)
                return
            if self.process.poll() is not None:
                break
        raise AssertionError("no join line from the program")

    def kill(self):
        with self.lock:
            self.killed = True
            self.process.send_signal(signal.SIGKILL)
        self.process.wait(timeout=10)

    def request(self, method, path, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=3)
        try:
            connection.request(method, path, body=body)
            reply = connection.getresponse()
            return reply.status, reply.read()
        finally:
            connection.close()

    def served(self):
        status, body = self.request("GET", "/state")
        assert status == 200, status
        return json.loads(body)["data"]["state"]

    def stream(self):
        """Commands and polls until the program is gone."""
        n = 0
        while True:
            n += 1
            choice = self.random.randrange(4)
            if choice == 0:
                command = {"op": "message", "text": f"Message {n} " + "x" * self.random.randrange(150)}
            elif choice == 1:
                command = {"op": "title", "text": f"Title {n}"}
            elif choice == 2:
                command = {"op": "add", "value": 1}
            else:
                command = {"op": "toggle"}
            try:
                self.request("POST", f"/cmd?code={self.code}", json.dumps(command).encode())
                rev = self.served()["rev"]
            except (OSError, http.client.HTTPException, ValueError, AssertionError):
                with self.lock:
                    if self.killed:
                        return
                time.sleep(0.005)
                continue
            with self.lock:
                if self.killed:
                    return
                if self.first_served is None:
                    self.first_served = rev
                self.served_rev = rev if self.served_rev is None else max(self.served_rev, rev)


def read_file(folder, kill):
    """The rev of the state file after a kill; None when there is no file yet."""
    names = os.listdir(folder) if os.path.isdir(folder) else []
    unreadable = [name for name in names if ".unreadable-" in name]
    assert not unreadable, f"kill {kill}: the state file was moved aside: {unreadable}"
    path = os.path.join(folder, "Velmora.json")
    if not os.path.exists(path):
        return None
    with open(path, "rb") as file:
        saved = json.loads(file.read())
    assert isinstance(saved, dict) and isinstance(saved.get("state"), dict), f"kill {kill}: not a saved record"
    return saved["state"]["rev"]


def main():
    seed = int(os.environ.get("CRASH_SEED", time.time()))
    rng = random.Random(seed)
    file_rev = None  # what the file held after the last kill
    early = 0
    losses = []
    with tempfile.TemporaryDirectory() as home:
        folder = os.path.join(home, "data", "Velmora")
        for kill in range(1, KILLS + 1):
            run = Run(home, rng.randrange(1 << 30))
            try:
                if kill > 1 and rng.random() < 0.1:
                    # Some kills land while the program is still starting: loading, settling, first write.
                    time.sleep(rng.uniform(0, 0.08))
                    early += 1
                    run.kill()
                    after = read_file(folder, kill)
                    assert after is not None and after >= file_rev, \
                        f"kill {kill} (while starting): the file went from rev {file_rev} to {after}"
                    file_rev = after
                    continue
                run.wait_until_ready()
                on_start = run.served()["rev"]
                assert file_rev is None or on_start >= file_rev, \
                    f"kill {kill}: started with rev {on_start}, the file held {file_rev}"
                streamer = threading.Thread(target=run.stream, daemon=True)
                streamer.start()
                time.sleep(rng.uniform(0.02, 0.4))
                run.kill()
                streamer.join(timeout=10)
                assert not streamer.is_alive(), "the client did not stop"
                after = read_file(folder, kill)
                assert after is not None and after >= on_start, \
                    f"kill {kill}: the file holds rev {after}, older than the rev {on_start} of the start"
                if run.served_rev is not None and after < run.served_rev:
                    message = f"kill {kill}: the file holds rev {after}, but rev {run.served_rev} had been served"
                    assert SERVED_MAY_BE_LOST, message + f" (CRASH_SEED={seed})"
                    losses.append(run.served_rev - after)
                file_rev = after
            finally:
                if run.process.poll() is None:
                    run.process.kill()
                    run.process.wait(timeout=10)
    print(f"crash safety: {KILLS} kills ({early} while starting), the file always whole, never moved aside and "
          f"never older than at the start before; newest rev on disk {file_rev}")
    if losses:
        print(f"served states lost: after {len(losses)} of the kills, up to {max(losses)} revs the server had "
              "served were not on disk (allowed by --served-may-be-lost)")
    else:
        print("every state the server had served before a kill was on disk")


if __name__ == "__main__":
    main()
