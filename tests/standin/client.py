"""Starting the stand-in service and reading its events, for test drivers.

    with StandIn(cert_dir) as service:   # any free port: service.port
        ...start the shell...
        load = service.wait_for(kind="report", event="load", path="/chart")
        page = service.fetch("https://plotvane.com/about")
"""

import json
import os
import select
import ssl
import subprocess
import sys
import time
import urllib.error
import urllib.request

_HERE = os.path.dirname(os.path.abspath(__file__))
STANDIN = os.path.join(_HERE, "standin.py")


class StandInError(RuntimeError):
    pass


def matches(event, fields):
    """True when every given field equals the event's (a callable field is
    called with the event's value instead)."""
    for name, wanted in fields.items():
        if name not in event:
            return False
        value = event[name]
        if callable(wanted):
            if not wanted(value):
                return False
        elif value != wanted:
            return False
    return True


def read_events(port, after=0, wait=0.0):
    """The events after `after` of the stand-in service on `port`, waiting
    up to `wait` seconds for one to come."""
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with direct.open(f"http://127.0.0.1:{port}/__events?after={after}&wait={wait}",
                     timeout=wait + 10) as answer:
        return json.loads(answer.read())


def wait_for_event(port, fields, after=0, timeout=30):
    """The first event after `after` with these fields, of the stand-in
    service on `port`; raises StandInError after timeout seconds."""
    deadline = time.monotonic() + timeout
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            raise StandInError(f"no event with {fields} within {timeout:g} s")
        for event in read_events(port, after, wait=min(left, 5.0)):
            after = event["seq"]
            if matches(event, fields):
                return event


class StandIn:
    def __init__(self, cert_dir, port=0, service_host="plotvane.com",
                 blocked_domain="plotvane-studio.com", events_file=None, start_timeout=20):
        command = [sys.executable, STANDIN, "--port", str(port), "--cert-dir", cert_dir,
                   "--service-host", service_host, "--blocked-domain", blocked_domain]
        if events_file:
            command += ["--events", events_file]
        self.cert_dir = cert_dir
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                        text=True)
        self.port = self._read_ready(start_timeout)
        self.proxy = f"http://127.0.0.1:{self.port}"
        self.seen = 0

    def _read_ready(self, timeout):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.process.stdout], [], [], 0.2)
            if ready:
                line = self.process.stdout.readline()
                if line.startswith("ready "):
                    return int(line.split()[1])
                if not line:
                    break
            if self.process.poll() is not None:
                break
        self.stop()
        raise StandInError("the stand-in service did not start")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self, timeout=10):
        """SIGTERM, then the exit status (SIGKILL only if it hangs)."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()
        return self.process.returncode

    # -- events -------------------------------------------------------------

    def events(self, after=0, wait=0.0):
        return read_events(self.port, after, wait)

    def wait_for(self, timeout=30, since=None, **fields):
        """The first event after `since` (default: after the last one a
        wait_for returned) with these fields; raises StandInError after
        timeout seconds."""
        event = wait_for_event(self.port, fields, self.seen if since is None else since, timeout)
        self.seen = event["seq"]
        return event

    def find(self, since=0, **fields):
        """Every event so far after `since` with these fields."""
        return [e for e in self.events(since) if matches(e, fields)]

    def last_seq(self):
        events = self.events(0)
        return events[-1]["seq"] if events else 0

    # -- driving the stand-in's pages ---------------------------------------

    def post_command(self, **command):
        """Posts a command for the pages to carry out (see report.js); returns
        its id. Only pages served before the command was posted take it."""
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/__command",
                                         data=json.dumps(command).encode("utf-8"),
                                         headers={"Content-Type": "application/json"})
        with direct.open(request, timeout=10) as answer:
            return json.loads(answer.read())["id"]

    def fault(self, path, how="reset"):
        """Makes every later request for path end as `how` says (a TCP reset)."""
        direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/__fault",
                                         data=json.dumps({"path": path, "how": how}).encode("utf-8"),
                                         headers={"Content-Type": "application/json"})
        with direct.open(request, timeout=10) as answer:
            answer.read()

    def command(self, timeout=30, **command):
        """Posts a command and waits until a page reports it carried out; the
        page's "done" report (with "value" or "error")."""
        since = self.last_seq()
        command_id = self.post_command(**command)
        return self.wait_for(timeout=timeout, since=since, kind="report", event="done", id=command_id)

    # -- fetching through the proxy, as a browser would ---------------------

    def opener(self):
        context = ssl.create_default_context(cafile=os.path.join(self.cert_dir, "ca.pem"))
        return urllib.request.build_opener(
            urllib.request.ProxyHandler({"http": self.proxy, "https": self.proxy}),
            urllib.request.HTTPSHandler(context=context))

    def fetch(self, url, data=None, headers=None, timeout=20):
        """(status, body text) of url, fetched through the stand-in."""
        request = urllib.request.Request(url, data=data, headers=headers or {})
        try:
            with self.opener().open(request, timeout=timeout) as answer:
                return answer.status, answer.read().decode("utf-8", "replace")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("utf-8", "replace")
