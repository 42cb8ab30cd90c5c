# SPDX-License-Identifier: MIT
"""Where the windows stand on the screen, frame included: the main window's outer rectangle is
(193, 107) 396 x 424 whatever frame the window manager draws and whatever the screen resolution;
the login dialog, the error box and the delete confirmation are centred with their frames."""
from userdesk_e2e import (
    APPLICATION_TITLE,
    LOGIN_TITLE,
    MAIN_WINDOW_TITLE,
    Program,
    Xvfb,
    answer_login,
    executable_from_arguments,
    expect_equal,
    test_connection_string,
    wait_until,
)

MAIN_WINDOW_OUTER = (193, 107, 396, 424)
LOGIN_CLIENT_SIZE = (273, 147)
CONFIRM_TITLE = "Confirm"
# The navigator's Delete button, the sixth of ten 38-pixel buttons, at 96 pixels per inch.
DELETE_BUTTON = (5 * 38 + 19, 16)


def expect_main_window_outer(x):
    window = x.find_window(MAIN_WINDOW_TITLE)
    outer = x.settled_outer_geometry(window, MAIN_WINDOW_OUTER)
    frame = x.frame_extents(window)
    expect_equal(outer, MAIN_WINDOW_OUTER, f"main window outer rectangle, frame {frame}")
    return window


def expect_centred(x, title, client_size=None):
    """The window titled title stands centred on the screen with its frame."""
    window = x.find_window(title)
    _, _, width, height = x.geometry(window)
    if client_size is not None:
        expect_equal((width, height), client_size, f"{title!r} client size")
    left, right, top, bottom = x.frame_extents(window)
    outer_width, outer_height = width + left + right, height + top + bottom
    left_edge, top_edge = (x.width - outer_width) // 2, (x.height - outer_height) // 2
    expected = (left_edge, top_edge, outer_width, outer_height)
    expect_equal(x.settled_outer_geometry(window, expected), expected, f"{title!r} outer rectangle")
    return window


def login_and_main_window(x, program):
    expect_centred(x, LOGIN_TITLE, LOGIN_CLIENT_SIZE)
    answer_login(x)
    window = expect_main_window_outer(x)
    if x.window_manager != "none":
        # Maximised, the frame changes; restored, the window is where and as large as it was.
        x.set_maximized(window, True)
        wait_until(lambda: x.geometry(window)[2] > MAIN_WINDOW_OUTER[2], 10, "a maximised window")
        x.set_maximized(window, False)
        expect_main_window_outer(x)


def error_box_and_delete_confirmation(x, program):
    answer_login(x, password="wrong")
    box = expect_centred(x, APPLICATION_TITLE)
    x.focus(box)
    x.key("Return")
    x.wait_window_gone(APPLICATION_TITLE)
    answer_login(x)
    window = expect_main_window_outer(x)
    x.focus(window)
    x.click_in(window, *DELETE_BUTTON)
    confirm = expect_centred(x, CONFIRM_TITLE)
    x.focus(confirm)
    x.key("Escape")
    x.wait_window_gone(CONFIRM_TITLE)


def main_window_at_120_dpi(x, program):
    # The controls grow with the font; the window keeps its outer rectangle.
    expect_centred(x, LOGIN_TITLE)
    answer_login(x)
    expect_main_window_outer(x)


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    cases = [
        (login_and_main_window, None),
        (error_box_and_delete_confirmation, None),
        (main_window_at_120_dpi, 120),
    ]
    for case, dpi in cases:
        with Xvfb(dpi=dpi) as x:
            program = Program(executable, x.name, connection_string)
            try:
                case(x, program)
                x.close_window(x.find_window(MAIN_WINDOW_TITLE))
                expect_equal(program.wait_exit(), 0, f"{case.__name__}: exit code")
            finally:
                program.kill()
        print(f"ok: {case.__name__} ({x.window_manager})")


if __name__ == "__main__":
    main()
