"""The whole browser sign-in with real parts: the chart page asks for the
start address, the shell opens the default browser (the recording browser,
which behaves like a user's), the browser opens the "Open Plotvane" link
with gio, the desktop delivers it to the running shell through a second
launch, and the shell loads the finish page, where the stand-in checks the
verifier against the challenge it saw."""

import base64
import hashlib
import sys
import unittest
from urllib.parse import parse_qs, urlsplit

from harness import ORIGIN, ShellTestCase


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class RoundTrip(ShellTestCase):
    follow_sign_in = True

    def round_trip(self, selector, signup):
        self.start_shell()
        self.click(selector)

        opened = self.wait_browser("browser_opened")
        browser_url = opened["url"]
        self.assertTrue(browser_url.startswith(ORIGIN + "/app-connect?challenge="), browser_url)
        query = parse_qs(urlsplit(browser_url).query)
        self.assertEqual(query["platform"], ["linux"])
        self.assertEqual(browser_url.endswith("&mode=signup"), signup, browser_url)

        issued = self.service.wait_for(kind="code_issued", since=0)
        self.assertEqual(issued["mode"], "signup" if signup else "signin")
        # A user signs in while the window shows the waiting page.
        self.wait_for_waiting_page()
        self.let_browser_follow(browser_url)
        following = self.wait_browser("browser_following", since=0)

        loaded = self.wait_page("load", "/app-connect/finish", since=0, timeout=60)
        finish = self.wait_page("finish", "/app-connect/finish", since=0, timeout=60)
        self.assertTrue(finish["ok"], finish)
        fragment = parse_qs(urlsplit(finish["url"]).fragment)
        self.assertEqual(fragment["code"], [issued["code"]])
        # The verifier never went through the browser; its challenge did.
        self.assertEqual(s256(fragment["v"][0]), query["challenge"][0])
        self.assertEqual(self.service.find(kind="verify", ok=True), [self.service.find(kind="verify")[0]])
        self.assertEqual(finish["shell"]["v"], 1, "the marker is back on the finish page")
        sys.stderr.write(f"round trip, from opening the callback link to the finish page loaded: "
                         f"{loaded['time'] - following['time']:.2f} s\n")

        followed = self.wait_browser("browser_followed", since=0)
        self.assertEqual(followed["status"], 0, "gio open of the callback link")
        self.assertEqual(len(self.windows()), 1)
        self.assertEqual(len(self.requests("/app-connect/finish")), 1, "finish page loaded once")
        self.assertEqual(self.requests("/app-connect/start"), [], "start never reaches the service")

    def test_sign_in(self):
        self.round_trip("#start", signup=False)

    def test_sign_up(self):
        self.round_trip("#signup", signup=True)


if __name__ == "__main__":
    unittest.main()
