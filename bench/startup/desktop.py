"""A user's desktop session for the measured programs, as far as they can
tell: an unprivileged user, a runtime folder of theirs, a session bus of
theirs with the accessibility bus (at-spi-bus-launcher) and its registry
already running, as a desktop session starts them at login. The bus
activates nothing else (no portals, no keyring, no notification server).
Stdlib only; needs root to start programs as the user."""

import os
import pwd
import shutil
import subprocess
import sys

LAUNCHER = '/usr/libexec/at-spi-bus-launcher'
REGISTRY = '/usr/libexec/at-spi2-registryd'

# A session bus of the benchmark's own; only what listens on it differs.
_BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>{listen}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def bus_config(listen):
    """The configuration of a session bus listening on `listen`."""
    return _BUS_CONFIG.format(listen=listen)



class Desktop:
    """Started by `start(spawn)`, where `spawn(argv, **popen_kwargs)` starts a
    helper the caller ends. `env` is what every program of the session
    gets; `as_user` the Popen arguments that start one as the user."""

    def __init__(self, user, folder):
        entry = pwd.getpwnam(user)
        self.uid, self.gid = entry.pw_uid, entry.pw_gid
        self.as_user = {'user': self.uid, 'group': self.gid, 'extra_groups': []}
        self.runtime = os.path.join(folder, 'runtime')
        self.env = {}

    def own(self, path):
        """Gives `path` and everything under it to the user."""
        os.chown(path, self.uid, self.gid)
        for top, folders, files in os.walk(path):
            for name in folders + files:
                os.chown(os.path.join(top, name), self.uid, self.gid, follow_symlinks=False)

    def start(self, spawn):
        os.makedirs(self.runtime, mode=0o700)
        self.own(self.runtime)
        config = os.path.join(self.runtime, 'bus.conf')
        with open(config, 'w', encoding='ascii') as f:
            f.write(bus_config('unix:dir=' + self.runtime))
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime)
        bus = spawn(['dbus-daemon', '--config-file=' + config, '--nofork', '--print-address=1'],
                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env, **self.as_user)
        address = bus.stdout.readline().strip()
        if not address:
            raise SystemExit('run.py: the session bus did not start')
        env['DBUS_SESSION_BUS_ADDRESS'] = address
        # Test harnesses switch accessibility off; a desktop has it on.
        for name in ('GTK_A11Y', 'NO_AT_BRIDGE'):
            env.pop(name, None)
        self.env = env
        spawn([LAUNCHER, '--launch-immediately'], env=env, stdout=subprocess.DEVNULL,
              stderr=subprocess.DEVNULL, **self.as_user)
        self._wait_for_name('--session', 'org.a11y.Bus')
        answer = self._gdbus(['call', '--session', '--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
                              '--method', 'org.a11y.Bus.GetAddress'])
        a11y = answer.strip().strip("(),'")
        spawn([REGISTRY], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **self.as_user)
        self._wait_for_name('--address=' + a11y, 'org.a11y.atspi.Registry')
        print(f'run.py: desktop session of {pwd.getpwuid(self.uid).pw_name}, accessibility bus up',
              file=sys.stderr)

    def _gdbus(self, argv):
        done = subprocess.run([shutil.which('gdbus') or 'gdbus', *argv], env=self.env, capture_output=True,
                              text=True, timeout=30, check=False, **self.as_user)
        if done.returncode != 0:
            raise SystemExit(f'run.py: gdbus {" ".join(argv)}: {done.stderr.strip()}')
        return done.stdout

    def _wait_for_name(self, bus, name):
        # gdbus wait follows the bus's NameOwnerChanged: no polling.
        self._gdbus(['wait', bus, '--timeout', '20', name])
