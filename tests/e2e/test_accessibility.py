# SPDX-License-Identifier: MIT
"""The main window as a screen-reader user meets it: read over AT-SPI (the accessibility bus
Orca reads) on a private D-Bus session, and driven with the keyboard alone. Every control has
its role and a spoken name, the grid reads as a table, F6 leaves the grid and comes back, the
navigator's actions have keys and press actions, and the dataset state is heard."""
import os
import warnings
import subprocess
import sys
import tempfile
import time

try:
    import gi
except ImportError:
    # The bindings belong to the system's python3; another installation runs this test again
    # with it.
    if sys.executable != "/usr/bin/python3" and os.path.exists("/usr/bin/python3"):
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

from userdesk_e2e import (
    MAIN_WINDOW_TITLE,
    Database,
    Program,
    Xvfb,
    answer_login,
    executable_from_arguments,
    expect_equal,
    fail,
    own_database_name,
    test_connection_string,
    wait_until,
)

# Qt's bridge offers the older action calls only.
warnings.filterwarnings("ignore", category=DeprecationWarning)

DATABASE = own_database_name("userdesk_e2e_accessibility")
ROWS = 40
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def create_database(database):
    rows = ", ".join(f"('N{i}', 'name{i}', 'pw{i}', 1, 0)" for i in range(1, ROWS + 1))
    database.create(f"""
INSERT INTO users (number, name, password, languages, control) VALUES {rows};
""")


class AccessibilityBus:
    """A private session bus with the accessibility bus launched on it, for one display. The
    launcher gets a runtime directory of its own, so tests never share its socket."""

    def __init__(self, display):
        self.runtime = tempfile.TemporaryDirectory(prefix="userdesk-a11y-")
        os.chmod(self.runtime.name, 0o700)
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.address = self.daemon.stdout.readline().strip()
        if not self.address:
            fail("the session bus did not start")
        self.env = dict(os.environ, DISPLAY=display, DBUS_SESSION_BUS_ADDRESS=self.address,
                        XDG_RUNTIME_DIR=self.runtime.name)
        self.env.pop("AT_SPI_BUS_ADDRESS", None)
        self.launcher = subprocess.Popen(
            [AT_SPI_BUS_LAUNCHER, "--launch-immediately", "--a11y=1"], env=self.env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Asked for its address before it owns its name, the bus would start a second launcher.
        wait_until(self._bus_owned, 15, "the accessibility bus")

    def _bus_owned(self):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
             "org.freedesktop.DBus.NameHasOwner", "string:org.a11y.Bus"],
            env=self.env, capture_output=True, text=True)
        return "boolean true" in result.stdout

    def program_environment(self):
        return {"DBUS_SESSION_BUS_ADDRESS": self.address, "XDG_RUNTIME_DIR": self.runtime.name,
                "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}

    def close(self):
        for process in (self.launcher, self.daemon):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        self.runtime.cleanup()


class Reader:
    """Reads the program's accessible tree as a screen reader does, without caching."""

    def __init__(self):
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi
        self.Atspi = Atspi
        Atspi.init()
        self.spoken = []
        self.events = []
        from gi.repository import GLib
        self.context = GLib.MainContext.default()
        self.listener = Atspi.EventListener.new(self._heard)
        for kind in ("object:state-changed:focused", "object:text-changed",
                     "object:property-change:accessible-name",
                     "object:property-change:accessible-description"):
            self.listener.register(kind)

    def _heard(self, event):
        try:
            name = event.source.get_name() if event.source is not None else None
        except Exception:  # the object may be gone by now
            name = None
        self.events.append((event.type, name, event.detail1, str(event.any_data)))

    def pump(self, seconds=0.5):
        """Takes in the events the program sent meanwhile."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while self.context.pending():
                self.context.iteration(False)
            time.sleep(0.02)

    def frame(self):
        def find():
            desktop = self.Atspi.get_desktop(0)
            for i in range(desktop.get_child_count()):
                application = desktop.get_child_at_index(i)
                if application is None:
                    continue
                application.clear_cache()
                for j in range(application.get_child_count()):
                    window = application.get_child_at_index(j)
                    if window is not None and window.get_name() == MAIN_WINDOW_TITLE:
                        return window
            return None
        return wait_until(find, 30, "the main window on the accessibility bus")

    def descendants(self, node, skip_tables=True):
        """Every object below node, tables' cells left out (a table is read through its table
        interface, as a screen reader does)."""
        found = []
        node.clear_cache()
        for i in range(node.get_child_count()):
            child = node.get_child_at_index(i)
            if child is None:
                continue
            found.append(child)
            if skip_tables and child.get_role_name() == "table":
                continue
            found.extend(self.descendants(child, skip_tables))
        return found

    def states(self, node):
        state_set = node.get_state_set()
        return {name for name in ("focused", "read-only", "editable", "selected", "checked")
                if state_set.contains(getattr(self.Atspi.StateType,
                                              name.upper().replace("-", "_")))}

    def focused(self, frame):
        """The object that has the focus: the deepest focused one, the grid's current cell
        included."""
        def find():
            for node in self.descendants(frame):
                if "focused" not in self.states(node):
                    continue
                if node.get_role_name() == "table":
                    cell = self.current_cell(node)
                    if cell is not None:
                        return cell
                return node
            return None
        return wait_until(find, 10, "a focused object")

    def current_cell(self, table):
        """The grid's focused cell, looked for among the rows it shows."""
        table.clear_cache()
        for i in range(table.get_child_count()):
            cell = table.get_child_at_index(i)
            if cell is not None and "focused" in self.states(cell):
                return cell
        return None

    def text_of(self, node):
        if "Text" not in node.get_interfaces():
            return None
        return self.Atspi.Text.get_text(node, 0, self.Atspi.Text.get_character_count(node))

    def speak(self, node, step):
        """What a screen reader says when the focus lands on node: name, role, state and
        description, and an edit's text."""
        parts = [node.get_name() or "(no name)", node.get_role_name()]
        states = self.states(node)
        if "read-only" in states:
            parts.append("read only")
        if "checked" in states:
            parts.append("checked")
        text = self.text_of(node)
        if text:
            parts.append(repr(text))
        if node.get_description():
            parts.append(node.get_description())
        line = f"{step}: " + ", ".join(parts)
        self.spoken.append(line)
        print(line)
        return node


