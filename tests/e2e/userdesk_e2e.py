# SPDX-License-Identifier: MIT
"""Runs the real userdesk executable on a private Xvfb display and acts on it as a user would.

Windows are found by their exact title; keys go through the XTEST extension (xdotool, or a
bound spare key code for characters that are not on the keyboard); windows are closed with the
WM_DELETE_WINDOW message a window manager's close button sends.

Every test runs once on a bare display and once under a window manager (openbox), as chosen by
USERDESK_E2E_WINDOW_MANAGER; under a manager each window has a frame, whose size the manager
reports in the window's _NET_FRAME_EXTENTS property (left, right, top, bottom).
"""
import os
import re
import select
import subprocess
import sys
import time

try:
    from Xlib import X, XK, Xatom, display as xdisplay, protocol
    from Xlib.ext import xtest
except ImportError:
    # python3 may be another installation than the system's, which holds python3-xlib.
    sys.path.append("/usr/lib/python3/dist-packages")
    from Xlib import X, XK, Xatom, display as xdisplay, protocol
    from Xlib.ext import xtest

DEFAULT_TIMEOUT = 30.0
WINDOW_MANAGERS = ("none", "openbox")


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def free_display_number(start=90):
    """A display number that no X server serves: no lock file and no socket."""
    for number in range(start, start + 200):
        if not os.path.exists(f"/tmp/.X{number}-lock") and not os.path.exists(
            f"/tmp/.X11-unix/X{number}"
        ):
            return number
    fail("no free X display number")


def wait_until(condition, timeout, what):
    """Polls condition() until it returns something true; fails with what after timeout."""
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            fail(f"timed out waiting for {what}")
        time.sleep(0.05)


def test_connection_string():
    """The private test server's connection string; without one (a run by hand) the test is
    skipped with exit code 0. scripts/test always provides it."""
    value = os.environ.get("USERDESK_TEST_CONNECTION_STRING")
    if not value:
        print("SKIP: USERDESK_TEST_CONNECTION_STRING is not set (run the tests with scripts/test)")
        sys.exit(0)
    return value


class Database:
    """A database of the test server through the mariadb client, on the socket the connection
    string names."""

    def __init__(self, connection_string, name):
        match = re.search(r"Location=([^;]+)", connection_string)
        if not match:
            fail("the connection string names no socket")
        self.socket = match.group(1)
        self.name = name

    def sql(self, statement, database=""):
        """Runs statement in database (default: this one; None: none) and returns its output."""
        database = self.name if database == "" else database
        command = ["mariadb", "--socket", self.socket, "-uroot", "-N", "-B", "-e", statement]
        result = subprocess.run(command + ([database] if database else []),
                                capture_output=True, text=True)
        if result.returncode != 0:
            fail(f"SQL failed: {result.stderr.strip()}")
        return result.stdout.strip()

    def create(self, then=""):
        """Makes this database afresh with the users table as the program declares it, then
        runs the statements `then` in it (its rows, a trigger)."""
        self.sql(f"DROP DATABASE IF EXISTS {self.name}; "
                 f"CREATE DATABASE {self.name} CHARACTER SET utf8mb4", database=None)
        self.sql(USERS_TABLE + (f"; {then}" if then else ""))

    def drop(self):
        self.sql(f"DROP DATABASE IF EXISTS {self.name}", database=None)

    def connection_string(self, connection_string):
        """connection_string with this database as its data source."""
        return re.sub(r"Data Source=[^;]*", f"Data Source={self.name}", connection_string)


USERS_TABLE = ("CREATE TABLE users (id INT AUTO_INCREMENT PRIMARY KEY, number VARCHAR(31), "
               "name VARCHAR(13), password VARCHAR(31), languages INT, control INT)")


def program_environment(display, connection_string=None, extra=None):
    env = dict(os.environ)
    # scripts/test exports the offscreen platform for the widget tests; here the real one runs.
    env["QT_QPA_PLATFORM"] = "xcb"
    env.pop("WAYLAND_DISPLAY", None)
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    env.setdefault("LC_ALL", "C.UTF-8")
    env.pop("USERDESK_CONNECTION_STRING", None)
    if connection_string is not None:
        env["USERDESK_CONNECTION_STRING"] = connection_string
    env.update(extra or {})
    return env


