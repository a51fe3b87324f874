"""The service's half of the browser sign-in: remembers the challenge and
state of each visit to the browser sign-in page, issues one-time codes and
checks a verifier against the remembered challenge (RFC 7636, S256)."""

import base64
import hashlib
import re
import secrets
import string
import threading

_TOKEN = re.compile(r"^[A-Za-z0-9_-]{43}$")
_CODE_ALPHABET = string.ascii_letters + string.digits


def s256(verifier):
    digest = hashlib.sha256(verifier.encode("ascii")).digest()
    return base64.urlsafe_b64encode(digest).rstrip(b"=").decode("ascii")


class SignInService:
    def __init__(self):
        self._lock = threading.Lock()
        self._codes = {}

    def issue(self, challenge, state, mode):
        """A fresh 48-character code for this challenge and state, or None
        when they are not tokens of the right form."""
        if not _TOKEN.match(challenge or "") or not _TOKEN.match(state or ""):
            return None
        code = "".join(secrets.choice(_CODE_ALPHABET) for _ in range(48))
        with self._lock:
            self._codes[code] = {"challenge": challenge, "state": state,
                                 "mode": mode, "used": False}
        return code

    def verify(self, code, verifier):
        """(ok, reason). A code is spent by its first verification attempt,
        whether or not the verifier matches."""
        with self._lock:
            entry = self._codes.get(code)
            if entry is None:
                return False, "unknown code"
            if entry["used"]:
                return False, "code already used"
            entry["used"] = True
            challenge = entry["challenge"]
        if not isinstance(verifier, str) or not _TOKEN.match(verifier):
            return False, "malformed verifier"
        if not secrets.compare_digest(s256(verifier), challenge):
            return False, "verifier does not match challenge"
        return True, "verified"
