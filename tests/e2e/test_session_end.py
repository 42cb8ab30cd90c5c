# SPDX-License-Identifier: MIT
"""The end of the session (SIGTERM or SIGHUP) at any moment of start-up and while running: the
open login dialog or error box closes as cancelled, no further box, login dialog or main window
appears, and the program ends normally with exit code 0."""
import signal
import time

from userdesk_e2e import (
    APPLICATION_TITLE,
    DEFAULT_TIMEOUT,
    LOGIN_TITLE,
    MAIN_WINDOW_TITLE,
    Program,
    Xvfb,
    answer_login,
    cancel_login,
    dismiss_error_box,
    executable_from_arguments,
    expect_equal,
    fail,
    test_connection_string,
)


def end_session(x, program, signal_number, allowed):
    """Sends the signal and waits for the program to end; fails when a window other than those
    already open (allowed: window ids) shows meanwhile. Returns the exit code."""
    program.process.send_signal(signal_number)
    deadline = time.monotonic() + DEFAULT_TIMEOUT
    while program.process.poll() is None:
        for window, title in x.windows():
            if window.id not in allowed:
                fail(f"a window {title!r} opened after the end of the session")
        if time.monotonic() > deadline:
            break
        time.sleep(0.05)
    return program.wait_exit()


def open_window_ids(x):
    return {window.id for window, _ in x.windows()}


def at_first_login(x, program):
    x.find_window(LOGIN_TITLE)
    return end_session(x, program, signal.SIGTERM, open_window_ids(x))


def at_error_box(x, program):
    answer_login(x, password="wrong")
    x.find_window(APPLICATION_TITLE)
    return end_session(x, program, signal.SIGHUP, open_window_ids(x))


def at_second_login(x, program):
    cancel_login(x)
    dismiss_error_box(x)
    x.find_window(LOGIN_TITLE)
    return end_session(x, program, signal.SIGTERM, open_window_ids(x))


def in_main_window(x, program):
    answer_login(x)
    x.find_window(MAIN_WINDOW_TITLE)
    return end_session(x, program, signal.SIGHUP, open_window_ids(x))


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    for case in (at_first_login, at_error_box, at_second_login, in_main_window):
        with Xvfb() as x:
            program = Program(executable, x.name, connection_string)
            try:
                expect_equal(case(x, program), 0, f"{case.__name__}: exit code")
            finally:
                program.kill()
        print(f"ok: {case.__name__}")


if __name__ == "__main__":
    main()
