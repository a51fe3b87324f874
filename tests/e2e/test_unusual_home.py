"""A home that is not as the shell expects: its web data folder read-only
or on a full file system, a damaged cookie or local storage database, no
runtime folder, no session bus. In each the shell starts and shows the
chart, a cookie set in the session comes back within it, what cannot be
kept is said once on standard error in the shell's own words, and the
shell ends cleanly."""

import glob
import os
import unittest
import uuid
from urllib.parse import quote

from harness import ORIGIN, ShellTestCase

DAY = 86400

# Runs the rest of its arguments in the mount namespace it was started in,
# with the web data folder ($1) made as the case ($2) says first: a
# read-only mount of itself, or a small tmpfs filled to the last block.
PREPARE = r"""
set -e
folder=$1 how=$2
shift 2
mkdir -p "$folder"
case "$how" in
  read-only) mount --bind "$folder" "$folder"; mount -o remount,bind,ro "$folder" ;;
  full) mount -t tmpfs -o size=512k,mode=0700 tmpfs "$folder"
        dd if=/dev/zero of="$folder/filler" bs=4k 2>/dev/null || true ;;
esac
exec "$@"
"""


def cookies_of(request):
    pairs = (part.strip().split("=", 1) for part in (request.get("cookie") or "").split(";"))
    return {pair[0]: pair[1] for pair in pairs if len(pair) == 2}


class UnusualHome(ShellTestCase):
    def web_data(self):
        return os.path.join(self.env["XDG_DATA_HOME"], "plotvane")

    def start_with_web_data(self, how):
        """Starts the shell in a mount namespace of its own (the shell's
        process itself, so that ending it ends the namespace), its web data
        folder made as `how` says."""
        executable, self.executable = self.executable, "unshare"
        try:
            return self.start_shell("--mount", "--propagation", "private", "--", "sh", "-c",
                                    PREPARE, "sh", self.web_data(), how, executable)
        finally:
            self.executable = executable

    def fresh_output(self):
        with open(self.shell_output, "w", encoding="utf-8"):
            pass

    def output(self):
        with open(self.shell_output, encoding="utf-8", errors="replace") as f:
            return f.read()

    def assert_said_once(self, words):
        """The shell said `words` on one line, once, and the engine's
        libraries said nothing of their own about its storage."""
        output = self.output()
        self.assertEqual(sum(words in line for line in output.splitlines()), 1, output)
        self.assertNotIn("libsoup-WARNING", output)

    def load(self, address, path):
        since = self.service.last_seq()
        self.service.command(do="assign", to=f"{ORIGIN}{address}", timeout=60)
        return self.wait_page("load" if path != "/eval" else "eval", path, since=since), since

    def set_cookie_and_see_it_back(self):
        """A day-long cookie, set and sent back within the session."""
        value = uuid.uuid4().hex
        self.load(f"/cookie?name=signin&value={value}&max_age={DAY}", "/cookie")
        _, since = self.load("/about", "/about")
        about = self.service.find(since=since, kind="request", path=lambda p: p.startswith("/about"))
        self.assertEqual(cookies_of(about[0]).get("signin"), value, "the session lost its cookie")
        return value

    def local_storage(self, expression):
        report, _ = self.load(f"/eval?js={quote(expression)}", "/eval")
        return report.get("value")

    def restart_and_read_cookies(self):
        since = self.service.last_seq()
        self.start_shell()
        charts = self.service.find(since=since, kind="request", path=lambda p: p.startswith("/chart"))
        return cookies_of(charts[0])

    def test_a_web_data_folder_that_cannot_be_written(self):
        if os.geteuid() != 0:
            self.skipTest("a mount namespace of the test's own takes root")
        for how in ("read-only", "full"):
            with self.subTest(folder=how):
                self.fresh_output()
                self.start_with_web_data(how)
                self.set_cookie_and_see_it_back()
                self.assertEqual(self.end_shell(), 0)
                self.assert_said_once("cookies and site data cannot be kept in " + self.web_data())

    def test_damaged_cookie_and_local_storage_databases(self):
        self.start_shell()
        self.set_cookie_and_see_it_back()
        self.assertEqual(self.local_storage("localStorage.setItem('k', 'v'), localStorage.getItem('k')"),
                         "v")
        self.assertEqual(self.end_shell(), 0)
        damaged = glob.glob(os.path.join(self.web_data(), "**", "*.sqlite*"), recursive=True)
        self.assertEqual(sorted(os.path.basename(path) for path in damaged),
                         ["cookies.sqlite", "localstorage.sqlite3"])
        for path in damaged:
            with open(path, "r+b") as f:
                f.write(b"not a database, " * 512)

        self.fresh_output()
        self.assertEqual(self.restart_and_read_cookies(), {})
        kept = self.set_cookie_and_see_it_back()
        self.assertEqual(self.local_storage("localStorage.setItem('k', 'w'), localStorage.getItem('k')"),
                         "w")
        self.assertEqual(self.end_shell(), 0)
        self.assert_said_once("the cookie database")

        # Both are kept again from then on.
        self.assertEqual(self.restart_and_read_cookies(), {"signin": kept})
        self.assertEqual(self.local_storage("localStorage.getItem('k')"), "w")
        self.assertEqual(self.end_shell(), 0)

    def test_no_runtime_folder_and_no_session_bus(self):
        for case in ("no runtime folder", "no session bus"):
            with self.subTest(case):
                env = dict(self.env)
                if case == "no runtime folder":
                    if self.env.get("WAYLAND_DISPLAY"):
                        self.skipTest("GTK reaches a Wayland display through the runtime "
                                      "folder: without one there is no display to open")
                    self.env.pop("XDG_RUNTIME_DIR")
                else:
                    self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + os.path.join(self.tmp.name,
                                                                                      "no-bus")
                try:
                    self.start_shell()
                    self.set_cookie_and_see_it_back()
                    self.assertEqual(self.end_shell(), 0)
                finally:
                    self.env = env


if __name__ == "__main__":
    unittest.main()
