"""The window as an assistive technology reads it: the accessible tree over
a private accessibility bus, walked from the desktop down.

What the tree holds depends on the GTK the shell runs with: the web view's
content lives in the web process, and only GTK 4.14's AT-SPI socket lets
WebKit link that process's tree into the window's. Before it (Debian 12,
GTK 4.8) the tree ends at an empty web view; the test says so, so that a
change either way shows."""

import os
import sys
import unittest

from harness import ORIGIN, ShellTestCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "display"))

import atspi_tree as tree  # noqa: E402
from harness import desktop  # noqa: E402

GTK_VERSION = tuple(int(n) for n in os.environ.get("E2E_GTK_VERSION", "0.0").split(".")[:2])
PAGES_IN_TREE = GTK_VERSION >= (4, 14)
LINK_ACTIONS = ("jump", "click")
BUTTON_ROLES = ("push button", "button")

# The menu bar's titles as the shell builds them (product name first, its
# own "Go" last).
MENU_TITLES = ["Plotvane", "File", "Edit", "View", "Window", "Help", "Go"]


class AccessibleTree(ShellTestCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # One bus for the class: this process reaches only the first it met.
        cls.bus = tree.AccessibilityBus()
        try:
            cls.bus.__enter__()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.bus.__exit__()
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.env = tree.accessible_env(self.env)

    def frame(self):
        """The shell's window in the tree, found from the desktop."""
        app = tree.wait_until(lambda: tree.application(self.shell.pid),
                              what="the shell among the desktop's applications")
        # The bus names the application by its program, not its product name.
        self.assertEqual(tree.name(app), os.path.basename(self.executable))
        return tree.wait_until(lambda: tree.find(app, "frame", "Plotvane"),
                               what="the shell's frame", show=lambda: app)

    def document(self, frame, heading):
        """The page in the window once its tree shows the heading."""
        def shown():
            for doc in tree.find_all(frame, "document web"):
                if tree.find(doc, "heading", heading):
                    return doc
            return None

        return tree.wait_until(shown, what=f"a document with the heading {heading!r}",
                               show=lambda: frame)

    def test_the_window_its_menu_bar_and_the_chart_page(self):
        self.start_shell()
        frame = self.frame()
        bars = tree.find_all(frame, "menu bar")
        self.assertEqual(len(bars), 1, tree.dump(frame))
        self.assertEqual(tree.name(bars[0]), "Main menu")
        items = [tree.name(item) for item in tree.children(bars[0])
                 if tree.role(item) == "menu item"]
        self.assertEqual(items, MENU_TITLES, tree.dump(bars[0]))

        if not PAGES_IN_TREE:
            views = tree.find_all(frame, "filler", "WebKitWebView")
            self.assertEqual(len(views), 1, tree.dump(frame))
            self.assertEqual(tree.children(views[0]), [], tree.dump(frame))
            self.assertIsNone(tree.find(frame, "document web"), tree.dump(frame))
            return

        doc = self.document(frame, "Chart")
        self.assertEqual(tree.name(doc), "Chart")
        links = {tree.name(link): link for link in tree.find_all(doc, "link")}
        for wanted in ("Chart", "About", "Pricing", "Sign in", "Create account"):
            self.assertIn(wanted, links, tree.dump(doc))
        since = self.service.last_seq()
        tree.do_action(links["About"], LINK_ACTIONS)
        page = self.wait_page("load", "/about", since=since)
        self.assertEqual(page["url"], ORIGIN + "/about")
        self.document(frame, "About")

    def focus_window(self):
        window = self.main_window()
        desktop("focus", window, check=True)
        self.wait_until(lambda: self.active_window_name() == "Plotvane", what="the shell's focus")

    def wait_in_tree(self, condition, what, show):
        """condition()'s first true value, read afresh (libatspi's cache
        cleared) as a screen reader learns of a change: at the tree's events.
        GTK 4.8 sends none when a widget is shown or a menu opens, so there
        the tree is read again until it holds."""
        found = []

        def fresh():
            show().clear_cache()
            found[:] = [condition()]
            return found[0]

        if PAGES_IN_TREE:
            return tree.wait_until(fresh, what=what, show=show)
        self.wait_until(fresh, timeout=60, what=what)
        return found[0]

    @unittest.skipIf(PAGES_IN_TREE, "GTK 4.18 shows the open menu's items over AT-SPI with no "
                     "name and no description: the descriptions the shell sets reach GTK "
                     "4.8's items only")
    def test_menu_items_carry_their_keys(self):
        self.start_shell()
        frame = self.frame()
        self.focus_window()
        app = tree.application(self.shell.pid)
        # F10 opens the first menu; Left wraps round to the last, the shell's own.
        # Each description reads as the menu draws the key.
        cases = [(("F10",), {"About Plotvane": "", "Quit": "Ctrl+Q"}),
                 (("Left",), {"Back to Chart": "Shift+Ctrl+H"})]
        for keys, wanted in cases:
            desktop("key", *keys, check=True)
            for label, description in wanted.items():
                item = self.wait_in_tree(
                    lambda label=label: tree.find(app, "menu item", label),
                    what=f"the menu item {label!r}", show=lambda: app)
                self.assertEqual(item.get_description() or "", description, tree.dump(app))
        desktop("key", "Escape", check=True)

    def test_the_unresponsive_notice_is_an_alert_only_while_shown(self):
        self.start_shell()
        frame = self.frame()
        self.assertIsNone(tree.find(frame, "alert"), tree.dump(frame))
        since = self.service.last_seq()
        # Busy once it has said so: the key pressed next is what the engine times.
        self.service.post_command(do="eval", js=(
            "var x = new XMLHttpRequest(); x.open('POST', '/__report', false);"
            " x.send(JSON.stringify({event: 'busy'})); for (;;) {}"))
        self.service.wait_for(since=since, kind="report", event="busy")
        self.focus_window()
        desktop("key", "a", check=True)
        # Not into the page: its tree is the stuck web process's, which answers nothing.
        def notice():
            found = [a for a in tree.walk(frame, depth=4) if tree.role(a) == "alert"]
            return found[0] if found else None

        alert = self.wait_in_tree(notice, what="the notice as an alert", show=lambda: frame)
        self.assertEqual(tree.name(alert),
                         "This page isn\u2019t responding. You can wait for it or reload it.")
        buttons = [tree.name(b) for b in tree.find_all(alert, where=lambda a: tree.role(a)
                                                        in BUTTON_ROLES)]
        self.assertEqual(buttons, ["Wait", "Reload"], tree.dump(alert))
        since = self.service.last_seq()
        tree.do_action(tree.find(alert, name_is="Reload", where=lambda a: tree.role(a)
                                 in BUTTON_ROLES), ("click",))
        self.wait_page("load", "/chart", since=since)
        self.wait_in_tree(lambda: notice() is None, what="the notice gone", show=lambda: frame)

    @unittest.skipUnless(PAGES_IN_TREE, "the shell's own pages are in the web process's tree, "
                         "which GTK before 4.14 cannot link into the window's")
    def test_the_waiting_page_reads_and_works_from_the_tree(self):
        self.start_shell()
        frame = self.frame()
        self.click("#start")
        self.wait_browser("browser_opened")
        doc = self.document(frame, "Continue in your browser")
        self.assertEqual(tree.name(doc), "Continue in your browser")
        # Its note changes when the sign-in expires: read out as it changes.
        note = tree.find(doc, where=lambda a: a.get_attributes().get("live") == "polite")
        self.assertIsNotNone(note, tree.dump(doc))
        links = [tree.name(link) for link in tree.find_all(doc, "link")]
        self.assertEqual(links, ["Open the browser again", "Sign in here instead", "Cancel"],
                         tree.dump(doc))
        since = self.service.last_seq()
        tree.do_action(tree.find(doc, "link", "Cancel"), LINK_ACTIONS)
        page = self.wait_page("load", "/chart", since=since)
        self.assertEqual(page["url"], ORIGIN + "/chart?source=desktop")


    @unittest.skipUnless(PAGES_IN_TREE, "the shell's own pages are in the web process's tree, "
                         "which GTK before 4.14 cannot link into the window's")
    def test_the_error_page_reads_as_an_alert_with_a_button(self):
        self.start_shell()
        frame = self.frame()
        self.service.fault("/about", "reset")
        self.click("#about")
        heading = "Can\u2019t reach Plotvane"
        doc = self.document(frame, heading)
        self.assertEqual(tree.name(doc), heading)
        alerts = tree.find_all(doc, where=lambda a: tree.role(a) in ("alert", "notification"))
        self.assertEqual(len(alerts), 1, tree.dump(doc))
        self.assertIsNotNone(tree.find(alerts[0], "heading", heading), tree.dump(doc))
        self.assertIsNotNone(tree.find(doc, name_is="Try again",
                                       where=lambda a: tree.role(a) in BUTTON_ROLES),
                             tree.dump(doc))
        self.assertEqual(tree.find_all(doc, "link"), [], tree.dump(doc))


if __name__ == "__main__":
    unittest.main()
