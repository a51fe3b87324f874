"""The waiting page's three links, pressed with the keyboard in the real
window while a browser sign-in is pending."""

import unittest

from harness import ORIGIN, ShellTestCase


class WaitingPage(ShellTestCase):
    def start_and_wait(self):
        self.start_shell()
        self.click("#start")
        return self.wait_browser("browser_opened")

    def test_reopen_opens_the_same_browser_address_again(self):
        first = self.start_and_wait()
        self.press_waiting_page_link(1)
        again = self.wait_browser("browser_opened")
        self.assertEqual(again["url"], first["url"])

    def test_here_signs_in_inside_the_window(self):
        self.start_and_wait()
        since = self.service.last_seq()
        self.press_waiting_page_link(2)
        page = self.wait_page("load", "/signin", since=since)
        self.assertEqual(page["url"],
                         ORIGIN + "/signin?redirect=%2Fchart%3Fsource%3Ddesktop&pvshell=here")
        self.assertIs(page["shellHere"], True)
        self.assertIsNone(page["shell"])

    def test_cancel_returns_to_the_chart(self):
        self.start_and_wait()
        since = self.service.last_seq()
        self.press_waiting_page_link(3)
        page = self.wait_page("load", "/chart", since=since)
        self.assertEqual(page["url"], ORIGIN + "/chart?source=desktop")
        self.assertEqual(len(self.service.find(kind="report", event="browser_opened")), 1)


if __name__ == "__main__":
    unittest.main()
