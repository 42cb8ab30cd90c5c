# SPDX-License-Identifier: MIT
"""A display that cannot be opened ends the program with the last-resort error, exit code 217,
its text on standard error, since no box can be shown."""
import re

from userdesk_e2e import Program, executable_from_arguments, expect_equal, fail, free_display_number

LAST_RESORT = re.compile(r"^Runtime error 217 at [0-9A-F]{8}$", re.MULTILINE)


def main():
    executable = executable_from_arguments()
    cases = [
        ("a display nobody serves", f":{free_display_number(start=150)}"),
        ("no DISPLAY at all", None),
    ]
    for name, display in cases:
        program = Program(executable, display)
        code = program.wait_exit()
        expect_equal(code, 217, f"exit code with {name}")
        if not LAST_RESORT.search(program.stderr):
            fail(f"{name}: no last-resort text on standard error:\n{program.stderr}")
        print(f"ok: {name}")


if __name__ == "__main__":
    main()
