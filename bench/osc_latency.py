#!/usr/bin/env python3
"""OSC against headless Velmora on 127.0.0.1: how soon a command takes effect (sent as OSC, and in
the same run as today's HTTP POST /cmd), seen as the new document arriving on the /events stream,
50 samples each, p50/p95/max; then the status messages a desk receives while the timer runs (their
spacing) and at a change; and one command through liblo's own oscsend for good measure.
Usage: bench/osc_latency.py [velmora binary] [samples]"""

import os
import select
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
VELMORA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "src", "app", "velmora")
SAMPLES = int(sys.argv[2]) if len(sys.argv) > 2 else 50


def osc_string(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def osc_message(address, *args):
    types = "," + "".join("s" if isinstance(a, str) else "i" for a in args)
    body = b"".join(osc_string(a) if isinstance(a, str) else struct.pack(">i", a) for a in args)
    return osc_string(address) + osc_string(types) + body


def osc_read(packet):
    end = packet.index(b"\0")
    address = packet[:end].decode()
    at = (end + 4) & ~3
    tend = packet.index(b"\0", at)
    types = packet[at + 1:tend].decode()
    at = (tend + 4) & ~3
    values = []
    for t in types:
        if t == "s":
            e = packet.index(b"\0", at)
            values.append(packet[at:e].decode())
            at = (e + 4) & ~3
        elif t == "i":
            values.append(struct.unpack(">i", packet[at:at + 4])[0])
            at += 4
        elif t == "f":
            values.append(struct.unpack(">f", packet[at:at + 4])[0])
            at += 4
    return address, values


def free_udp_port():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


class Stream:
    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port))
        self.sock.sendall(b"GET /events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        self.buffer = b""

    def wait_for(self, needle, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            at = self.buffer.find(needle)
            if at >= 0:
                self.buffer = self.buffer[at + len(needle):]
                return time.monotonic()
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                return None
            chunk = self.sock.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk


def summary(values):
    values = sorted(values)
    pick = lambda p: values[min(len(values) - 1, int(p * len(values)))] * 1000
    return f"p50 {pick(0.5):5.1f} ms, p95 {pick(0.95):5.1f} ms, max {values[-1] * 1000:5.1f} ms"


def main():
    home = tempfile.mkdtemp(prefix="velmora-osc-")
    osc_port, desk_port = free_udp_port(), free_udp_port()
    desk = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    desk.bind(("127.0.0.1", desk_port))
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"))
    base = 20000 + (os.getpid() * 17) % 30000
    velmora = subprocess.Popen([VELMORA, "--headless", "--loopback", "--port", str(base), "--osc-port", str(osc_port),
                                "--osc-target", f"127.0.0.1:{desk_port}"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.DEVNULL, text=True)
    try:
        port = code = None
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and not port:
            line = velmora.stdout.readline()
            if line.startswith("Open http://127.0.0.1:"):
                port = int(line.split(":")[2].split("/")[0])
                code = line.strip()[-6:]
        if not port:
            sys.exit("Velmora did not start")
        stream = Stream(port)
        stream.wait_for(b"data: ")
        sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)

        def by_osc(text):
            sender.sendto(osc_message("/velmora/title", code, text), ("127.0.0.1", osc_port))

        def by_http(text):
            body = ('{"op":"title","text":"%s"}' % text).encode()
            urllib.request.urlopen(urllib.request.Request(f"http://127.0.0.1:{port}/cmd?code={code}", data=body),
                                   timeout=5).read()

        results = {}
        for name, send in (("HTTP POST /cmd (today)", by_http), ("OSC /velmora/title", by_osc)):
            delays = []
            for i in range(SAMPLES):
                text = f"{name[:4]}-{i}"
                began = time.monotonic()
                send(text)
                arrived = stream.wait_for(f'"title":"{text}"'.encode())
                if arrived is None:
                    sys.exit(f"{text} never took effect")
                delays.append(arrived - began)
                time.sleep(0.02)
            results[name] = delays
        print(f"command to effect (the new document on the stream), {SAMPLES} samples each:")
        for name, delays in results.items():
            print(f"  {name:24} {summary(delays)}")

        # What a desk hears: start the timer over OSC, then listen for five seconds.
        desk.setblocking(False)
        while True:
            try:
                desk.recv(65536)
            except BlockingIOError:
                break
        by = lambda address, *args: sender.sendto(osc_message(address, code, *args), ("127.0.0.1", osc_port))
        by("/velmora/set", 125)
        by("/velmora/warn", 123)
        time.sleep(0.3)
        started = time.monotonic()
        by("/velmora/start")
        whole, cues, times = [], [], []
        while time.monotonic() - started < 5:
            if select.select([desk], [], [], 0.1)[0]:
                address, values = osc_read(desk.recv(65536))
                if address == "/velmora/status":
                    whole.append(time.monotonic())
                    times.append(values[0])
                elif address.startswith("/velmora/cue/"):
                    cues.append((round(time.monotonic() - started, 2), address))
        gaps = [b - a for a, b in zip(whole, whole[1:])]
        print(f"status at a desk over 5 s of running: {len(whole)} /velmora/status messages, times "
              f"{' '.join(times)}; largest gap {max(gaps) * 1000:.0f} ms; cues {cues}")

        if shutil.which("oscsend"):
            began = time.monotonic()
            subprocess.run(["oscsend", "127.0.0.1", str(osc_port), "/velmora/title", "ss", code, "oscsend"], check=True)
            arrived = stream.wait_for(b'"title":"oscsend"')
            print(f"one title through oscsend (including starting the program): "
                  f"{(arrived - began) * 1000:.1f} ms" if arrived else "oscsend: no effect")
    finally:
        velmora.terminate()
        velmora.wait(10)
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
