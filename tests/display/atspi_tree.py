"""Reading a program's accessible tree over AT-SPI, for tests under
tests/display/with-display.

with-display's session bus activates nothing, and its programs run with
GTK_A11Y=none. A test that reads the tree starts the accessibility bus on
that session bus itself and lets its program expose the tree:

    with AccessibilityBus():
        shell = subprocess.Popen([...], env=accessible_env(os.environ))
        app = wait_until(lambda: application(shell.pid), what="the shell on the bus")
        print(dump(app))

libatspi connects a process to the accessibility bus once, at its first
question, and never again: one AccessibilityBus per process (a test class's,
say), however many programs come and go on it.

Waits are driven by the tree's own events: a condition is asked again
after each event (or burst of events) of the kinds named (children added or
removed, a document loaded, a state or name changed), up to a deadline, and
a wait that ends without it raises TreeTimeout with the tree as it stands.
"""

import os
import subprocess
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402
import pyatspi  # noqa: E402

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"

TREE_EVENTS = (
    "object:children-changed",
    "object:state-changed",
    "object:property-change:accessible-name",
    "document:load-complete",
)


class TreeTimeout(AssertionError):
    pass


def accessible_env(env):
    """env for a program that exposes its tree on the accessibility bus."""
    env = dict(env)
    env.pop("GTK_A11Y", None)
    env.pop("NO_AT_BRIDGE", None)
    return env


def _wait_for_name(connection, name, process, timeout):
    """Waits until `name` has an owner on `connection` (its NameOwnerChanged),
    while `process` runs; bounded."""
    loop = GLib.MainLoop()
    owned = []

    def appeared(*_):
        owned.append(True)
        loop.quit()

    def ended(*_):
        loop.quit()

    watch = Gio.bus_watch_name_on_connection(connection, name, Gio.BusNameWatcherFlags.NONE,
                                             appeared, None)
    child = GLib.child_watch_add(GLib.PRIORITY_DEFAULT, process.pid, ended)
    timer = GLib.timeout_add(int(timeout * 1000), ended)
    try:
        loop.run()
    finally:
        Gio.bus_unwatch_name(watch)
        for source in (child, timer):
            context_source = GLib.MainContext.default().find_source_by_id(source)
            if context_source and not context_source.is_destroyed():
                GLib.source_remove(source)
    if not owned:
        state = "ended" if process.poll() is not None else f"no owner within {timeout:g} s"
        raise RuntimeError(f"{name}: {state}")


