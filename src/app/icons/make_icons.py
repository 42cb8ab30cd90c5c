#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Draws the program icon MAINICON (a person on a table card) as PNG files: 16 and 32 pixels for
the program itself, and every size of the hicolor theme a desktop asks for.

    make_icons.py [folder]
"""
import struct
import sys
import zlib


def png(path, size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def draw(size):
    s = size / 32.0
    card, edge, person = (46, 110, 180, 255), (24, 60, 110, 255), (250, 250, 245, 255)
    clear = (0, 0, 0, 0)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            cx, cy = (x + 0.5) / s, (y + 0.5) / s
            inside = 2 <= cx <= 30 and 4 <= cy <= 28
            border = inside and not (3.5 <= cx <= 28.5 and 5.5 <= cy <= 26.5)
            head = (cx - 12) ** 2 + (cy - 12) ** 2 <= 16
            body = (cx - 12) ** 2 / 49 + (cy - 25) ** 2 / 36 <= 1 and cy <= 25
            line = 19 <= cx <= 27 and any(abs(cy - ly) <= 0.9 for ly in (11, 16, 21))
            if border:
                row.append(edge)
            elif inside and (head or body or line):
                row.append(person)
            elif inside:
                row.append(card)
            else:
                row.append(clear)
        rows.append(row)
    return rows


if __name__ == "__main__":
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    for size in (16, 32, 48, 64, 128, 256):
        png(f"{folder}/mainicon_{size}.png", size, draw(size))
