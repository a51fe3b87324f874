#!/usr/bin/env python3
"""Cold start, memory and idle CPU of the shell beside the engine's floor
and an app window of Chromium, interleaved over several rounds.

Each run starts one program on the stand-in service's chart page with a
fresh profile, takes the moment the page reports its first painted frames
(through the stand-in's event log), lets the page settle, sums PSS and RSS
over the program's whole process tree, then sums the tree's CPU time over
an idle period. The programs take turns in every round, so a slow moment
of the machine falls on all of them alike.

Needs a display and a session bus: scripts/bench runs it under
tests/display/with-display; without DISPLAY it starts a private Xvfb and
D-Bus session of its own.
"""

import argparse
import ctypes
import json
import os
import re
import signal
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proctree  # noqa: E402
import session as bench_session  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
PR_SET_CHILD_SUBREAPER = 36


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--rounds', type=int, default=5, help='measured rounds (default 5)')
    p.add_argument('--warmup', type=int, default=1, help='unmeasured rounds first, to warm the file cache')
    p.add_argument('--shell', default=os.path.join(ROOT, 'build/dev/plotvane'),
                   help="the shell's test build")
    p.add_argument('--floor', default=os.path.join(ROOT, 'build/bench/bench/startup/startup_floor'))
    p.add_argument('--chromium', default=shutil.which('chromium') or '/usr/bin/chromium')
    p.add_argument('--programs', default='shell,floor,floor-timer,floor-cairo,chromium',
                   help='comma-separated, from: ' + ', '.join(PROGRAMS) + ' (see README.md)')
    p.add_argument('--url', help="the chart page (default: the shell build's chart address)")
    p.add_argument('--proxy', help='the stand-in service as an http proxy, started here unless one '
                   "answers (default: the shell build's test proxy)")
    p.add_argument('--cert', help="the stand-in's leaf certificate (default: the one the shell build trusts)")
    p.add_argument('--settle', type=float, default=3.0, help='seconds from paint to the memory sample')
    p.add_argument('--idle', type=float, default=10.0, help='seconds of idle CPU sampling')
    p.add_argument('--timeout', type=float, default=30.0, help='seconds to wait for the first paint')
    p.add_argument('--json', help='also write every run as JSON to this file')
    args = p.parse_args()

    # The other programs go where the shell's test build goes: read its settings.
    settings = shell_settings(args.shell)
    origin = settings.get('PLOTVANE_SERVICE_ORIGIN', 'https://plotvane.com')
    args.url = args.url or origin + '/chart?source=desktop'
    args.proxy = args.proxy or bench_session.DEFAULT_PROXY
    # The shell's test build finds the stand-in through its environment.
    os.environ['PLOTVANE_TEST_PROXY'] = args.proxy
    args.cert = args.cert or settings.get('PLOTVANE_TEST_CERT',
                                          os.path.join(os.path.dirname(args.shell), 'standin/cert.pem'))
    args.service_host = re.match(r'https://([^/:]+)', args.url).group(1)
    args.blocked_domain = settings.get('PLOTVANE_BLOCKED_DOMAIN', 'plotvane-studio.com')
    return args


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


# --- the programs -----------------------------------------------------------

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


# The floor's variants: its arguments after the three it always takes, and
# what they add to its environment. "timer" stands for the page-timer script.
FLOORS = {
    'floor': ([], {}),
    'floor-timer': (['timer'], {}),
    'floor-cairo': (['--no-compositing'], {'GSK_RENDERER': 'cairo'}),
    'floor-gtk-cairo': ([], {'GSK_RENDERER': 'cairo'}),
    'floor-no-compositing': (['--no-compositing'], {}),
}
PROGRAMS = ('shell', *FLOORS, 'chromium')


