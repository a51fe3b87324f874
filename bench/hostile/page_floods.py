#!/usr/bin/python3
"""What two floods of a hostile page cost the release build, interleaved
with quiet rounds (quiet, flood, quiet, flood ...):

- frames that come and go: a page of another site, in a frame of a service
  page, makes 10 srcdoc frames every 20 ms, each sending 4 calls of 60 kB
  and removed 50 ms later. The service page makes a call every 0.5 s;
  printed are those calls' answer times and the UI process's resident
  memory (at most during the round, and after Back to Chart).
- a fragment flood: a page of another site sets location.hash 200 times
  each millisecond; printed is how long Back to Chart (Ctrl+Shift+H, a real
  key event) takes to reach the service, and the UI process's memory.

Quiet rounds load the same pages without the flood. As root, on a display,
in a sealed network where the service's names and evil.example lead to the
stand-in (bench/sealed/net.py):

    tests/display/with-display --wm bench/sealed/net.py --other-host evil.example \\
        --standin 47613 -- bench/hostile/page_floods.py --standin 47613 \\
        --shell build/release/plotvane [--rounds 5] [--only calls|hash]

It starts the shell once, prints a line per round and a summary per case,
and asserts nothing.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import time
import urllib.request
from urllib.parse import quote

_HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(_HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tests", "standin"))
from client import read_events, wait_for_event  # noqa: E402

DESKTOP = os.path.join(ROOT, "tests", "display", "desktop")
SERVICE = "https://plotvane.com"
FOREIGN = "https://evil.example"

FRAMES_FLOOD = (
    "(function () { var data = 'x'.repeat(60 * 1024);"
    " setInterval(function () { for (var f = 0; f < 10; f++) {"
    " var frame = document.createElement('iframe'); frame.srcdoc = '<p>f</p>';"
    " frame.onload = function () { var platform = this.contentWindow.__pvPlatform;"
    " for (var i = 0; i < 4; i++)"
    " platform.invoke('window:minimize', {data: data}).catch(function () {}); };"
    " document.body.appendChild(frame);"
    " setTimeout(function (frame) { frame.remove(); }.bind(null, frame), 50); } }, 20);"
    " return 1; })()")

HASH_FLOOD = ("(setInterval(function () { for (var i = 0; i < 200; i++)"
              " location.hash = 'h' + Math.random(); }, 1), 1)")


def service_calls(flood, calls):
    """The service page's script: the foreign frame (when flooding), then
    `calls` calls half a second apart, each answer time reported."""
    frame = ("var frame = document.createElement('iframe'); frame.src = "
             f"'{FOREIGN}/eval?js=' + encodeURIComponent({FRAMES_FLOOD!r});"
             " document.body.appendChild(frame);") if flood else ""
    return ("(function () { " + frame + " var n = 0;"
            " function call() { var t = performance.now();"
            " window.__pvPlatform.invoke('window:minimize', {}).catch(function () {})"
            ".then(function () { fetch('/__report', {method: 'POST', body: JSON.stringify("
            "{event: 'call_answered', ms: performance.now() - t, n: n})});"
            f" if (++n < {calls}) setTimeout(call, 500); }}); }}"
            " setTimeout(call, 1000); return 1; })()")


class Bench:
    def __init__(self, port, shell):
        self.port = port
        self.seen = self.last_seq()
        self.log = open(os.path.join(os.environ.get("TMPDIR", "/tmp"),
                                     f"page_floods-{os.getpid()}.log"), "w")
        self.shell = subprocess.Popen([shell], stdout=self.log, stderr=subprocess.STDOUT,
                                      start_new_session=True)
        self.wait_for(kind="report", event="load", path="/chart", timeout=60)
        deadline = time.monotonic() + 30
        while not self.window():
            if time.monotonic() > deadline:
                raise RuntimeError("no shell window")
            time.sleep(0.1)

    def last_seq(self):
        events = read_events(self.port)
        return events[-1]["seq"] if events else 0

    def wait_for(self, timeout=60, since=None, **fields):
        event = wait_for_event(self.port, fields, self.seen if since is None else since, timeout)
        self.seen = event["seq"]
        return event

    def command(self, **command):
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/__command",
                                         data=json.dumps(command).encode(),
                                         headers={"Content-Type": "application/json"})
        with direct.open(request, timeout=10) as answer:
            answer.read()

    def window(self):
        done = subprocess.run([sys.executable, DESKTOP, "windows", "Plotvane"],
                              capture_output=True, text=True, check=False)
        windows = done.stdout.split()
        return windows[0] if windows else None

    def rss_mib(self):
        with open(f"/proc/{self.shell.pid}/status", encoding="ascii") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def load(self, url, path):
        since = self.last_seq()
        self.command(do="assign", to=url)
        self.wait_for(since=since, kind="report", event="eval", path=path)

    def back_to_chart(self):
        """Seconds from the key press to the chart's request."""
        subprocess.run([sys.executable, DESKTOP, "focus", self.window()], check=True)
        since = self.last_seq()
        pressed = time.time()
        subprocess.run([sys.executable, DESKTOP, "key", "ctrl+shift+h"], check=True)
        request = self.wait_for(timeout=300, since=since, kind="request",
                                path="/chart?source=desktop")
        self.wait_for(since=request["seq"], kind="report", event="load",
                      path="/chart", timeout=300)
        return request["time"] - pressed

    def calls_round(self, flood, calls=16, patience=30):
        """The service page's answer times (s; `patience` for one that never
        came), the UI process's most memory during the round, and after."""
        since = self.last_seq()
        js = service_calls(flood, calls)
        self.command(do="assign", to=f"{SERVICE}/eval?js=" + quote(js))
        answered, peak = [], self.rss_mib()
        after = since
        progress = time.monotonic()
        # A call that gets no answer within `patience` ends the round.
        while len(answered) < calls and time.monotonic() - progress < patience + 1.5:
            for event in read_events(self.port, after, wait=0.5):
                after = event["seq"]
                if event.get("event") == "call_answered":
                    answered.append(event["ms"] / 1000)
                    progress = time.monotonic()
            peak = max(peak, self.rss_mib())
        answered += [patience] * (calls - len(answered))
        self.seen = after
        self.back_to_chart()
        return answered, peak, self.rss_mib()

    def hash_round(self, flood):
        if flood:
            self.load(f"{FOREIGN}/eval?js=" + quote(HASH_FLOOD), "/eval")
        else:
            self.load(f"{FOREIGN}/eval?js=1", "/eval")
        delay = self.back_to_chart()
        return delay, self.rss_mib()

    def stop(self):
        self.shell.terminate()
        try:
            self.shell.wait(30)
        except subprocess.TimeoutExpired:
            self.shell.kill()
            self.shell.wait()


