# SPDX-License-Identifier: MIT
"""A server that stops answering during a post, as a user meets it: the post waits with the
window live, the line over the window's bottom says what it waits for (no window of its own
opens over the main window), and Esc cancels it with the name still being edited. Once the
server answers again, Post logs in again and stores the name once."""
import os
import re
import signal
import time

from userdesk_e2e import (
    APPLICATION_TITLE,
    Database,
    MAIN_WINDOW_TITLE,
    NAME_EDIT,
    POST_BUTTON,
    Program,
    Xvfb,
    answer_login,
    click,
    dismiss_error_box,
    executable_from_arguments,
    expect_equal,
    fail,
    own_database_name,
    test_connection_string,
)

DATABASE = own_database_name("userdesk_e2e_server_wait")
WAIT_TITLE = "Waiting for the server"


def server_pid(connection_string):
    """The test server's process, from the pid file beside its socket."""
    location = re.search(r"Location=([^;]*)", connection_string)
    if not location or not location.group(1).startswith("/"):
        fail("the test server is not reached over a local socket")
    with open(os.path.join(os.path.dirname(location.group(1)), "mysqld.pid")) as file:
        return int(file.read().strip())


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)

    def stored_name():
        return database.sql("SELECT name FROM users WHERE id = 1")

    database.create(
        "INSERT INTO users VALUES (1, 'A1', 'Old Name', 'pw', 1, 1)")
    own_connection = database.connection_string(connection_string)
    pid = server_pid(connection_string)
    stopped = False
    try:
        with Xvfb() as x:
            program = Program(executable, x.name, own_connection)
            try:
                answer_login(x)
                window = x.find_window(MAIN_WINDOW_TITLE)
                time.sleep(0.5)
                click(x, window, NAME_EDIT)
                x.key("ctrl+a")
                x.type_text("Kept")

                os.kill(pid, signal.SIGSTOP)
                stopped = True
                click(x, window, POST_BUTTON)
                # The window stays live: the wait shows on its line after half a second, and
                # Esc, which counts only while the wait shows, cancels it.
                time.sleep(2)
                if any(title == WAIT_TITLE for _, title in x.windows()):
                    fail("the wait opened a window of its own over the main window")
                x.focus(window)
                x.key("Escape")
                dismiss_error_box(x)
                os.kill(pid, signal.SIGCONT)
                stopped = False
                expect_equal(stored_name(), "Old Name", "the name after the cancel")

                click(x, window, POST_BUTTON)
                answer_login(x)
                deadline = time.monotonic() + 10
                while stored_name() != "Kept":
                    if time.monotonic() > deadline:
                        fail("the kept name was not stored")
                    time.sleep(0.2)
                if any(title == APPLICATION_TITLE for _, title in x.windows()):
                    fail("a dialog is still open")
                x.close_window(window)
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                program.kill()
    finally:
        if stopped:
            os.kill(pid, signal.SIGCONT)
    expect_equal(database.sql("SELECT COUNT(*), name FROM users"), "1\tKept", "the stored rows")
    database.drop()
    print("ok: a post to a stopped server is cancelled with Esc, the edit kept and stored once")


if __name__ == "__main__":
    main()
