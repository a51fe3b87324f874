"""What the web view keeps between runs, and for whom: a cookie that
carries an expiry outlives the application as it does a browser, a
session cookie ends with it, each user keeps their own, and nothing of it
can be read by another user of the machine, even through a home folder
that others may enter."""

import json
import os
import stat
import subprocess
import sys
import unittest
import uuid
from urllib.parse import quote

from harness import ORIGIN, ShellTestCase, desktop, wait_for_group

# The day-long sign-in cookie the service sets.
DAY = 86400
# Another user of the machine, for the reader that must be refused.
OTHER_UID = 65534

# Run as the other user: tries to open each path given (a folder is
# listed), and prints for each "ok" or the error's name.
READER = """
import errno, json, os, sys
seen = {}
for path in sys.argv[1:]:
    try:
        if os.path.isdir(path):
            os.listdir(path)
        else:
            with open(path, "rb") as f:
                f.read(1)
        seen[path] = "ok"
    except OSError as e:
        seen[path] = errno.errorcode.get(e.errno, str(e.errno))
print(json.dumps(seen))
"""


def cookies_of(request):
    """The cookies a request carried, by name."""
    pairs = (part.strip().split("=", 1) for part in (request.get("cookie") or "").split(";"))
    return {pair[0]: pair[1] for pair in pairs if len(pair) == 2}


def required_in_ci():
    return os.environ.get("CI") == "true"


