# SPDX-License-Identifier: MIT
"""Chinese names typed through a real input method (ibus with the libpinyin engine), as a clerk
types them: straight onto a grid cell whose editor is closed, and into the name edit. What the
database holds must be what the same engine commits into a plain line edit. A composition
cancelled with Esc leaves nothing of itself behind when the focus moves on."""
import os
import shutil
import subprocess
import tempfile
import time

from userdesk_e2e import (
    COLUMN,
    DEFAULT_TIMEOUT,
    Database,
    FRAME,
    GRID_LEFT,
    GRID_TOP,
    INDICATOR,
    MAIN_WINDOW_TITLE,
    NAME_EDIT,
    POST_BUTTON,
    Program,
    ROW,
    Xvfb,
    answer_login,
    executable_from_arguments,
    expect_equal,
    fail,
    own_database_name,
    probe_from_arguments,
    test_connection_string,
    wait_until,
)

DATABASE = own_database_name("userdesk_e2e_input_method")
PROBE_TITLE = "input method probe"


# libpinyin's settings: Chinese and simplified characters from the start, and nothing learnt,
# so that the first candidate of a syllable is the same in every run.
PINYIN_SETTINGS = """[com/github/libpinyin/ibus-libpinyin/libpinyin]
init-chinese=true
init-simplified-chinese=true
init-full=false
remember-every-input=false
dynamic-adjust=false
emoji-candidate=false
english-candidate=false
suggestion-candidate=false
"""


def ibus_libexec(program):
    for folder in ("/usr/libexec", "/usr/lib/ibus"):
        path = os.path.join(folder, program)
        if os.path.exists(path):
            return path
    fail(f"{program} not found: install ibus")


class InputMethod:
    """A private session bus, an ibus daemon on it and the libpinyin engine, for programs on the
    display x. environment is what a program needs to use it."""

    def __init__(self, x):
        if not shutil.which("ibus-daemon"):
            fail("ibus-daemon not found: install ibus and ibus-libpinyin (scripts/setup)")
        self.home = tempfile.mkdtemp(prefix="userdesk-ibus-")
        settings = os.path.join(self.home, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as file:
            file.write(PINYIN_SETTINGS)
        runtime = os.path.join(self.home, "runtime")
        os.makedirs(runtime, mode=0o700)
        self.processes = []
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
        )
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            fail("the private session bus did not start")
        self.address_file = os.path.join(self.home, "ibus-address")
        base = dict(os.environ)
        base.pop("AT_SPI_BUS_ADDRESS", None)
        base.update(
            HOME=self.home,
            XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
            XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
            XDG_RUNTIME_DIR=runtime,
            GSETTINGS_BACKEND="keyfile",
            DBUS_SESSION_BUS_ADDRESS=address,
            DISPLAY=x.name,
            IBUS_ADDRESS_FILE=self.address_file,
        )
        self.base = base
        daemon = subprocess.Popen(
            ["ibus-daemon", "--panel=disable", "--emoji-extension=disable", "--cache=none",
             f"--config={ibus_libexec('ibus-memconf')}"],
            env=base, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        )
        self.processes.append(daemon)
        wait_until(self._address_written, DEFAULT_TIMEOUT, "the ibus daemon's address")
        wait_until(self._engine_selected, DEFAULT_TIMEOUT, "the libpinyin engine")
        # What a program on the display needs to use it.
        self.environment = {
            key: base[key]
            for key in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                        "DBUS_SESSION_BUS_ADDRESS", "IBUS_ADDRESS_FILE")
        }
        self.environment.update(QT_IM_MODULE="ibus", XMODIFIERS="@im=ibus", LC_ALL="C.UTF-8")

    def _address_written(self):
        if not os.path.exists(self.address_file):
            return False
        with open(self.address_file) as file:
            return "IBUS_ADDRESS=" in file.read()

    def _ibus(self, *args):
        return subprocess.run(["ibus", *args], env=self.base, capture_output=True, text=True,
                              timeout=DEFAULT_TIMEOUT)

    def _engine_selected(self):
        self._ibus("engine", "libpinyin")
        return self._ibus("engine").stdout.strip() == "libpinyin"

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=DEFAULT_TIMEOUT)
                except subprocess.TimeoutExpired:
                    process.kill()
        shutil.rmtree(self.home, ignore_errors=True)


