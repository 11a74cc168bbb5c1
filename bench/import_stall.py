#!/usr/bin/env python3
"""How long a browser's /state poll waits while a running order of 256 KiB is imported: headless
Velmora on 127.0.0.1, one client polling /state every 10 ms, another posting the same 256 KiB CSV
(400 lines with long notes) to /import ten times, one after the other. Prints the longest and the
median /state time while imports run, and the same with no import for comparison.
Usage: bench/import_stall.py [velmora binary]"""

import http.client
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
VELMORA = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "build", "src", "app", "velmora")
PORT = 20000 + (os.getpid() * 17) % 30000
JOIN = re.compile(r"Open http://127\.0\.0\.1:(\d+)/ on another device\. Control code: (\d{6})")


def body():
    lines = ["Title,Time,Speaker,Notes"]
    note = "Lights down, music, then the speaker walks on from stage left; " * 9
    for i in range(400):
        lines.append(f"Talk number {i},5,Speaker {i},\"{note}\"")
    text = "\r\n".join(lines) + "\r\n"
    data = text.encode()
    pad = 262144 - len(data)
    assert pad >= 0, len(data)
    return data + b" " * pad  # trailing spaces: an empty record, read and ignored


def request(port, method, target, payload=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    started = time.perf_counter()
    connection.request(method, target, body=payload)
    reply = connection.getresponse()
    content = reply.read()
    connection.close()
    return time.perf_counter() - started, reply.status, content


def poll(port, stop, times):
    while not stop.is_set():
        elapsed, _, _ = request(port, "GET", "/state")
        times.append(elapsed)
        time.sleep(0.01)


def measure(port, code, imports):
    stop = threading.Event()
    times = []
    poller = threading.Thread(target=poll, args=(port, stop, times))
    poller.start()
    answers = []
    if imports:
        data = body()
        for _ in range(imports):
            elapsed, status, content = request(port, "POST", "/import?code=" + code, data)
            answers.append((round(elapsed, 3), status, content.decode()[:60]))
    else:
        time.sleep(3)
    stop.set()
    poller.join()
    return times, answers


def main():
    home = tempfile.mkdtemp(prefix="velmora-bench-")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"), XDG_CONFIG_HOME=os.path.join(home, "config"))
    child = subprocess.Popen([VELMORA, "--headless", "--loopback", "--port", str(PORT)], env=env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    try:
        port = code = None
        deadline = time.time() + 15
        while time.time() < deadline and port is None:
            line = child.stdout.readline()
            found = JOIN.search(line or "")
            if found:
                port, code = int(found.group(1)), found.group(2)
        if port is None:
            sys.exit("velmora gave no join line")
        quiet, _ = measure(port, code, 0)
        busy, answers = measure(port, code, 10)
        print(f"binary: {VELMORA}")
        print(f"/state with no import:      longest {max(quiet) * 1000:.1f} ms, median {statistics.median(quiet) * 1000:.1f} ms, {len(quiet)} polls")
        print(f"/state during 10 imports:   longest {max(busy) * 1000:.1f} ms, median {statistics.median(busy) * 1000:.1f} ms, {len(busy)} polls")
        print(f"first and last import answers (s, status, body): {answers[0]} ... {answers[-1]}")
    finally:
        child.terminate()
        try:
            child.wait(5)
        except subprocess.TimeoutExpired:
            child.kill()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
