#!/usr/bin/env python3
"""The headless join line follows the network, in a private network namespace of the test's own.

The namespace starts with loopback only; then a veth pair appears whose inner end is named eth0 and
gets an address, then another address in place of the first, then none. After each step the program
must print the new way to join within a few seconds, by itself, and the printed link must answer.
Only documentation addresses (192.0.2.0/24, 198.51.100.0/24) are used, and only inside the namespace.
Exit status 77 (skipped) where the kernel gives no unprivileged network namespace."""

import os
import re
import selectors
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

VELMORA = os.path.abspath(sys.argv[1])
INSIDE = len(sys.argv) > 2 and sys.argv[2] == "--inside"
BASE_PORT = 20000 + (os.getpid() * 11) % 30000
# The longest a new way to join may take to be printed.
WITHIN_SECONDS = 3.0


def ip(*args):
    subprocess.run(["ip", *args], check=True, timeout=10)


class Program:
    def __init__(self, home):
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"))
        self.process = subprocess.Popen([VELMORA, "--headless", "--port", str(BASE_PORT)], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.selector = selectors.DefaultSelector()
        self.selector.register(self.process.stdout, selectors.EVENT_READ)

    def next_line(self, seconds):
        """The next line the program prints within `seconds`, or None."""
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0 or not self.selector.select(timeout=left):
                return None
            line = self.process.stdout.readline()
            if not line:
                raise AssertionError("the program ended: status %s" % self.process.wait(timeout=5))
            return line.rstrip("\n")

    def stop(self):
        self.process.terminate()
        try:
            code = self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            raise AssertionError("the program did not end at once on SIGTERM")
        assert code == 0, code


def expect(program, pattern, what, seconds=WITHIN_SECONDS):
    began = time.monotonic()
    line = program.next_line(seconds)
    assert line is not None, "nothing printed within %.1f s after %s" % (seconds, what)
    match = re.fullmatch(pattern, line)
    assert match, "after %s: %r" % (what, line)
    print("%-40s %.2f s  %s" % (what, time.monotonic() - began, line))
    return match


def answers(address, port):
    with urllib.request.urlopen("http://%s:%d/state" % (address, port), timeout=5) as reply:
        return reply.status == 200


def inside():
    ip("link", "set", "lo", "up")
    with tempfile.TemporaryDirectory() as home:
        program = Program(home)
        try:
            first = expect(program, r"Listening on port (\d+), but no network was found\. Control code: (\d{6})",
                           "start without a network", seconds=15)
            port, code = int(first.group(1)), first.group(2)
            joined = r"Open http://%s:%d/ on another device\. Control code: " + code
            nothing = r"Listening on port %d, but no network was found\. Control code: %s" % (port, code)

            ip("link", "add", "eth0", "type", "veth", "peer", "name", "veth1")
            ip("link", "set", "veth1", "up")
            ip("link", "set", "eth0", "up")
            ip("address", "add", "192.0.2.10/24", "dev", "eth0")
            expect(program, joined % (re.escape("192.0.2.10"), port), "an address appeared")
            assert answers("192.0.2.10", port)

            ip("address", "add", "198.51.100.7/24", "dev", "eth0")
            ip("address", "del", "192.0.2.10/24", "dev", "eth0")
            expect(program, joined % (re.escape("198.51.100.7"), port), "the address changed")
            assert answers("198.51.100.7", port)

            ip("address", "del", "198.51.100.7/24", "dev", "eth0")
            expect(program, nothing, "the address went away")

            # Nothing changes for the program when the network does not: no line is repeated.
            ip("link", "set", "veth1", "down")
            assert program.next_line(1.0) is None
        finally:
            program.stop()


def main():
    if INSIDE:
        inside()
        return 0
    for tool in ("unshare", "ip"):
        if shutil.which(tool) is None:
            print(tool + " is missing (iproute2, util-linux): skipped")
            return 77
    probe = subprocess.run(["unshare", "-rn", "true"], capture_output=True, text=True, timeout=10)
    if probe.returncode != 0:
        print("no unprivileged network namespace here: skipped (" + probe.stderr.strip() + ")")
        return 77
    # The namespace ends with the last process in it, the program included.
    return subprocess.run(["unshare", "-rn", sys.executable, os.path.abspath(__file__), VELMORA, "--inside"],
                          timeout=120).returncode


if __name__ == "__main__":
    sys.exit(main())