def command(name, args, profile, spki, url):
    """argv and environment of one run of program `name` on `url` with a fresh profile."""
    env = dict(os.environ)
    # A fresh profile for every run: WebKit keeps its data under the XDG folders.
    for var in ('XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME'):
        folder = os.path.join(profile, var.lower())
        os.makedirs(folder)
        env[var] = folder
    env['GTK_A11Y'] = 'none'
    if name == 'shell':
        return [args.shell], env
    if name in FLOORS:
        extra, variables = FLOORS[name]
        argv = [args.floor, url, args.proxy, args.cert]
        argv += ['--script=' + page_timer_script(args.url, profile) if a == 'timer' else a for a in extra]
        env.update(variables)
        return argv, env
    if name == 'chromium':
        argv = [args.chromium, '--app=' + url, '--user-data-dir=' + os.path.join(profile, 'chromium'),
                '--proxy-server=' + args.proxy, '--ignore-certificate-errors-spki-list=' + spki,
                '--window-size=1280,820', '--password-store=basic', '--no-default-browser-check',
                '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync']
        if os.geteuid() == 0:
            argv.append('--no-sandbox')
        return argv, env
    raise AssertionError(name)


# --- one run ----------------------------------------------------------------

class Launch:
    """One program started on a page with a fresh profile; ended, and its
    profile removed, on leaving."""

    def __init__(self, name, args, spki, keep, url):
        self._keep = keep
        self.profile = tempfile.mkdtemp(prefix=f'startup-{name}-')
        self._argv, self._env = command(name, args, self.profile, spki, url)

    def __enter__(self):
        self._log = open(os.path.join(self.profile, 'output.log'), 'wb')
        self.started = time.time()
        self.child = subprocess.Popen(self._argv, env=self._env, stdin=subprocess.DEVNULL,
                                      stdout=self._log, stderr=self._log, start_new_session=True)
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
            shutil.rmtree(self.profile, ignore_errors=True)


def run_once(name, args, events, spki, keep):
    """Starts `name` on the chart page, measures it, ends it. Returns a dict
    of measurements, or one with an 'error' when the page never painted."""
    events.skip_to_end()
    result = {'program': name}
    with Launch(name, args, spki, keep, args.url) as run:
        painted = events.wait_for('frame', run.started + args.timeout, run.child)
        if painted is None:
            seen = ', '.join(sorted(events.seen)) or 'nothing'
            result.update(run.failure(f'no paint reported (saw {seen})'))
            return result
        result['start_s'] = painted['time'] - run.started
        for event in ('request', 'load'):
            if event in events.seen:
                result[event + '_s'] = events.seen[event]['time'] - run.started

        time.sleep(max(0.0, painted['time'] + args.settle - time.time()))
        members = proctree.tree(os.getpid(), exclude=keep)
        pss, rss = proctree.memory_kib(members)
        result.update(pss_mib=pss / 1024, rss_mib=rss / 1024, processes=len(members))
        footprint = proctree.footprint_kib(members)
        if footprint is not None:
            result['footprint_mib'] = footprint / 1024

        before = proctree.cpu_ticks(members), proctree.thread_runtimes_ns(members)
        time.sleep(args.idle)
        members = proctree.tree(os.getpid(), exclude=keep)
        after = proctree.cpu_ticks(members), proctree.thread_runtimes_ns(members)
        result['idle_cpu_ms'] = proctree.cpu_delta_ms(before[0], after[0])
        result['idle_sched_ms'] = proctree.runtime_delta_ms(before[1], after[1])
        # The floor says so when its web process dies: its numbers are then not a page's.
        if 'web process terminated' in run.output():
            result.update(run.failure('the web process died'))
    return result


# What a chart page needs of the engine, asked on the stand-in's /eval page.
CAPABILITIES = """(function () {
  function context(kind) { return document.createElement('canvas').getContext(kind); }
  var gl = context('webgl'), seen = { canvas: !!context('2d'), webgl: !!gl, webgl2: !!context('webgl2') };
  if (gl) {
    // A context is not yet a drawing one: clear to a colour and read it back.
    gl.clearColor(1, 0.5, 0, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    var pixel = new Uint8Array(4);
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    seen.webglDraws = pixel[0] === 255 && pixel[1] >= 127 && pixel[1] <= 128 && pixel[2] === 0;
  }
  return seen;
})()"""


