#!/usr/bin/python3
"""How long "Back to Chart" (Ctrl+Shift+H, real key events) takes to reach
the service while a hostile page or local client keeps the shell busy: from
just before the key press to the stand-in seeing the request for the chart.

    cd bench/hostile && ../../tests/display/with-display --wm env \\
        E2E_BUILD_DIR=$PWD/../../build/ci E2E_CERT_DIR=$PWD/../../build/ci/standin \\
        /usr/bin/python3 menu_delay.py [-v] [MenuDelay.test_call_flood]

Runs on the end-to-end harness (tests/e2e/harness.py): the installed
executable, the stand-in, the recording browser. Prints one line per case:
the median and worst of ROUNDS presses, and the UI process's resident
memory. Not a test: it asserts nothing about time.

test_count_flood interleaves: each round presses once on a quiet page and
once right after a page has made many calls of 60 kB (under the page's size
cap), and prints each round's ratio. BENCH_COUNT_FLOODS picks the floods,
as WHO:CALLS pairs (WHO is "foreign" for a page of another site, or
"service"; CALLS a number, "sustained" for calls that go on while the
key is pressed, "frames" for that from 16 frames of the page, or "busy"
and "busy-frames" for the same work in the page without a call); the
default is foreign:2000,foreign:5000,service:20000,foreign:sustained,
foreign:frames.
"""

import os
import socket
import statistics
import sys
import threading
import time
import unittest
from urllib.parse import quote

_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(_HERE, "..", "..", "tests", "e2e"))

from harness import APP_ID, ORIGIN, ShellTestCase, desktop  # noqa: E402

ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
COUNT_FLOODS = os.environ.get("BENCH_COUNT_FLOODS",
                              "foreign:2000,foreign:5000,service:20000,foreign:sustained,"
                              "foreign:frames")
SITES = {"foreign": "https://evil.example", "service": ORIGIN}

# 300 calls of 900 kB each, all at once, from the page's load handler.
FLOOD = ("(function () { var big = 'x'.repeat(900 * 1024);"
         " for (var i = 0; i < 300; i++)"
         " window.__pvPlatform.invoke('window:minimize', {data: big}).catch(function () {});"
         " return 300; })()")


def count_flood(calls):
    """CALLS calls of 60 kB each, all at once, from the page's load handler;
    "sustained": 64 chains of such calls, each making the next as soon as the
    last is answered, until the page goes."""
    if calls == "sustained":
        return ("(function () { var data = 'x'.repeat(60 * 1024);"
                " function next() { window.__pvPlatform.invoke('window:minimize', {data: data})"
                ".catch(function () { setTimeout(next, 0); }); }"
                " for (var i = 0; i < 64; i++) next(); return 64; })()")
    if calls == "frames":
        # The same from 16 frames of the page: each document has its own share.
        return ("(function () { var data = 'x'.repeat(60 * 1024);"
                " function start(frame) { var platform = frame.contentWindow.__pvPlatform;"
                " function next() { platform.invoke('window:minimize', {data: data})"
                ".catch(function () { setTimeout(next, 0); }); }"
                " for (var i = 0; i < 4; i++) next(); }"
                " for (var f = 0; f < 16; f++) { var frame = document.createElement('iframe');"
                " frame.srcdoc = '<p>frame</p>'; frame.onload = start.bind(null, frame);"
                " document.body.appendChild(frame); } return 16; })()")
    if calls == "busy-frames":
        # The frames' own work, without a call.
        return ("(function () { var data = 'x'.repeat(60 * 1024);"
                " function start(frame) { var json = frame.contentWindow.JSON;"
                " function next() { json.parse(json.stringify({id: 1, name: 'window:minimize',"
                " args: {data: data}})); frame.contentWindow.setTimeout(next, 0); }"
                " for (var i = 0; i < 4; i++) next(); }"
                " for (var f = 0; f < 16; f++) { var frame = document.createElement('iframe');"
                " frame.srcdoc = '<p>frame</p>'; frame.onload = start.bind(null, frame);"
                " document.body.appendChild(frame); } return 16; })()")
    if calls == "busy":
        # The sustained flood's own work in the page, without a call: what
        # the page costs its web process alone.
        return ("(function () { var data = 'x'.repeat(60 * 1024);"
                " function next() { JSON.parse(JSON.stringify({id: 1, name: 'window:minimize',"
                " args: {data: data}})); setTimeout(next, 0); }"
                " for (var i = 0; i < 64; i++) next(); return 64; })()")
    return ("(function () { var data = 'x'.repeat(60 * 1024);"
            f" for (var i = 0; i < {int(calls)}; i++)"
            " window.__pvPlatform.invoke('window:minimize', {data: data}).catch(function () {});"
            f" return {calls}; }})()")


