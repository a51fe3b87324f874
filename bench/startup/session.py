"""What the start-up benchmark runs its programs in: a display (that of
tests/display/with-display, or a private one), the stand-in service, the
feed of the stand-in's events, and either a sealed network with a user's
desktop session (what users run: bench/sealed/net.py, desktop.py) or the
test build's loopback proxy and a session bus. Stdlib only."""

import base64
import hashlib
import json
import os
import re
import select
import shutil
import ssl
import subprocess
import sys
import tempfile
import time
import urllib.request

import desktop as bench_desktop

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'bench/sealed'))
import net as sealed_net  # noqa: E402

# The sealed network's CA, leaf, hosts file and CA bundle.
SEALED_DIR = os.path.join(ROOT, 'build/bench/sealed')

STANDIN = os.path.join(ROOT, 'tests/standin/standin.py')
DEFAULT_PROXY = 'http://127.0.0.1:47613'


def spki_sha256(cert_path):
    """base64 of the SHA-256 of the certificate's SubjectPublicKeyInfo, the
    form Chromium's --ignore-certificate-errors-spki-list takes."""
    with open(cert_path, encoding='ascii') as f:
        der = ssl.PEM_cert_to_DER_cert(f.read())

    def element(data, at):
        """(start, end) of the DER element at `at`, and where its content starts."""
        length, head = data[at + 1], at + 2
        if length & 0x80:
            count = length & 0x7F
            length = int.from_bytes(data[head:head + count], 'big')
            head += count
        return at, head + length, head

    _, _, certificate = element(der, 0)
    _, tbs_end, at = element(der, certificate)
    fields = []
    while at < tbs_end:
        start, end, _ = element(der, at)
        fields.append(der[start:end])
        at = end
    # version [0] is optional; then serial, signature, issuer, validity, subject, key.
    key = fields[6] if fields[0][0] == 0xA0 else fields[5]
    return base64.b64encode(hashlib.sha256(key).digest()).decode('ascii')


def what_is_measured(args):
    """One line for the report: which build, reached how."""
    cpus = os.sched_getaffinity(0)
    pinned = f', pinned to CPUs {",".join(map(str, sorted(cpus)))}' if args.cpus else ''
    if args.sealed:
        return (f'{args.shell}, the release build, by name resolution and system-CA TLS in a sealed '
                f'network; each program as {args.user} in a desktop session with the accessibility bus'
                f'{pinned}')
    return (f'{args.shell}, a test build through the loopback proxy, GTK_A11Y=none, Chromium with '
            f'--disable-gpu and the flags that lighten its start: not what users run{pinned}')


class EventFeed:
    """The stand-in's events, long-polled from its /__events endpoint."""

    def __init__(self, proxy):
        self._base = proxy.rstrip('/')
        # Straight to the stand-in, whatever proxy the environment names.
        self._open = urllib.request.build_opener(urllib.request.ProxyHandler({})).open
        self._seq = 0
        self.seen = {}

    def _fetch(self, wait):
        with self._open(f'{self._base}/__events?after={self._seq}&wait={wait:.2f}', timeout=wait + 10) as r:
            events = json.load(r)
        if events:
            self._seq = events[-1]['seq']
        return events

    def alive(self):
        try:
            self._fetch(0)
            return True
        except OSError:
            return False

    def skip_to_end(self):
        # Asking from one before the last event seen tells a stand-in that
        # was restarted since (by whoever started it): it has no such event.
        if self._seq > 0:
            self._seq -= 1
            if not self._fetch(0):
                self._seq = 0
        self._fetch(0)
        self.seen = {}

    def wait_for(self, name, deadline, child, path='/chart'):
        """The first report `name` from a page at `path` since skip_to_end
        (its "time" is the stand-in's, in seconds since the epoch), or None
        at the deadline or once the program has ended. Every report from
        that page seen on the way lands in self.seen, and the request for
        the page itself as "request"."""
        while name not in self.seen:
            left = deadline - time.time()
            if left <= 0 or child.poll() is not None:
                return None
            for event in self._fetch(min(left, 1.0)):
                if event.get('kind') == 'report' and event.get('path') == path:
                    self.seen.setdefault(event.get('event'), event)
                elif event.get('kind') == 'request' and event.get('path', '').split('?')[0] == path:
                    # The page's own request: where start-up ends and loading begins.
                    self.seen.setdefault('request', event)
        return self.seen[name]