def find(nodes, role, name):
    for node in nodes:
        if node.get_role_name() == role and node.get_name() == name:
            return node
    fail(f"no {role} named {name!r}; have "
         f"{sorted((n.get_role_name(), n.get_name()) for n in nodes)}")


def check_tree(reader, frame):
    """Roles and names; the navigator's press actions and keys; the grid's table."""
    expect_equal(frame.get_role_name(), "frame", "the main window's role")
    nodes = reader.descendants(frame)
    for name in ("使用者帳號", "姓名", "密碼"):
        find(nodes, "label", name)
    number = find(nodes, "text", "使用者帳號")
    find(nodes, "text", "姓名")
    password = find(nodes, "password text", "密碼")
    expect_equal("read-only" in reader.states(number), False, "DBEdit1 announced read-only")
    expect_equal(reader.text_of(password), None, "DBEdit3's text over AT-SPI")
    languages = find(nodes, "panel", "語系選擇")
    expect_equal(sorted(n.get_name() for n in reader.descendants(languages)
                        if n.get_role_name() == "radio button"),
                 sorted(["繁體中文", "簡體中文"]), "language buttons")
    find(nodes, "panel", "興趣")
    find(nodes, "check box", "旅遊")
    keys = {"First record": "Alt+F", "Prior record": "Alt+P", "Next record": "Alt+N",
            "Last record": "Alt+L", "Insert record": "Alt+I", "Delete record": "Alt+-",
            "Edit record": "Alt+E", "Post edit": "Alt+S", "Cancel edit": "Alt+C",
            "Refresh data": "F5"}
    for hint, key in keys.items():
        button = find(nodes, "push button", hint)
        expect_equal(button.get_description(), key, f"the key of {hint!r}")
        enabled = button.get_state_set().contains(reader.Atspi.StateType.ENABLED)
        if enabled and "Press" not in action_names(reader, button):
            fail(f"{hint!r} has no press action: {action_names(reader, button)}")
    grid = next(n for n in nodes if n.get_role_name() == "table")
    if "Table" not in grid.get_interfaces():
        fail(f"the grid is no table: {grid.get_interfaces()}")
    Table = reader.Atspi.Table
    expect_equal(Table.get_n_rows(grid), ROWS, "the grid's rows")
    expect_equal(Table.get_n_columns(grid), 2, "the grid's columns")
    expect_equal([Table.get_column_header(grid, i).get_name() for i in range(2)],
                 ["使用者帳號", "姓名"], "the grid's column headers")
    expect_equal(Table.get_accessible_at(grid, ROWS - 1, 1).get_name(), f"name{ROWS}",
                 "a cell far below the rows shown")
    return grid


def action_names(reader, node):
    if "Action" not in node.get_interfaces():
        return []
    Action = reader.Atspi.Action
    return [Action.get_action_name(node, i) for i in range(Action.get_n_actions(node))]


def press_action(reader, frame, hint):
    button = find(reader.descendants(frame), "push button", hint)
    reader.Atspi.Action.do_action(button, action_names(reader, button).index("Press"))


