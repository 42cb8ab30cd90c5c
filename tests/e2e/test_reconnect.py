# SPDX-License-Identifier: MIT
"""A dropped connection and another user's change as a user meets them: the connection is killed
from a second client while a name is being edited; nbPost brings up the login dialog, and a
cancelled login keeps the edit for the next post. A name another user changed meanwhile is
refused once with an error box, and a second post stores the user's name over it."""
import time

from userdesk_e2e import (
    APPLICATION_TITLE,
    Database,
    LOGIN_TITLE,
    MAIN_WINDOW_TITLE,
    NAME_EDIT,
    POST_BUTTON,
    Program,
    Xvfb,
    answer_login,
    cancel_login,
    click,
    dismiss_error_box,
    executable_from_arguments,
    expect_equal,
    fail,
    own_database_name,
    test_connection_string,
    wait_until,
)

DATABASE = own_database_name("userdesk_e2e_reconnect")


class ReconnectDatabase(Database):
    """This test's database, and the program's sessions on it."""

    def __init__(self, connection_string):
        super().__init__(connection_string, DATABASE)

    def kill_program_sessions(self):
        ids = self.sql("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = "
                       f"'{DATABASE}' AND ID <> CONNECTION_ID()", database=None).split()
        if not ids:
            fail("the program holds no session to kill")
        for session in ids:
            self.sql(f"KILL {session}", database=None)

    def stored_name(self):
        return self.sql("SELECT name FROM users WHERE id = 1")


def type_name(x, window, text):
    click(x, window, NAME_EDIT)
    x.key("ctrl+a")
    x.type_text(text)


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = ReconnectDatabase(connection_string)
    database.create(
        "INSERT INTO users VALUES (1, 'A1', 'Old Name', 'pw', 1, 1)")
    own_connection = database.connection_string(connection_string)
    try:
        with Xvfb() as x:
            program = Program(executable, x.name, own_connection)
            try:
                answer_login(x)
                window = x.find_window(MAIN_WINDOW_TITLE)
                time.sleep(0.5)

                # Killed while editing; the first login is cancelled, the edit stays.
                type_name(x, window, "Kept")
                database.kill_program_sessions()
                click(x, window, POST_BUTTON)
                cancel_login(x)
                dismiss_error_box(x)
                expect_equal(database.stored_name(), "Old Name", "the name after a cancelled login")
                click(x, window, POST_BUTTON)
                answer_login(x)
                wait_until(lambda: database.stored_name() == "Kept", 10, "the kept name stored")

                # Another user's change: refused once, then written over knowingly.
                database.sql("UPDATE users SET name = 'Theirs' WHERE id = 1")
                type_name(x, window, "Mine")
                click(x, window, POST_BUTTON)
                dismiss_error_box(x)
                expect_equal(database.stored_name(), "Theirs", "the name after the conflict")
                click(x, window, POST_BUTTON)
                wait_until(lambda: database.stored_name() == "Mine", 10, "the name posted again")
                if any(title in (APPLICATION_TITLE, LOGIN_TITLE) for _, title in x.windows()):
                    fail("a dialog is still open")

                x.close_window(window)
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                program.kill()
        expect_equal(database.sql("SELECT COUNT(*), number, name, password FROM users"),
                     "1\tA1\tMine\tpw", "the stored rows")
    finally:
        database.drop()
    print("ok: a killed connection logs in again and keeps the edit; a conflict is resolvable")


if __name__ == "__main__":
    main()