def capabilities(name, args, events, spki, keep):
    """Canvas and WebGL as `name` offers them to a page. The shell opens only
    its chart address, so it is not asked; it has what the floor with the
    same engine settings has."""
    origin = re.match(r'https://[^/]+', args.url).group(0)
    url = origin + '/eval?js=' + urllib.parse.quote(CAPABILITIES, safe='')
    events.skip_to_end()
    with Launch(name, args, spki, keep, url) as run:
        answer = events.wait_for('eval', run.started + args.timeout, run.child, path='/eval')
        if answer is None:
            return run.failure('no answer')
        return answer.get('value') or {'error': answer.get('error', 'no value')}


# --- the report -------------------------------------------------------------

METRICS = (('start_s', 'start to paint', 's', 3), ('request_s', 'start to page request', 's', 3),
           ('load_s', 'start to load', 's', 3),
           ('pss_mib', 'PSS', 'MiB', 1), ('rss_mib', 'RSS', 'MiB', 1),
           ('footprint_mib', 'pages held', 'MiB', 1),
           ('idle_cpu_ms', 'idle CPU, ticks', 'ms', 0), ('idle_sched_ms', 'idle CPU, sched', 'ms', 1),
           ('processes', 'processes', '', 0))
RATIOS = ('start_s', 'request_s', 'pss_mib', 'rss_mib', 'footprint_mib', 'idle_sched_ms')


def _values(runs, name, key):
    return [r[key] for r in runs if r['program'] == name and 'error' not in r and key in r]


def _median(runs, name, key):
    v = _values(runs, name, key)
    return statistics.median(v) if v else None


def _paired_ratios(runs, a, b, key):
    rounds = {}
    for r in runs:
        if 'error' not in r and key in r:
            rounds.setdefault(r['round'], {})[r['program']] = r[key]
    return [p[a] / p[b] for p in rounds.values() if a in p and b in p and p[b] > 0]


def summary(runs, names, idle_seconds):
    """The medians and ranges per program, the shell's ratios and the targets."""
    width, first = 24, 28
    lines = [f"{'median [min..max]':<{first}}" + ''.join(f'{n:>{width}}' for n in names)]
    for key, label, unit, digits in METRICS:
        cells = []
        for n in names:
            v = _values(runs, n, key)
            cells.append(f'{statistics.median(v):.{digits}f} [{min(v):.{digits}f}..{max(v):.{digits}f}]' if v else '-')
        title = f'{label} ({unit})' if unit else label
        if key.startswith('idle'):
            title = f'{label} / {idle_seconds:g} s ({unit})'
        lines.append(f'{title:<{first}}' + ''.join(f'{c:>{width}}' for c in cells))
    counts = [len([r for r in runs if r['program'] == n and 'error' not in r]) for n in names]
    lines.append(f"{'runs':<{first}}" + ''.join(f'{c:>{width}}' for c in counts))

    if 'shell' in names:
        lines.append('')
        lines.append('ratios of the medians [range of the ratios within a round]')
        for other in [n for n in names if n != 'shell']:
            for key, label, _, _ in [m for m in METRICS if m[0] in RATIOS]:
                a, b = _median(runs, 'shell', key), _median(runs, other, key)
                if a is None or not b:
                    continue
                per_round = _paired_ratios(runs, 'shell', other, key)
                span = f' [{min(per_round):.2f}..{max(per_round):.2f}]' if per_round else ''
                lines.append(f'  shell/{other:<12} {label:<22} {a / b:6.2f}{span}')

    start, floor_start = _median(runs, 'shell', 'start_s'), _median(runs, 'floor', 'start_s')
    if start is not None and floor_start is not None:
        pss, floor_pss = _median(runs, 'shell', 'pss_mib'), _median(runs, 'floor', 'pss_mib')
        idle, floor_idle = _median(runs, 'shell', 'idle_sched_ms'), _median(runs, 'floor', 'idle_sched_ms')
        timer_idle = _median(runs, 'floor-timer', 'idle_sched_ms')

        def verdict(ok):
            return 'met' if ok else 'MISSED'
        lines.append('')
        lines.append('targets (medians)')
        lines.append(f'  start    shell {start:.3f} s <= 1.05 x floor {floor_start:.3f} s = {1.05 * floor_start:.3f} s: '
                     f'{verdict(start <= 1.05 * floor_start)}')
        lines.append(f'  memory   shell {pss:.1f} MiB PSS <= floor {floor_pss:.1f} + 8 = {floor_pss + 8:.1f} MiB: '
                     f'{verdict(pss <= floor_pss + 8)}')
        # PSS moves with whatever else maps the same libraries; the pages held do not.
        held, floor_held = _median(runs, 'shell', 'footprint_mib'), _median(runs, 'floor', 'footprint_mib')
        if held is not None and floor_held is not None:
            lines.append(f'           shell {held:.1f} MiB held <= floor {floor_held:.1f} + 8 = {floor_held + 8:.1f} MiB: '
                         f'{verdict(held <= floor_held + 8)}')
        if timer_idle is not None:
            lines.append(f'  idle CPU shell {idle:.1f} ms <= floor running the 500 ms page timer {timer_idle:.1f} ms '
                         f'(floor alone {floor_idle:.1f} ms): {verdict(idle <= timer_idle)}')
        else:
            lines.append(f'  idle CPU shell {idle:.1f} ms, floor {floor_idle:.1f} ms (add floor-timer to price the timer)')

    for r in runs:
        if 'error' in r:
            lines.append(f"failed: {r['program']} round {r['round'] + 1}: {r['error']}")
            if r.get('output'):
                lines.append('  ' + r['output'].strip().replace('\n', '\n  '))
    return '\n'.join(lines)