def ms(seconds):
    return f"{seconds * 1000:.0f} ms"


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--standin", type=int, required=True, help="the stand-in's control port")
    p.add_argument("--shell", default=os.path.join(ROOT, "build", "release", "plotvane"))
    p.add_argument("--rounds", type=int, default=5)
    p.add_argument("--only", choices=("calls", "hash"))
    args = p.parse_args()
    bench = Bench(args.standin, args.shell)
    try:
        if args.only != "calls":
            quiet, flooded = [], []
            for r in range(args.rounds):
                quiet.append(bench.hash_round(False))
                flooded.append(bench.hash_round(True))
                print(f"hash round {r + 1}: Back to Chart quiet {ms(quiet[-1][0])},"
                      f" flooded {ms(flooded[-1][0])} ({flooded[-1][0] / quiet[-1][0]:.2f}x);"
                      f" UI RSS {quiet[-1][1]:.0f} / {flooded[-1][1]:.0f} MiB", flush=True)
            ratios = [f[0] / q[0] for q, f in zip(quiet, flooded)]
            print(f"hash flood: Back to Chart median quiet {ms(statistics.median(q[0] for q in quiet))},"
                  f" flooded {ms(statistics.median(f[0] for f in flooded))};"
                  f" per-round ratio median {statistics.median(ratios):.2f}, worst {max(ratios):.2f};"
                  f" UI RSS at most {max(f[1] for f in flooded):.0f} MiB flooded,"
                  f" {max(q[1] for q in quiet):.0f} MiB quiet", flush=True)
        if args.only != "hash":
            quiet, flooded = [], []
            for r in range(args.rounds):
                quiet.append(bench.calls_round(False))
                flooded.append(bench.calls_round(True))
                q, f = quiet[-1], flooded[-1]
                print(f"calls round {r + 1}: service call median/worst quiet"
                      f" {ms(statistics.median(q[0]))}/{ms(max(q[0]))},"
                      f" flooded {ms(statistics.median(f[0]))}/{ms(max(f[0]))};"
                      f" UI RSS peak quiet {q[1]:.0f}, flooded {f[1]:.0f} MiB;"
                      f" after leaving {q[2]:.0f} / {f[2]:.0f} MiB", flush=True)
            worst = [max(f[0]) / max(q[0]) for q, f in zip(quiet, flooded)]
            peaks = [f[1] / q[1] for q, f in zip(quiet, flooded)]
            print(f"frames flood: service call worst per round, flooded/quiet median"
                  f" {statistics.median(worst):.2f}; UI RSS peak flooded/quiet median"
                  f" {statistics.median(peaks):.2f} (at most {max(f[1] for f in flooded):.0f} MiB"
                  f" against {max(q[1] for q in quiet):.0f} MiB quiet)", flush=True)
    finally:
        bench.stop()


if __name__ == "__main__":
    main()
