"""The stand-in service seen from outside: a real process on a free port,
reached through its proxy the way the shell and the browser reach it."""

import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser
from urllib.parse import parse_qs, urlsplit

from client import STANDIN, StandIn, read_events, wait_for_event

# RFC 7636, appendix B.
RFC_VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"
RFC_CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"
STATE = "s" * 43


class OpenLink(HTMLParser):
    """The href of the "Open Plotvane" link."""

    def __init__(self):
        super().__init__()
        self.href, self._in = None, None

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self._in = dict(attrs).get("href")

    def handle_data(self, data):
        if self._in and data.strip() == "Open Plotvane":
            self.href = self._in

    def handle_endtag(self, tag):
        self._in = None


class StandInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.service = StandIn(os.path.join(cls.tmp.name, "certs"), port=0)

    @classmethod
    def tearDownClass(cls):
        status = cls.service.stop()
        cls.tmp.cleanup()
        assert status == 0, f"stand-in exited with {status} on SIGTERM"

    def browser_page(self, query):
        return self.service.fetch("https://plotvane.com/app-connect?" + query)

    def sign_in_link(self, challenge=RFC_CHALLENGE, extra=""):
        status, page = self.browser_page(f"challenge={challenge}&state={STATE}&platform=linux{extra}")
        self.assertEqual(status, 200)
        parser = OpenLink()
        parser.feed(page)
        self.assertIsNotNone(parser.href, page)
        return parser.href

    def verify(self, code, verifier):
        status, body = self.service.fetch(
            "https://plotvane.com/api/verify",
            data=json.dumps({"code": code, "verifier": verifier}).encode(),
            headers={"Content-Type": "application/json"})
        self.assertEqual(status, 200)
        return json.loads(body)

    def test_serves_every_played_host_over_tls_with_the_leaf(self):
        for host in ("plotvane.com", "www.plotvane.com", "other.plotvane.com",
                     "plotvane-studio.com", "portal.plotvane-studio.com", "evil.example"):
            with self.subTest(host=host):
                status, page = self.service.fetch(f"https://{host}/chart?source=desktop")
                self.assertEqual(status, 200)
                self.assertIn("<canvas", page)
        self.service.wait_for(kind="request", host="evil.example", path="/chart?source=desktop")

        # The file the shell pins is the leaf, not the CA.
        out = subprocess.run(["openssl", "x509", "-in", os.path.join(self.service.cert_dir, "cert.pem"),
                              "-noout", "-ext", "basicConstraints,subjectAltName"],
                             capture_output=True, text=True, check=True).stdout
        self.assertIn("CA:FALSE", out)
        self.assertIn("DNS:www.plotvane.com", out)

    def test_refuses_what_it_does_not_play(self):
        cases = [("CONNECT", "example.org:443"), ("CONNECT", "plotvane.com:8443"),
                 ("CONNECT", "plotvane.com.evil.org:443"), ("CONNECT", "shell.plotvane.invalid:443"),
                 ("GET", "http://example.org/")]
        for method, target in cases:
            with self.subTest(target=target):
                connection = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=10)
                connection.request(method, target)
                self.assertEqual(connection.getresponse().status, 403)
                connection.close()
        self.service.wait_for(kind="refused", method="GET", host="example.org")

    def test_sign_in_round_trip_checks_the_verifier_once(self):
        link = self.sign_in_link()
        parts = urlsplit(link)
        self.assertEqual((parts.scheme, parts.netloc), ("plotvane", "auth"))
        fields = parse_qs(parts.query)
        code = fields["code"][0]
        self.assertRegex(code, r"^[A-Za-z0-9]{48}$")
        self.assertEqual(fields["state"], [STATE])
        issued = self.service.wait_for(kind="code_issued", code=code)
        self.assertEqual((issued["mode"], issued["platform"]), ("signin", "linux"))

        self.assertEqual(self.verify(code, RFC_VERIFIER), {"ok": True, "reason": "verified"})
        self.assertFalse(self.verify(code, RFC_VERIFIER)["ok"], "a code is good once")
        self.service.wait_for(kind="verify", code=code, ok=False, reason="code already used")

    def test_verify_refuses_wrong_verifier_and_spends_the_code(self):
        code = parse_qs(urlsplit(self.sign_in_link()).query)["code"][0]
        self.assertEqual(self.verify(code, "x" * 43)["reason"], "verifier does not match challenge")
        self.assertFalse(self.verify(code, RFC_VERIFIER)["ok"])
        self.assertFalse(self.verify("y" * 48, RFC_VERIFIER)["ok"])

    def test_sign_up_mode_and_bad_links(self):
        self.sign_in_link(extra="&mode=signup")
        self.service.wait_for(kind="code_issued", mode="signup")
        for query in ("state=" + STATE, f"challenge=short&state={STATE}", f"challenge={RFC_CHALLENGE}"):
            with self.subTest(query=query):
                self.assertEqual(self.browser_page(query)[0], 400)

    def test_reports_and_long_poll(self):
        before = self.service.last_seq()
        self.assertEqual(self.service.events(before, wait=0.2), [])
        status, _ = self.service.fetch("https://www.plotvane.com/__report",
                                       data=b'{"event":"load","seq":-1,"kind":"x","innerWidth":1280}',
                                       headers={"Content-Type": "application/json"})
        self.assertEqual(status, 204)
        event = self.service.wait_for(kind="report", event="load", since=before)
        self.assertEqual((event["host"], event["innerWidth"]), ("www.plotvane.com", 1280))
        self.assertGreater(event["seq"], before)
        self.assertEqual(self.service.fetch("https://plotvane.com/__report", data=b"[1]")[0], 400)

    def test_finish_page_and_here_mode_sign_in(self):
        status, page = self.service.fetch("https://plotvane.com/app-connect/finish")
        self.assertEqual(status, 200)
        self.assertIn("/api/verify", page)
        # The here-mode form sends the user back to a local address only.
        for redirect, expected in (("/chart?source=desktop", "/chart?source=desktop"),
                                   ("//evil.example/x", "/chart?source=desktop"),
                                   ("https://evil.example/", "/chart?source=desktop")):
            with self.subTest(redirect=redirect):
                self.service.fetch("https://plotvane.com/signin",
                                   data=f"email=a%40b&redirect={redirect}".encode())
                self.service.wait_for(kind="signin_here", redirect=expected)

    def test_a_fault_resets_every_request_for_its_path(self):
        self.assertEqual(self.service.fetch("https://plotvane.com/about")[0], 200)
        direct = http.client.HTTPConnection("127.0.0.1", self.service.port, timeout=10)
        direct.request("POST", "/__fault", body=json.dumps({"path": "/reset-me", "how": "reset"}),
                       headers={"Content-Type": "application/json"})
        self.assertEqual(direct.getresponse().status, 204)
        direct.close()
        for _ in range(2):
            with self.assertRaises((ConnectionError, OSError)):
                self.service.fetch("https://plotvane.com/reset-me?x=1")
        self.service.wait_for(kind="fault", path="/reset-me", how="reset")
        # Other paths are served as before.
        self.assertEqual(self.service.fetch("https://plotvane.com/about")[0], 200)

    def tunnel(self, host="plotvane.com"):
        """A TLS connection to `host` through the proxy, as a browser opens one."""
        raw = socket.create_connection(("127.0.0.1", self.service.port), timeout=10)
        raw.sendall(f"CONNECT {host}:443 HTTP/1.1\r\nHost: {host}:443\r\n\r\n".encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            answer += raw.recv(1)
        self.assertTrue(answer.startswith(b"HTTP/1.1 200"), answer)
        context = ssl.create_default_context(cafile=os.path.join(self.service.cert_dir, "ca.pem"))
        return context.wrap_socket(raw, server_hostname=host)

    def test_tick_feed_is_a_websocket_in_sequence_until_the_client_closes(self):
        with self.tunnel() as tls:
            key = "dGhlIHNhbXBsZSBub25jZQ=="  # RFC 6455's example, with its answer below
            tls.sendall(("GET /soak/ticks?who=t HTTP/1.1\r\nHost: plotvane.com\r\nUpgrade: websocket\r\n"
                         f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                         "Sec-WebSocket-Version: 13\r\n\r\n").encode())
            stream = tls.makefile("rb")
            head = b""
            while not head.endswith(b"\r\n\r\n"):
                head += stream.read(1)
            self.assertIn(b"101", head.split(b"\r\n")[0])
            self.assertIn(b"Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=", head)

            def message():
                first, length = stream.read(2)
                self.assertEqual(first, 0x81)  # a whole text frame, unmasked
                return json.loads(stream.read(length))

            self.assertIn("hello", message())
            ticks = [message() for _ in range(3)]
            self.assertEqual([t["seq"] for t in ticks], [1, 2, 3])
            # A masked close frame with status 1000 (mask 0, so the payload is as is).
            tls.sendall(bytes([0x88, 0x82, 0, 0, 0, 0, 0x03, 0xE8]))
            stream.close()
        feed = self.service.wait_for(kind="soak_feed", who="t")
        self.assertGreaterEqual(feed["sent"], 3)
        with self.subTest("a plain request is refused"), self.tunnel() as tls:
            tls.sendall(b"GET /soak/ticks HTTP/1.1\r\nHost: plotvane.com\r\n\r\n")
            self.assertIn(b" 400 ", tls.recv(100))


class HandedOverSocketTest(unittest.TestCase):
    def test_serves_on_a_socket_that_refused_connections_until_then(self):
        with tempfile.TemporaryDirectory() as tmp, socket.socket() as held:
            held.bind(("127.0.0.1", 0))
            port = held.getsockname()[1]
            # Bound but not listening: a service that is down.
            with self.assertRaises(ConnectionRefusedError):
                socket.create_connection(("127.0.0.1", port), timeout=10)
            process = subprocess.Popen(
                [sys.executable, STANDIN, "--listen-fd", str(held.fileno()),
                 "--cert-dir", os.path.join(tmp, "certs")],
                pass_fds=[held.fileno()], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
            try:
                self.assertEqual(process.stdout.readline().strip(), f"ready {port}")
                connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
                connection.request("GET", "/__events?after=0")
                self.assertEqual(connection.getresponse().status, 200)
                connection.close()
            finally:
                process.terminate()
                self.assertEqual(process.wait(timeout=20), 0)
                process.stdout.close()


class DirectHttpsTest(unittest.TestCase):
    def test_serves_pages_and_takes_reports_over_https_without_the_proxy(self):
        with tempfile.TemporaryDirectory() as tmp, socket.socket() as held:
            held.bind(("127.0.0.1", 0))
            port = held.getsockname()[1]
            cert_dir = os.path.join(tmp, "certs")
            process = subprocess.Popen(
                [sys.executable, STANDIN, "--port", "0", "--https-listen-fd", str(held.fileno()),
                 "--cert-dir", cert_dir],
                pass_fds=[held.fileno()], stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
            try:
                proxy_port = int(process.stdout.readline().split()[1])
                trusting = ssl.create_default_context(cafile=os.path.join(cert_dir, "ca.pem"))

                def fetch(method, path, body=None, context=trusting):
                    # The name the certificate is checked against; the socket goes to loopback.
                    connection = http.client.HTTPSConnection("plotvane.com", context=context, timeout=10)
                    connection.sock = context.wrap_socket(
                        socket.create_connection(("127.0.0.1", port), timeout=10),
                        server_hostname="plotvane.com")
                    connection.request(method, path, body=body, headers={"Content-Type": "application/json"})
                    answer = connection.getresponse()
                    text = answer.read().decode()
                    connection.close()
                    return answer.status, text

                status, page = fetch("GET", "/chart?source=desktop")
                self.assertEqual(status, 200)
                self.assertIn("<canvas", page)
                self.assertEqual(fetch("POST", "/__report", b'{"event": "load", "path": "/chart"}')[0], 204)
                with self.assertRaises(ssl.SSLCertVerificationError):
                    fetch("GET", "/chart", context=ssl.create_default_context())
                events = read_events(proxy_port)
                kinds = [(e["kind"], e.get("host"), e.get("path") or e.get("event")) for e in events]
                self.assertIn(("request", "plotvane.com", "/chart?source=desktop"), kinds)
                self.assertIn(("report", "plotvane.com", "/chart"), kinds)
                wait_for_event(proxy_port, {"kind": "tls_failed"})
            finally:
                process.terminate()
                self.assertEqual(process.wait(timeout=20), 0)
                process.stdout.close()


if __name__ == "__main__":
    unittest.main()
