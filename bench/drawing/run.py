#!/usr/bin/env python3
"""How smoothly the shell draws charts, beside the engine's floor on each
rendering path and an app window of Chromium, interleaved over rounds.

Each run starts one program on the stand-in's chart page, sends it (by a
stand-in command) to one of the drawing pages (tests/standin/draw_pages.py),
and takes the page's own account of its frames (rAF timestamps) and the
CPU time of the program's whole process tree while the page draws.

Like bench/startup/run.py it measures what users run by default (the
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
import statistics
import sys
import time
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'startup'))
import proctree  # noqa: E402
import session as bench_session  # noqa: E402
from programs import (PROGRAMS, ROOT, Launch, add_build_options, executable,  # noqa: E402
                      settle_build_options)

PR_SET_CHILD_SUBREAPER = 36
PAGES = ('candles', 'lines', 'table')


def parse_args():
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--rounds', type=int, default=3, help='measured rounds (default 3)')
    p.add_argument('--seconds', type=float, default=5.0, help='measured seconds of drawing per run')
    p.add_argument('--warmup-ms', type=int, default=1000, help='frames drawn before measuring, in ms')
    p.add_argument('--pages', default=','.join(PAGES), help='comma-separated, from: ' + ', '.join(PAGES))
    p.add_argument('--programs', default='shell,floor,floor-cairo,chromium',
                   help='comma-separated, from: ' + ', '.join(PROGRAMS))
    add_build_options(p)
    p.add_argument('--floor', default=os.path.join(ROOT, 'build/bench/bench/startup/startup_floor'))
    p.add_argument('--chromium', default=shutil.which('chromium') or '/usr/bin/chromium')
    p.add_argument('--proxy', default=bench_session.DEFAULT_PROXY,
                   help="the stand-in's proxy and control endpoints, started here unless one answers "
                   '(inside the sealed network with --build release)')
    p.add_argument('--timeout', type=float, default=60.0, help='seconds a run may take in all')
    p.add_argument('--json', help='also write every run as JSON to this file')
    args = p.parse_args()
    settings = settle_build_options(args)
    origin = settings.get('PLOTVANE_SERVICE_ORIGIN', 'https://plotvane.com')
    args.origin = origin
    args.url = origin + '/chart?source=desktop'
    if args.sealed:
        args.cert = os.path.join(bench_session.SEALED_DIR, 'certs/cert.pem')
    else:
        # The shell's test build finds the stand-in through its environment.
        os.environ['PLOTVANE_TEST_PROXY'] = args.proxy
        args.cert = settings.get('PLOTVANE_TEST_CERT',
                                 os.path.join(os.path.dirname(args.shell), 'standin/cert.pem'))
    args.service_host = re.match(r'https://([^/:]+)', args.url).group(1)
    args.blocked_domain = settings.get('PLOTVANE_BLOCKED_DOMAIN', 'plotvane-studio.com')
    return args


def post_command(proxy, command):
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    request = urllib.request.Request(proxy.rstrip('/') + '/__command', data=json.dumps(command).encode(),
                                     headers={'Content-Type': 'application/json'})
    with direct.open(request, timeout=10) as answer:
        answer.read()


def renderer_line(output):
    """What the shell's debug log says of its renderer choice."""
    for line in output.splitlines():
        if 'renderer:' in line:
            # Without the time it took, so that one choice reads as one.
            return re.sub(r';? *decided in .*$', '', line[line.index('renderer:'):].strip())
    return None


def run_once(name, page, args, events, spki, keep):
    events.skip_to_end()
    result = {'program': name, 'page': page}
    path = '/draw/' + page
    with Launch(name, args, spki, keep, args.url) as run:
        deadline = run.started + args.timeout
        if events.wait_for('load', deadline, run.child) is None:
            result.update(run.failure('the chart page never loaded'))
            return result
        query = f'?seconds={args.seconds:g}&warmup={args.warmup_ms}'
        post_command(args.proxy, {'do': 'assign', 'to': args.origin + path + query, 'path': '/chart'})
        begun = events.wait_for('draw_start', deadline, run.child, path=path)
        members = proctree.tree(os.getpid(), exclude=keep)
        before, at = proctree.thread_runtimes_ns(members), time.monotonic()
        done = events.wait_for('draw_done', deadline, run.child, path=path)
        members = proctree.tree(os.getpid(), exclude=keep)
        after, until = proctree.thread_runtimes_ns(members), time.monotonic()
        if done is None or (begun is None and 'error' not in done):
            result.update(run.failure(f'{page} did not finish drawing'))
            return result
        if 'error' in done:
            result['unsupported'] = done['error']
            return result
        result.update({k: done[k] for k in ('frames', 'fps', 'median_ms', 'p95_ms', 'max_ms',
                                            'script_median_ms', 'script_p95_ms')})
        result['cpu_ms_per_s'] = proctree.runtime_delta_ms(before, after) / (until - at)
        if result['fps'] > 0:
            result['cpu_ms_per_frame'] = result['cpu_ms_per_s'] / result['fps']
        if name == 'shell':
            result['renderer'] = renderer_line(run.output())
    return result