def own_database_name(base):
    """A database name of the test's own: the bare and the window-manager run of one test can
    then run at the same time."""
    manager = window_manager_from_environment()
    return base if manager == "none" else f"{base}_{manager}"


def window_manager_from_environment():
    """The window manager the tests run under: "none" or "openbox"."""
    name = os.environ.get("USERDESK_E2E_WINDOW_MANAGER", "none")
    if name not in WINDOW_MANAGERS:
        fail(f"USERDESK_E2E_WINDOW_MANAGER must be one of {WINDOW_MANAGERS}, not {name!r}")
    return name


class Xvfb:
    """A private X server for one test: `with Xvfb() as x: ...`. It runs the window manager of
    USERDESK_E2E_WINDOW_MANAGER unless window_manager says otherwise; dpi, when given, is the
    resolution that programs read from the Xft.dpi resource."""

    def __init__(self, width=1280, height=1024, window_manager=None, dpi=None):
        self.width, self.height = width, height
        self.window_manager = window_manager or window_manager_from_environment()
        # Xvfb picks a free display number itself and reports it, so tests started at the same
        # time never race for one.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            pass_fds=(write_end,),
        )
        os.close(write_end)
        self.number = self._reported_display(read_end)
        self.name = f":{self.number}"
        self.display = wait_until(self._connect, DEFAULT_TIMEOUT, "a connection to Xvfb")
        self._bound_keycodes = {}
        self.manager_process = None
        if dpi is not None:
            self._set_resources(f"Xft.dpi:\t{dpi}\n")
        if self.window_manager == "openbox":
            self._start_openbox()

    def _reported_display(self, read_end):
        """The display number Xvfb writes once it listens; fails when it ends first."""
        reported = b""
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        with os.fdopen(read_end, "rb", buffering=0) as pipe:
            while not reported.endswith(b"\n"):
                if time.monotonic() > deadline:
                    fail("Xvfb reported no display in time")
                ready, _, _ = select.select([pipe], [], [], 0.1)
                if ready:
                    chunk = pipe.read(16)
                    if not chunk:
                        break
                    reported += chunk
        if not reported.strip().isdigit():
            self.process.wait(5)
            fail("Xvfb did not start")
        return int(reported)

    def _set_resources(self, text):
        """What xrdb would load: the resource database on the root window."""
        root = self.display.screen().root
        root.change_property(
            self.display.intern_atom("RESOURCE_MANAGER"), Xatom.STRING, 8, text.encode()
        )
        self.display.sync()

    def _start_openbox(self):
        self.manager_process = subprocess.Popen(
            ["openbox", "--sm-disable"],
            env=dict(os.environ, DISPLAY=self.name),
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        check = self.display.intern_atom("_NET_SUPPORTING_WM_CHECK")
        root = self.display.screen().root

        def ready():
            if self.manager_process.poll() is not None:
                fail("openbox ended at start")
            return root.get_full_property(check, X.AnyPropertyType) is not None

        wait_until(ready, DEFAULT_TIMEOUT, "openbox to manage the display")

    def _connect(self):
        try:
            return xdisplay.Display(self.name)
        except Exception:
            return None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        try:
            self.display.close()
        except Exception:
            pass
        if self.manager_process is not None and self.manager_process.poll() is None:
            self.manager_process.terminate()
            self.manager_process.wait(timeout=DEFAULT_TIMEOUT)
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=DEFAULT_TIMEOUT)

    # Windows

    def _title(self, window):
        try:
            net_name = window.get_full_property(
                self.display.intern_atom("_NET_WM_NAME"), self.display.intern_atom("UTF8_STRING")
            )
            if net_name is not None:
                value = net_name.value
                return value.decode("utf-8") if isinstance(value, bytes) else str(value)
            name = window.get_wm_name()
            return name.decode("latin-1") if isinstance(name, bytes) else name
        except Exception:
            return None

    def _top_level_windows(self):
        """The program windows: the root's children on a bare display; under a window manager,
        the client windows it manages, each inside a frame of its own."""
        root = self.display.screen().root
        if self.manager_process is None:
            return root.query_tree().children
        clients = root.get_full_property(
            self.display.intern_atom("_NET_CLIENT_LIST"), X.AnyPropertyType
        )
        ids = clients.value if clients is not None else []
        return [self.display.create_resource_object("window", wid) for wid in ids]

    def windows(self):
        """(window, title) for every mapped top-level window."""
        result = []
        for window in self._top_level_windows():
            try:
                if window.get_attributes().map_state != X.IsViewable:
                    continue
            except Exception:
                continue
            result.append((window, self._title(window)))
        return result

    def find_window(self, title, timeout=DEFAULT_TIMEOUT):
        """The mapped top-level window whose title is exactly title."""

        def find():
            for window, window_title in self.windows():
                if window_title == title:
                    return window
            return None

        return wait_until(find, timeout, f"window {title!r}")

    def wait_window_gone(self, title, timeout=DEFAULT_TIMEOUT):
        wait_until(
            lambda: all(t != title for _, t in self.windows()), timeout, f"{title!r} to close"
        )

    def geometry(self, window):
        """The client area on the screen: (x, y, width, height), as xwininfo gives it."""
        g = window.get_geometry()
        origin = window.translate_coords(self.display.screen().root, 0, 0)
        return (-origin.x, -origin.y, g.width, g.height)

    def frame_extents(self, window):
        """(left, right, top, bottom) of the frame the window manager put around window, once it
        has; (0, 0, 0, 0) on a bare display."""
        if self.manager_process is None:
            return (0, 0, 0, 0)
        atom = self.display.intern_atom("_NET_FRAME_EXTENTS")

        def extents():
            value = window.get_full_property(atom, X.AnyPropertyType)
            return tuple(value.value) if value is not None and len(value.value) == 4 else None

        return wait_until(extents, DEFAULT_TIMEOUT, "the frame extents")

    def outer_geometry(self, window):
        """The window's rectangle with its frame and title bar: (x, y, width, height)."""
        left, right, top, bottom = self.frame_extents(window)
        x, y, width, height = self.geometry(window)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def settled_outer_geometry(self, window, expected, timeout=5.0):
        """The outer geometry once it equals expected, or as it stands after timeout: the
        program applies it only once the manager has framed the window."""
        deadline = time.monotonic() + timeout
        while True:
            actual = self.outer_geometry(window)
            if actual == expected or time.monotonic() > deadline:
                return actual
            time.sleep(0.05)

    def focus(self, window):
        self._xdotool("windowfocus", "--sync", str(window.id))

    def click_in(self, window, x, y):
        """Clicks the left button at (x, y) in window's client area."""
        left, top, _, _ = self.geometry(window)
        self.click(left + x, top + y)

    def set_maximized(self, window, maximized):
        """Asks the window manager to maximise or restore window, as its maximise button does."""
        state = self.display.intern_atom("_NET_WM_STATE")
        horizontal = self.display.intern_atom("_NET_WM_STATE_MAXIMIZED_HORZ")
        vertical = self.display.intern_atom("_NET_WM_STATE_MAXIMIZED_VERT")
        data = (32, [int(maximized), horizontal, vertical, 1, 0])
        event = protocol.event.ClientMessage(window=window, client_type=state, data=data)
        self.display.screen().root.send_event(
            event, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask
        )
        self.display.flush()

    def close_window(self, window):
        """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
        protocols = self.display.intern_atom("WM_PROTOCOLS")
        delete = self.display.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0])
        )
        window.send_event(event, event_mask=X.NoEventMask)
        self.display.flush()

    # Mouse

    def move_pointer(self, x, y):
        """Moves the pointer to (x, y) on the screen and waits until it is there. xdotool's wait
        is for the pointer to move: asked to move it where it already is, it waits 15 s for
        nothing, so then it is not asked."""
        pointer = self.display.screen().root.query_pointer()
        if (pointer.root_x, pointer.root_y) != (x, y):
            self._xdotool("mousemove", "--sync", str(x), str(y))

    def click(self, x, y, button=1):
        """Moves the pointer to (x, y) on the screen and clicks there."""
        self.move_pointer(x, y)
        self._xdotool("click", str(button))

    # Keyboard

    def _xdotool(self, *args):
        subprocess.run(
            ["xdotool", *args], check=True, env=dict(os.environ, DISPLAY=self.name)
        )

    def key(self, *keys):
        """Presses key combinations by keysym name: key("Return"), key("alt+u")."""
        self._xdotool("key", "--delay", "30", *keys)

    def type_text(self, text):
        """Types text into the focused window. Characters that are not on the keyboard get a
        spare key code bound once, which Qt reads reliably, unlike xdotool's rebinding."""
        ascii_run = ""
        for character in text:
            if 32 <= ord(character) < 127:
                ascii_run += character
                continue
            if ascii_run:
                self._xdotool("type", "--delay", "30", ascii_run)
                ascii_run = ""
            self._press_unicode(character)
        if ascii_run:
            self._xdotool("type", "--delay", "30", ascii_run)

    def _press_unicode(self, character):
        keycode = self._bound_keycodes.get(character)
        if keycode is None:
            keycode = self._spare_keycode()
            keysym = XK.string_to_keysym(character) or (0x01000000 + ord(character))
            self.display.change_keyboard_mapping(keycode, [(keysym, keysym)])
            self.display.sync()
            self._bound_keycodes[character] = keycode
            time.sleep(0.2)  # lets the program read the changed keyboard map once
        xtest.fake_input(self.display, X.KeyPress, keycode)
        xtest.fake_input(self.display, X.KeyRelease, keycode)
        self.display.sync()

    def _spare_keycode(self):
        first = self.display.display.info.min_keycode
        count = self.display.display.info.max_keycode - first + 1
        mapping = self.display.get_keyboard_mapping(first, count)
        used = set(self._bound_keycodes.values())
        for offset in range(count - 1, -1, -1):
            keycode = first + offset
            if keycode not in used and not any(mapping[offset]):
                return keycode
        fail("no spare key code to bind")


