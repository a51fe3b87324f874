"""One sample of a program's process tree: each process's role (UI, web,
network, ...), its memory from /proc/PID/smaps_rollup and its CPU time from
/proc/PID/stat. Linux only; stdlib only."""

import os

import proctree

# WebKit's auxiliary processes by their command names (15 characters at most).
_WEBKIT_ROLES = {'WebKitWebProces': 'web', 'WebKitNetworkPr': 'network', 'WebKitGPUProces': 'gpu',
                 'bwrap': 'sandbox', 'xdg-dbus-proxy': 'dbus-proxy'}
# Chromium's by their --type (and a utility's --utility-sub-type).
_CHROMIUM_ROLES = {'renderer': 'web', 'gpu-process': 'gpu', 'zygote': 'zygote', 'broker': 'broker'}


def _read(path, mode='r'):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def role(pid):
    comm = (_read(f'/proc/{pid}/comm') or '').strip()
    cmdline = (_read(f'/proc/{pid}/cmdline', 'rb') or b'').split(b'\0')
    args = [a.decode('utf-8', 'replace') for a in cmdline if a]
    if len(args) == 1 and ' --' in args[0]:
        # Chromium rewrites its processes' titles into one space-separated string.
        args = args[0].split(' ')
    if comm in _WEBKIT_ROLES:
        return _WEBKIT_ROLES[comm]
    kinds = [a.split('=', 1)[1] for a in args if a.startswith('--type=')]
    if kinds:
        kind = kinds[0]
        if kind == 'utility':
            sub = [a.split('=', 1)[1] for a in args if a.startswith('--utility-sub-type=')]
            name = sub[0] if sub else 'utility'
            return 'network' if name == 'network.mojom.NetworkService' else name.split('.')[0]
        return _CHROMIUM_ROLES.get(kind, kind)
    if 'crashpad' in comm or 'chrome_crashpad' in ' '.join(args[:1]):
        return 'crashpad'
    if comm in ('taskset', 'python3'):
        return 'holder'
    return 'ui' if args else comm


def _memory(pid):
    """(RSS, PSS, private pages (USS)) in KiB, or None once gone."""
    text = _read(f'/proc/{pid}/smaps_rollup')
    if not text:
        return None
    values = {}
    for line in text.splitlines():
        key, _, rest = line.partition(':')
        if rest.strip().endswith('kB'):
            values[key] = int(rest.split()[0])
    return values.get('Rss', 0), values.get('Pss', 0), values.get('Private_Clean', 0) + values.get('Private_Dirty', 0)


def _cpu(pid):
    """(utime + stime, cutime + cstime) in clock ticks."""
    text = _read(f'/proc/{pid}/stat', 'rb')
    if not text:
        return None
    text = text.decode('ascii', 'replace')
    fields = text[text.rfind(')') + 2:].split()
    return int(fields[11]) + int(fields[12]), int(fields[13]) + int(fields[14])


def sample(root):
    """[{pid, role, rss, pss, uss, cpu, cpu_children}] for every process
    below `root`, and for `root` itself the CPU time of the processes it has
    reaped (role "reaped"), so the tree's CPU time does not drop when one ends."""
    own = _cpu(root)
    found = [{'pid': root, 'role': 'reaped', 'rss': 0, 'pss': 0, 'uss': 0,
              'cpu': own[1] if own else 0, 'cpu_children': 0}]
    for pid in proctree.tree(root):
        memory, cpu = _memory(pid), _cpu(pid)
        if memory is None or cpu is None:
            continue
        found.append({'pid': pid, 'role': role(pid), 'rss': memory[0], 'pss': memory[1],
                      'uss': memory[2], 'cpu': cpu[0], 'cpu_children': cpu[1]})
    return found
