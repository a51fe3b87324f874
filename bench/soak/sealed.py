"""A sealed network for the release build: a network namespace with only
loopback, a hosts file naming the service's hosts 127.0.0.1, the stand-in's
CA appended to the system's CA bundle, and the service's https port on
loopback relayed into the stand-in. The release build then reaches the
stand-in by normal name resolution and system-CA TLS, as it reaches the
real service, with no test settings. Needs root (unshare, mount). Stdlib
only."""

import os
import socket
import subprocess
import threading

SYSTEM_BUNDLE = '/etc/ssl/certs/ca-certificates.crt'
MARK = 'PLOTVANE_SOAK_SEALED'


def inside():
    return os.environ.get(MARK) == '1'


def reexec(argv):
    """Runs argv (this benchmark again) in new network and mount namespaces;
    returns its exit status."""
    if os.geteuid() != 0:
        raise SystemExit('run.py: --sealed needs root (network and mount namespaces)')
    env = dict(os.environ, **{MARK: '1'})
    # The display and bus outside are not reachable from a new network
    # namespace (abstract sockets); the benchmark starts its own inside.
    env.pop('DISPLAY', None)
    env.pop('DBUS_SESSION_BUS_ADDRESS', None)
    return subprocess.call(['unshare', '--net', '--mount', '--fork', '--', *argv], env=env)


def _bind(text, target, folder):
    path = os.path.join(folder, os.path.basename(target))
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    subprocess.run(['mount', '--bind', path, target], check=True)


def seal(hosts, ca_pem, folder):
    """Inside the namespaces: loopback up with a default route over it (so
    network monitors call the network available), `hosts` at 127.0.0.1,
    and the CA in the system bundle. The mounts are private to the
    namespace (unshare's default propagation)."""
    subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)
    # An address outside 127/8 and ::1 as well: name lookups with
    # AI_ADDRCONFIG (GLib's resolver) find nothing where there is none.
    subprocess.run(['ip', 'addr', 'add', '10.255.255.1/32', 'dev', 'lo'], check=True)
    subprocess.run(['ip', 'addr', 'add', 'fd00:5ea1::1/128', 'dev', 'lo', 'nodad'], check=True)
    subprocess.run(['ip', 'route', 'add', 'default', 'dev', 'lo'], check=True)
    _bind('127.0.0.1 localhost\n::1 localhost\n' + ''.join(f'127.0.0.1 {h}\n' for h in hosts),
          '/etc/hosts', folder)
    with open(SYSTEM_BUNDLE, encoding='utf-8') as f:
        bundle = f.read()
    with open(ca_pem, encoding='utf-8') as f:
        _bind(bundle + '\n' + f.read(), SYSTEM_BUNDLE, folder)


class Relay:
    """127.0.0.1:443 relayed into the stand-in's proxy as a CONNECT to the
    service host, so the stand-in terminates TLS with its own certificate
    and serves its pages as it does on a tunnel."""

    def __init__(self, proxy_port, host, port=443):
        self._proxy = ('127.0.0.1', proxy_port)
        self._connect = f'CONNECT {host}:443 HTTP/1.1\r\nHost: {host}:443\r\n\r\n'.encode()
        self._listener = socket.create_server(('127.0.0.1', port), backlog=64)
        self._stopping = False
        threading.Thread(target=self._accept, name='relay', daemon=True).start()

    def _accept(self):
        while not self._stopping:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._open, args=(client,), name='relay-conn', daemon=True).start()

    def _open(self, client):
        try:
            upstream = socket.create_connection(self._proxy, timeout=10)
            upstream.sendall(self._connect)
            answer = b''
            while b'\r\n\r\n' not in answer and len(answer) < 4096:
                piece = upstream.recv(4096)
                if not piece:
                    break
                answer += piece
            if not answer.startswith(b'HTTP/1.1 200'):
                raise OSError('the stand-in refused the tunnel')
            upstream.settimeout(None)
        except OSError:
            client.close()
            return
        threading.Thread(target=self._pump, args=(upstream, client), name='relay-down', daemon=True).start()
        self._pump(client, upstream)

    @staticmethod
    def _pump(source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                sink.sendall(data)
        except OSError:
            pass
        finally:
            for s in (source, sink):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            source.close()

    def close(self):
        self._stopping = True
        self._listener.close()