class Program:
    """The userdesk process, with its standard error captured."""

    def __init__(self, executable, display, connection_string=None, extra_env=None):
        self.process = subprocess.Popen(
            [executable],
            env=program_environment(display, connection_string, extra_env),
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
        )
        self.stdout = ""
        self.stderr = ""

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """The exit code; fails (and kills the program) when it does not end in time."""
        try:
            self.stdout, self.stderr = self.process.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.stdout, self.stderr = self.process.communicate()
            fail(f"the program did not end; stderr:\n{self.stderr}")
        return self.process.returncode

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()


LOGIN_TITLE = "Database Login"
APPLICATION_TITLE = "Velmora+ADO+MyOledb"
MAIN_WINDOW_TITLE = "Velmora+MySql 4.0+ADO+MyOleDb \u6e2c\u8a66"

# Places within the main window's client area at 96 dots per inch: the grid, with its sunken
# frame, the indicator column, the number column and the rows, each followed by a 1-pixel line;
# the name's detail editor; the navigator's Post button.
GRID_LEFT, GRID_TOP, FRAME = 0, 40, 2
INDICATOR, COLUMN, ROW = 11 + 1, 80 + 1, 17 + 1
NAME_EDIT = (216 + 40, 96 + 10)
POST_BUTTON = (7 * 38 + 19, 16)