class Session:
    """Enters: a display, a bus and the stand-in, each started only when not
    already there. `keep` holds the pids of what it started, which belong to
    no measured program."""

    def __init__(self, args):
        self._args = args
        self._started = []
        self._folder = None
        self.keep = set()
        self.events = EventFeed(args.proxy)
        self._standin_started = False
        self._net = None

    def _spawn(self, argv, **kwargs):
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, **kwargs)
        self._started.append(child)
        self.keep.add(child.pid)
        return child

    @staticmethod
    def _read_line(stream, seconds, what):
        ready, _, _ = select.select([stream], [], [], seconds)
        line = stream.readline().strip() if ready else ''
        if not line:
            raise SystemExit(f'run.py: {what} did not start')
        return line

    def _display_and_bus(self):
        if not os.environ.get('DISPLAY'):
            if self._net is not None:
                self._net.private_x_sockets()
            read, write = os.pipe()
            self._spawn(['Xvfb', '-displayfd', str(write), '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'],
                        pass_fds=(write,), stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as stream:
                os.environ['DISPLAY'] = ':' + self._read_line(stream, 15, 'Xvfb')
            print(f'run.py: private display {os.environ["DISPLAY"]}', file=sys.stderr)
        if self._args.sealed:
            session = bench_desktop.Desktop(self._args.user, self._folder)
            session.start(self._spawn)
            self._args.desktop = session
        elif not os.environ.get('DBUS_SESSION_BUS_ADDRESS'):
            config = os.path.join(self._folder, 'bus.conf')
            with open(config, 'w', encoding='ascii') as f:
                # A session bus that can start no services: no portals, no accessibility bus.
                f.write(bench_desktop.bus_config('unix:tmpdir=/tmp'))
            bus = self._spawn(['dbus-daemon', '--config-file=' + config, '--nofork', '--print-address=1'],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            os.environ['DBUS_SESSION_BUS_ADDRESS'] = self._read_line(bus.stdout, 15, 'dbus-daemon')

    def ensure_standin(self):
        """Starts the stand-in unless one answers: one that something else
        started may have ended since the last run."""
        args = self._args
        if self.events.alive():
            if not self._standin_started:
                print(f'run.py: using the stand-in already at {args.proxy}', file=sys.stderr)
                self._standin_started = True  # said once is enough
            return
        port = re.match(r'http://127\.0\.0\.1:(\d+)/?$', args.proxy)
        if not port:
            raise SystemExit(f'run.py: no stand-in answers at {args.proxy}, and it is not one to start here')
        if self._net is not None:
            self.keep.add(self._net.start_standin(int(port.group(1))).pid)
            self._standin_started = True
            return
        cert_dir = os.path.dirname(os.path.abspath(args.cert))
        standin = self._spawn([sys.executable, STANDIN, '--cert-dir', cert_dir, '--port', port.group(1),
                               '--service-host', args.service_host, '--blocked-domain', args.blocked_domain],
                              stdout=subprocess.PIPE, text=True)
        line = self._read_line(standin.stdout, 30, 'the stand-in service')
        if not line.startswith('ready'):
            raise SystemExit(f'run.py: the stand-in said {line!r}')
        self._standin_started = True

    def __enter__(self):
        self._folder = tempfile.mkdtemp(prefix='startup-session-')
        try:
            if self._args.sealed:
                # First, while this process has no threads; all it starts is inside.
                os.chmod(self._folder, 0o711)
                self._net = sealed_net.Sealed(self._args.service_host, SEALED_DIR,
                                              self._args.blocked_domain,
                                              getattr(self._args, 'other_hosts', ()))
                self._net.__enter__()
                self._args.net = self._net
            self._display_and_bus()
            self.ensure_standin()
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        for child in reversed(self._started):
            if child.poll() is None:
                child.terminate()
                try:
                    child.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    child.kill()
                    child.wait()
        self._started.clear()
        if self._net is not None:
            self._net.__exit__(None, None, None)
            self._net = None
        if self._folder:
            shutil.rmtree(self._folder, ignore_errors=True)
            self._folder = None
