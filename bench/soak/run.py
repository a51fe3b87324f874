#!/usr/bin/env python3
"""A trading day, shortened: the shell, the engine's floor and Chromium's
app window side by side on the stand-in's live chart (tests/standin/
soak_pages.py: 20 WebSocket ticks a second, a canvas redrawn on each, a
trade table, a navigation every minute) for a bounded time, every process
of each program's tree sampled every few seconds.

Reports per program and process: the memory growth rate (MiB/h, a
least-squares line over the samples after the warm-up), CPU per tick
(and relative to Chromium's), lost ticks and stalls as the page measured
them. Like bench/startup/run.py it measures what users run by default (the
release build in a sealed network, a desktop session's user, as root), or
the test build through the loopback proxy with --build test. Needs a
display, as bench/startup/run.py does.
"""

import argparse
import ctypes
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'startup'))
import proctree  # noqa: E402
import session as bench_session  # noqa: E402
import programs as bench_programs  # noqa: E402
from programs import FLOORS, PROGRAMS, ROOT, add_build_options, settle_build_options  # noqa: E402
import tree_sample  # noqa: E402
import soak_report  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# Floor variants: without a store of the network session, or with the
# shell's once-a-second script probe (in a world of its own, or the page's).
FLOOR_FLAGS = {'ephemeral': '--ephemeral', 'no-cache': '--no-cache',
               'probe': '--probe=plotvane-probe', 'probe-main': '--probe=main'}


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--minutes', type=float, default=5.0, help='how long the programs run (default 5)')
    p.add_argument('--warmup-minutes', type=float,
                   help='left out of the growth lines (default: a fifth of the run, at most 10)')
    p.add_argument('--sample-seconds', type=float, default=5.0, help='between samples (default 5)')
    p.add_argument('--programs', default='shell,floor-cairo,chromium',
                   help='comma-separated, from: ' + ', '.join(PROGRAMS) +
                   '; a floor may add +ephemeral and/or +no-cache (e.g. floor-cairo+ephemeral)')
    p.add_argument('--pin', default='',
                   help="each program's tree on CPUs of its own, e.g. shell=2-3,chromium=4-5 (taskset)")
    add_build_options(p)
    p.add_argument('--floor', default=os.path.join(ROOT, 'build/bench/bench/startup/startup_floor'))
    p.add_argument('--chromium', default=shutil.which('chromium') or '/usr/bin/chromium')
    p.add_argument('--proxy', default=bench_session.DEFAULT_PROXY,
                   help='the stand-in service as an http proxy, started here unless one answers')
    p.add_argument('--stay-seconds', type=float, default=60,
                   help='how long the chart stays before each navigation (default 60)')
    p.add_argument('--rate', type=float, default=20, help='ticks a second (default 20)')
    p.add_argument('--work', choices=('all', 'canvas', 'table', 'none'), default='all',
                   help='what a tick does on the page: redraw the canvas and add a trade row (all), '
                   'one of them, or neither')
    p.add_argument('--label', default='', help='a name for the run in the report')
    p.add_argument('--json', help='also write the samples and the figures as JSON to this file')
    p.add_argument('--report', help='also write the report to this file (rewritten every minute)')
    args = p.parse_args(argv)
    if args.warmup_minutes is None:
        args.warmup_minutes = min(10.0, args.minutes / 5)
    settings = settle_build_options(args)
    args.origin = settings.get('PLOTVANE_SERVICE_ORIGIN', 'https://plotvane.com')
    args.url = args.origin + '/chart?source=desktop'
    args.service_host = re.match(r'https://([^/:]+)', args.origin).group(1)
    args.blocked_domain = settings.get('PLOTVANE_BLOCKED_DOMAIN', 'plotvane-studio.com')
    if args.sealed:
        args.cert = os.path.join(bench_session.SEALED_DIR, 'certs/cert.pem')
    else:
        # The shell's test build finds the stand-in through its environment.
        os.environ['PLOTVANE_TEST_PROXY'] = args.proxy
        args.cert = settings.get('PLOTVANE_TEST_CERT', os.path.join(os.path.dirname(args.shell), 'standin/cert.pem'))
    args.names = [n.strip() for n in args.programs.split(',') if n.strip()]
    args.pins = {}
    last = None
    for item in filter(None, args.pin.split(',')):
        # "shell=0,11,chromium=12-14": a list without a name goes on with the last one.
        if '=' in item:
            last, cpus = item.split('=', 1)
            args.pins[last] = cpus
        elif last:
            args.pins[last] += ',' + item
    for n in args.names:
        base = n.split('+')[0]
        if base not in PROGRAMS or any(f not in FLOOR_FLAGS for f in n.split('+')[1:]) or (
                '+' in n and base not in FLOORS):
            raise SystemExit(f'run.py: {n}: programs from {", ".join(PROGRAMS)}, '
                             f'floors with +{" +".join(FLOOR_FLAGS)}')
    return args


