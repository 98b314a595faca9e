#!/usr/bin/python3
"""The tree as a screen reader sees it, through the real accessibility bus.

Runs itself inside a D-Bus session of its own (dbus-run-session); the at-spi bus and registry
are started there by D-Bus activation. Starts its own X server (Xvfb), then the program in a
folder with a small outline, and reads the tree's rows, states, actions and levels over
AT-SPI; ticks and expands rows through their actions, presses keys, and waits for the states
and the events that announce them. Needs Xvfb, xdotool (to make the window active, as a
click would), dbus-run-session, at-spi2-core and python3-pyatspi.
Usage: tree_a11y.py PATH_TO_LISTTREE. Exit 77 (skipped) when any of them is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
TIMEOUT = 20.0  # generous: the machine may be busy building

OUTLINE = "Fruit\n\tApple\n\tPear\n\t\tWilliams\n\t\tConference\nVegetables\n\tLeek\nNuts\n"


def fail(message):
    print("FAIL: " + message, flush=True)
    sys.exit(1)


def start_x_server(workdir):
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        print("skipped: no Xvfb or xdotool")
        sys.exit(SKIP)
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=workdir)
    os.close(write_end)
    with os.fdopen(read_end) as reader:
        display = reader.readline().strip()
    if not display:
        server.kill()
        print("skipped: Xvfb did not start")
        sys.exit(SKIP)
    return server, ":" + display


def main():
    if len(sys.argv) != 2:
        fail("usage: tree_a11y.py PATH_TO_LISTTREE")
    program = os.path.abspath(sys.argv[1])
    # A session bus of our own, never the desktop's: its screen reader must not see us.
    if os.environ.get("LISTTREE_A11Y_SESSION") != str(os.getppid()):
        runner = shutil.which("dbus-run-session")
        if not runner:
            print("skipped: no dbus-run-session")
            sys.exit(SKIP)
        os.environ["LISTTREE_A11Y_SESSION"] = str(os.getpid())
        os.execv(runner, [runner, "--", sys.executable, os.path.abspath(__file__), program])
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        print("skipped: no accessibility bus to activate (at-spi2-core)")
        sys.exit(SKIP)
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import GLib
        import pyatspi
    except (ImportError, ValueError) as error:
        print("skipped: " + str(error))
        sys.exit(SKIP)

    workdir = tempfile.mkdtemp(prefix="listtree-a11y-")
    with open(os.path.join(workdir, "list.txt"), "wb") as outline:
        outline.write(b"\xff\xfe" + OUTLINE.encode("utf-16-le"))
    runtime = os.path.join(workdir, "runtime")
    os.mkdir(runtime, 0o700)

    server, display = start_x_server(workdir)
    env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", XDG_RUNTIME_DIR=runtime,
               QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    app_process = subprocess.Popen([program], cwd=workdir, env=env)
    try:
        Check(pyatspi, GLib, app_process, env).run()
    finally:
        app_process.terminate()
        try:
            app_process.wait(10)
        except subprocess.TimeoutExpired:
            app_process.kill()
        server.terminate()
        server.wait()
        shutil.rmtree(workdir, ignore_errors=True)
    print("PASS", flush=True)


class Check:
    def __init__(self, pyatspi, glib, app_process, env):
        self.at = pyatspi
        self.env = env  # the program's, with its display
        self.context = glib.MainContext.default()
        self.app_process = app_process
        self.events = []
        self.all_events = []
        pyatspi.Registry.registerEventListener(self.on_event, "object:state-changed", "focus:",
                                               "object:property-change:accessible-name",
                                               "object:property-change:accessible-description")

    def on_event(self, event):
        try:
            source = event.source.name
            if event.type == "object:property-change:accessible-description":
                source = event.source.description
            seen = (event.type, source, event.detail1)
            self.events.append(seen)
            self.all_events.append(seen)
        except Exception:  # the source may be gone by the time we look
            pass

    def pump(self):
        while self.context.pending():
            self.context.iteration(False)

    def wait_for(self, what, probe):
        """Polls probe (pumping events) until it returns something true; fails after TIMEOUT."""
        deadline = time.monotonic() + TIMEOUT
        last_error = None
        while time.monotonic() < deadline:
            if self.app_process.poll() is not None:
                fail("the program exited with %s while waiting for %s" % (self.app_process.returncode, what))
            self.pump()
            try:
                result = probe()
                if result:
                    return result
            except Exception as error:  # the bus may not answer yet
                last_error = error
            time.sleep(0.1)
        fail("timed out waiting for %s (last error: %s)" % (what, last_error))

    # What a screen reader reads of a row. "checkable" is the state or, where the bridge
    # passes no such state, the Toggle action that readers take as a check box in a cell.
    def states(self, row):
        names = {self.at.STATE_CHECKABLE: "checkable", self.at.STATE_CHECKED: "checked",
                 self.at.STATE_INDETERMINATE: "mixed", self.at.STATE_EXPANDABLE: "expandable",
                 self.at.STATE_EXPANDED: "expanded", self.at.STATE_SELECTED: "selected",
                 self.at.STATE_FOCUSED: "focused"}
        state = row.getState()
        shown = {name for value, name in names.items() if state.contains(value)}
        if "Toggle" in self.actions(row):
            shown.add("checkable")
        return shown

    def level(self, row):
        attributes = dict(a.split(":", 1) for a in row.getAttributes() if ":" in a)
        if "level" in attributes:
            return int(attributes["level"])
        found = re.search(r"(\d+)", row.description or "")
        return int(found.group(1)) if found else None

    def actions(self, row):
        action = row.queryAction()
        return [action.getName(i) for i in range(action.nActions)]

    def act(self, row, name):
        action = row.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        if name not in names:
            fail("%s has no action %s (it has %s)" % (row.name, name, names))
        action.doAction(names.index(name))

    def rows(self):
        table = self.tree.queryTable()
        return [table.getAccessibleAt(r, 0) for r in range(table.nRows)]

    def row(self, name):
        return next((r for r in self.rows() if r.name == name), None)

    def describe(self):
        """The rows as the bus gives them: name, role, states (those that vary), level, actions."""
        common = {"enabled", "sensitive", "visible", "showing", "focusable", "selectable", "transient"}
        def raw_states(row):
            return [n for n in (self.at.stateToString(s) for s in row.getState().getStates()) if n not in common]
        return [(r.name, r.getRoleName(), raw_states(r), self.level(r), self.actions(r)) for r in self.rows()]

    def expect_rows(self, what, expected):
        """expected: [(name, level, states)] in row order; waits until the bus shows exactly that."""
        def probe():
            seen = [(r.name, self.level(r), self.states(r)) for r in self.rows()]
            return seen == [(n, lv, set(s)) for n, lv, s in expected]
        if not self.wait_for_quietly(probe):
            fail("%s: rows are\n  %s\nexpected\n  %s" % (what, self.describe(), expected))

    def wait_for_quietly(self, probe):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            self.pump()
            try:
                if probe():
                    return True
            except Exception:
                pass
            time.sleep(0.1)
        return False

    def expect_event(self, kind, source, value):
        if not self.wait_for_quietly(lambda: (kind, source, value) in self.events):
            fail("no %s event from %s (value %s); events seen: %s" % (kind, source, value, self.events))

    def run(self):
        at = self.at

        def find_app():
            desktop = at.Registry.getDesktop(0)
            return next((a for a in desktop if a is not None and a.name == "listtree"), None)
        app = self.wait_for("the program on the accessibility bus", find_app)

        def find_tree():
            tree = at.findDescendant(app, lambda o: o.getRole() == at.ROLE_TREE)
            return tree if tree is not None and tree.queryTable().nRows > 0 else None
        self.tree = self.wait_for("the tree and its rows", find_tree)
        print("tree:", self.tree.getRoleName(), "rows:", self.tree.queryTable().nRows, flush=True)

        item = {"checkable"}
        parent = {"checkable", "expandable"}
        self.expect_rows("after loading", [
            ("Fruit", 1, parent), ("Vegetables", 1, parent), ("Nuts", 1, item)])
        # Rows of a tree are cells of its one column (Qt's bridge names a tree item so).
        for row in self.rows():
            if row.getRole() not in (at.ROLE_TREE_ITEM, at.ROLE_TABLE_CELL):
                fail("%s has the role %s, not a tree item or cell" % (row.name, row.getRoleName()))
        print("rows:", self.describe(), flush=True)

        self.events.clear()
        self.act(self.row("Fruit"), "Expand")
        self.expect_rows("Fruit expanded", [
            ("Fruit", 1, parent | {"expanded"}), ("Apple", 2, item), ("Pear", 2, parent),
            ("Vegetables", 1, parent), ("Nuts", 1, item)])

        self.act(self.row("Pear"), "Expand")
        self.expect_rows("Pear expanded", [
            ("Fruit", 1, parent | {"expanded"}), ("Apple", 2, item),
            ("Pear", 2, parent | {"expanded"}), ("Williams", 3, item), ("Conference", 3, item),
            ("Vegetables", 1, parent), ("Nuts", 1, item)])

        # Ticking Pear ticks its children and leaves Fruit half ticked.
        self.events.clear()
        self.act(self.row("Pear"), "Toggle")
        checked = {"checked"}
        self.expect_rows("Pear ticked", [
            ("Fruit", 1, parent | {"expanded", "mixed"}), ("Apple", 2, item),
            ("Pear", 2, parent | {"expanded"} | checked), ("Williams", 3, item | checked),
            ("Conference", 3, item | checked), ("Vegetables", 1, parent), ("Nuts", 1, item)])
        print("Pear ticked:", self.describe(), flush=True)
        self.expect_event("object:state-changed:checked", "Pear", 1)
        self.expect_event("object:state-changed:checked", "Williams", 1)
        # Fruit went from unticked to mixed: a reader must hear its box changed.
        if not any(e[1] == "Fruit" and e[0] in ("object:state-changed:checked",
                                                 "object:state-changed:indeterminate")
                   for e in self.events):
            self.expect_event("object:state-changed:indeterminate", "Fruit", 1)

        # Focus moves with the action a screen reader uses to go to a row (the window is
        # made active first, as a click would; Xvfb has no window manager to do it).
        self.activate_window()
        self.events.clear()
        self.act(self.row("Apple"), "SetFocus")
        self.wait_for("Apple focused and selected",
                      lambda: {"focused", "selected"} <= self.states(self.row("Apple")))
        self.expect_event("focus:", "Apple", 0)
        self.expect_event("object:state-changed:selected", "Apple", 1)

        # The keys a user of the reader presses: Down to the next row, Space to untick it.
        focus = {"focused", "selected"}
        self.events.clear()
        self.key("Down")
        self.expect_event("focus:", "Pear", 0)
        self.key("space")
        self.expect_rows("Pear unticked by its key", [
            ("Fruit", 1, parent | {"expanded"}), ("Apple", 2, item),
            ("Pear", 2, parent | {"expanded"} | focus), ("Williams", 3, item),
            ("Conference", 3, item), ("Vegetables", 1, parent), ("Nuts", 1, item)])
        self.expect_event("object:state-changed:checked", "Pear", 0)
        self.expect_event("object:state-changed:checked", "Fruit", 0)

        # Collapsing the parent of the focused row moves the focus up to it.
        self.events.clear()
        self.act(self.row("Fruit"), "Collapse")
        self.expect_rows("Fruit collapsed", [
            ("Fruit", 1, parent | focus), ("Vegetables", 1, parent), ("Nuts", 1, item)])
        self.expect_event("focus:", "Fruit", 0)
        print("after the actions:", self.describe(), flush=True)
        self.find(app)
        print("events:", sorted(set(e[0] for e in self.all_events)), flush=True)

    def find(self, app):
        """Ctrl+F and a word under a closed node: the row is focused, and the count is read."""
        at = self.at
        self.events.clear()
        self.key("ctrl+f")
        def field():
            return at.findDescendant(app, lambda o: o.name == "Find" and o.getRole() in (at.ROLE_TEXT, at.ROLE_ENTRY))
        found = self.wait_for_quietly(lambda: ("focus:", "Find", 0) in self.events and field())
        if not found:
            fail("the find field was not focused; events: %s; objects: %s" % (self.events, [
                (o.name, o.getRoleName()) for o in at.findAllDescendants(app, lambda o: True)][-20:]))
        subprocess.run(["xdotool", "type", "--delay", "50", "le"], check=True, timeout=TIMEOUT, env=self.env)
        # Apple, Vegetables, Leek; the first from Fruit is Apple, under Fruit, which is closed.
        def count_label(text):
            return at.findDescendant(app, lambda o: o.getRole() == at.ROLE_LABEL and o.name == text)
        self.wait_for("the count 1 of 3", lambda: count_label("1 of 3"))
        self.wait_for("Apple selected", lambda: self.row("Apple") and "selected" in self.states(self.row("Apple")))
        self.expect_event("object:property-change:accessible-name", "1 of 3", 0)
        self.expect_event("object:property-change:accessible-description", "1 of 3", 0)
        print("find: the field (%s) has the description %r; the count label reads %r" %
              (field().getRoleName(), field().description, count_label("1 of 3").name), flush=True)
        self.key("Return")
        self.wait_for("the count 2 of 3", lambda: count_label("2 of 3"))
        self.expect_event("object:property-change:accessible-name", "2 of 3", 0)
        self.wait_for("Vegetables selected",
                      lambda: "selected" in self.states(self.row("Vegetables")))
        # Esc: back in the tree, on the row found.
        self.events.clear()
        self.key("Escape")
        self.expect_event("focus:", "Vegetables", 0)
        print("find: after Esc:", self.describe(), flush=True)

    def key(self, name):
        subprocess.run(["xdotool", "key", name], check=True, timeout=TIMEOUT, env=self.env)

    def activate_window(self):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Form1$"],
                               capture_output=True, text=True, timeout=TIMEOUT, env=self.env)
        window = found.stdout.split()[:1]
        if not window:
            fail("no window named Form1 on the display")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=True, timeout=TIMEOUT, env=self.env)


if __name__ == "__main__":
    main()
