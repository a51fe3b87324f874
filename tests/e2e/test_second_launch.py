"""Second launches and the links they carry, delivered to the running shell
by running the installed executable again, as the desktop does."""

import os
import signal
import unittest
from urllib.parse import parse_qs, urlsplit

from harness import ShellTestCase, desktop


def end_process(pid):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        pass


class SecondLaunch(ShellTestCase):
    def begin_sign_in(self):
        """Starts a sign-in from the chart page; the browser only records.
        Returns the callback link the service would hand back."""
        self.start_shell()
        self.click("#start")
        opened = self.wait_browser("browser_opened")
        # As a user would: the link comes back only after the window has
        # turned to the waiting page.
        self.wait_for_waiting_page()
        return self.browser_sign_in_link(opened["url"])

    def move_focus_away(self):
        other = desktop("away", check=True)
        if other:
            self.addCleanup(end_process, int(other))
        self.wait_until(lambda: self.active_window_name() != "Plotvane", what="the focus elsewhere")

    def assert_no_finish(self, seconds=3):
        self.assert_quiet(seconds, kind="request", path=lambda p: p.startswith("/app-connect/finish"))

    def test_gapplication_options_are_only_arguments(self):
        # GApplication's own --gapplication-service would make this first
        # launch a windowless service that ends by itself.
        self.start_shell("--gapplication-service")
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual(self.launch("--gapplication-service"), 0)
        self.assertIsNone(self.shell.poll())

    def test_without_a_link_focuses_the_one_window(self):
        self.start_shell()
        self.move_focus_away()

        since = self.service.last_seq()
        self.assertEqual(self.launch(token=True), 0)
        self.wait_until(lambda: self.active_window_name() == "Plotvane", what="the shell's focus")
        self.move_focus_away()
        self.assertEqual(self.launch("--some", "junk", "https://evil.example/", token=True), 0)
        self.wait_until(lambda: self.active_window_name() == "Plotvane", what="the shell's focus")
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual(self.requests("/chart", since=since), [], "no second window loaded the chart")

    def test_forged_callbacks_are_ignored_and_the_real_one_still_works(self):
        link = self.begin_sign_in()
        query = parse_qs(urlsplit(link).query)
        code, state = query["code"][0], query["state"][0]
        forged = [
            f"plotvane://auth?code={'A' * 48}&state={'B' * 43}",
            f"plotvane://auth?code={code[:47]}&state={state}",
            f"plotvane://auth?code={code}&code={code}&state={state}",
            f"plotvane://auth?code={code}&state={state}#x",
            f"plotvane://auth:8080?code={code}&state={state}",
            f"plotvane://user@auth?code={code}&state={state}",
            f"plotvane://evil?code={code}&state={state}",
            f"plotvane:auth?code={code}&state={state}",
            f"https://evil.example/?code={code}&state={state}",
            "plotvane://auth?%",
            "",
        ]
        for address in forged:
            with self.subTest(address=address):
                self.assertEqual(self.launch(address), 0)
        self.assert_no_finish()

        self.assertEqual(self.launch(link), 0)
        finish = self.wait_page("finish", "/app-connect/finish", timeout=60)
        self.assertTrue(finish["ok"], finish)

    def test_several_links_in_one_launch_are_taken_in_order(self):
        link = self.begin_sign_in()
        state = parse_qs(urlsplit(link).query)["state"][0]
        wrong_state = f"plotvane://auth?code={'C' * 48}&state={state[::-1]}"
        self.assertEqual(self.launch(wrong_state, link, link), 0)
        finish = self.wait_page("finish", "/app-connect/finish", timeout=60)
        self.assertTrue(finish["ok"], finish)
        self.assert_no_finish()
        self.assertEqual(len(self.requests("/app-connect/finish")), 1)
        self.assertEqual(len(self.service.find(kind="verify")), 1)

    def test_callback_after_cancel_is_ignored(self):
        link = self.begin_sign_in()
        since = self.service.last_seq()
        self.press_waiting_page_link(3)  # Cancel
        self.wait_page("load", "/chart", since=since)
        self.assertEqual(self.launch(link), 0)
        self.assert_no_finish()


if __name__ == "__main__":
    unittest.main()