def rss_mib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return float("nan")


class MenuDelay(ShellTestCase):
    def press_back_to_chart(self):
        """Seconds from the key press to the chart's request."""
        desktop("focus", self.main_window(), check=True)
        since = self.service.last_seq()
        pressed = time.time()
        desktop("key", "ctrl+shift+h", check=True)
        request = self.service.wait_for(timeout=120, since=since, kind="request",
                                        path="/chart?source=desktop")
        return request["time"] - pressed

    def report(self, what, delays):
        print(f"{what}: median {statistics.median(delays) * 1000:.0f} ms,"
              f" worst {max(delays) * 1000:.0f} ms over {len(delays)} presses;"
              f" UI process RSS {rss_mib(self.shell.pid):.0f} MiB", flush=True)

    def leave_chart(self, path="/about"):
        since = self.service.last_seq()
        self.service.post_command(do="assign", to=path)
        self.wait_page("load", path.split("?")[0], since=since)

    def test_call_flood(self):
        self.start_shell()
        quiet = []
        for _ in range(ROUNDS):
            self.leave_chart()
            quiet.append(self.press_back_to_chart())
        self.report("no flood", quiet)
        flooded = []
        for _ in range(ROUNDS):
            since = self.service.last_seq()
            self.service.post_command(do="assign", to="/eval?js=" + quote(FLOOD))
            self.service.wait_for(timeout=120, since=since, kind="report", event="eval")
            flooded.append(self.press_back_to_chart())
        self.report("after 300 calls of 900 kB", flooded)

    def test_count_flood(self):
        self.start_shell()
        for flood in COUNT_FLOODS.split(","):
            who, calls = flood.split(":")
            quiet, flooded, ratios, rss = [], [], [], []
            for _ in range(ROUNDS):
                self.leave_chart()
                quiet.append(self.press_back_to_chart())
                since = self.service.last_seq()
                self.service.post_command(
                    do="assign", to=SITES[who] + "/eval?js=" + quote(count_flood(calls)))
                self.service.wait_for(timeout=120, since=since, kind="report", event="eval")
                flooded.append(self.press_back_to_chart())
                ratios.append(flooded[-1] / quiet[-1])
                rss.append(rss_mib(self.shell.pid))
            what = (f"a {who} page as busy as the {calls[5:] or 'sustained'} flood, without calls"
                    if calls.startswith("busy") else f"{calls} calls of 60 kB from a {who} page")
            self.report(f"{what}, quiet rounds", quiet)
            self.report(f"{what}, flooded rounds", flooded)
            print(f"{what}: flooded / quiet per round {', '.join(f'{r:.2f}' for r in ratios)};"
                  f" median {statistics.median(ratios):.2f};"
                  f" UI process RSS at most {max(rss):.0f} MiB", flush=True)

    def without_session_bus(self):
        # GApplication finds no bus; the shell's own socket takes over.
        # (a path in a folder that exists: the web process sandbox binds it)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.tmp.name, "no-bus")
        self.start_shell()
        return os.path.join(self.env["XDG_RUNTIME_DIR"], APP_ID + ".instance")

    def test_slow_instance_client(self):
        path = self.without_session_bus()
        quiet = []
        for _ in range(ROUNDS):
            self.leave_chart()
            quiet.append(self.press_back_to_chart())
        self.report("no session bus, no client", quiet)
        stop = threading.Event()

        def trickle():
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
                client.connect(path)
                client.sendall((8).to_bytes(4, "little"))
                while not stop.wait(3):
                    try:
                        client.sendall(b"x")
                    except OSError:
                        return

        slow = []
        for _ in range(ROUNDS):
            self.leave_chart()
            worker = threading.Thread(target=trickle)
            worker.start()
            slow.append(self.press_back_to_chart())
            stop.set()
            worker.join()
            stop.clear()
        self.report("a client sending a byte every 3 s", slow)

        idle = []
        for _ in range(ROUNDS):
            self.leave_chart()
            held = []
            for _ in range(10):
                client = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
                client.connect(path)
                held.append(client)
            idle.append(self.press_back_to_chart())
            for client in held:
                client.close()
        self.report("10 idle connections", idle)


if __name__ == "__main__":
    unittest.main()
