# SPDX-License-Identifier: MIT
"""Start-up as a user meets it: the login dialog, error boxes for failed attempts, the main
window, and a normal end with exit code 0 when the window is closed."""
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
    fail,
    test_connection_string,
)


def close_main_window(x, program):
    window = x.find_window(MAIN_WINDOW_TITLE)
    x.close_window(window)
    return program.wait_exit()


def no_error_box(x):
    if any(title == APPLICATION_TITLE for _, title in x.windows()):
        fail("an error box is open")


def login_then_close(x, program):
    answer_login(x)
    x.find_window(MAIN_WINDOW_TITLE)
    no_error_box(x)


def wrong_password_then_right(x, program):
    answer_login(x, password="wrong")
    dismiss_error_box(x)  # the connection's failure
    answer_login(x)  # the table's open asks again
    x.find_window(MAIN_WINDOW_TITLE)
    no_error_box(x)


def cancel_twice(x, program):
    cancel_login(x)
    dismiss_error_box(x)
    cancel_login(x)
    dismiss_error_box(x)
    x.find_window(MAIN_WINDOW_TITLE)
    no_error_box(x)


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    for case in (login_then_close, wrong_password_then_right, cancel_twice):
        with Xvfb() as x:
            program = Program(executable, x.name, connection_string)
            try:
                case(x, program)
                expect_equal(close_main_window(x, program), 0, f"{case.__name__}: exit code")
            finally:
                program.kill()
        print(f"ok: {case.__name__}")


if __name__ == "__main__":
    main()
