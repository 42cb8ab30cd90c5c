# SPDX-License-Identifier: MIT
"""The record navigator as a user meets it: holding nbNext moves on through the rows, and a
post the server refuses gives exactly one error box and leaves the program usable."""
import time

from userdesk_e2e import (
    APPLICATION_TITLE,
    Database,
    MAIN_WINDOW_TITLE,
    Program,
    Xvfb,
    answer_login,
    dismiss_error_box,
    executable_from_arguments,
    expect_equal,
    fail,
    own_database_name,
    test_connection_string,
)

DATABASE = own_database_name("userdesk_e2e_navigator")
ROWS = 40

# Centres of controls in the main window's client area.
NB_NEXT = (76 + 19, 16)
NB_INSERT = (152 + 19, 16)
NB_DELETE = (190 + 19, 16)
NB_POST = (266 + 19, 16)
NB_CANCEL = (304 + 19, 16)


def create_database(database):
    rows = ", ".join(f"('N{i}', 'name{i}', 'p', 1, 0)" for i in range(1, ROWS + 1))
    database.create(f"""
INSERT INTO users (number, name, password, languages, control) VALUES {rows};
CREATE TRIGGER users_refuse BEFORE INSERT ON users FOR EACH ROW
  SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No new users today';
""")


def error_boxes(x):
    return sum(1 for _, title in x.windows() if title == APPLICATION_TITLE)


class MainWindow:
    def __init__(self, x):
        self.x = x
        self.window = x.find_window(MAIN_WINDOW_TITLE)
        self.left, self.top, _, _ = x.geometry(self.window)

    def move_to(self, control):
        self.x.move_pointer(self.left + control[0], self.top + control[1])

    def click(self, control):
        self.x.focus(self.window)
        self.move_to(control)
        self.x._xdotool("click", "1")

    def hold(self, control, seconds):
        self.x.focus(self.window)
        self.move_to(control)
        self.x._xdotool("mousedown", "1")
        time.sleep(seconds)
        self.x._xdotool("mouseup", "1")


def held_next_moves_on(x, program, database):
    """Holding nbNext moves several rows on; nbDelete then deletes the row reached."""
    window = MainWindow(x)
    window.hold(NB_NEXT, 1.5)
    time.sleep(0.5)
    window.click(NB_DELETE)
    dismiss_error_box(x, "Confirm")  # "Delete record?", answered OK
    time.sleep(0.5)
    ids = [int(value) for value in database.sql("SELECT id FROM users").split()]
    missing = sorted(set(range(1, ROWS + 1)) - set(ids))
    if len(missing) != 1:
        fail(f"expected one row deleted, missing ids {missing}")
    # At least one repetition and the release (400 ms, then every 100 ms), however busy the
    # machine; never the end of the rows.
    if not 3 <= missing[0] < ROWS:
        fail(f"holding nbNext reached row {missing[0]}")
    expect_equal(error_boxes(x), 0, "error boxes after a hold")


def refused_post_reports_once(x, program, database):
    """The server refuses every new row: nbInsert, then nbPost held a while, gives one error
    box; the program stays usable and nothing is stored."""
    window = MainWindow(x)
    window.click(NB_INSERT)
    window.hold(NB_POST, 1.0)
    time.sleep(1.0)
    expect_equal(error_boxes(x), 1, "error boxes after nbPost")
    dismiss_error_box(x)
    time.sleep(1.0)
    expect_equal(error_boxes(x), 0, "error boxes after the first was closed")
    window.click(NB_CANCEL)
    window.hold(NB_NEXT, 1.0)
    time.sleep(0.5)
    expect_equal(error_boxes(x), 0, "error boxes after cancel and a hold")
    expect_equal(int(database.sql("SELECT COUNT(*) FROM users")), ROWS, "rows in the database")


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)
    program_connection = database.connection_string(connection_string)
    try:
        for case in (held_next_moves_on, refused_post_reports_once):
            create_database(database)
            with Xvfb() as x:
                program = Program(executable, x.name, program_connection)
                try:
                    answer_login(x)
                    case(x, program, database)
                    x.close_window(x.find_window(MAIN_WINDOW_TITLE))
                    expect_equal(program.wait_exit(), 0, f"{case.__name__}: exit code")
                finally:
                    program.kill()
    finally:
        database.drop()
    print("PASS")


if __name__ == "__main__":
    main()
