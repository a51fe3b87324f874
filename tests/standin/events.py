"""The stand-in's event log: every request, every refusal, every report a
page or test sends, and the sign-in service's verdicts.

Each event is a JSON object with "seq" (1, 2, ...), "time" (seconds since
the epoch) and "kind"; the rest depends on the kind. Tests read them with
GET /__events?after=SEQ&wait=SECONDS or from the JSON-lines file.
"""

import json
import threading
import time

# Enough for any test run; past it the log stops growing rather than
# letting a runaway page fill memory.
_MAX_EVENTS = 200_000


class EventLog:
    def __init__(self, path=None):
        self._events = []
        self._changed = threading.Condition()
        self._file = open(path, "a", encoding="utf-8") if path else None

    def add(self, kind, /, **fields):
        """Records an event; fields named seq, time or kind are dropped."""
        with self._changed:
            if len(self._events) >= _MAX_EVENTS:
                return
            event = {"seq": len(self._events) + 1, "time": round(time.time(), 6), "kind": kind}
            event.update((k, v) for k, v in fields.items() if k not in event)
            self._events.append(event)
            if self._file:
                self._file.write(json.dumps(event, separators=(",", ":")) + "\n")
                self._file.flush()
            self._changed.notify_all()

    def after(self, seq, wait_seconds=0.0):
        """Events with a sequence number above seq; waits up to
        wait_seconds for the first one when there is none yet."""
        deadline = time.monotonic() + max(0.0, min(wait_seconds, 60.0))
        with self._changed:
            while len(self._events) <= seq:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._changed.wait(left)
            return self._events[max(0, seq):]

    def close(self):
        if self._file:
            self._file.close()
            self._file = None


class CommandQueue:
    """Commands that tests post for the stand-in's pages to carry out (see
    report.js). Ids count from 1; a page carries out only commands posted
    after it was served."""

    def __init__(self):
        self._commands = []
        self._changed = threading.Condition()

    def post(self, command):
        with self._changed:
            if len(self._commands) >= _MAX_EVENTS:
                return None
            command = dict(command, id=len(self._commands) + 1)
            self._commands.append(command)
            self._changed.notify_all()
            return command["id"]

    def last_id(self):
        with self._changed:
            return len(self._commands)

    def after(self, command_id, wait_seconds=0.0):
        deadline = time.monotonic() + max(0.0, min(wait_seconds, 60.0))
        with self._changed:
            while len(self._commands) <= command_id:
                left = deadline - time.monotonic()
                if left <= 0:
                    break
                self._changed.wait(left)
            return self._commands[max(0, command_id):]
