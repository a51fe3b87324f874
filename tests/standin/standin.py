#!/usr/bin/python3
"""Stand-in for the charting service, for tests and the demo.

An HTTP proxy on loopback. Test builds of the shell send all web traffic
here: CONNECT to one of the service's hosts (the service host and its
subdomains, the blocked domain and its subdomains, evil.example) is answered
by terminating TLS with a throwaway certificate and serving the stand-in's
pages on the tunnel; plain-http requests through the proxy are served the
same way. Everything else is refused, so nothing reaches the internet.
With --https-port (or --https-listen-fd) it also serves the same pages over
https on a port of its own, for clients that reach the service's hosts by
name resolution (a hosts file in a sealed network namespace) and trust its
CA (ca.pem) as a system CA.

Every request, refusal and report becomes an event (see events.py), read
with GET http://127.0.0.1:PORT/__events?after=SEQ&wait=SECONDS or from the
--events JSON-lines file. Pages POST JSON reports to /__report on their own
origin; tests may POST to http://127.0.0.1:PORT/__report too.

Prints "ready PORT" on standard output once listening; ends cleanly on
SIGTERM or SIGINT, and when its parent process ends.
"""

import argparse
import json
import os
import signal
import socket
import ssl
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import certs  # noqa: E402
import pages  # noqa: E402
import soak_pages  # noqa: E402
from events import CommandQueue, EventLog  # noqa: E402
from signin_service import SignInService  # noqa: E402

_HERE = os.path.dirname(os.path.abspath(__file__))
_MAX_BODY = 1 << 20
_CONTROL_PATHS = ("/__report", "/__events", "/__command", "/__fault", "/__release",
                  pages.COMMANDS_PATH)
# How long a held download waits for its release at most.
_HOLD_SECONDS = 60


class Request:
    """What a page handler sees of one request."""

    def __init__(self, handler, method, scheme, host, target, body):
        parts = urlsplit(target)
        self.method = method
        self.scheme = scheme
        self.host = host
        self.path = parts.path or "/"
        self.query = parts.query
        self.body = body
        self._fields = parse_qs(parts.query, keep_blank_values=True)
        self._handler = handler

    def query_value(self, name):
        values = self._fields.get(name)
        return values[0] if values else None

    def log(self, kind, **fields):
        self._handler.server.events.add(kind, host=self.host, **fields)


class StandInServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, service_host, blocked_domain, tls, events, listen_socket=None):
        self.service_host = service_host
        self.blocked_domain = blocked_domain
        self.tls = tls
        self.events = events
        self.signin = SignInService()
        self.commands = CommandQueue()
        # Paths whose requests are answered by resetting the connection.
        self.faults = set()
        # Hosts whose tunnels close in the middle of the TLS handshake.
        self.cut_handshakes = set()
        self._faults_lock = threading.Lock()
        # Held downloads go on when the release count passes the one they saw.
        self._releases = threading.Condition()
        self._released = 0
        if listen_socket is None:
            super().__init__(("127.0.0.1", port), Handler)
            return
        super().__init__(listen_socket.getsockname(), Handler, bind_and_activate=False)
        self.socket.close()
        self.socket = listen_socket
        self.server_address = listen_socket.getsockname()
        self.server_activate()

    def add_fault(self, path):
        with self._faults_lock:
            self.faults.add(path)

    def cut_handshakes_of(self, host):
        with self._faults_lock:
            self.cut_handshakes.add(host.lower().rstrip("."))

    def cuts_handshake(self, host):
        with self._faults_lock:
            return host.lower().rstrip(".") in self.cut_handshakes

    def release_held(self):
        with self._releases:
            self._released += 1
            self._releases.notify_all()

    def hold(self):
        """Waits for the next release (bounded)."""
        with self._releases:
            seen = self._released
            self._releases.wait_for(lambda: self._released != seen, timeout=_HOLD_SECONDS)

    def has_fault(self, path):
        with self._faults_lock:
            return path in self.faults

    def handle_error(self, request, client_address):
        # A client that hangs up mid-answer (a page navigating away from a
        # long poll) is ordinary here; anything else is worth a trace.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError, ssl.SSLError)):
            super().handle_error(request, client_address)

    def plays(self, host):
        """True for the hosts whose pages the stand-in serves. A trailing dot
        names the same host."""
        name = host.lower().rstrip(".")
        for domain in (self.service_host, self.blocked_domain):
            if name == domain or name.endswith("." + domain):
                return True
        return name == "evil.example"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "standin"
    # Idle keep-alive connections end eventually instead of holding a thread.
    timeout = 120
    # Set on the handler that serves a CONNECT tunnel after TLS.
    tunnel_host = None
    # Whether the tunnel ends with TLS's close_notify rather than just
    # closing: the path of the response it ends, which the event names.
    close_cleanly = None
    # Unbuffered, so that reading the CONNECT request never swallows the
    # first bytes of the client's TLS handshake.
    rbufsize = 0

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        if os.environ.get("STANDIN_VERBOSE"):
            super().log_message(format, *args)

    # -- proxy --------------------------------------------------------------

    def do_CONNECT(self):
        host, _, port = self.path.rpartition(":")
        if not host or port != "443" or not self.server.plays(host) or self.tunnel_host:
            self.server.events.add("refused", method="CONNECT", host=host or self.path, port=port)
            self._send(403, "text/plain", b"refused by the stand-in\n")
            self.close_connection = True
            return
        self.server.events.add("tunnel", host=host)
        self.send_response(200, "Connection Established")
        self.end_headers()
        self.close_connection = True
        if self.server.cuts_handshake(host):
            self._cut_handshake(host)
            return
        try:
            tunnel = self.server.tls.wrap_socket(self.connection, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.server.events.add("tls_failed", host=host, error=str(error))
            return
        handler = None
        try:
            handler = TunnelHandler(tunnel, self.client_address, self.server, host)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                if handler is not None and handler.close_cleanly:
                    # TLS's own end of the data (close_notify), as a server
                    # that has sent all it meant to; not waiting for the
                    # client's own.
                    tunnel.settimeout(0)
                    tunnel.unwrap()
            except (ssl.SSLError, OSError, ValueError):
                pass
            try:
                tunnel.close()
            except OSError:
                pass
            if handler is not None and handler.close_cleanly:
                self.server.events.add("closed", host=host, path=handler.close_cleanly)

    def do_GET(self):
        self._serve("GET")

    def do_HEAD(self):
        self._serve("HEAD")

    def do_POST(self):
        self._serve("POST")

    # -- serving ------------------------------------------------------------

    def _target(self):
        """(scheme, host, path-and-query) of this request, or None when it
        names a host the stand-in does not play."""
        if self.tunnel_host:
            return "https", self.tunnel_host, self.path
        if self.path.startswith("http://"):
            parts = urlsplit(self.path)
            host = parts.hostname or ""
            target = (parts.path or "/") + ("?" + parts.query if parts.query else "")
            return "http", host, target
        # A direct request to the proxy port: its own control endpoints.
        return "direct", self.headers.get("Host", ""), self.path

    def _serve(self, method):
        scheme, host, target = self._target()
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if length < 0 or length > _MAX_BODY:
            self._send(413, "text/plain", b"too large\n")
            self.close_connection = True
            return
        body = self.rfile.read(length) if length else b""
        req = Request(self, method, scheme, host, target, body)

        if req.path in _CONTROL_PATHS:
            self._control(req)
            return
        if scheme == "direct" or not self.server.plays(host):
            self.server.events.add("refused", method=method, host=host, path=target)
            self._send(403 if scheme != "direct" else 404, "text/plain", b"not served here\n")
            return

        self.server.events.add("request", method=method, scheme=scheme, host=host, path=target,
                               referer=self.headers.get("Referer"),
                               language=self.headers.get("Accept-Language"),
                               cookie=self.headers.get("Cookie"))
        if self.server.has_fault(req.path):
            self._reset()
            return
        if req.path == pages.REPORT_SCRIPT_PATH:
            with open(os.path.join(_HERE, "report.js"), "rb") as f:
                self._send(200, "text/javascript; charset=utf-8", f.read(), head=method == "HEAD")
            return
        if req.path == soak_pages.TICKS_PATH and scheme == "https":
            soak_pages.serve_ticks(self, req)
            return
        status, content_type, payload, headers = pages.route(req, self.server.signin)
        if content_type.startswith("text/html"):
            payload = pages.with_command_mark(payload, self.server.commands.last_id())
        self._send(status, content_type, payload, headers, head=method == "HEAD")

    def _json_object(self, req):
        """The request body as a JSON object, or None after answering 400."""
        try:
            body = json.loads(req.body)
        except ValueError:
            body = None
        if not isinstance(body, dict):
            self._send(400, "text/plain", b"a JSON object, please\n")
            return None
        return body

    def _control(self, req):
        if req.path == "/__report" and req.method == "POST":
            report = self._json_object(req)
            if report is None:
                return
            # The stand-in's own fields win over the page's.
            self.server.events.add("report", **{**report, "host": req.host})
            self._send(204, "text/plain", b"")
            return
        if req.path == "/__events" and req.method == "GET":
            try:
                after = int(req.query_value("after") or 0)
                wait = float(req.query_value("wait") or 0)
            except ValueError:
                after, wait = 0, 0.0
            events = self.server.events.after(after, wait)
            self._send(200, "application/json", json.dumps(events).encode("utf-8"))
            return
        if req.path == "/__command" and req.method == "POST":
            command = self._json_object(req)
            if command is None:
                return
            command_id = self.server.commands.post(command)
            self.server.events.add("command", **{**command, "id": command_id})
            self._send(200, "application/json", json.dumps({"id": command_id}).encode("utf-8"))
            return
        if req.path == "/__fault" and req.method == "POST":
            fault = self._json_object(req)
            if fault is None:
                return
            if fault.get("how") == "cut-handshake" and isinstance(fault.get("host"), str):
                self.server.cut_handshakes_of(fault["host"])
                self.server.events.add("fault", host=fault["host"], how="cut-handshake")
                self._send(204, "text/plain", b"")
                return
            if fault.get("how") != "reset" or not isinstance(fault.get("path"), str):
                self._send(400, "text/plain",
                           b"{\"path\": PATH, \"how\": \"reset\"} or"
                           b" {\"host\": HOST, \"how\": \"cut-handshake\"}, please\n")
                return
            self.server.add_fault(fault["path"])
            self.server.events.add("fault", path=fault["path"], how="reset")
            self._send(204, "text/plain", b"")
            return
        if req.path == "/__release" and req.method == "POST":
            self.server.release_held()
            self.server.events.add("released")
            self._send(204, "text/plain", b"")
            return
        if req.path == pages.COMMANDS_PATH and req.method == "GET":
            try:
                after = int(req.query_value("after") or 0)
                wait = float(req.query_value("wait") or 0)
            except ValueError:
                after, wait = 0, 0.0
            commands = self.server.commands.after(after, wait)
            self._send(200, "application/json", json.dumps(commands).encode("utf-8"))
            return
        self._send(405, "text/plain", b"method not allowed\n")

    def _cut_handshake(self, host):
        """Reads the client's hello and hangs up without a word, as a
        connection dropped on the way does."""
        try:
            hello = self.connection.recv(16384)
        except OSError:
            hello = b""
        self.server.events.add("handshake_cut", host=host, hello_bytes=len(hello))

    def _reset(self):
        """Ends the connection with a TCP reset, as a broken network does."""
        # Closed with a zero linger time, the socket sends RST, not FIN; in a
        # tunnel, no TLS close_notify comes first either.
        self.close_connection = True
        try:
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        except OSError:
            pass

    def _send(self, status, content_type, payload, headers=None, head=False):
        headers = dict(headers or {})
        cut = headers.pop(pages.CUT_HEADER, None)
        hold = headers.pop(pages.HOLD_HEADER, None)
        announce = headers.pop(pages.ANNOUNCE_HEADER, None)
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", announce or str(len(payload)))
        self.send_header("Cache-Control", "no-store")
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        if cut is not None:
            payload = payload[:int(cut)]
            self.close_connection = True
        if announce is not None:
            self.close_connection = True
            self.close_cleanly = self.path
        if head or not payload:
            return
        if hold is not None:
            first, payload = payload[:int(hold)], payload[int(hold):]
            self.wfile.write(first)
            self.wfile.flush()
            self.server.events.add("held", path=self.path, sent=len(first))
            self.server.hold()
        if payload:
            self.wfile.write(payload)


class TunnelHandler(Handler):
    """Serves the requests that arrive inside one CONNECT tunnel."""

    rbufsize = -1

    def __init__(self, connection, client_address, server, host):
        self.tunnel_host = host
        super().__init__(connection, client_address, server)


class DirectHandler(Handler):
    """Serves https straight on its own port, as the service's host does
    where its name resolves to this machine (a sealed network namespace
    with a hosts file): no proxy, the page's host from its Host header."""

    rbufsize = -1

    def setup(self):
        # The handshake is bounded too: a client that connects and says nothing.
        self.request.settimeout(self.timeout)
        try:
            self.request = self.server.tls.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.server.events.add("tls_failed", host=None, error=str(error))
            raise
        super().setup()

    def _target(self):
        host = (self.headers.get("Host") or "").lower()
        if host.endswith(":443"):
            host = host[:-4]
        return "https", host, self.path


class DirectServer(ThreadingHTTPServer):
    """The https port beside the proxy: the same pages, events, commands and
    faults, which it takes from the proxy's server."""

    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, shared, listen_socket=None):
        self._shared = shared
        if listen_socket is None:
            super().__init__(("127.0.0.1", port), DirectHandler)
            return
        super().__init__(listen_socket.getsockname(), DirectHandler, bind_and_activate=False)
        self.socket.close()
        self.socket = listen_socket
        self.server_address = listen_socket.getsockname()
        self.server_activate()

    def __getattr__(self, name):
        return getattr(self._shared, name)

    def handle_error(self, request, client_address):
        self._shared.handle_error(request, client_address)