def soak_url(args, name):
    return f'{args.origin}/soak/chart?who={quote(name, safe="")}&stay={args.stay_seconds:g}&rate={args.rate:g}&work={args.work}'


def command(name, args, profile, spki):
    """argv and environment of program `name` on the soak page (the shell on
    its fixed first address), as the other benchmarks start it, with a
    floor variant's flags."""
    base, *flags = name.split('+')
    argv, env = bench_programs.command(base, args, profile, spki, soak_url(args, name))
    return argv + [FLOOR_FLAGS[f] for f in flags], env


class Program:
    """One program under its holder (a subreaper), pinned when asked."""

    def __init__(self, name, args, spki):
        self.name = name
        self.profile = tempfile.mkdtemp(prefix=f'soak-{name.replace("+", "-")}-')
        argv, env = command(name, args, self.profile, spki)
        holder = [sys.executable, os.path.join(HERE, 'holder.py'), *argv]
        if name in args.pins:
            holder = ['taskset', '-c', args.pins[name], *holder]
        self._log = open(os.path.join(self.profile, 'output.log'), 'wb')
        self.started = time.time()
        as_user = args.desktop.as_user if args.sealed else {}
        self.child = subprocess.Popen(holder, env=env, stdin=subprocess.DEVNULL, stdout=self._log,
                                      stderr=self._log, start_new_session=True, **as_user)
        self.ended = None

    def alive(self):
        if self.ended is None and self.child.poll() is not None:
            self.ended = time.time()
        return self.ended is None

    def output_tail(self):
        self._log.flush()
        with open(self._log.name, 'rb') as f:
            return f.read().decode('utf-8', 'replace')[-800:]

    def __repr__(self):
        return f'Program({self.name})'

    def end(self):
        try:
            proctree.end_tree(self.child, self.child.pid)
        finally:
            self._log.close()
            shutil.rmtree(self.profile, ignore_errors=True)


def post_command(proxy, command_):
    import urllib.request
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    request = urllib.request.Request(proxy.rstrip('/') + '/__command', data=json.dumps(command_).encode(),
                                     headers={'Content-Type': 'application/json'})
    with direct.open(request, timeout=10) as answer:
        answer.read()


def start_programs(args, session, spki, programs):
    """Starts every program into `programs`; the shell first, sent from its
    fixed first address to the soak page by a stand-in command once that
    has loaded."""
    events = session.events
    for name in sorted(args.names, key=lambda n: n != 'shell'):
        session.ensure_standin()
        program = Program(name, args, spki)
        programs[name] = program
        if name == 'shell':
            events.skip_to_end()
            if events.wait_for('load', time.time() + 60, program.child) is None:
                seen = [f"{e.get('kind')} {e.get('host', '')}{e.get('path', '')} {e.get('event', '')}"
                        for e in events._fetch(0)[-20:]]  # noqa: SLF001
                raise SystemExit('run.py: the shell never loaded its chart; the stand-in saw:\n  '
                                 + '\n  '.join(seen) + '\nthe shell said:\n' + program.output_tail())
            post_command(args.proxy, {'do': 'assign', 'to': soak_url(args, 'shell'), 'path': '/chart'})
    return programs


def soak(args, session, programs, recorder):
    """Samples every program's tree until the time is up, taking in the
    pages' reports on the way; writes the report every minute."""
    began = time.time()
    recorder.began = began
    end = began + args.minutes * 60
    next_sample, next_write = began, began + 60
    while True:
        now = time.time()
        if now >= next_sample:
            for name, program in programs.items():
                if program.alive():
                    recorder.sample(name, tree_sample.sample(program.child.pid))
                elif name not in recorder.ended:
                    recorder.ended[name] = {'at_s': program.ended - began, 'output': program.output_tail()}
            next_sample += args.sample_seconds
            if now >= end:
                break
        if now >= next_write:
            recorder.write(partial=True)
            next_write += 60
        wait = max(0.0, min(next_sample, end) - time.time())
        for event in session.events._fetch(min(wait, 5.0)):  # noqa: SLF001 - its long poll
            recorder.event(event)
    recorder.write(partial=False)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    for n in args.names:
        exe = bench_programs.executable(n.split('+')[0], args)
        if not os.access(exe, os.X_OK):
            raise SystemExit(f'run.py: {n}: {exe} is not an executable (build it first)')
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))

    recorder = soak_report.Recorder(args)
    with bench_session.Session(args) as session:
        programs = {}
        try:
            start_programs(args, session, bench_session.spki_sha256(args.cert), programs)
            soak(args, session, programs, recorder)
        finally:
            for program in programs.values():
                program.end()
            # What detached from the programs' holders has ended up here.
            for program in programs.values():
                proctree.end_tree(program.child, os.getpid(), exclude=session.keep)
    print(recorder.text(partial=False))
    return 0


if __name__ == '__main__':
    sys.exit(main())
