"""The desktop ties the window to its installed desktop entry, and so to
its name and icon in task bars and docks. On X11 they compare the class of
the window's WM_CLASS with the entry's StartupWMClass, and failing that
with the entry's file name; on Wayland the compositor is told the app id,
the entry's file name without ".desktop"."""

import configparser
import os
import unittest

from harness import ShellTestCase, desktop


class DesktopEntry(ShellTestCase):
    def installed_entry(self):
        folder = os.path.join(self.prefix, "share", "applications")
        entries = [name for name in os.listdir(folder) if name.endswith(".desktop")]
        self.assertEqual(len(entries), 1, entries)
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(folder, entries[0]), encoding="utf-8")
        return entries[0], entry["Desktop Entry"]

    def test_the_window_names_the_installed_entry_as_the_desktop_matches_it(self):
        name, entry = self.installed_entry()
        self.start_shell()
        # X11: the class of WM_CLASS (xprop); Wayland: the app id.
        given = desktop("app-id", self.main_window(), check=True)
        self.assertEqual(given, entry.get("StartupWMClass"), f"the window's class and {name}")
        self.assertEqual(given + ".desktop", name)


if __name__ == "__main__":
    unittest.main()
