#!/usr/bin/python3
"""A sealed network for benchmarks of release builds: the service's hosts
resolve to loopback and its certificate chains to a CA the system trusts,
as the real service's do, while nothing leaves the machine.

    with Sealed('plotvane.com', work_dir) as net:
        standin = net.start_standin(control_port=47613)
        subprocess.run([...])   # every child started here is inside

Entering (as root) moves the calling process into a new network and mount
namespace: loopback up and nothing else (but an address that is not
127.0.0.1, which name resolution wants to see), /etc/hosts replaced by a copy that
maps the service host and its www. form to 127.0.0.1, and the system CA
bundle (/etc/ssl/certs/ca-certificates.crt, read by GnuTLS through
glib-networking and by OpenSSL) replaced by a copy with a CA of our own
appended. The stand-in serves https on 127.0.0.1:443 with a leaf that CA
signed. Leaving ends the stand-in and moves the process back; the bind
mounts go with the namespace once its last process ends.

The display and the session bus must be reachable by path, not by abstract
socket, which are per network namespace: an X client falls back to the
path socket in /tmp/.X11-unix; tests/display/with-display's bus listens on
a path. Chromium keeps its own trust store: `trust_in_nssdb(home)` adds the
CA to the NSS database in HOME/.pki/nssdb, as a user's import would.

Enter before starting threads: a process that shares its file-system
attributes with threads cannot change its mount namespace.

Run as a script, it runs one command inside, with the stand-in when asked:

    bench/sealed/net.py --service-host plotvane.com [--standin PORT] -- COMMAND...
"""

import argparse
import ctypes
import os
import select
import shutil
import subprocess
import sys
import threading

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'tests/standin'))
import certs  # noqa: E402

STANDIN = os.path.join(ROOT, 'tests/standin/standin.py')
HOSTS = '/etc/hosts'
CA_BUNDLE = '/etc/ssl/certs/ca-certificates.crt'
CLONE_NEWNS = 0x00020000
CLONE_NEWNET = 0x40000000
# RFC 5737's TEST-NET-1.
SOME_ADDRESS = '192.0.2.1'
MS_BIND = 0x1000
MS_REC = 0x4000
MS_PRIVATE = 1 << 18
MS_NOSUID = 0x2
MS_NODEV = 0x4
X_SOCKETS = '/tmp/.X11-unix'

_libc = ctypes.CDLL(None, use_errno=True)


class NotRoot(RuntimeError):
    pass


def _check(result, what):
    if result != 0:
        error = ctypes.get_errno()
        raise OSError(error, f'{what}: {os.strerror(error)}')


def _mount(source, target, flags, fstype=None, data=None):
    _check(_libc.mount(source.encode() if source else None, target.encode(),
                       fstype.encode() if fstype else None, flags, data.encode() if data else None),
           f'mount {source or ""} {target}')


def service_host_of(origin):
    """'plotvane.com' of 'https://plotvane.com'."""
    return origin.split('://', 1)[-1].split('/', 1)[0]


