# SPDX-License-Identifier: MIT
"""The connection string from the configuration files, as an administrator sets it: the
system-wide file, written without quotes (the value runs to the end of the line, ";" included),
a user's file ahead of it, and a file that cannot be read whole, which is an error box before
any login, never a fall back to another server."""
import os
import tempfile

from userdesk_e2e import (
    DEFAULT_TIMEOUT,
    APPLICATION_TITLE,
    LOGIN_TITLE,
    MAIN_WINDOW_TITLE,
    Program,
    Xvfb,
    answer_login,
    executable_from_arguments,
    expect_equal,
    fail,
    test_connection_string,
    wait_until,
)


def write(folder, text):
    os.makedirs(os.path.join(folder, "userdesk"), exist_ok=True)
    with open(os.path.join(folder, "userdesk", "userdesk.conf"), "w", encoding="utf-8") as f:
        f.write(text)


def no_login_dialog(x):
    if any(title == LOGIN_TITLE for _, title in x.windows()):
        fail("a login dialog is open")


def logs_in(x):
    answer_login(x)
    x.find_window(MAIN_WINDOW_TITLE)
    if any(title == APPLICATION_TITLE for _, title in x.windows()):
        fail("an error box is open")


def refuses_before_any_login(x):
    for _ in range(2):  # the connection's attempt, then the table's
        box = x.find_window(APPLICATION_TITLE)
        no_login_dialog(x)
        x.close_window(box)
        # The second box has the same title and may open at once: wait for this one.
        wait_until(
            lambda: all(window.id != box.id for window, _ in x.windows()),
            DEFAULT_TIMEOUT,
            "the error box to close",
        )
    x.find_window(MAIN_WINDOW_TITLE)
    no_login_dialog(x)


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    if connection_string.startswith('"') or "\n" in connection_string:
        fail("the test server's connection string cannot be written unquoted")
    with tempfile.TemporaryDirectory() as root:
        home, system, other = (os.path.join(root, name) for name in ("home", "etc", "other"))
        for folder in (home, system, other):
            os.makedirs(folder)
        # Without configuration the program would try the default, the local server's socket.
        write(system, f"# the server of every desktop\nConnectionString={connection_string}\n")
        write(other, 'ConnectionString="Location=nowhere\n')
        cases = (
            ("system-wide file, unquoted", {"XDG_CONFIG_DIRS": f"{root}/none:{system}"}, logs_in),
            (
                "a user's file that cannot be read whole",
                {"XDG_CONFIG_HOME": other, "XDG_CONFIG_DIRS": system},
                refuses_before_any_login,
            ),
        )
        for name, environment, case in cases:
            environment = {"HOME": home, "XDG_CONFIG_HOME": home, **environment}
            with Xvfb() as x:
                program = Program(executable, x.name, None, environment)
                try:
                    case(x)
                    x.close_window(x.find_window(MAIN_WINDOW_TITLE))
                    expect_equal(program.wait_exit(), 0, f"{name}: exit code")
                finally:
                    program.kill()
            print(f"ok: {name}")


if __name__ == "__main__":
    main()
