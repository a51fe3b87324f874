"""A program's process tree read from /proc: its members, their memory and
their CPU time, and ending it. Linux only; stdlib only."""

import array
import os
import re
import signal
import time

CLOCK_TICKS = os.sysconf('SC_CLK_TCK')


def _stat(pid):
    """(ppid, utime + stime + cutime + cstime) of one process, or None once it is gone."""
    try:
        with open(f'/proc/{pid}/stat', 'rb') as f:
            text = f.read().decode('ascii', 'replace')
    except OSError:
        return None
    # The command name may hold spaces and parentheses: fields start after the last ')'.
    fields = text[text.rfind(')') + 2:].split()
    return int(fields[1]), sum(int(v) for v in fields[11:15])


def _table():
    table = {}
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            stat = _stat(int(entry))
            if stat is not None:
                table[int(entry)] = stat
    return table


def tree(root, exclude=(), table=None):
    """Every descendant of `root` (not `root` itself), leaving out the
    processes in `exclude` and everything below them."""
    table = _table() if table is None else table
    children = {}
    for pid, (ppid, _) in table.items():
        children.setdefault(ppid, []).append(pid)
    found, todo = [], list(children.get(root, []))
    while todo:
        pid = todo.pop()
        if pid in exclude:
            continue
        found.append(pid)
        todo.extend(children.get(pid, []))
    return found


def memory_kib(pids):
    """(PSS, RSS) in KiB summed over `pids`, from smaps_rollup."""
    pss = rss = 0
    for pid in pids:
        try:
            with open(f'/proc/{pid}/smaps_rollup', encoding='ascii') as f:
                for line in f:
                    if line.startswith('Pss:'):
                        pss += int(line.split()[1])
                    elif line.startswith('Rss:'):
                        rss += int(line.split()[1])
        except OSError:
            pass  # exited meanwhile, or a zombie
    return pss, rss


_MAPPING = re.compile(r'^([0-9a-f]+)-([0-9a-f]+) ')
_PRESENT = 1 << 63
_PFN_MASK = (1 << 55) - 1


def footprint_kib(pids):
    """The tree's physical pages, each counted once however many members
    map it, in KiB: what the tree holds whatever else runs. PSS instead
    shares a library's pages out among every process on the machine that
    maps them, so it drops while unrelated programs run. Reads page frame
    numbers from /proc/<pid>/pagemap, which needs root; None without."""
    page = os.sysconf('SC_PAGE_SIZE')
    frames = set()
    for pid in pids:
        try:
            with open(f'/proc/{pid}/smaps', encoding='ascii', errors='replace') as smaps, \
                    open(f'/proc/{pid}/pagemap', 'rb') as pagemap:
                start = end = 0
                for line in smaps:
                    mapping = _MAPPING.match(line)
                    if mapping:
                        start, end = int(mapping.group(1), 16), int(mapping.group(2), 16)
                    elif line.startswith('Rss:') and line.split()[1] != '0':
                        try:
                            pagemap.seek(start // page * 8)
                            entries = array.array('Q', pagemap.read((end - start) // page * 8))
                        except (OSError, ValueError):
                            continue  # [vsyscall] and the like
                        frames.update(e & _PFN_MASK for e in entries if e & _PRESENT)
        except OSError:
            pass  # exited meanwhile
    frames.discard(0)
    return len(frames) * page // 1024 if frames else None


def cpu_ticks(pids):
    """CPU time of the tree in clock ticks. Each process counts its own time
    and that of the children it has reaped, so the sum does not drop when a
    member of the tree ends and its parent collects it."""
    total = 0
    for pid in pids:
        stat = _stat(pid)
        if stat is not None:
            total += stat[1]
    return total


def cpu_delta_ms(before, after):
    return (after - before) * 1000.0 / CLOCK_TICKS


def thread_runtimes_ns(pids):
    """{(pid, tid): nanoseconds on a CPU} for every thread of `pids`, from
    schedstat: finer than clock ticks, but a thread that ends takes its
    time with it, so it complements cpu_ticks rather than replacing it."""
    times = {}
    for pid in pids:
        try:
            tids = os.listdir(f'/proc/{pid}/task')
        except OSError:
            continue
        for tid in tids:
            try:
                with open(f'/proc/{pid}/task/{tid}/schedstat', encoding='ascii') as f:
                    times[(pid, tid)] = int(f.read().split()[0])
            except (OSError, ValueError, IndexError):
                pass
    return times


def runtime_delta_ms(before, after):
    return sum(ns - before.get(key, 0) for key, ns in after.items()) / 1e6


def _reap():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_tree(child, root, exclude=(), grace=5.0):
    """Ends `child` (a Popen) and whatever of its tree is left, politely
    first, each by its own pid, and waits until the tree is gone."""
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(timeout=grace)
        except Exception:  # noqa: BLE001 - a hung program is killed below
            pass
    deadline = time.monotonic() + grace
    sent_kill = False
    while True:
        _reap()
        left = [pid for pid in tree(root, exclude) if _stat(pid) is not None]
        if not left:
            return
        late = time.monotonic() > deadline
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL if late else signal.SIGTERM)
            except ProcessLookupError:
                pass
        if late:
            if sent_kill:
                return  # unkillable (stuck in the kernel): give up rather than hang
            sent_kill = True
            deadline = time.monotonic() + grace
        time.sleep(0.1)