def compose(x, syllable, end="space"):
    """Types a syllable key by key, then ends the composition (Space: the first candidate)."""
    for letter in syllable:
        x.key(letter)
        time.sleep(0.05)
    time.sleep(0.3)  # the engine answers each key over the bus
    x.key(end)
    time.sleep(0.3)


def committed_by_engine(x, probe, input_method, syllable):
    """What the engine commits into a plain line edit for the syllable and Space."""
    env = dict(os.environ, DISPLAY=x.name, QT_QPA_PLATFORM="xcb", **input_method.environment)
    process = subprocess.Popen([probe], env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        window = x.find_window(PROBE_TITLE)
        x.focus(window)
        time.sleep(0.5)
        compose(x, syllable)
        x.key("Return")
        out, _ = process.communicate(timeout=DEFAULT_TIMEOUT)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    text = out.strip()
    if not text or text == syllable or any(c.isascii() for c in text):
        fail(f"the engine committed {text!r} for {syllable!r}: no Chinese candidate")
    return text


def main():
    executable = executable_from_arguments()
    probe = probe_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)
    database.create(
        "INSERT INTO users VALUES (1, 'A1', 'Alice', 'p', 1, 0), "
        "(2, 'A2', 'Bob', 'p', 1, 0), (3, 'A3', 'Carol', 'p', 0, 1), "
        "(4, 'A4', 'Dan', 'p', 0, 1)")
    own_connection = database.connection_string(connection_string)

    def name_of(row):
        return database.sql(f"SELECT IFNULL(name, '<null>') FROM users WHERE id = {row}")

    try:
        with Xvfb() as x:
            input_method = InputMethod(x)
            try:
                wang = committed_by_engine(x, probe, input_method, "wang")
                program = Program(executable, x.name, own_connection, input_method.environment)
                try:
                    answer_login(x)
                    window = x.find_window(MAIN_WINDOW_TITLE)
                    x.focus(window)
                    time.sleep(0.5)
                    left, top, _, _ = x.geometry(window)

                    def name_cell(line):
                        return (left + GRID_LEFT + FRAME + INDICATOR + COLUMN + COLUMN // 2,
                                top + GRID_TOP + FRAME + ROW * (line + 1) + ROW // 2)

                    # Straight onto the name cell of the second row, its editor closed.
                    x.click(*name_cell(1))
                    compose(x, "wang")
                    x.key("Return")
                    x.click_in(window, *POST_BUTTON)
                    wait_until(lambda: name_of(2) == wang, 10, "the grid's name in the database")

                    # Into the name edit, on the third row.
                    x.click(*name_cell(2))
                    x.click_in(window, *NAME_EDIT)
                    x.key("ctrl+a")
                    compose(x, "wang")
                    x.click_in(window, *POST_BUTTON)
                    wait_until(lambda: name_of(3) == wang, 10, "the edit's name in the database")

                    # A composition cancelled with Esc, then Tab: in the name edit the old name
                    # stays; on a grid cell the composition had replaced the text, so the cell
                    # is empty, and nothing composed comes back.
                    x.click(*name_cell(3))
                    x.click_in(window, *NAME_EDIT)
                    x.key("End")
                    compose(x, "zhong", end="Escape")
                    x.key("Tab")
                    x.click_in(window, *POST_BUTTON)
                    time.sleep(1.0)
                    expect_equal(name_of(4), "Dan", "the name after a cancelled composition")

                    x.click(*name_cell(0))
                    compose(x, "zhong", end="Escape")
                    x.key("Tab")
                    x.click_in(window, *POST_BUTTON)
                    wait_until(lambda: name_of(1) in ("", "<null>"), 10,
                               "the grid cell emptied by the cancelled composition")

                    expect_equal(
                        database.sql("SELECT GROUP_CONCAT(IFNULL(name, '') ORDER BY id) "
                                     "FROM users"),
                        f",{wang},{wang},Dan", "names in the database",
                    )
                    x.close_window(window)
                    expect_equal(program.wait_exit(), 0, "exit code")
                finally:
                    program.kill()
            finally:
                input_method.close()
    finally:
        database.drop()
    print("PASS")


if __name__ == "__main__":
    main()