METRICS = (('fps', 'frames per second', 1), ('p95_ms', 'p95 frame time (ms)', 1),
           ('median_ms', 'median frame time (ms)', 1), ('max_ms', 'longest frame (ms)', 0),
           ('script_p95_ms', "p95 page script (ms)", 1), ('cpu_ms_per_s', 'CPU (ms per s)', 0),
           ('cpu_ms_per_frame', 'CPU per frame (ms)', 2))
RATIOS = (('fps', 'fps'), ('p95_ms', 'p95'), ('cpu_ms_per_s', 'CPU'), ('cpu_ms_per_frame', 'CPU per frame'))


def _ratios(runs, other, key):
    """The shell's median over `other`'s, and the range of the ratios within a round."""
    mine = {r['round']: r[key] for r in runs if r['program'] == 'shell' and key in r}
    theirs = {r['round']: r[key] for r in runs if r['program'] == other and key in r}
    if not mine or not theirs or not statistics.median(theirs.values()):
        return None
    per_round = [mine[k] / theirs[k] for k in mine if k in theirs and theirs[k]]
    span = f' [{min(per_round):.2f}..{max(per_round):.2f}]' if per_round else ''
    return f'{statistics.median(mine.values()) / statistics.median(theirs.values()):.2f}{span}'


def summary(runs, names, pages, args):
    width, first = max(25, 2 + max(len(n) for n in names)), 26
    lines = ['', f'measured: {bench_session.what_is_measured(args)}',
             'ratios: of the medians [range of the ratios within a round]']
    for page in pages:
        mine = [r for r in runs if r['page'] == page]
        lines.append('')
        lines.append(f'== /draw/{page}: median [min..max]')
        lines.append(f"{'':<{first}}" + ''.join(f'{n:>{width}}' for n in names))
        for key, label, digits in METRICS:
            cells = []
            for n in names:
                v = [r[key] for r in mine if r['program'] == n and key in r]
                unsupported = [r for r in mine if r['program'] == n and 'unsupported' in r]
                if v:
                    cells.append(f'{statistics.median(v):.{digits}f} [{min(v):.{digits}f}..{max(v):.{digits}f}]')
                else:
                    cells.append(unsupported[0]['unsupported'] if unsupported else '-')
            lines.append(f'{label:<{first}}' + ''.join(f'{c:>{width}}' for c in cells))
        if 'shell' in names:
            for other in [n for n in names if n != 'shell']:
                cells = [f'{label} {ratio}' for key, label in RATIOS
                         for ratio in [_ratios(mine, other, key)] if ratio]
                if cells:
                    lines.append(f'  shell/{other:<20} ' + ', '.join(cells))
    renderers = sorted({r['renderer'] for r in runs if r.get('renderer')})
    if renderers:
        lines.append('')
        lines.append('the shell said: ' + '; '.join(renderers))
    for r in runs:
        if 'error' in r:
            lines.append(f"failed: {r['program']} {r['page']} round {r['round'] + 1}: {r['error']}")
            if r.get('output'):
                lines.append('  ' + r['output'].strip().replace('\n', '\n  '))
    return '\n'.join(lines)


def main():
    args = parse_args()
    names = [n.strip() for n in args.programs.split(',') if n.strip()]
    pages = [p.strip() for p in args.pages.split(',') if p.strip()]
    if any(n not in PROGRAMS for n in names) or any(p not in PAGES for p in pages):
        raise SystemExit(f'run.py: programs from {", ".join(PROGRAMS)}; pages from {", ".join(PAGES)}')
    for n in names:
        if not os.access(executable(n, args), os.X_OK):
            raise SystemExit(f'run.py: {n}: {executable(n, args)} is not an executable (build it first)')
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    # The shell says which renderer it chose in its debug log.
    os.environ['G_MESSAGES_DEBUG'] = 'plotvane'

    runs = []
    with bench_session.Session(args) as session:
        spki = bench_session.spki_sha256(args.cert)
        turns = [(page, name) for page in pages for name in names]
        for index in range(args.rounds):
            order = turns[index % len(turns):] + turns[:index % len(turns)]
            for page, name in order:
                session.ensure_standin()
                r = run_once(name, page, args, session.events, spki, session.keep)
                r['round'] = index
                shown = ', '.join(f'{k}={v:.1f}' if isinstance(v, float) else f'{k}={v}'
                                  for k, v in r.items() if k not in ('program', 'page', 'round', 'output'))
                print(f'round {index + 1}/{args.rounds} {page:<8} {name:<20} {shown}', flush=True)
                runs.append(r)
        print(summary(runs, names, pages, args))
        if args.json:
            with open(args.json, 'w', encoding='utf-8') as f:
                json.dump({'build': args.build, 'url': args.url, 'runs': runs}, f, indent=1)
    return 0 if runs and all('error' not in r for r in runs) else 1


if __name__ == '__main__':
    sys.exit(main())