def main():
    args = parse_args()
    names = [n.strip() for n in args.programs.split(',') if n.strip()]
    unknown = [n for n in names if n not in PROGRAMS]
    if unknown:
        raise SystemExit(f'run.py: unknown program(s) {", ".join(unknown)}; known: {", ".join(PROGRAMS)}')
    for n in names:
        path = {'shell': args.shell, 'chromium': args.chromium}.get(n, args.floor)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise SystemExit(f'run.py: {n}: {path} is not an executable (build it first)')

    # Orphans of a program (daemonising helpers) come back to us, so they are
    # still counted in its tree and still ended with it.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    with bench_session.Session(args) as session:
        spki = bench_session.spki_sha256(args.cert)
        probed = {}
        for name in names:
            if name != 'shell':
                probed[name] = capabilities(name, args, session.events, spki, session.keep)
                print(f'{"engine":>12} {name:<12} {json.dumps(probed[name])}', flush=True)
        runs = []
        total = args.warmup + args.rounds
        for index in range(total):
            measured = index >= args.warmup
            # Rotate the order, so no program always runs first after a pause.
            order = names[index % len(names):] + names[:index % len(names)]
            for name in order:
                session.ensure_standin()
                r = run_once(name, args, session.events, spki, session.keep)
                r['round'] = index - args.warmup
                label = f'round {r["round"] + 1}/{args.rounds}' if measured else 'warm-up'
                shown = ', '.join(f'{k}={v:.3f}' if isinstance(v, float) else f'{k}={v}'
                                  for k, v in r.items() if k not in ('program', 'round', 'output'))
                print(f'{label:>12} {name:<12} {shown}', flush=True)
                if measured:
                    runs.append(r)
        print()
        print(summary(runs, names, args.idle))
        if args.json:
            with open(args.json, 'w', encoding='utf-8') as f:
                json.dump({'url': args.url, 'capabilities': probed, 'runs': runs}, f, indent=1)
    return 0 if runs and all('error' not in r for r in runs) else 1


if __name__ == '__main__':
    sys.exit(main())
