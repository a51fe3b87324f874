#!/usr/bin/env python3
"""A page through many alerts: how fast a live chart goes on (WebSocket
ticks handled, its 1 s timer) while it plays a new Audio for each alert and
after a thousand of them, refused or played, and how many streams stay open
on a real sound server (PulseAudio with a null sink) meanwhile; the shell
beside the engine's floor with and without the shell's media script, which
lets an element's player go once nothing plays.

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
import subprocess
import sys
import tempfile
import time
import urllib.request
from urllib.parse import quote

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', 'startup'))
import proctree  # noqa: E402
import session as bench_session  # noqa: E402
import programs as bench_programs  # noqa: E402
from programs import ROOT, add_build_options, settle_build_options  # noqa: E402

PR_SET_CHILD_SUBREAPER = 36
# What a floor may add: sound without a gesture, the shell's media script.
FLOOR_FLAGS = ('autoplay', 'release')
DEFAULT_RUNS = ('refused:floor-cairo,refused:floor-cairo+release,refused:shell,'
                'played:floor-cairo+autoplay,played:floor-cairo+autoplay+release,played:shell')
SINK = 'alerts'


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__.split('\n\n')[0])
    p.add_argument('--runs', default=DEFAULT_RUNS,
                   help='comma-separated KIND:PROGRAM, KIND refused or played, PROGRAM the shell or a '
                   'floor of the start-up benchmark with +autoplay and/or +release (default: %(default)s)')
    p.add_argument('--alerts', type=int, default=1000, help='alerts a run plays (default 1000)')
    p.add_argument('--rate', type=int, default=20, help='ticks a second the feed sends (default 20)')
    p.add_argument('--refused-every', type=int, default=1,
                   help='a refused alert every N ticks (default 1: 20 a second)')
    p.add_argument('--played-every', type=int, default=4,
                   help='a played alert every N ticks (default 4: 5 a second; the engine starts '
                   'few more)')
    p.add_argument('--after-seconds', type=float, default=20,
                   help='measured after the last alert has settled (default 20)')
    p.add_argument('--bound-seconds', type=float,
                   help='a run ends here even if its alerts have not settled (default: three times '
                   'their time at the feed\'s pace, at least 60 s)')
    add_build_options(p)
    p.add_argument('--floor', default=os.path.join(ROOT, 'build/bench/bench/startup/startup_floor'))
    p.add_argument('--proxy', default=bench_session.DEFAULT_PROXY,
                   help='the stand-in service as an http proxy, started here unless one answers')
    p.add_argument('--json', help='also write the figures as JSON to this file')
    p.add_argument('--report', help='also write the report to this file')
    args = p.parse_args(argv)
    settings = settle_build_options(args)
    args.origin = settings.get('PLOTVANE_SERVICE_ORIGIN', 'https://plotvane.com')
    args.url = args.origin + '/chart?source=desktop'
    args.service_host = re.match(r'https://([^/:]+)', args.origin).group(1)
    args.blocked_domain = settings.get('PLOTVANE_BLOCKED_DOMAIN', 'plotvane-studio.com')
    args.chromium = '/usr/bin/chromium'  # never run here; programs.py asks
    # Where the refused alerts come from, in the sealed network too.
    args.other_hosts = ['other.' + args.service_host]
    if args.sealed:
        args.cert = os.path.join(bench_session.SEALED_DIR, 'certs/cert.pem')
    else:
        os.environ['PLOTVANE_TEST_PROXY'] = args.proxy
        args.cert = settings.get('PLOTVANE_TEST_CERT',
                                 os.path.join(os.path.dirname(args.shell), 'standin/cert.pem'))
    args.runs_list = []
    for item in filter(None, (i.strip() for i in args.runs.split(','))):
        kind, _, name = item.partition(':')
        base, *flags = name.split('+')
        if kind not in ('refused', 'played') or (base != 'shell' and base not in bench_programs.FLOORS) or (
                flags and base == 'shell') or any(f not in FLOOR_FLAGS for f in flags):
            raise SystemExit(f'run.py: {item}: KIND:PROGRAM, KIND refused or played, PROGRAM shell or a '
                             f'floor with +{" +".join(FLOOR_FLAGS)}')
        if kind == 'played' and base != 'shell' and 'autoplay' not in flags:
            raise SystemExit(f'run.py: {item}: a floor plays sound without a gesture only with +autoplay')
        args.runs_list.append((kind, name))
    return args


def media_script(directory):
    """The shell's media script (src/platform/web/media_release.cpp), for the
    floor to run as well."""
    with open(os.path.join(ROOT, 'src/platform/web/media_release.cpp'), encoding='utf-8') as f:
        found = re.search(r'MediaReleaseScript = R"\((.*?)\)";', f.read(), re.S)
    if not found:
        raise SystemExit('run.py: no media script in src/platform/web/media_release.cpp')
    path = os.path.join(directory, 'media.js')
    with open(path, 'w', encoding='utf-8') as f:
        f.write(found.group(1))
    return path


def alerts_url(args, kind):
    """The alerts page: on the service for played alerts; refused ones come
    from a frame of a host of the service's domain that is none of its
    origins, which the shell refuses sound as the engine does, inside a
    service page (the shell shows no foreign top page)."""
    every = args.refused_every if kind == 'refused' else args.played_every
    page = f'/alerts?every={every}&rate={args.rate}&alerts={args.alerts}'
    if kind == 'played':
        return args.origin + page
    return f'{args.origin}/frame?src={quote("https://other." + args.service_host + page, safe="")}'


class SoundServer:
    """PulseAudio with one null sink on the session's runtime folder, where the
    web process's sandbox finds it; started before each program, since the
    sandbox binds the socket only if it is there as a web process starts."""

    def __init__(self, runtime, as_user, owner):
        self.runtime = runtime
        self.socket = os.path.join(runtime, 'pulse', 'native')
        self.home = tempfile.mkdtemp(prefix='alerts-pulse-')
        owner(self.home)
        # Its state in a folder of its own, none of the display's or the session's.
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, HOME=self.home,
                   XDG_CONFIG_HOME=os.path.join(self.home, 'config'),
                   XDG_STATE_HOME=os.path.join(self.home, 'state'),
                   XDG_CACHE_HOME=os.path.join(self.home, 'cache'))
        env.pop('PULSE_SERVER', None)
        self.log = open(os.path.join(self.home, 'pulse.log'), 'wb')
        self.child = subprocess.Popen(
            ['pulseaudio', '-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
             '--log-target=stderr', '-L', 'module-native-protocol-unix auth-anonymous=1',
             '-L', f'module-null-sink sink_name={SINK}'],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=self.log,
            start_new_session=True, **as_user)
        deadline = time.time() + 20
        while self.streams() is None:
            if self.child.poll() is not None or time.time() > deadline:
                self.end()
                with open(self.log.name, 'rb') as f:
                    said = f.read().decode('utf-8', 'replace')[-800:]
                shutil.rmtree(self.home, ignore_errors=True)
                raise SystemExit('run.py: pulseaudio did not start:\n' + said)
            time.sleep(0.2)

    def streams(self):
        """The streams open on the server (its sink inputs), or None when it
        does not answer."""
        try:
            done = subprocess.run(['pactl', 'list', 'short', 'sink-inputs'], capture_output=True, text=True,
                                  timeout=5, check=False,
                                  env=dict(os.environ, PULSE_SERVER='unix:' + self.socket))
        except subprocess.TimeoutExpired:
            return None
        return done.stdout.count('\n') if done.returncode == 0 else None

    def end(self):
        if self.child.poll() is None:
            self.child.terminate()
            try:
                self.child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.child.kill()
                self.child.wait()
        self.log.close()


def post_command(proxy, command):
    direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    request = urllib.request.Request(proxy.rstrip('/') + '/__command', data=json.dumps(command).encode(),
                                     headers={'Content-Type': 'application/json'})
    with direct.open(request, timeout=10) as answer:
        answer.read()


def program_command(name, args, profile, spki, url):
    base, *flags = name.split('+')
    argv, env = bench_programs.command(base, args, profile, spki, url)
    if 'autoplay' in flags:
        argv.append('--autoplay')
    if 'release' in flags:
        argv.append('--start-script=' + media_script(profile))
        if args.sealed:
            args.desktop.own(profile)
    return argv, env


def rate(first, last, field):
    """`field` a second between two of the page's reports, by the stand-in's clock."""
    if first is None or last is None or last['time'] <= first['time']:
        return None
    return (last[field] - first[field]) / (last['time'] - first['time'])


def one_run(args, session, spki, kind, name):
    """Starts `name` on the alerts page with a sound server of its own, follows
    the page's reports until its alerts have settled and --after-seconds
    more (or the bound), and gives the figures."""
    events = session.events
    runtime = args.desktop.runtime if args.sealed else args.runtime
    as_user = args.desktop.as_user if args.sealed else {}
    owner = args.desktop.own if args.sealed else (lambda _: None)
    server = SoundServer(runtime, as_user, owner)
    url = alerts_url(args, kind)
    profile = tempfile.mkdtemp(prefix=f'alerts-{name.replace("+", "-")}-')
    figures = {'kind': kind, 'program': name, 'alerts': args.alerts}
    every = args.refused_every if kind == 'refused' else args.played_every
    bound = args.bound_seconds or max(60.0, 3 * args.alerts * every / args.rate)  # from the start
    child = None
    try:
        argv, env = program_command(name, args, profile, spki, args.url if name == 'shell' else url)
        if not args.sealed:
            env['XDG_RUNTIME_DIR'] = runtime
        session.ensure_standin()
        events.skip_to_end()
        log = open(os.path.join(profile, 'output.log'), 'wb')
        child = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                 start_new_session=True, **as_user)
        if name == 'shell':
            # The shell starts on its fixed first address; sent on from there.
            if events.wait_for('load', time.time() + 60, child) is None:
                raise SystemExit('run.py: the shell never loaded its chart')
            post_command(args.proxy, {'do': 'assign', 'to': url, 'path': '/chart'})
        first = last = done = None
        launched = time.time()
        most_streams, end_at = 0, None
        seen = []  # the latest events, for a run that goes wrong
        next_look = time.time()
        while True:
            now = time.time()
            if child.poll() is not None:
                figures['error'] = f'the program ended (exit {child.returncode})'
                break
            if now - launched > bound and done is None:
                figures['error'] = f'alerts unsettled after {bound:.0f} s'
                figures['last_events'] = [
                    f"{e.get('kind')} {e.get('host', '')}{e.get('path', '')} {e.get('event', '')}"
                    for e in seen]
                break
            if end_at is not None and now >= end_at:
                break
            if now >= next_look:
                open_now = server.streams()
                if open_now is not None:
                    most_streams = max(most_streams, open_now)
                else:
                    figures['server_silent'] = figures.get('server_silent', 0) + 1
                next_look = now + 1.0
            for event in events._fetch(max(0.0, min(next_look - time.time(), 1.0))):  # noqa: SLF001
                seen = (seen + [event])[-20:]
                if event.get('kind') != 'report' or event.get('path') != '/alerts':
                    continue
                if event.get('event') == 'second':
                    if first is None:
                        first = event
                    last = event
                    if done is not None and figures.get('after_first') is None:
                        figures['after_first'] = event
                elif event.get('event') == 'alerts_done' and done is None:
                    done = event
                    end_at = time.time() + args.after_seconds
        figures['streams_most'] = most_streams
        figures['streams_end'] = server.streams()
        if done is not None:
            figures['alerts_seconds'] = round(done['time'] - first['time'], 1) if first else None
            figures['settled'] = done['settled']
            figures['played'] = done['played']
            figures['refused'] = sum(done['refused'].values())
            figures['refused_by'] = done['refused']
            figures['ticks_per_s_during'] = rate(first, done, 'ticks')
            after = figures.pop('after_first', None)
            figures['ticks_per_s_after'] = rate(after, last, 'ticks')
            figures['timers_per_s_after'] = rate(after, last, 'timers')
        elif last is not None:
            figures['settled'] = last['settled']
            figures['played'] = last['played']
            figures['refused'] = sum(last['refused'].values())
            figures['refused_by'] = last['refused']
            figures['ticks_per_s_during'] = rate(first, last, 'ticks')
            figures['silent_since_s'] = round(time.time() - last['time'], 1)
        else:
            figures['error'] = figures.get('error') or 'the page never reported'
        return figures
    finally:
        if child is not None:
            proctree.end_tree(child, os.getpid(), exclude=session.keep)
        server.end()
        shutil.rmtree(server.home, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


def fmt(value, digits=1):
    return '-' if value is None else f'{value:.{digits}f}'


def report(args, runs):
    lines = [f'alerts benchmark: {args.alerts} alerts a run, the feed at {args.rate} ticks a second, '
             f'refused every {args.refused_every} tick(s), played every {args.played_every}',
             'measured: ' + bench_session.what_is_measured(args), '',
             f'{"kind":8} {"program":30} {"settled":>8} {"played":>7} {"secs":>6} {"ticks/s":>8} '
             f'{"after":>6} {"timer/s":>8} {"streams":>8} {"at end":>7}',
             f'{"":8} {"":30} {"":>8} {"":>7} {"":>6} {"during":>8} {"":>6} {"after":>8} {"most":>8} {"":>7}']
    for r in runs:
        lines.append(f'{r["kind"]:8} {r["program"]:30} {r.get("settled", 0):>8} {r.get("played", 0):>7} '
                     f'{fmt(r.get("alerts_seconds")):>6} {fmt(r.get("ticks_per_s_during")):>8} '
                     f'{fmt(r.get("ticks_per_s_after")):>6} {fmt(r.get("timers_per_s_after"), 2):>8} '
                     f'{r.get("streams_most", 0):>8} {str(r.get("streams_end")):>7}')
        if r.get('error'):
            lines.append(f'{"":8} {"":30} {r["error"]}; the page silent for the last '
                         f'{fmt(r.get("silent_since_s"))} s; the server unanswering at '
                         f'{r.get("server_silent", 0)} looks')
    lines += ['', 'settled: alerts whose play() had settled (when all had, "secs" is how long they took '
              'from the first report); ticks/s: during the alerts and over --after-seconds after them; '
              'streams: the most open on the sound server at any look (one a second) and at the end '
              '(None: the server did not answer).']
    return '\n'.join(lines)


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    for _, name in args.runs_list:
        exe = bench_programs.executable(name.split('+')[0], args)
        if not os.access(exe, os.X_OK):
            raise SystemExit(f'run.py: {name}: {exe} is not an executable (build it first)')
    for tool in ('pulseaudio', 'pactl'):
        if not shutil.which(tool):
            raise SystemExit(f'run.py: {tool} is missing (scripts/install-deps)')
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    signal.signal(signal.SIGINT, lambda *_: sys.exit(1))
    runs = []
    with bench_session.Session(args) as session:
        if not args.sealed:
            args.runtime = tempfile.mkdtemp(prefix='alerts-runtime-')
        try:
            spki = bench_session.spki_sha256(args.cert)
            for kind, name in args.runs_list:
                print(f'run.py: {kind} alerts on {name}', file=sys.stderr)
                runs.append(one_run(args, session, spki, kind, name))
                print('run.py:   ' + json.dumps(runs[-1]), file=sys.stderr)
        finally:
            if not args.sealed:
                shutil.rmtree(args.runtime, ignore_errors=True)
    text = report(args, runs)
    print(text)
    if args.report:
        with open(args.report, 'w', encoding='utf-8') as f:
            f.write(text + '\n')
    if args.json:
        with open(args.json, 'w', encoding='utf-8') as f:
            json.dump({'alerts': args.alerts, 'rate': args.rate, 'runs': runs}, f, indent=1)
    return 0 if all('error' not in r for r in runs) else 1


if __name__ == '__main__':
    sys.exit(main())
