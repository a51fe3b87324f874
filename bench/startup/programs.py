"""The programs the benchmarks run: the shell, the engine's floor on each
rendering path, and Chromium's app window; how each is started on a page
with a given profile, as users run them (the release build in a sealed
network, a desktop session's user) or as the test build (the loopback
proxy). Shared by the start-up and drawing benchmarks. Stdlib only."""

import argparse
import os
import re
import shutil
import subprocess
import tempfile
import time

import proctree

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))

# The engine's rendering paths the floor can take: its arguments after the
# three it always takes, and what they add to its environment.
PATHS = {
    'gl': ([], {}),
    'cairo': (['--no-compositing'], {'GSK_RENDERER': 'cairo'}),
    'gtk-cairo': ([], {'GSK_RENDERER': 'cairo'}),
    'no-compositing': (['--no-compositing'], {}),
    'skia-cpu': ([], {'WEBKIT_SKIA_ENABLE_CPU_RENDERING': '1'}),
    'gtk-cairo-skia-cpu': ([], {'GSK_RENDERER': 'cairo', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING': '1'}),
    'cairo-skia-cpu': (['--no-compositing'], {'GSK_RENDERER': 'cairo', 'WEBKIT_SKIA_ENABLE_CPU_RENDERING': '1'}),
    'cairo-cpu-canvas': (['--no-compositing', '--no-canvas-acceleration'], {'GSK_RENDERER': 'cairo'}),
}
# "floor" is the floor on the GL path, "floor-PATH" on another; "-timer"
# after either adds the shell's 500 ms page-script timer.
FLOORS = {}
for _path in PATHS:
    _name = 'floor' if _path == 'gl' else 'floor-' + _path
    FLOORS[_name] = (_path, False)
    FLOORS[_name + '-timer'] = (_path, True)
PROGRAMS = ('shell', *FLOORS, 'chromium')


def floor_name(path, timer=False):
    return ('floor' if path == 'gl' else 'floor-' + path) + ('-timer' if timer else '')


def shell_settings(shell):
    """The PLOTVANE_ cache variables of the build the shell binary sits in."""
    settings = {}
    try:
        with open(os.path.join(os.path.dirname(os.path.abspath(shell)), 'CMakeCache.txt'), encoding='utf-8') as f:
            for line in f:
                m = re.match(r'(PLOTVANE_[A-Z_]+):[A-Z]+=(.*)$', line.rstrip('\n'))
                if m:
                    settings[m.group(1)] = m.group(2)
    except OSError:
        pass
    return settings


def page_timer_script(url, directory):
    """The shell's 500 ms page-script timer, for the floor to run as well: the
    shell's own script with its build-time placeholders filled in."""
    source_path = os.path.join(ROOT, 'src/main/page_scripts/back_to_chart_button.js')
    host = re.match(r'https://([^/:]+)', url).group(1)
    values = {'SERVICE_HOST_PATTERN': re.escape(host).replace('\\-', '-'), 'CHART_URL': url}
    with open(source_path, encoding='utf-8') as f:
        text = re.sub(r'@([A-Z_]+)@', lambda m: values.get(m.group(1), 'unused'), f.read())
    path = os.path.join(directory, 'timer.js')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def add_build_options(p):
    """What both benchmarks take to choose what they measure."""
    p.add_argument('--build', choices=('release', 'test'), default='release',
                   help='release (default): the release build as users run it, in a sealed network, '
                   'as root; test: the optimised test build through the loopback proxy (not what users run)')
    p.add_argument('--shell', help='the shell (default build/release/plotvane, or build/profile/plotvane '
                   'with --build test)')
    p.add_argument('--user', default='nobody',
                   help='the unprivileged user whose desktop session the programs run in (release)')
    p.add_argument('--cpus', help='pin the benchmark and all it starts to these CPUs, e.g. 0-3')


def settle_build_options(args):
    args.sealed = args.build == 'release'
    args.shell = args.shell or os.path.join(ROOT, 'build/release/plotvane' if args.sealed
                                            else 'build/profile/plotvane')
    if args.sealed and os.geteuid() != 0:
        raise SystemExit('run.py: measuring what users run needs root (a sealed network namespace, '
                         'programs started as --user); as another user, --build test measures the test '
                         'build through the loopback proxy, which is not what users run')
    if args.cpus:
        os.sched_setaffinity(0, _cpu_list(args.cpus))
    return shell_settings(args.shell)


def _cpu_list(text):
    cpus = set()
    for part in text.split(','):
        first, _, last = part.partition('-')
        try:
            cpus.update(range(int(first), int(last or first) + 1))
        except ValueError:
            raise argparse.ArgumentTypeError(f'--cpus: {text!r} is not a list like 0-3,6') from None
    return cpus


def executable(name, args):
    return {'shell': args.shell, 'chromium': args.chromium}.get(name, args.floor)


def command(name, args, profile, spki, url):
    """argv and environment of one run of program `name` on `url` with the
    profile in the folder `profile` (made when missing)."""
    sealed = args.sealed
    env = dict(args.desktop.env if sealed else os.environ)
    # WebKit keeps its profile under the XDG folders; HOME is the user's.
    for var in ('XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME', 'HOME'):
        folder = os.path.join(profile, var.lower())
        os.makedirs(folder, exist_ok=True)
        env[var] = folder
    if not sealed:
        env['GTK_A11Y'] = 'none'
    if name == 'shell':
        argv = [args.shell]
    elif name in FLOORS:
        path, timer = FLOORS[name]
        extra, variables = PATHS[path]
        argv = [args.floor, url, *extra]
        if not sealed:
            argv += ['--proxy=' + args.proxy, '--trust=' + args.cert]
        if timer:
            argv.append('--script=' + page_timer_script(args.url, profile))
        env.update(variables)
    elif name == 'chromium' and sealed:
        # A user's app window: its profile, the window size the others
        # have, and the CA trusted where Chromium finds a user's CAs.
        if not os.path.isdir(os.path.join(env['HOME'], '.pki', 'nssdb')):
            args.net.trust_in_nssdb(env['HOME'])
        argv = [args.chromium, '--app=' + url, '--user-data-dir=' + os.path.join(profile, 'chromium'),
                '--window-size=1280,820']
    elif name == 'chromium':
        argv = [args.chromium, '--app=' + url, '--user-data-dir=' + os.path.join(profile, 'chromium'),
                '--proxy-server=' + args.proxy, '--ignore-certificate-errors-spki-list=' + spki,
                '--window-size=1280,820', '--password-store=basic', '--no-default-browser-check',
                '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync']
        if os.geteuid() == 0:
            argv.append('--no-sandbox')
    else:
        raise AssertionError(name)
    if sealed:
        args.desktop.own(profile)
    return argv, env


class Launch:
    """One program started on a page; ended on leaving. With `profile` None
    it gets a fresh profile, removed afterwards; a given profile folder is
    kept for the next start."""

    def __init__(self, name, args, spki, keep, url, profile=None):
        self._keep = keep
        self._as_user = args.desktop.as_user if args.sealed else {}
        self._owned = profile is None
        self.profile = tempfile.mkdtemp(prefix=f'bench-{name}-') if profile is None else profile
        self._argv, self._env = command(name, args, self.profile, spki, url)

    def __enter__(self):
        self._log = open(os.path.join(self.profile, 'output.log'), 'wb')
        self.started = time.time()
        self.child = subprocess.Popen(self._argv, env=self._env, stdin=subprocess.DEVNULL,
                                      stdout=self._log, stderr=self._log, start_new_session=True,
                                      **self._as_user)
        return self

    def output(self):
        self._log.flush()
        with open(self._log.name, 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def failure(self, what):
        """`what`, the exit status if there is one, and the end of the program's output."""
        ended = self.child.poll()
        return {'error': what + (f' (exit {ended})' if ended is not None else ''), 'output': self.output()[-600:]}

    def __exit__(self, *_):
        try:
            proctree.end_tree(self.child, os.getpid(), exclude=self._keep)
            self._log.close()
        finally:
            if self._owned:
                shutil.rmtree(self.profile, ignore_errors=True)