def click(x, window, position):
    """Clicks at a position within window's client area, the window focused first."""
    x.focus(window)
    x.click_in(window, *position)


def answer_login(x, password="", user_name=None):
    """Waits for the login dialog and confirms it with Enter. The focus starts in the password
    box when a user name is proposed; user_name, when given, replaces the proposal."""
    dialog = x.find_window(LOGIN_TITLE)
    x.focus(dialog)
    if user_name is not None:
        x.key("alt+u", "ctrl+a")
        x.type_text(user_name)
        x.key("alt+p")
    if password:
        x.type_text(password)
    x.key("Return")
    x.wait_window_gone(LOGIN_TITLE)


def cancel_login(x):
    """Waits for the login dialog and cancels it with Esc."""
    x.focus(x.find_window(LOGIN_TITLE))
    x.key("Escape")
    x.wait_window_gone(LOGIN_TITLE)


def dismiss_error_box(x, title=APPLICATION_TITLE):
    """Waits for an error box captioned title and closes it with its OK button (Enter)."""
    x.focus(x.find_window(title))
    x.key("Return")
    x.wait_window_gone(title)


def executable_from_arguments():
    if len(sys.argv) not in (2, 3):
        fail(f"usage: {sys.argv[0]} <path to userdesk> [<path to input_method_probe>]")
    return sys.argv[1]


def probe_from_arguments():
    """The plain line edit that shows what an input method commits (input_method_probe)."""
    if len(sys.argv) != 3:
        fail(f"usage: {sys.argv[0]} <path to userdesk> <path to input_method_probe>")
    return sys.argv[2]


def expect_equal(actual, expected, what):
    if actual != expected:
        fail(f"{what}: expected {expected!r}, got {actual!r}")
