#!/usr/bin/env python3
"""Cold start, memory and idle CPU of the shell beside the engine's floor
and an app window of Chromium, interleaved over several rounds.

Each run starts one program on the stand-in service's chart page with a
fresh profile, takes the moment the page reports its first painted frames
(through the stand-in's event log), lets the page settle, sums PSS and RSS
over the program's whole process tree, then sums the tree's CPU time over
an idle period. The programs take turns in every round, so a slow moment
of the machine falls on all of them alike.

By default it measures what users run: the release build, which reaches
the stand-in by name resolution and system-CA TLS in a sealed network
namespace, each program started as an unprivileged user in a desktop
session with accessibility on (see README.md); that needs root. --build
test measures the optimised test build through the loopback proxy instead.

Needs a display: scripts/bench runs it under tests/display/with-display;
without DISPLAY it starts a private Xvfb.
"""

import argparse
import ctypes
import json
import os
import re
import signal
import shutil
import statistics
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import proctree  # noqa: E402
import session as bench_session  # noqa: E402
from programs import (PROGRAMS, Launch, add_build_options, executable, floor_name,  # noqa: E402
                      settle_build_options)

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
PR_SET_CHILD_SUBREAPER = 36


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--rounds', type=int, default=5, help='measured rounds (default 5)')
    p.add_argument('--warmup', type=int, default=1, help='unmeasured rounds first, to warm the file cache')
    add_build_options(p)
    p.add_argument('--floor', default=os.path.join(ROOT, 'build/bench/bench/startup/startup_floor'))
    p.add_argument('--chromium', default=shutil.which('chromium') or '/usr/bin/chromium')
    p.add_argument('--programs', default='shell,floor,floor-timer,floor-cairo,floor-cairo-timer,chromium',
                   help='comma-separated, from: ' + ', '.join(PROGRAMS) + ' (see README.md)')
    p.add_argument('--starts', default='first,everyday',
                   help='first (a fresh profile each run), everyday (each program keeps its profile '
                   'and caches from its earlier starts), or both (default)')
    p.add_argument('--same-path', default='cairo',
                   help="the rendering path of the floor the shell's targets compare with: the one the "
                   'shell takes on this machine (default cairo, its choice on software GL)')
    p.add_argument('--url', help="the chart page (default: the shell build's chart address)")
    p.add_argument('--proxy', help="the stand-in's proxy and control endpoints, started here unless one "
                   f'answers (default {bench_session.DEFAULT_PROXY}; inside the sealed network with --build release)')
    p.add_argument('--cert', help="the stand-in's leaf certificate (default: the one the shell build trusts; "
                   'with --build release, the sealed network makes its own)')
    p.add_argument('--settle', type=float, default=3.0, help='seconds from paint to the memory sample')
    p.add_argument('--idle', type=float, default=10.0, help='seconds of idle CPU sampling')
    p.add_argument('--timeout', type=float, default=30.0, help='seconds to wait for the first paint')
    p.add_argument('--json', help='also write every run as JSON to this file')
    args = p.parse_args()

    # The other programs go where the shell goes: read its build's settings.
    settings = settle_build_options(args)
    origin = settings.get('PLOTVANE_SERVICE_ORIGIN', 'https://plotvane.com')
    args.url = args.url or origin + '/chart?source=desktop'
    args.proxy = args.proxy or bench_session.DEFAULT_PROXY
    if args.sealed:
        args.cert = args.cert or os.path.join(bench_session.SEALED_DIR, 'certs/cert.pem')
    else:
        # The shell's test build finds the stand-in through its environment.
        os.environ['PLOTVANE_TEST_PROXY'] = args.proxy
        args.cert = args.cert or settings.get('PLOTVANE_TEST_CERT',
                                              os.path.join(os.path.dirname(args.shell), 'standin/cert.pem'))
    args.service_host = re.match(r'https://([^/:]+)', args.url).group(1)
    args.blocked_domain = settings.get('PLOTVANE_BLOCKED_DOMAIN', 'plotvane-studio.com')
    return args


def run_once(name, args, events, spki, keep, profile=None):
    """Starts `name` on the chart page (with a fresh profile, or the one in
    the folder `profile`), measures it, ends it. Returns a dict of
    measurements, or one with an 'error' when the page never painted."""
    events.skip_to_end()
    result = {'program': name}
    with Launch(name, args, spki, keep, args.url, profile) as run:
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
STARTS = {'first': 'first start: a fresh profile each run',
          'everyday': 'everyday start: each program keeps its profile and caches'}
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