class KeptData(ShellTestCase):
    def set_cookie(self, name, value, max_age=None):
        address = f"{ORIGIN}/cookie?name={name}&value={value}"
        if max_age is not None:
            address += f"&max_age={max_age}"
        since = self.service.last_seq()
        self.service.command(do="assign", to=address, timeout=60)
        self.wait_page("load", "/cookie", since=since)

    def store_locally(self, key, value):
        since = self.service.last_seq()
        expression = f"localStorage.setItem('{key}', '{value}'), localStorage.getItem('{key}')"
        self.service.command(do="assign", to=f"{ORIGIN}/eval?js={quote(expression)}", timeout=60)
        report = self.wait_page("eval", "/eval", since=since)
        self.assertEqual(report.get("value"), value, report)

    def first_chart_request(self, since):
        """The first request for the chart after `since`: what the shell
        sends as it starts."""
        charts = self.service.find(since=since, kind="request", path=lambda p: p.startswith("/chart"))
        self.assertTrue(charts, "no request for the chart")
        return charts[0]

    def restart_and_read_cookies(self):
        since = self.service.last_seq()
        self.start_shell()
        return cookies_of(self.first_chart_request(since))

    def quit_with_keys(self):
        """Quit, as the user chooses it: Ctrl+Q in the window. Waits until
        the shell and everything it started have ended."""
        window = self.main_window()
        desktop("focus", window, check=True)
        self.wait_until(lambda: self.active_window_name() == "Plotvane", what="the shell's focus")
        desktop("key", "ctrl+q", check=True)
        shell, self.shell = self.shell, None
        self.assertEqual(shell.wait(30), 0, "Quit did not end the shell with 0")
        self.assertEqual(wait_for_group(shell.pid, 30), [], "processes the shell started outlived it")

    def end_left_shell(self):
        """Ends a shell an earlier case left running when it failed."""
        if self.shell:
            self.end_shell()

    def as_user(self, name):
        """Switches to another user's home on the same machine (its own
        HOME and XDG data and cache folders)."""
        home = os.path.join(self.tmp.name, "home-" + name)
        os.makedirs(home, exist_ok=True)
        self.env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"))

    def test_a_cookie_with_an_expiry_comes_back_after_quit_and_sigterm_a_session_cookie_does_not(self):
        for how in ("quit", "sigterm"):
            with self.subTest(ended_by=how):
                self.end_left_shell()
                kept, visit = uuid.uuid4().hex, uuid.uuid4().hex
                self.start_shell()
                self.set_cookie("signin", kept, max_age=DAY)
                self.set_cookie("visit", visit)
                if how == "quit":
                    self.quit_with_keys()
                else:
                    self.assertEqual(self.end_shell(), 0)
                cookies = self.restart_and_read_cookies()
                self.assertEqual(cookies.get("signin"), kept, cookies)
                self.assertNotIn("visit", cookies)
                self.assertEqual(self.end_shell(), 0)

    def test_two_users_of_one_machine_keep_their_own_cookies(self):
        mine, theirs = uuid.uuid4().hex, uuid.uuid4().hex
        self.as_user("a")
        self.start_shell()
        self.set_cookie("signin", mine, max_age=DAY)
        self.assertEqual(self.end_shell(), 0)

        self.as_user("b")
        self.assertEqual(self.restart_and_read_cookies(), {}, "the second user's first request")
        self.set_cookie("signin", theirs, max_age=DAY)
        self.assertEqual(self.end_shell(), 0)

        self.as_user("a")
        self.assertEqual(self.restart_and_read_cookies(), {"signin": mine})

    def read_as_other_user(self, paths):
        """What another user of the machine can open of these paths."""
        done = subprocess.run(
            ["setpriv", f"--reuid={OTHER_UID}", f"--regid={OTHER_UID}", "--clear-groups",
             "--", sys.executable, "-c", READER, *paths],
            capture_output=True, text=True, timeout=60, check=False, cwd="/")
        self.assertEqual(done.returncode, 0, done.stderr)
        return json.loads(done.stdout)

    def test_another_user_can_read_nothing_the_web_view_keeps(self):
        if os.geteuid() != 0:
            message = "reading as another user takes root (setpriv)"
            if required_in_ci():
                self.fail(message + ", which CI=true requires")
            self.skipTest(message)
        for case in ("fresh", "left open"):
            with self.subTest(home=case):
                self.end_left_shell()
                self.as_user(case.replace(" ", "-"))
                home = self.env["HOME"]
                data_home, cache_home = self.env["XDG_DATA_HOME"], self.env["XDG_CACHE_HOME"]
                # A home others may enter, as Debian 12's `useradd -m` makes it,
                # with the usual folders in it.
                for folder in (data_home, cache_home):
                    os.makedirs(folder, exist_ok=True)
                for folder in (self.tmp.name, home, os.path.dirname(data_home), data_home,
                               cache_home):
                    os.chmod(folder, 0o755)
                # What the other user may read there: the reader does reach the home.
                readable = os.path.join(data_home, "readable")
                with open(readable, "w", encoding="utf-8") as f:
                    f.write("anyone\n")
                os.chmod(readable, 0o644)
                web_data = os.path.join(data_home, "plotvane")
                web_cache = os.path.join(cache_home, "plotvane")
                if case == "left open":  # as an earlier version left them
                    for folder in (web_data, web_cache):
                        os.makedirs(folder)
                        os.chmod(folder, 0o755)
                        left = os.path.join(folder, "left")
                        with open(left, "w", encoding="utf-8") as f:
                            f.write("kept\n")
                        os.chmod(left, 0o644)

                self.start_shell()
                self.set_cookie("signin", uuid.uuid4().hex, max_age=DAY)
                self.store_locally("watchlist", "ABC,DEF")
                self.assertEqual(self.end_shell(), 0)

                kept = [os.path.join(top, name) for folder in (web_data, web_cache)
                        for top, _, names in os.walk(folder) for name in names]
                self.assertIn("localstorage.sqlite3", {os.path.basename(path) for path in kept})
                seen = self.read_as_other_user([readable, web_data, web_cache, *kept])
                self.assertEqual(seen.pop(readable), "ok", "the other user cannot reach the home")
                self.assertEqual({path: how for path, how in seen.items() if how != "EACCES"}, {},
                                 "what another user could open")
                for folder in (web_data, web_cache):
                    self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700, folder)


if __name__ == "__main__":
    unittest.main()
