"""What every end-to-end test stands on: the real executable installed with
its desktop entry into a temporary prefix, the stand-in service on the
free port of its own, a recording default browser in a temporary XDG
configuration, and the display and session bus of tests/display/with-display
(run with --wm, so that focus can be observed): an X server or a Wayland
compositor, driven alike through tests/display/desktop.

The build tells the drivers where things are through the environment of the
test. The shell, a test build, reads only PLOTVANE_TEST_PROXY: the address
of this test's stand-in.
    E2E_BUILD_DIR   the build tree to install from
    E2E_CERT_DIR    where the stand-in makes its certificates (the shell
                    trusts E2E_CERT_DIR/cert.pem)
    E2E_SERVICE_ORIGIN, E2E_BLOCKED_DOMAIN, E2E_APP_ID
    E2E_GTK_VERSION the GTK version the shell is built with
"""

import json
import os
import select
import signal
import subprocess
import sys
import tempfile
import time
import unittest

_HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(_HERE, "..", "standin"))
sys.path.insert(0, os.path.join(_HERE, "..", "fixtures"))

import recording_browser  # noqa: E402
from client import StandIn, StandInError  # noqa: E402

BUILD_DIR = os.environ.get("E2E_BUILD_DIR", "")
CERT_DIR = os.environ.get("E2E_CERT_DIR", "")
ORIGIN = os.environ.get("E2E_SERVICE_ORIGIN", "https://plotvane.com")
SERVICE_HOST = ORIGIN.split("://", 1)[1]
BLOCKED_DOMAIN = os.environ.get("E2E_BLOCKED_DOMAIN", "plotvane-studio.com")
APP_ID = os.environ.get("E2E_APP_ID", "com.plotvane.desktop")
CHART_URL = ORIGIN + "/chart?source=desktop"

# Generous: a window takes up to about 2 s to open with two busy cores.
START_TIMEOUT = 60


def starts_with(prefix):
    return lambda value: isinstance(value, str) and value.startswith(prefix)