def walk_with_keyboard(x, reader, frame, database):
    """The keyboard alone reaches every control; each step's focus is what would be spoken."""
    def step(keys, expected_role, expected_name, what):
        x.key(*keys)
        reader.pump(0.4)
        node = wait_until(
            lambda: (lambda n: n if (n.get_role_name(), n.get_name()) ==
                     (expected_role, expected_name) else None)(reader.focused(frame)),
            10, f"{what}: focus on {expected_role} {expected_name!r}")
        return reader.speak(node, what)

    reader.speak(reader.focused(frame), "start")
    reader.pump(0.5)
    reader.events.clear()
    step(["Down"], "table cell", "N2", "Down in the grid")
    step(["Right"], "table cell", "name2", "Right in the grid")
    # The focus events a screen reader follows name each new current cell.
    focused_cells = [name for kind, name, gained, _ in reader.events
                     if kind == "object:state-changed:focused" and gained == 1]
    expect_equal(focused_cells[-2:], ["N2", "name2"], "cells that announced the focus")
    step(["F6"], "text", "使用者帳號", "F6 leaves the grid")
    step(["Tab"], "text", "姓名", "Tab")
    password = step(["Tab"], "password text", "密碼", "Tab")
    # Typed into, the password edit shows and sends only its mask.
    reader.events.clear()
    x.type_text("hunter")
    reader.pump(1.0)
    leaks = [event for event in reader.events
             if event[0].startswith("object:text-changed") or "hunter" in event[3]]
    expect_equal(leaks, [], "events that expose the typed password")
    reader.speak(password, "typing a password")
    x.key("alt+c")
    reader.pump(0.5)
    step(["Tab"], "radio button", "繁體中文", "Tab")
    step(["Tab"], "check box", "旅遊", "Tab")
    step(["Tab"], "table cell", "name2", "Tab wraps to the grid")
    step(["shift+F6"], "check box", "旅遊", "Shift+F6 leaves the grid backwards")
    step(["F6"], "table cell", "name2", "F6 comes back to the grid")
    step(["alt+l"], "table cell", f"name{ROWS}", "Alt+L, last record")
    step(["alt+f"], "table cell", "name1", "Alt+F, first record")
    step(["alt+n"], "table cell", "name2", "Alt+N, next record")

    # Typing into an edit starts an edit; posting by key is heard as the state changes.
    number = step(["F6"], "text", "使用者帳號", "F6 to the edit")
    x.type_text("Z")
    wait_until(lambda: number.get_description() == "edit", 10, "the edit state on DBEdit1")
    reader.speak(number, "typing Z")
    x.key("alt+s")
    wait_until(lambda: number.get_description() == "browse", 10, "browse state after Alt+S")
    reader.speak(number, "Alt+S, post")
    expect_equal(database.sql("SELECT number FROM users WHERE id = 2"), "Z", "the posted number")

    # The grid's row header speaks the state while the row is changed.
    step(["F6"], "table cell", "name2", "F6 back to the grid")
    x.type_text("Q")
    grid = next(n for n in reader.descendants(frame) if n.get_role_name() == "table")
    # Rows that change places (a cancel) get new cells, so the header is asked for each time.
    def header_named(name):
        header = reader.Atspi.Table.get_row_header(grid, 1)
        return header if header is not None and header.get_name() == name else None
    reader.speak(wait_until(lambda: header_named("edit, changed, not posted"), 10,
                            "the changed row's state in its header"),
                 "typing Q in the grid: row header")
    x.key("Escape")
    x.key("Escape")
    reader.speak(wait_until(lambda: header_named("browse"), 10, "browse after Esc Esc"),
                 "Esc Esc: row header")

    # A press over AT-SPI acts as a click and leaves the focus where it was.
    press_action(reader, frame, "Last record")
    wait_until(lambda: reader.focused(frame).get_name() == f"name{ROWS}", 10,
               "the grid on the last row after a press action")
    reader.speak(reader.focused(frame), "press action on Last record")


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)
    program_connection = database.connection_string(connection_string)
    create_database(database)
    try:
        with Xvfb() as x:
            bus = AccessibilityBus(x.name)
            program = None
            try:
                os.environ.update(DBUS_SESSION_BUS_ADDRESS=bus.address,
                                  XDG_RUNTIME_DIR=bus.runtime.name)
                os.environ.pop("AT_SPI_BUS_ADDRESS", None)
                program = Program(executable, x.name, program_connection,
                                  bus.program_environment())
                answer_login(x)
                reader = Reader()
                frame = reader.frame()
                x.focus(x.find_window(MAIN_WINDOW_TITLE))
                check_tree(reader, frame)
                walk_with_keyboard(x, reader, frame, database)
                x.close_window(x.find_window(MAIN_WINDOW_TITLE))
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                if program:
                    program.kill()
                bus.close()
    finally:
        database.drop()
    print("PASS")


if __name__ == "__main__":
    main()