class AccessibilityBus:
    """The accessibility bus launcher on the session bus and the registry on
    the accessibility bus, both started here and ended by their ids. The
    registry is started rather than activated, so that no process outlives
    the test."""

    def __init__(self, log=None, timeout=30):
        self.log = log or subprocess.DEVNULL
        self.timeout = timeout
        self.launcher = None
        self.registry = None
        self.address = None

    def __enter__(self):
        session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"],
                                         stdin=subprocess.DEVNULL, stdout=self.log,
                                         stderr=subprocess.STDOUT)
        try:
            _wait_for_name(session, "org.a11y.Bus", self.launcher, self.timeout)
            reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                      "GetAddress", None, GLib.VariantType("(s)"),
                                      Gio.DBusCallFlags.NONE, int(self.timeout * 1000), None)
            self.address = reply.unpack()[0]
            bus = Gio.DBusConnection.new_for_address_sync(
                self.address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
            self.registry = subprocess.Popen([REGISTRY], stdin=subprocess.DEVNULL,
                                             stdout=self.log, stderr=subprocess.STDOUT,
                                             env=dict(os.environ, AT_SPI_BUS_ADDRESS=self.address))
            _wait_for_name(bus, "org.a11y.atspi.Registry", self.registry, self.timeout)
            bus.close_sync(None)
        except BaseException:
            self.__exit__()
            raise
        # Fresh answers at every look: a cached child list would hide the
        # change a wait is for.
        desktop().set_cache_mask(Atspi.Cache.NONE)
        return self

    def __exit__(self, *_):
        for process in (self.registry, self.launcher):
            if process and process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()


def desktop():
    return pyatspi.Registry.getDesktop(0)


def children(accessible):
    """The children that answer; a child that went away meanwhile is left out."""
    found = []
    try:
        count = accessible.get_child_count()
    except GLib.Error:
        return found
    for index in range(count):
        try:
            child = accessible.get_child_at_index(index)
        except GLib.Error:
            continue
        if child is not None:
            found.append(child)
    return found


def role(accessible):
    return accessible.get_role_name()


def name(accessible):
    return accessible.get_name() or ""


def states(accessible):
    state_set = accessible.get_state_set()
    return {Atspi.StateType(s).value_nick for s in state_set.get_states()}


def application(pid):
    """The application on the desktop whose process is `pid`, or None."""
    for app in children(desktop()):
        try:
            if app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def walk(root, depth=64):
    """root and its descendants, depth first, to a bounded depth, as a list.
    A list, not a generator: a walk left half-way would close its generators
    while libatspi may still call into Python."""
    found, stack = [], [(root, 0)]
    while stack:
        accessible, level = stack.pop()
        found.append(accessible)
        if level < depth:
            stack.extend([(child, level + 1) for child in reversed(children(accessible))])
    return found


def _matches(accessible, role_name, name_is, where):
    try:
        return ((role_name is None or role(accessible) == role_name)
                and (name_is is None or name(accessible) == name_is)
                and (where is None or where(accessible)))
    except GLib.Error:  # gone since the walk
        return False


def find_all(root, role_name=None, name_is=None, where=None):
    """Descendants of root (root included) with this role, name, or that
    `where` accepts."""
    return [a for a in walk(root) if _matches(a, role_name, name_is, where)]


def find(root, role_name=None, name_is=None, where=None):
    found = find_all(root, role_name, name_is, where)
    return found[0] if found else None


def actions(accessible):
    """The names of the accessible's actions, in order (not the localised
    ones: those follow the program's language)."""
    try:
        count = accessible.get_n_actions()
    except GLib.Error:
        return []
    # libatspi 2.56 marks the call deprecated, yet its typelib offers no other
    # way to a name that is not localised.
    with warnings.catch_warnings():
        warnings.filterwarnings("ignore", "Atspi.Action.get_action_name is deprecated",
                                DeprecationWarning)
        return [accessible.get_action_name(i) for i in range(count)]


def do_action(accessible, wanted):
    """Performs the first of the accessible's actions named in `wanted`."""
    names = actions(accessible)
    for index, action in enumerate(names):
        if action in wanted:
            return accessible.do_action(index)
    raise AssertionError(f"no action of {wanted} on {describe(accessible)}; it has {names}")


def describe(accessible):
    try:
        text = f"{role(accessible)} {name(accessible)!r}"
        shown = sorted(states(accessible) & {"showing", "focusable", "focused", "visible"})
        return text + (f" [{' '.join(shown)}]" if shown else "")
    except GLib.Error as error:
        return f"(gone: {error.message})"


def dump(root, depth=64):
    """The tree under root as indented lines, for a failure's message."""
    lines = []

    def add(accessible, level):
        lines.append("  " * level + describe(accessible))
        if level < depth:
            for child in children(accessible):
                add(child, level + 1)

    add(root, 0)
    return "\n".join(lines)


def wait_until(condition, timeout=60, events=TREE_EVENTS, what="the condition", show=None):
    """condition()'s first true value: asked now and again after events of
    the given kinds, for at most timeout seconds. On the deadline raises
    TreeTimeout with the tree under show() (default: the whole desktop)."""
    loop = GLib.MainLoop()
    context = loop.get_context()
    state = {"event": False, "expired": False}

    # libatspi dispatches events while it waits for an answer, so a handler
    # may run in the middle of a walk: it only notes the event, and the
    # condition is asked out here, never from inside a handler.
    def on_event(*_):
        state["event"] = True
        loop.quit()

    def expire():
        state["expired"] = True
        loop.quit()
        return False

    # Listening before the first look: an event between the two is not lost.
    pyatspi.Registry.registerEventListener(on_event, *events)
    timer = GLib.timeout_add(int(timeout * 1000), expire)
    try:
        while True:
            state["event"] = False
            try:
                value = condition()
            except GLib.Error:  # a part of the tree went away while it was read
                value = None
            if value:
                return value
            if state["expired"]:
                break
            if not state["event"]:
                loop.run()
            # A burst of events (a page being built) makes one more look.
            while not state["expired"] and context.iteration(False):
                pass
    finally:
        pyatspi.Registry.deregisterEventListener(on_event, *events)
        if not state["expired"]:
            GLib.source_remove(timer)
    root = show() if show else desktop()
    raise TreeTimeout(f"{what}: not within {timeout:g} s; the tree:\n"
                      + (dump(root) if root else "(nothing)"))
