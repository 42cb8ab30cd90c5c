# SPDX-License-Identifier: MIT
"""The detail editors as a user meets them: a Chinese name typed into the name edit and posted
with the navigator is what the database holds afterwards."""
import time

from userdesk_e2e import (
    Database,
    MAIN_WINDOW_TITLE,
    NAME_EDIT,
    POST_BUTTON,
    Program,
    Xvfb,
    answer_login,
    executable_from_arguments,
    expect_equal,
    own_database_name,
    test_connection_string,
    wait_until,
)

DATABASE = own_database_name("userdesk_e2e_editors")


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)
    database.create(
        "INSERT INTO users VALUES (1, 'A1', 'Old Name', 'pw', 1, 1)")
    own_connection = database.connection_string(connection_string)
    try:
        with Xvfb() as x:
            program = Program(executable, x.name, own_connection)
            try:
                answer_login(x)
                window = x.find_window(MAIN_WINDOW_TITLE)
                x.focus(window)
                time.sleep(0.5)
                x.click_in(window, *NAME_EDIT)
                x.key("ctrl+a")
                x.type_text("李小龍")
                x.click_in(window, *POST_BUTTON)
                wait_until(lambda: database.sql("SELECT name FROM users WHERE id = 1") == "李小龍",
                           10, "the typed name in the database")
                x.close_window(window)
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                program.kill()
        expect_equal(database.sql("SELECT number, name, password FROM users"),
                     "A1\t李小龍\tpw", "the stored row")
    finally:
        database.drop()
    print("ok: a Chinese name typed and posted is stored")


if __name__ == "__main__":
    main()
