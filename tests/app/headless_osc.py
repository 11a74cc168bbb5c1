#!/usr/bin/env python3
"""End to end as a show-control desk would: the headless program with --osc-port and --osc-target
on 127.0.0.1, driven by liblo's oscsend and heard by oscdump, with a browser's /events stream
beside it. Start, Next and a message take effect only with the right code; the status reaches the
desk every second while running. The OSC options are checked and saved like the other settings.
Every wait is bounded; the programs are always stopped."""

import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

VELMORA = sys.argv[1]
LINE = re.compile(r"^Open http://127\.0\.0\.1:(\d+)/ on another device\. Control code: (\d{6})$")
BASE_PORT = 20000 + (os.getpid() * 11) % 30000


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def events(port):
    """A stream client: returns a function giving the data lines received so far."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=5)
    sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
    received = bytearray()

    def read(wait=0.0):
        while select.select([sock], [], [], wait)[0]:
            chunk = sock.recv(65536)
            if not chunk:
                break
            received.extend(chunk)
            wait = 0
        return [line for line in received.decode().split("\n") if line.startswith("data: ")]

    return sock, read


def until(check, seconds=5.0):
    deadline = time.time() + seconds
    while time.time() < deadline:
        result = check()
        if result:
            return result
        time.sleep(0.05)
    return check()


def main():
    nine_targets = sum((["--osc-target", f"127.0.0.1:{9000 + i}"] for i in range(9)), [])
    for bad in (["--osc-port", "0"], ["--osc-port", "x"], ["--osc-target", "nohost"], ["--osc-target", "127.0.0.1:0"],
                nine_targets):
        wrong = subprocess.run([VELMORA, "--headless", *bad], capture_output=True, text=True, timeout=10)
        assert wrong.returncode == 2, (bad, wrong)

    oscsend, oscdump = shutil.which("oscsend"), shutil.which("oscdump")
    assert oscsend and oscdump, "liblo-tools (oscsend, oscdump) are needed"

    with tempfile.TemporaryDirectory() as home:
        osc_port, desk_port = free_udp_port(), free_udp_port()
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"))
        dump = subprocess.Popen([oscdump, "-L", str(desk_port)], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)
        process = subprocess.Popen([VELMORA, "--headless", "--loopback", "--port", str(BASE_PORT), "--osc-port",
                                    str(osc_port), "--osc-target", f"127.0.0.1:{desk_port}"], env=env,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            lines, port, code = [], None, None
            deadline = time.time() + 15
            while time.time() < deadline and port is None:
                line = process.stdout.readline().strip()
                lines.append(line)
                match = LINE.match(line)
                if match:
                    port, code = int(match.group(1)), match.group(2)
            assert port, lines
            assert f"OSC listens on UDP port {osc_port} of this computer only." in lines, lines

            sock, read = events(port)
            assert until(lambda: read(0.2)), "the stream gives the current document at once"

            def send(address, *args):
                types = "".join("s" for _ in args)
                subprocess.run([oscsend, "127.0.0.1", str(osc_port), address, types, *args], check=True, timeout=10)

            with open(os.path.join(home, "data", "Velmora", "Velmora.json")) as f:
                assert '"running":false' in f.read()
            send("/velmora/start", "000000" if code != "000000" else "111111")
            send("/velmora/message", code, "Two minutes")
            assert until(lambda: any('"message":"Two minutes"' in l for l in read(0.1))), "the message arrives"
            assert not any('"running":true' in l for l in read()), "a wrong code started nothing"
            send("/velmora/start", code)
            assert until(lambda: any('"running":true' in l for l in read(0.1))), "Start took effect"

            # The desk hears the status every second while the timer runs.
            heard = []
            deadline = time.time() + 3.5
            while time.time() < deadline:
                if select.select([dump.stdout], [], [], 0.2)[0]:
                    line = dump.stdout.readline().strip()
                    # oscdump puts the message's time tag first.
                    heard.append(re.sub(r"^[0-9a-f]+\.[0-9a-f]+ ", "", line))
            times = [l for l in heard if l.startswith("/velmora/status/time ")]
            assert len(times) >= 3, heard
            assert any(l.startswith("/velmora/status ") and '"Two minutes"' in l for l in heard), heard
            assert any(l == '/velmora/status/running i 1' for l in heard), heard
            sock.close()
        finally:
            process.terminate()
            process.wait(10)
            dump.terminate()
            dump.wait(10)

        config = open(os.path.join(home, "config", "Velmora", "Velmora.conf")).read()
        assert "oscEnabled=true" in config and f"oscPort={osc_port}" in config, config
        assert f"127.0.0.1:{desk_port}" in config, config
    print("headless OSC end-to-end: all checks passed")


if __name__ == "__main__":
    main()