class Sealed:
    """The sealed network, entered by the calling process (see the module's
    header). `cert_dir` holds the CA (ca.pem) and the stand-in's leaf."""

    def __init__(self, service_host, work_dir, blocked_domain='plotvane-studio.com',
                 other_hosts=()):
        self.service_host = service_host
        self.blocked_domain = blocked_domain
        # Hosts of other sites the stand-in plays (evil.example), for pages
        # that are nothing of the service's.
        self.other_hosts = list(other_hosts)
        self.work_dir = os.path.abspath(work_dir)
        self.cert_dir = os.path.join(self.work_dir, 'certs')
        self.ca = os.path.join(self.cert_dir, 'ca.pem')
        self._saved = []
        self._standin = None

    def hosts(self):
        return [self.service_host, 'www.' + self.service_host] + self.other_hosts

    def _prepare_files(self):
        os.makedirs(self.work_dir, exist_ok=True)
        certs.ensure_certificates(self.cert_dir, certs.cert_hosts(self.service_host, self.blocked_domain))
        hosts = os.path.join(self.work_dir, 'hosts')
        with open(HOSTS, encoding='utf-8') as system, open(hosts, 'w', encoding='utf-8') as f:
            # Ours first: the first line naming a host wins.
            f.write('127.0.0.1 ' + ' '.join(self.hosts()) + '\n')
            f.write(system.read())
        bundle = os.path.join(self.work_dir, 'ca-certificates.crt')
        with open(CA_BUNDLE, encoding='utf-8') as system, open(self.ca, encoding='utf-8') as ours, \
                open(bundle, 'w', encoding='utf-8') as f:
            f.write(system.read().rstrip('\n') + '\n' + ours.read())
        return hosts, bundle

    def __enter__(self):
        if os.geteuid() != 0:
            raise NotRoot('a sealed network namespace needs root (unshare, bind mounts, port 443)')
        if threading.active_count() != 1:
            raise RuntimeError('enter the sealed network before starting threads')
        hosts, bundle = self._prepare_files()
        self._saved = [(os.open(f'/proc/self/ns/{name}', os.O_RDONLY | os.O_CLOEXEC), flag)
                       for name, flag in (('net', CLONE_NEWNET), ('mnt', CLONE_NEWNS))]
        try:
            _check(_libc.unshare(CLONE_NEWNET | CLONE_NEWNS), 'unshare')
            # Our bind mounts stay in this namespace, and none come in.
            _mount(None, '/', MS_REC | MS_PRIVATE)
            _mount(hosts, HOSTS, MS_BIND)
            _mount(bundle, CA_BUNDLE, MS_BIND)
            subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
            # getaddrinfo with AI_ADDRCONFIG (GLib's resolver asks so) finds
            # no IPv4 name while 127.0.0.1 is the only address: give the
            # machine one of the documentation addresses, routed nowhere.
            subprocess.run(['ip', 'addr', 'add', SOME_ADDRESS + '/32', 'dev', 'lo'], check=True)
        except BaseException:
            self._leave()
            raise
        return self

    def private_x_sockets(self):
        """An X server started in here after this call keeps its sockets in a
        folder of the namespace's own. Its abstract socket lives in this
        network namespace, so it finds display 0 free whatever the machine
        runs, and without this its path socket would replace, and on exit
        remove, /tmp/.X11-unix/X0 of the machine's own display 0."""
        _mount('tmpfs', X_SOCKETS, MS_NOSUID | MS_NODEV, fstype='tmpfs', data='mode=1777')

    def start_standin(self, control_port=0, events=None):
        """Starts the stand-in: https on 127.0.0.1:443, its proxy and control
        endpoints (/__events, /__command) on `control_port`. Returns its
        process once it listens, with its control port as `.port`; it is
        ended on leaving (or earlier by the caller)."""
        argv = [sys.executable, STANDIN, '--cert-dir', self.cert_dir, '--port', str(control_port),
                '--https-port', '443', '--service-host', self.service_host,
                '--blocked-domain', self.blocked_domain]
        if events:
            argv += ['--events', events]
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        ready, _, _ = select.select([child.stdout], [], [], 30)
        line = child.stdout.readline().split() if ready else []
        if line[:1] != ['ready']:
            child.kill()
            child.wait()
            raise RuntimeError('the stand-in did not start')
        child.port = int(line[1])
        self._standin = child
        return child

    def trust_in_nssdb(self, home):
        """Adds the CA to the NSS database in HOME/.pki/nssdb (made when
        missing), where Chromium on Linux finds a user's own CAs."""
        db = os.path.join(home, '.pki', 'nssdb')
        if not os.path.isdir(db):
            os.makedirs(db, mode=0o700)
            subprocess.run(['certutil', '-d', 'sql:' + db, '-N', '--empty-password'], check=True)
        subprocess.run(['certutil', '-d', 'sql:' + db, '-A', '-n', 'bench sealed CA', '-t', 'C,,',
                        '-i', self.ca], check=True)

    def _leave(self):
        for fd, flag in reversed(self._saved):
            try:
                _check(_libc.setns(fd, flag), 'setns')
            finally:
                os.close(fd)
        self._saved = []

    def __exit__(self, *_):
        try:
            if self._standin is not None and self._standin.poll() is None:
                self._standin.terminate()
                try:
                    self._standin.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    self._standin.kill()
                    self._standin.wait()
        finally:
            self._standin = None
            self._leave()


def main():
    p = argparse.ArgumentParser(description='Runs a command in a sealed network namespace.')
    p.add_argument('--service-host', default='plotvane.com')
    p.add_argument('--blocked-domain', default='plotvane-studio.com')
    p.add_argument('--work-dir', default=os.path.join(ROOT, 'build/sealed'))
    p.add_argument('--other-host', action='append', default=[], metavar='HOST',
                   help='another host that leads to the stand-in (evil.example)')
    p.add_argument('--standin', type=int, metavar='PORT',
                   help="also run the stand-in, its control endpoints on this port")
    p.add_argument('command', nargs=argparse.REMAINDER)
    args = p.parse_args()
    command = args.command[1:] if args.command[:1] == ['--'] else args.command
    if not command or not shutil.which(command[0]):
        p.error('a command to run, please')
    try:
        with Sealed(args.service_host, args.work_dir, args.blocked_domain,
                    args.other_host) as net:
            if args.standin is not None:
                net.start_standin(args.standin)
            return subprocess.call(command)
    except NotRoot as error:
        print(f'net.py: {error}', file=sys.stderr)
        return 2


if __name__ == '__main__':
    sys.exit(main())
