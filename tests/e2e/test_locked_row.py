# SPDX-License-Identifier: MIT
"""A row another user holds locked, as a clerk meets it: the post waits with the window live,
Esc cancels it with nothing written and the name still being edited, and no login is asked for,
since the session stays. Posting again waits until the other user lets the row go, then stores
the name once."""
import subprocess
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
    click,
    dismiss_error_box,
    executable_from_arguments,
    expect_equal,
    fail,
    own_database_name,
    test_connection_string,
    wait_until,
)

DATABASE = own_database_name("userdesk_e2e_locked_row")


class RowHolder:
    """A second client holding row 1 in an open transaction until released."""

    def __init__(self, database):
        self.client = subprocess.Popen(
            ["mariadb", "--socket", database.socket, "-uroot", "-N", "-B", "--unbuffered",
             database.name],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.client.stdin.write("BEGIN; SELECT id FROM users WHERE id = 1 FOR UPDATE;\n")
        self.client.stdin.flush()
        if self.client.stdout.readline().strip() != "1":
            fail("the second client could not lock the row")

    def release(self):
        if self.client.poll() is None:
            self.client.stdin.write("ROLLBACK;\n")
            self.client.stdin.close()
            self.client.wait(timeout=10)


def no_login_dialog(x):
    if any(title == LOGIN_TITLE for _, title in x.windows()):
        fail("a login dialog opened: the session was not kept")


def main():
    executable = executable_from_arguments()
    connection_string = test_connection_string()
    database = Database(connection_string, DATABASE)

    def stored_name():
        return database.sql("SELECT name FROM users WHERE id = 1")

    database.create("INSERT INTO users VALUES (1, 'A1', 'Old Name', 'pw', 1, 1)")
    holder = None
    try:
        with Xvfb() as x:
            program = Program(executable, x.name, database.connection_string(connection_string))
            try:
                answer_login(x)
                window = x.find_window(MAIN_WINDOW_TITLE)
                time.sleep(0.5)
                click(x, window, NAME_EDIT)
                x.key("ctrl+a")
                x.type_text("Mine")

                holder = RowHolder(database)
                click(x, window, POST_BUTTON)
                # The post waits for the row; the wait shows after half a second, and the
                # second-long tries of the write have begun by two seconds.
                time.sleep(2)
                x.focus(window)
                x.key("Escape")
                dismiss_error_box(x)
                no_login_dialog(x)
                expect_equal(stored_name(), "Old Name", "the name after the cancel")

                click(x, window, POST_BUTTON)
                time.sleep(1.5)
                expect_equal(stored_name(), "Old Name", "the name while the row is held")
                holder.release()
                wait_until(lambda: stored_name() == "Mine", 10, "the name to be stored")
                no_login_dialog(x)
                if any(title == APPLICATION_TITLE for _, title in x.windows()):
                    fail("an error box is open after the post")
                x.close_window(window)
                expect_equal(program.wait_exit(), 0, "exit code")
            finally:
                program.kill()
    finally:
        if holder:
            holder.release()
    expect_equal(database.sql("SELECT COUNT(*), name FROM users"), "1\tMine", "the stored rows")
    database.drop()
    print("ok: a post to a locked row is cancelled cleanly, then stored once the row is free")


if __name__ == "__main__":
    main()
