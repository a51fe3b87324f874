"""The shell ends cleanly when the session asks it to: SIGTERM or SIGINT
ends the event loop, closes the window and with it the web view's
processes, and the program exits with 0."""

import signal
import unittest

from harness import ShellTestCase, describe, group_members, wait_for_group


class Quit(ShellTestCase):
    def test_a_signal_to_quit_ends_the_shell_and_every_process_it_started(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                self.start_shell()
                shell = self.shell
                running = describe(group_members(shell.pid))
                for helper in ("WebKitWebProcess", "WebKitNetworkProcess"):
                    self.assertIn(helper, running)
                shell.send_signal(sig)
                self.assertEqual(shell.wait(30), 0)
                self.shell = None
                self.assertEqual(describe(wait_for_group(shell.pid, 30)), "",
                                 "processes the shell started outlived it")


if __name__ == "__main__":
    unittest.main()
