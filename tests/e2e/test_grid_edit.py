# SPDX-License-Identifier: MIT
"""Editing in the grid as a user does it: click a row's name, type a new name, press Down, and
find the new name in the database."""

from userdesk_e2e import (
    COLUMN,
    Database,
    FRAME,
    GRID_LEFT,
    GRID_TOP,
    INDICATOR,
    MAIN_WINDOW_TITLE,
    Program,
    ROW,
    Xvfb,
    answer_login,
    executable_from_arguments,
    expect_equal,
    own_database_name,
    test_connection_string,
    wait_until,
)

DATABASE = own_database_name("userdesk_e2e_grid")


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)
    database.create(
        "INSERT INTO users VALUES (1, 'A1', 'Alice', 'p', 1, 0), (2, 'A2', 'Bob', 'p', 1, 0), "
        "(3, 'A3', 'Carol', 'p', 0, 1)")
    own_database = database.connection_string(connection_string)
    try:
        with Xvfb() as x:
            program = Program(executable, x.name, own_database)
            try:
                answer_login(x)
                window = x.find_window(MAIN_WINDOW_TITLE)
                x.focus(window)
                left, top, _, _ = x.geometry(window)
                # The name cell of the second row.
                cell_x = left + GRID_LEFT + FRAME + INDICATOR + COLUMN + COLUMN // 2
                cell_y = top + GRID_TOP + FRAME + ROW + ROW + ROW // 2
                x.click(cell_x, cell_y)
                x.type_text("Zed")
                x.key("Down")
                wait_until(
                    lambda: database.sql("SELECT name FROM users WHERE id = 2") == "Zed",
                    10,
                    "the new name in the database",
                )
                expect_equal(
                    database.sql("SELECT GROUP_CONCAT(name ORDER BY id) FROM users"),
                    "Alice,Zed,Carol",
                    "names in the database",
                )
                x.close_window(window)
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                program.kill()
    finally:
        database.drop()
    print("PASS")


if __name__ == "__main__":
    main()
