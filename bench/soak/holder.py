#!/usr/bin/env python3
"""Runs one program as a child subreaper, so that every process of its
tree stays below this one, even those that detach (a sandbox's children, a
crash handler): the soak benchmark runs several programs at once and reads
each one's tree from its holder. Ends when the program has ended, passing
SIGTERM on to it. Stdlib only.

    holder.py PROGRAM [ARGS...]
"""

import ctypes
import os
import signal
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    if len(sys.argv) < 2:
        raise SystemExit('usage: holder.py PROGRAM [ARGS...]')
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    child = subprocess.Popen(sys.argv[1:])
    signal.signal(signal.SIGTERM, lambda *_: child.terminate())
    while True:
        # Reaps the program and whatever of its tree ends below us.
        try:
            pid, status = os.wait()
        except ChildProcessError:
            return 0
        if pid == child.pid:
            return os.waitstatus_to_exitcode(status)


if __name__ == '__main__':
    sys.exit(main())