def group_members(group):
    """The processes of a process group, zombies left out."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8", errors="replace") as f:
                stat = f.read()
        except OSError:
            continue
        state, _ppid, pgrp = stat[stat.rindex(")") + 2:].split()[:3]
        if state != "Z" and int(pgrp) == group:
            members.append(int(entry))
    return members


def wait_for_group(group, timeout):
    """Waits until no process of the group is left, on each one's end (a
    pidfd becomes readable when its process ends); bounded. Returns the
    processes still running at the deadline."""
    deadline = time.monotonic() + timeout
    while True:
        members = group_members(group)
        left = deadline - time.monotonic()
        if not members or left <= 0:
            return members
        for pid in members:
            try:
                fd = os.pidfd_open(pid)
            except ProcessLookupError:
                continue
            try:
                select.select([fd], [], [], max(0.0, deadline - time.monotonic()))
            finally:
                os.close(fd)


def describe(pids):
    lines = []
    for pid in pids:
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            lines.append(f"{pid} {command}")
        except OSError:
            pass
    return "; ".join(lines)


DESKTOP = os.path.join(_HERE, "..", "display", "desktop")

# Colours of the waiting page's buttons (ui/waiting.html): the gold fill of
# "Open the browser again" and the border of "Sign in here instead".
WAITING_GOLD = (0xD6, 0xB2, 0x5E)
WAITING_BORDER = (0x33, 0x3A, 0x49)


def near(pixel, colour, tolerance=8):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def window_pixels(png):
    """(width, height, RGB bytes row by row) of a screenshot, read through
    ImageMagick as a binary PPM: "P6", width, height, maximum, one white
    space, then the pixels."""
    data = subprocess.run(["convert", png, "-depth", "8", "ppm:-"], capture_output=True,
                          timeout=60, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        start = at
        while data[at:at + 1] and not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    return int(fields[1]), int(fields[2]), data[at + 1:]


def desktop(*args, check=False):
    """What tests/display/desktop answers, as text without the line end."""
    done = subprocess.run([sys.executable, DESKTOP, *args], capture_output=True, text=True,
                          timeout=60, check=False)
    if check and done.returncode != 0:
        raise AssertionError(f"desktop {' '.join(args)}: {done.stderr.strip()}")
    return done.stdout.strip()


class ShellTestCase(unittest.TestCase):
    """One fresh shell per test. Set follow_sign_in = True for a browser
    that opens the "Open Plotvane" link once told to (let_browser_follow)."""

    follow_sign_in = False

    @classmethod
    def setUpClass(cls):
        if not BUILD_DIR or not CERT_DIR or not (os.environ.get("DISPLAY")
                                                  or os.environ.get("WAYLAND_DISPLAY")):
            raise unittest.SkipTest("run through ctest under tests/display/with-display")
        cls.installed = tempfile.TemporaryDirectory(prefix="plotvane-e2e-")
        cls.prefix = os.path.join(cls.installed.name, "prefix")
        subprocess.run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix],
                       check=True, stdout=subprocess.DEVNULL, timeout=120)
        subprocess.run(["update-desktop-database", os.path.join(cls.prefix, "share", "applications")],
                       check=True, timeout=60)
        cls.executable = os.path.join(cls.prefix, "bin", "plotvane")

    @classmethod
    def tearDownClass(cls):
        cls.installed.cleanup()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="plotvane-test-")
        self.addCleanup(self.tmp.cleanup)
        root = self.tmp.name
        # Fresh web view storage and browser choice for every test.
        self.env = dict(os.environ)
        self.env.update(
            XDG_CONFIG_HOME=os.path.join(root, "config"),
            XDG_DATA_HOME=os.path.join(root, "data"),
            XDG_CACHE_HOME=os.path.join(root, "cache"),
            XDG_CONFIG_DIRS=os.path.join(root, "config"),
            XDG_DATA_DIRS=os.path.join(self.prefix, "share") + ":/usr/share",
            PATH=os.path.join(self.prefix, "bin") + ":" + os.environ.get("PATH", "/usr/bin:/bin"),
            GTK_A11Y="none",
            NO_AT_BRIDGE="1",
        )
        self.env.pop("XDG_CURRENT_DESKTOP", None)
        self.service = StandIn(CERT_DIR, port=0, service_host=SERVICE_HOST,
                               blocked_domain=BLOCKED_DOMAIN,
                               events_file=os.path.join(root, "events.jsonl"))
        self.addCleanup(self.service.stop)
        self.env["PLOTVANE_TEST_PROXY"] = self.service.proxy
        self.browser_log = os.path.join(root, "browser.jsonl")
        recording_browser.install(self.env["XDG_CONFIG_HOME"], self.env["XDG_DATA_HOME"],
                                  self.browser_log, follow_links=self.follow_sign_in,
                                  proxy=self.service.proxy,
                                  ca=os.path.join(CERT_DIR, "ca.pem"),
                                  report_to=self.service.proxy, when_told=True)
        self.shell = None
        self.shell_output = os.path.join(root, "shell.log")

    def tearDown(self):
        if self._failed():
            self._explain()
        if self.shell:
            running = self.shell.poll() is None
            status = self.end_shell()
            if running:
                self.assertEqual(status, 0, "the shell did not end cleanly on SIGTERM")

    def end_shell(self):
        """Ends the shell with SIGTERM, as a session does, and waits until
        every process it started (its process group) is gone, so that
        nothing writes to its folders while they are deleted. Fails when
        the shell does not end cleanly or leaves processes behind."""
        shell, self.shell = self.shell, None
        if shell.poll() is None:
            shell.terminate()
        try:
            status = shell.wait(30)
        except subprocess.TimeoutExpired:
            shell.kill()
            status = shell.wait()
        left = wait_for_group(shell.pid, 30)
        if left:
            names = describe(left)
            os.killpg(shell.pid, signal.SIGKILL)
            wait_for_group(shell.pid, 30)
            self.fail(f"processes of the shell outlived it: {names}")
        return status

    def _failed(self):
        result = getattr(getattr(self, "_outcome", None), "result", None)
        if result is None:
            return False
        return any(test is self or getattr(test, "test_case", None) is self
                   for test, _ in result.errors + result.failures)

    def _explain(self):
        """What the stand-in saw, and what the shell printed, for a failure."""
        try:
            events = self.service.events(0)
        except OSError:
            events = []
        sys.stderr.write("--- stand-in events (last 60) ---\n")
        for e in events[-60:]:
            sys.stderr.write(" ".join(str(e.get(k)) for k in ("seq", "kind", "host", "path", "event", "url")
                                      if e.get(k) is not None)[:300] + "\n")
        try:
            shown = {w: self.shows_waiting_page(w) for w in self.windows()}
            sys.stderr.write(f"--- windows, and whether each shows the waiting page: {shown} ---\n")
        except (OSError, subprocess.SubprocessError):
            pass
        if self.shell:
            sys.stderr.write(f"--- shell exit status: {self.shell.poll()} ---\n")
        sys.stderr.write(f"--- browser log: {recording_browser.read_log(self.browser_log)} ---\n")
        if os.path.exists(self.shell_output):
            with open(self.shell_output, encoding="utf-8", errors="replace") as f:
                sys.stderr.write("--- shell output ---\n" + f.read()[-4000:])

    # -- the shell ----------------------------------------------------------

    def start_shell(self, *args):
        """Starts the shell and waits until its chart page has loaded."""
        since = self.service.last_seq()
        # In a session of its own: its process group holds whatever it starts.
        with open(self.shell_output, "a", encoding="utf-8") as out:
            self.shell = subprocess.Popen([self.executable, *args], env=self.env,
                                          stdin=subprocess.DEVNULL, stdout=out,
                                          stderr=subprocess.STDOUT, start_new_session=True)
        return self.wait_page("load", "/chart", since=since, timeout=START_TIMEOUT)

    def launch(self, *args, timeout=60, token=False):
        """A second launch of the installed executable; its exit status.
        With token, it carries an activation token from the desktop, as a
        launcher hands one to what it starts (none on X11)."""
        env = self.env
        if token:
            issued = desktop("token", check=True)
            if issued:
                env = dict(self.env, XDG_ACTIVATION_TOKEN=issued)
        done = subprocess.run([self.executable, *args], env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=timeout, check=False)
        return done.returncode

    def gio_open(self, address):
        """Opens an address the way the desktop does, through GIO."""
        return subprocess.run(["gio", "open", address], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60, check=False).returncode

    # -- waiting on what the stand-in sees ----------------------------------

    def wait_page(self, event, path, since=None, timeout=60, **fields):
        """A top-frame report of a page at path."""
        return self.service.wait_for(timeout=timeout, since=since, kind="report", event=event,
                                     path=path, top=True, **fields)

    def wait_browser(self, event="browser_opened", timeout=60, since=None, **fields):
        return self.service.wait_for(timeout=timeout, since=since, kind="report", event=event,
                                     **fields)

    def let_browser_follow(self, browser_url):
        """The user has signed in: the browser opens its "Open Plotvane" link."""
        self.service.post_command(do="browser_follow", url=browser_url)

    def assert_quiet(self, seconds, **fields):
        """Fails if an event with these fields arrives within `seconds`."""
        since = self.service.last_seq()
        try:
            event = self.service.wait_for(timeout=seconds, since=since, **fields)
        except StandInError:
            return
        self.fail(f"unexpected event {json.dumps(event)}")

    def requests(self, path_prefix, since=0):
        return self.service.find(since=since, kind="request", path=starts_with(path_prefix))

    def click(self, selector):
        """Clicks an element of the page in the main window, from the page.
        The page reports the click before it clicks (a page being left may
        not get its report out), so the next wait without a `since` looks at
        everything after the command, that report included."""
        since = self.service.last_seq()
        done = self.service.command(do="click", selector=selector, timeout=60)
        self.assertNotIn("error", done, done)
        self.service.seen = since

    def browser_sign_in_link(self, browser_url):
        """Plays the user in the browser: fetches the sign-in page and
        returns its "Open Plotvane" link without opening it."""
        status, page = self.service.fetch(browser_url)
        self.assertEqual(status, 200, page)
        finder = recording_browser.OpenLinkFinder()
        finder.feed(page)
        self.assertIsNotNone(finder.link, page)
        return finder.link

    # -- the window, seen through the display server --------------------------

    def windows(self):
        return desktop("windows", "Plotvane").split()

    def wait_until(self, condition, timeout=20, what="the condition"):
        """For state only the display server knows (no event to wait on): asks
        again every 0.1 s, for at most timeout seconds."""
        deadline = time.monotonic() + timeout
        while not condition():
            if time.monotonic() > deadline:
                self.fail(f"{what} did not come true within {timeout} s")
            time.sleep(0.1)

    def active_window_name(self):
        return desktop("focused")

    def main_window(self):
        windows = self.windows()
        self.assertEqual(len(windows), 1, "exactly one shell window")
        return windows[0]

    def wait_for_waiting_page(self, timeout=60):
        """The waiting page is the shell's own: no stand-in report, so watch
        the window for what only that page shows."""
        window = self.main_window()
        self.wait_until(lambda: self.shows_waiting_page(window), timeout=timeout,
                        what="the window showing the waiting page")
        return window

    def shows_waiting_page(self, window):
        """Whether the window shows the waiting page (ui/waiting.html): down
        the middle of the window, its gold button and, just below, the
        border of its "Sign in here instead" button. The error page
        (ui/error.html) has the same background and gold button but nothing
        under it; the service's pages have neither."""
        shot = os.path.join(self.tmp.name, "window.png")
        desktop("screenshot", window, shot)
        if not os.path.exists(shot):  # the window is gone, or not yet drawn
            return False
        try:
            width, height, pixels = window_pixels(shot)
        finally:
            os.remove(shot)
        middle = [(y * width + width // 2) * 3 for y in range(height)]
        column = [pixels[at:at + 3] for at in middle]
        gold = [y for y, pixel in enumerate(column) if near(pixel, WAITING_GOLD)]
        if not gold:
            return False
        # 12 CSS pixels between the two buttons: room here for a scale of 4.
        return any(near(pixel, WAITING_BORDER) for pixel in column[gold[-1] + 1:gold[-1] + 64])

    def press_waiting_page_link(self, tabs):
        """Moves the keyboard focus to the n-th link of the waiting page and
        presses Return, as a user would (real key events)."""
        window = self.wait_for_waiting_page()
        desktop("focus", window, check=True)
        self.wait_until(lambda: self.active_window_name() == "Plotvane", what="the shell's focus")
        desktop("key", *(["Tab"] * tabs), "Return", check=True)