def targets(runs, floor, floor_timer):
    """The shell's targets, from the medians: start no later than Chromium's
    app window and within 5 % of the floor on the same rendering path;
    memory at most 0.8 x Chromium's; idle CPU no more than the floor
    running the page scripts' timer."""
    def m(name, key):
        return _median(runs, name, key)

    def verdict(ok):
        return 'met' if ok else 'MISSED'

    lines = ['', f'targets (medians; the same-path floor is {floor})']
    start = m('shell', 'start_s')
    if start is None:
        return lines + ['  the shell never painted']
    if m(floor, 'start_s') is not None:
        limit = 1.05 * m(floor, 'start_s')
        lines.append(f'  start    shell {start:.3f} s <= 1.05 x {floor} = {limit:.3f} s: {verdict(start <= limit)}')
    if m('chromium', 'start_s') is not None:
        limit = m('chromium', 'start_s')
        lines.append(f'  start    shell {start:.3f} s <= 1.0 x chromium = {limit:.3f} s: {verdict(start <= limit)}')
    # PSS moves with whatever else maps the same libraries; the pages held do not.
    for key, label in (('pss_mib', 'PSS'), ('footprint_mib', 'held')):
        mine, theirs = m('shell', key), m('chromium', key)
        if mine is not None and theirs is not None:
            lines.append(f'  memory   shell {mine:.1f} MiB {label} <= 0.8 x chromium = {0.8 * theirs:.1f} MiB: '
                         f'{verdict(mine <= 0.8 * theirs)}')
        mine, theirs = m('shell', key), m(floor, key)
        if mine is not None and theirs is not None:
            lines.append(f'           shell {mine:.1f} MiB {label}, {floor} {theirs:.1f} MiB: '
                         f'{mine - theirs:+.1f} MiB')
    idle, timer_idle = m('shell', 'idle_sched_ms'), m(floor_timer, 'idle_sched_ms')
    if idle is not None and timer_idle is not None:
        lines.append(f'  idle CPU shell {idle:.1f} ms <= {floor_timer} {timer_idle:.1f} ms: {verdict(idle <= timer_idle)}')
    elif idle is not None:
        lines.append(f'  idle CPU shell {idle:.1f} ms (add {floor_timer} to price the page timer)')
    return lines


def summary(runs, names, idle_seconds, same_path):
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
                lines.append(f'  shell/{other:<20} {label:<22} {a / b:6.2f}{span}')

    lines += targets(runs, floor_name(same_path), floor_name(same_path, timer=True))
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
        path = executable(n, args)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            raise SystemExit(f'run.py: {n}: {path} is not an executable (build it first)')
    starts = [k.strip() for k in args.starts.split(',') if k.strip()]
    if not starts or any(k not in STARTS for k in starts):
        raise SystemExit(f'run.py: --starts takes {" and ".join(STARTS)}')

    # Orphans of a program (daemonising helpers) come back to us, so they are
    # still counted in its tree and still ended with it.
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))

    # The everyday start's profiles: one per program, kept from round to
    # round (the warm-up round makes them), removed at the end.
    runs = []
    kept = {n: tempfile.mkdtemp(prefix=f'startup-kept-{n}-') for n in names} if 'everyday' in starts else {}
    try:
        with bench_session.Session(args) as session:
            spki = bench_session.spki_sha256(args.cert)
            probed = {}
            for name in names:
                if name != 'shell':
                    probed[name] = capabilities(name, args, session.events, spki, session.keep)
                    print(f'{"engine":>12} {name:<20} {json.dumps(probed[name])}', flush=True)
            runs = []
            turns = [(kind, name) for kind in starts for name in names]
            for index in range(args.warmup + args.rounds):
                measured = index >= args.warmup
                # Rotate the order, so no program always runs first after a pause.
                order = turns[index % len(turns):] + turns[:index % len(turns)]
                for kind, name in order:
                    session.ensure_standin()
                    r = run_once(name, args, session.events, spki, session.keep,
                                 kept.get(name) if kind == 'everyday' else None)
                    r.update(round=index - args.warmup, start=kind)
                    label = f'round {r["round"] + 1}/{args.rounds}' if measured else 'warm-up'
                    shown = ', '.join(f'{k}={v:.3f}' if isinstance(v, float) else f'{k}={v}'
                                      for k, v in r.items() if k not in ('program', 'round', 'start', 'output'))
                    print(f'{label:>12} {kind:<8} {name:<20} {shown}', flush=True)
                    if measured:
                        runs.append(r)
            print()
            print(f'measured: {bench_session.what_is_measured(args)}')
            for kind in starts:
                print()
                print(f'== {STARTS[kind]}')
                print(summary([r for r in runs if r['start'] == kind], names, args.idle, args.same_path))
            if args.json:
                with open(args.json, 'w', encoding='utf-8') as f:
                    json.dump({'build': args.build, 'url': args.url, 'capabilities': probed, 'runs': runs},
                              f, indent=1)
    finally:
        for folder in kept.values():
            shutil.rmtree(folder, ignore_errors=True)
    return 0 if runs and all('error' not in r for r in runs) else 1


if __name__ == '__main__':
    sys.exit(main())
