"""The navigation policy in the real window: what a service page asks for
and what then reaches the network (the stand-in sees every connection the
web view makes), the browser, or the window."""

import unittest

from harness import BLOCKED_DOMAIN, ORIGIN, SERVICE_HOST, ShellTestCase

COMMAND_HOST = "shell.plotvane.invalid"
WAITING_PAGE = "plotvane-asset://localhost/waiting.html"


def on_host(name):
    return lambda host: isinstance(host, str) and host.lower().rstrip(".") == name


class NavigationPolicy(ShellTestCase):
    def navigate(self, address, how="assign"):
        """Has the page in the window navigate, and returns the event
        sequence number from before it."""
        since = self.service.last_seq()
        done = self.service.command(timeout=60, **{"do": how, "to": address})
        self.assertNotIn("error", done, done)
        return since

    def assert_still_on(self, path):
        """The page in the window still answers, so nothing replaced it."""
        done = self.service.command(do="eval", js="location.pathname", timeout=60)
        self.assertEqual(done["value"], path)

    def test_refused_addresses_never_reach_the_network(self):
        self.start_shell()
        refused = [
            (f"https://{BLOCKED_DOMAIN}/", BLOCKED_DOMAIN),
            (f"https://www.{BLOCKED_DOMAIN}./pricing", "www." + BLOCKED_DOMAIN),
            (f"http://portal.{BLOCKED_DOMAIN}/", "portal." + BLOCKED_DOMAIN),
            (f"{ORIGIN}/app-connect/finish#code={'a' * 48}&v={'b' * 43}", None),
            (f"https://www.{SERVICE_HOST}/App-Connect//Finish/", None),
            (f"https://other.{SERVICE_HOST}/app%2Dconnect/finish", None),
        ]
        for address, host in refused:
            with self.subTest(address=address):
                self.navigate(address)
                if host:
                    self.assert_quiet(2, host=on_host(host))
                else:
                    self.assert_quiet(2, kind="request", path=lambda p: "finish" in p.lower()
                                      or "app%2dconnect" in p.lower())
                self.assert_still_on("/chart")

        # Other subdomains of the blocked domain are ordinary pages.
        since = self.navigate(f"https://cdn.{BLOCKED_DOMAIN}/about")
        self.service.wait_for(since=since, kind="tunnel", host="cdn." + BLOCKED_DOMAIN)

    def test_service_pages_cannot_give_waiting_page_commands(self):
        self.start_shell()
        # Neither by reaching the waiting page first, nor by embedding it.
        self.navigate(WAITING_PAGE)
        self.navigate(WAITING_PAGE, how="frame")
        for path in ("/here", "/cancel", "/reopen"):
            with self.subTest(path=path):
                self.navigate(f"https://{COMMAND_HOST}{path}")
                self.assert_quiet(2, kind="request", path=lambda p: p.startswith(("/signin", "/chart")))
                self.assert_still_on("/chart")
        self.assertEqual(self.service.find(host=on_host(COMMAND_HOST)), [],
                         "a command address never goes to the network")
        self.assertEqual(self.service.find(kind="report", event="browser_opened"), [])

    def test_which_addresses_start_a_sign_in(self):
        self.start_shell()
        # Loaded like any page.
        ordinary = [
            (f"http://{SERVICE_HOST}/app-connect/start", SERVICE_HOST),
            (f"https://other.{SERVICE_HOST}/app-connect/start", "other." + SERVICE_HOST),
        ]
        for address, host in ordinary:
            with self.subTest(address=address):
                since = self.navigate(address)
                self.wait_page("load", "/app-connect/start", since=since, host=host)
        self.assertEqual(self.service.find(kind="report", event="browser_opened"), [])

        since = self.navigate(f"https://www.{SERVICE_HOST}/app-connect/start//?mode=signup&x=1")
        opened = self.wait_browser("browser_opened", since=since)
        self.assertTrue(opened["url"].startswith(ORIGIN + "/app-connect?challenge="), opened)
        self.assertFalse(opened["url"].endswith("&mode=signup"), "sign-up needs exactly mode=signup")
        self.wait_for_waiting_page()

    def test_new_windows_a_page_asks_for_by_itself_open_nothing(self):
        # The command runs from the page's own script, with no click.
        self.start_shell()
        for how in ("open", "blank"):
            with self.subTest(how=how):
                self.navigate(f"{ORIGIN}/pricing", how=how)
                self.assert_quiet(2, kind="request", path="/pricing")
                self.assertEqual(len(self.windows()), 1)


if __name__ == "__main__":
    unittest.main()