def tls_context(cert_dir):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(cert_dir, "chain.pem"), os.path.join(cert_dir, "key.pem"))
    context.set_alpn_protocols(["http/1.1"])
    return context


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--port", type=int, default=0, help="proxy port on 127.0.0.1 (default 0: any free)")
    parser.add_argument("--cert-dir", required=True,
                        help="where cert.pem (the leaf the shell trusts), key.pem and ca.pem are made")
    parser.add_argument("--service-host", default="plotvane.com")
    parser.add_argument("--blocked-domain", default="plotvane-studio.com")
    parser.add_argument("--events", help="also append every event to this JSON-lines file")
    parser.add_argument("--listen-fd", type=int,
                        help="serve on this inherited socket, bound to loopback (it starts listening)")
    parser.add_argument("--https-port", type=int,
                        help="also serve the pages over https on this port of 127.0.0.1, without a proxy")
    parser.add_argument("--https-listen-fd", type=int,
                        help="the same on this inherited socket, bound to loopback")
    parser.add_argument("--make-cert-only", action="store_true",
                        help="make the certificates and exit")
    args = parser.parse_args(argv)

    certs.ensure_certificates(args.cert_dir, certs.cert_hosts(args.service_host, args.blocked_domain))
    if args.make_cert_only:
        return 0

    events = EventLog(args.events)
    listen_socket, https_socket = (None if fd is None else socket.socket(fileno=fd)
                                   for fd in (args.listen_fd, args.https_listen_fd))
    for inherited in (listen_socket, https_socket):
        if inherited is not None and inherited.getsockname()[0] != "127.0.0.1":
            print("standin: the inherited socket is not bound to loopback", file=sys.stderr)
            return 1
    try:
        server = StandInServer(args.port, args.service_host, args.blocked_domain,
                               tls_context(args.cert_dir), events, listen_socket)
    except OSError as error:
        print(f"standin: cannot listen on 127.0.0.1:{args.port}: {error}", file=sys.stderr)
        return 1
    servers = [server]
    if args.https_port is not None or https_socket is not None:
        try:
            servers.append(DirectServer(args.https_port, server, https_socket))
        except OSError as error:
            print(f"standin: cannot listen on 127.0.0.1:{args.https_port}: {error}", file=sys.stderr)
            server.server_close()
            return 1

    # A test killed on its timeout cannot stop us; leave with it, so the
    # fixed port is free for the next test.
    parent = os.getppid()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    for each in servers:
        threading.Thread(target=each.serve_forever, kwargs={"poll_interval": 0.2},
                         name="standin", daemon=True).start()
    print(f"ready {server.server_address[1]}", flush=True)
    while not stop.wait(0.2):
        if os.getppid() != parent:
            break
    for each in servers:
        each.shutdown()
        each.server_close()
    events.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
