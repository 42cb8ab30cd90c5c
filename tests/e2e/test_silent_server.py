# SPDX-License-Identifier: MIT
"""A server that takes the connection but never answers, as a user meets it at start-up: after
the login dialog a small window says what the program waits for, Esc cancels the connect as a
failed login, and start-up goes on to the main window with an empty table."""
import re
import socket

from userdesk_e2e import (
    APPLICATION_TITLE,
    MAIN_WINDOW_TITLE,
    Program,
    Xvfb,
    answer_login,
    cancel_login,
    dismiss_error_box,
    executable_from_arguments,
    expect_equal,
    test_connection_string,
)

WAIT_TITLE = "Waiting for the server"


def main():
    executable = executable_from_arguments()
    # The system completes the connection in the listener's backlog; nobody ever answers it.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    port = listener.getsockname()[1]
    silent = re.sub(r"Location=[^;]*", f"Location=127.0.0.1:{port}", test_connection_string())
    try:
        with Xvfb() as x:
            program = Program(executable, x.name, silent)
            try:
                answer_login(x)
                waiting = x.find_window(WAIT_TITLE, timeout=10)
                x.focus(waiting)
                x.key("Escape")
                x.wait_window_gone(WAIT_TITLE)
                dismiss_error_box(x, APPLICATION_TITLE)
                # The table's open makes the next attempt, with a login dialog of its own.
                cancel_login(x)
                dismiss_error_box(x, APPLICATION_TITLE)
                window = x.find_window(MAIN_WINDOW_TITLE)
                x.close_window(window)
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                program.kill()
    finally:
        listener.close()
    print("ok: a connect to a server that never answers shows its wait and is cancelled by Esc")


if __name__ == "__main__":
    main()
