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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proctree  # noqa: E402
import session as bench_session  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
CHART_URL = 'https://plotvane.com/chart?source=desktop'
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
                   help='comma-separated, from: shell, floor, floor-timer, floor-cairo, chromium')
    p.add_argument('--url', default=CHART_URL)
    p.add_argument('--proxy', default=bench_session.DEFAULT_PROXY,
                   help='the stand-in service as an http proxy (started here unless one answers)')
    p.add_argument('--cert', default=os.path.join(ROOT, 'build/dev/standin/cert.pem'),
                   help="the stand-in's certificate (the one the shell's test build trusts)")
    p.add_argument('--settle', type=float, default=3.0, help='seconds from paint to the memory sample')
    p.add_argument('--idle', type=float, default=10.0, help='seconds of idle CPU sampling')
    p.add_argument('--timeout', type=float, default=30.0, help='seconds to wait for the first paint')
    p.add_argument('--json', help='also write every run as JSON to this file')
    return p.parse_args()


# --- the programs -----------------------------------------------------------

def page_timer_script(url, directory):
    """The shell's 500 ms page-script timer, for the floor to run as well: the
    shell's own script with its build-time placeholders filled in."""
    source_path = os.path.join(ROOT, 'src/main/page_scripts/back_to_chart_button.js')
    host = re.match(r'https://([^/:]+)', url).group(1)
    values = {'SERVICE_HOST_PATTERN': re.escape(host), 'CHART_URL': url}
    with open(source_path, encoding='utf-8') as f:
        text = re.sub(r'@([A-Z_]+)@', lambda m: values.get(m.group(1), 'unused'), f.read())
    path = os.path.join(directory, 'timer.js')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)
    return path


def command(name, args, profile, spki):
    """argv and environment of one run of program `name` with a fresh profile."""
    env = dict(os.environ)
    # A fresh profile for every run: WebKit keeps its data under the XDG folders.
    for var in ('XDG_DATA_HOME', 'XDG_CACHE_HOME', 'XDG_CONFIG_HOME', 'XDG_STATE_HOME'):
        folder = os.path.join(profile, var.lower())
        os.makedirs(folder)
        env[var] = folder
    env['GTK_A11Y'] = 'none'
    if name == 'shell':
        return [args.shell], env
    if name.startswith('floor'):
        argv = [args.floor, args.url, args.proxy, args.cert]
        if name == 'floor-timer':
            argv.append('--script=' + page_timer_script(args.url, profile))
        if name == 'floor-cairo':
            argv.append('--no-compositing')
            env['GSK_RENDERER'] = 'cairo'
        return argv, env
    if name == 'chromium':
        argv = [args.chromium, '--app=' + args.url, '--user-data-dir=' + os.path.join(profile, 'chromium'),
                '--proxy-server=' + args.proxy, '--ignore-certificate-errors-spki-list=' + spki,
                '--window-size=1280,820', '--password-store=basic', '--no-default-browser-check',
                '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync']
        if os.geteuid() == 0:
            argv.append('--no-sandbox')
        return argv, env
    raise SystemExit(f'run.py: unknown program {name!r}')


# --- one run ----------------------------------------------------------------

def run_once(name, args, events, spki, keep):
    """Starts `name`, measures it, ends it. Returns a dict of measurements, or
    one with an 'error' when the page never painted."""
    profile = tempfile.mkdtemp(prefix=f'startup-{name}-')
    try:
        argv, env = command(name, args, profile, spki)
        events.skip_to_end()
        log = open(os.path.join(profile, 'output.log'), 'wb')
        started = time.time()
        child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 start_new_session=True)
        result = {'program': name}
        try:
            painted = events.wait_for('frame', started + args.timeout, child)
            if painted is None:
                log.flush()
                with open(log.name, 'rb') as f:
                    tail = f.read()[-600:].decode('utf-8', 'replace')
                result['error'] = 'no paint reported' + (f' (exit {child.returncode})' if child.poll() is not None else '')
                result['output'] = tail
                return result
            result['start_s'] = painted - started
            loaded = events.seen.get('load')
            if loaded is not None:
                result['load_s'] = loaded - started

            time.sleep(max(0.0, painted + args.settle - time.time()))
            tree = proctree.tree(os.getpid(), exclude=keep)
            pss, rss = proctree.memory_kib(tree)
            result.update(pss_mib=pss / 1024, rss_mib=rss / 1024, processes=len(tree))

            members = proctree.tree(os.getpid(), exclude=keep)
            before = proctree.cpu_ticks(members), proctree.thread_runtimes_ns(members)
            time.sleep(args.idle)
            members = proctree.tree(os.getpid(), exclude=keep)
            after = proctree.cpu_ticks(members), proctree.thread_runtimes_ns(members)
            result['idle_cpu_ms'] = proctree.cpu_delta_ms(before[0], after[0])
            result['idle_sched_ms'] = proctree.runtime_delta_ms(before[1], after[1])
            return result
        finally:
            proctree.end_tree(child, os.getpid(), exclude=keep)
            log.close()
    finally:
        shutil.rmtree(profile, ignore_errors=True)


# --- the report -------------------------------------------------------------

METRICS = (('start_s', 'start to paint', 's', 3), ('load_s', 'start to load', 's', 3),
           ('pss_mib', 'PSS', 'MiB', 1), ('rss_mib', 'RSS', 'MiB', 1),
           ('idle_cpu_ms', 'idle CPU, ticks', 'ms', 0), ('idle_sched_ms', 'idle CPU, sched', 'ms', 1),
           ('processes', 'processes', '', 0))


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
    width = 24
    lines = [f"{'median [min..max]':<24}" + ''.join(f'{n:>{width}}' for n in names)]
    for key, label, unit, digits in METRICS:
        cells = []
        for n in names:
            v = _values(runs, n, key)
            cells.append(f'{statistics.median(v):.{digits}f} [{min(v):.{digits}f}..{max(v):.{digits}f}]' if v else '-')
        title = f'{label} ({unit})' if unit else label
        if key.startswith('idle'):
            title = f'{label} / {idle_seconds:g} s ({unit})'
        lines.append(f'{title:<24}' + ''.join(f'{c:>{width}}' for c in cells))
    counts = [len([r for r in runs if r['program'] == n and 'error' not in r]) for n in names]
    lines.append(f"{'runs':<24}" + ''.join(f'{c:>{width}}' for c in counts))

    if 'shell' in names:
        lines.append('')
        lines.append('ratios of the medians [range of the ratios within a round]')
        for other in [n for n in names if n != 'shell']:
            for key, label, _, _ in METRICS[:5]:
                a, b = _median(runs, 'shell', key), _median(runs, other, key)
                if a is None or not b:
                    continue
                per_round = _paired_ratios(runs, 'shell', other, key)
                span = f' [{min(per_round):.2f}..{max(per_round):.2f}]' if per_round else ''
                lines.append(f'  shell/{other:<12} {label:<16} {a / b:6.2f}{span}')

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
        runs = []
        total = args.warmup + args.rounds
        for index in range(total):
            measured = index >= args.warmup
            # Rotate the order, so no program always runs first after a pause.
            order = names[index % len(names):] + names[:index % len(names)]
            for name in order:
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
                json.dump({'url': args.url, 'runs': runs}, f, indent=1)
    return 0 if runs and all('error' not in r for r in runs) else 1


if __name__ == '__main__':
    sys.exit(main())
