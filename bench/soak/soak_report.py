"""What the soak benchmark keeps of a run and the report it makes: per
program and process role, memory growth as a least-squares line over the
samples after the warm-up, CPU per tick, and the page's own account of
lost ticks and stalls. Stdlib only."""

import json
import os
import statistics
import time
from urllib.parse import parse_qs, urlsplit

import proctree
import session as bench_session

MEMORY_ROLES_LAST = ('reaped', 'holder')


def slope_per_hour(points):
    """The least-squares slope of [(seconds, KiB)] in MiB per hour, or None."""
    if len(points) < 3:
        return None
    mt = statistics.fmean(t for t, _ in points)
    my = statistics.fmean(y for _, y in points)
    den = sum((t - mt) ** 2 for t, _ in points)
    if den == 0:
        return None
    return sum((t - mt) * (y - my) for t, y in points) / den * 3600 / 1024


class Recorder:
    def __init__(self, args):
        self.args = args
        self.began = time.time()
        self.samples = {}      # program -> [(seconds since start, procs, ticks received so far)]
        self.views = {}        # (program, view) -> the page's latest soak_stats
        self.feeds = {}        # (program, connection) -> ticks sent
        self.loads = {}        # program -> chart page requests
        self.ended = {}        # program -> how it ended early

    def event(self, event):
        kind = event.get('kind')
        if kind == 'report' and event.get('event') == 'soak_stats':
            self.views[(event.get('who'), event.get('view'))] = event
        elif kind == 'soak_feed':
            self.feeds[(event.get('who'), event.get('conn'))] = event.get('sent', 0)
        elif kind == 'request' and event.get('path', '').startswith('/soak/chart'):
            who = parse_qs(urlsplit(event['path']).query).get('who', [''])[0]
            self.loads[who] = self.loads.get(who, 0) + 1

    def _ticks(self, name):
        return sum(v.get('received', 0) for (who, _), v in self.views.items() if who == name)

    def sample(self, name, procs):
        self.samples.setdefault(name, []).append((time.time() - self.began, procs, self._ticks(name)))

    # -- figures ------------------------------------------------------------

    def _program(self, name):
        rows = self.samples.get(name, [])
        warm = self.args.warmup_minutes * 60
        after = [r for r in rows if r[0] >= warm]
        figures = {'samples': len(rows), 'measured_samples': len(after)}
        roles = sorted({p['role'] for _, procs, _ in rows for p in procs if p['role'] not in MEMORY_ROLES_LAST})
        per_role = {}
        for role in roles:
            def series(key, chosen):
                return [(t, sum(p[key] for p in procs if p['role'] == role)) for t, procs, _ in chosen]
            rss, pss = series('rss', after), series('pss', after)
            entry = {'processes_max': max(sum(1 for p in procs if p['role'] == role) for _, procs, _ in rows),
                     'pids': len({p['pid'] for _, procs, _ in rows for p in procs if p['role'] == role})}
            if rss:
                half = len(rss) // 2
                entry.update({
                    'rss_mib_first': rss[0][1] / 1024, 'rss_mib_last': rss[-1][1] / 1024,
                    'pss_mib_first': pss[0][1] / 1024, 'pss_mib_last': pss[-1][1] / 1024,
                    'rss_mib_per_h': slope_per_hour(rss), 'pss_mib_per_h': slope_per_hour(pss),
                    'uss_mib_first': series('uss', after)[0][1] / 1024,
                    'uss_mib_last': series('uss', after)[-1][1] / 1024,
                    'uss_mib_per_h': slope_per_hour(series('uss', after)),
                    'pss_mib_per_h_first_half': slope_per_hour(pss[:half]),
                    'pss_mib_per_h_second_half': slope_per_hour(pss[half:]),
                })
            if len(after) >= 2 and after[-1][2] > after[0][2]:
                # The role's processes alive at both ends, and what they reaped.
                cpu = [{p['pid']: p['cpu'] + p['cpu_children'] for p in procs if p['role'] == role}
                       for _, procs, _ in (after[0], after[-1])]
                both = cpu[0].keys() & cpu[1].keys()
                entry['cpu_ms_per_tick'] = (proctree.cpu_delta_ms(sum(cpu[0][p] for p in both),
                                                                  sum(cpu[1][p] for p in both))
                                            / (after[-1][2] - after[0][2]))
            per_role[role] = entry
        figures['roles'] = per_role
        if len(after) >= 2:
            (t0, p0, k0), (t1, p1, k1) = after[0], after[-1]
            cpu = [sum(p['cpu'] + p['cpu_children'] for p in procs) for procs in (p0, p1)]
            ms = proctree.cpu_delta_ms(cpu[0], cpu[1])
            figures['cpu_percent'] = ms / 10 / (t1 - t0)
            figures['ticks_measured'] = k1 - k0
            figures['cpu_ms_per_tick'] = ms / (k1 - k0) if k1 > k0 else None
            figures['measured_minutes'] = (t1 - t0) / 60
        views = [v for (who, _), v in self.views.items() if who == name]
        finals = [v for v in views if v.get('final')]
        sent = {conn: n for (who, conn), n in self.feeds.items() if who == name}
        figures.update({
            'views': len(views), 'chart_loads': self.loads.get(name, 0),
            'ticks_received': sum(v.get('received', 0) for v in views),
            'ticks_lost': sum(v.get('lost', 0) for v in views),
            'ticks_sent_closed': sum(sent.values()),
            # Ticks a connection sent that its page never counted: what was
            # in flight as the page left, and any lost at the end.
            'undelivered_at_close': sum(max(0, sent[v['conn']] - v.get('received', 0))
                                        for v in finals if v.get('conn') in sent),
            'tick_stalls': sum(v.get('tick_stalls', 0) for v in views),
            'frame_stalls': sum(v.get('frame_stalls', 0) for v in views),
            'tick_gap_max_ms': max((v.get('tick_gap_max_ms', 0) for v in views), default=None),
            'frame_gap_max_ms': max((v.get('frame_gap_max_ms', 0) for v in views), default=None),
            'latency_max_ms': max((v.get('latency_max_ms', 0) for v in views), default=None),
            'latency_mean_ms': (sum(v.get('latency_sum_ms', 0) for v in views) /
                                max(1, sum(v.get('received', 0) for v in views))),
            'frames': sum(v.get('frames', 0) for v in views),
            # Feeds that closed while their page still showed.
            'feed_drops': sum(1 for v in views if v.get('closed') is not None),
            'silent_max_ms': max((v.get('silent_ms', 0) for v in views if not v.get('final')), default=None),
        })
        if name in self.ended:
            figures['ended_early'] = self.ended[name]
        return figures

    def figures(self):
        out = {n: self._program(n) for n in self.args.names}
        base = out.get('chromium', {}).get('cpu_ms_per_tick')
        for n, f in out.items():
            if base and f.get('cpu_ms_per_tick'):
                f['cpu_per_tick_vs_chromium'] = f['cpu_ms_per_tick'] / base
        return out

    # -- output -------------------------------------------------------------

    def text(self, partial):
        a = self.args
        elapsed = (time.time() - self.began) / 60
        lines = [f'== soak{" " + a.label if a.label else ""}: {a.programs}',
                 f'measured: {bench_session.what_is_measured(a)}',
                 f'{"partial: " if partial else ""}{elapsed:.1f} of {a.minutes:g} min, warm-up '
                 f'{a.warmup_minutes:g} min, a sample every {a.sample_seconds:g} s, {a.rate:g} ticks/s, '
                 f'a navigation every {a.stay_seconds:g} s'
                 + (f', tick work: {a.work}' if a.work != 'all' else '')
                 + (f', each program pinned: {a.pin}' if a.pin else '')]

        def fmt(v, digits=1):
            return '-' if v is None else f'{v:.{digits}f}'

        for name, f in self.figures().items():
            lines.append('')
            lines.append(f'-- {name}: {f.get("measured_minutes", 0):.1f} min measured; '
                         f'CPU {fmt(f.get("cpu_percent"))} % of a core, {fmt(f.get("cpu_ms_per_tick"), 2)} ms/tick'
                         + (f' ({f["cpu_per_tick_vs_chromium"]:.2f} x chromium)' if 'cpu_per_tick_vs_chromium' in f
                            else ''))
            lines.append(f'   ticks received {f["ticks_received"]}, lost {f["ticks_lost"]}, undelivered at close '
                         f'{f["undelivered_at_close"]}; stalls > 250 ms: ticks {f["tick_stalls"]}, frames '
                         f'{f["frame_stalls"]}; longest gap: ticks {fmt(f["tick_gap_max_ms"], 0)} ms, frames '
                         f'{fmt(f["frame_gap_max_ms"], 0)} ms; latency mean {fmt(f["latency_mean_ms"])} max '
                         f'{fmt(f["latency_max_ms"], 0)} ms; chart loads {f["chart_loads"]}, frames {f["frames"]}; '
                         f'feeds dropped {f["feed_drops"]}')
            lines.append(f'   {"role":<14}{"procs":>6}{"RSS first..last MiB":>22}{"PSS first..last MiB":>22}'
                         f'{"RSS MiB/h":>11}{"PSS MiB/h":>11}{"USS first..last":>18}{"USS MiB/h":>11}'
                         f'{"PSS/h 1st":>11}{"2nd half":>10}{"ms/tick":>9}')
            for role, r in f['roles'].items():
                if 'rss_mib_first' not in r:
                    continue
                lines.append(f'   {role:<14}{r["processes_max"]:>6}'
                             f'{fmt(r["rss_mib_first"]) + ".." + fmt(r["rss_mib_last"]):>22}'
                             f'{fmt(r["pss_mib_first"]) + ".." + fmt(r["pss_mib_last"]):>22}'
                             f'{fmt(r["rss_mib_per_h"], 2):>11}{fmt(r["pss_mib_per_h"], 2):>11}'
                             f'{fmt(r["uss_mib_first"]) + ".." + fmt(r["uss_mib_last"]):>18}'
                             f'{fmt(r["uss_mib_per_h"], 2):>11}{fmt(r["pss_mib_per_h_first_half"], 2):>11}'
                             f'{fmt(r["pss_mib_per_h_second_half"], 2):>10}'
                             f'{fmt(r.get("cpu_ms_per_tick"), 2):>9}')
            if 'ended_early' in f:
                lines.append(f'   ENDED after {f["ended_early"]["at_s"]:.0f} s: '
                             + f['ended_early']['output'].strip().replace('\n', '\n   '))
        return '\n'.join(lines)

    def write(self, partial):
        a = self.args
        if a.report:
            with open(a.report + '.tmp', 'w', encoding='utf-8') as f:
                f.write(self.text(partial) + '\n')
            os.replace(a.report + '.tmp', a.report)
        if a.json:
            data = {'partial': partial, 'minutes': a.minutes, 'warmup_minutes': a.warmup_minutes,
                    'programs': a.names, 'build': a.build, 'shell': a.shell, 'pin': a.pin,
                    'stay_seconds': a.stay_seconds, 'rate': a.rate, 'work': a.work,
                    'figures': self.figures(),
                    'samples': {n: [[round(t, 2), k, [[p['pid'], p['role'], p['rss'], p['pss'], p['uss'],
                                                        p['cpu'], p['cpu_children']] for p in procs]]
                                    for t, procs, k in rows] for n, rows in self.samples.items()},
                    'views': list(self.views.values())}
            with open(a.json + '.tmp', 'w', encoding='utf-8') as f:
                json.dump(data, f, separators=(',', ':'))
            os.replace(a.json + '.tmp', a.json)
