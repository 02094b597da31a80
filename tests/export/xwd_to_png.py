#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Turns a screenshot that xwd took of a TrueColor screen (24 or 32 bits a
pixel) into
a PNG, with nothing but the standard library:

    xwd_to_png.py SCREEN.xwd SCREEN.png [--trim]

With --trim, the black screen around the windows is left out. Also prints the
places of the pixels of one colour when asked: --find RRGGBB prints "X Y"
of the middle of the largest run of such pixels, or nothing.
"""
import struct
import sys
import zlib


def read_xwd(path):
    with open(path, "rb") as f:
        data = f.read()
    header = struct.unpack(">25I", data[:100])
    header_size, _, _, depth, width, height = header[0], header[1], header[2], header[3], header[4], header[5]
    byte_order, bits_per_pixel, bytes_per_line = header[7], header[11], header[12]
    red_mask, green_mask, blue_mask = header[15], header[16], header[17]
    colors = header[19]
    if bits_per_pixel not in (24, 32) or depth not in (24, 32):
        sys.exit(f"xwd_to_png: {bits_per_pixel} bits per pixel, depth {depth}: not a TrueColor screen")
    pixels = data[header_size + colors * 12:]
    step = bits_per_pixel // 8

    def shift(mask):
        return (mask & -mask).bit_length() - 1

    shifts = [shift(m) for m in (red_mask, green_mask, blue_mask)]
    rows = []
    for y in range(height):
        line = pixels[y * bytes_per_line:y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        for x in range(width):
            value = int.from_bytes(line[x * step:x * step + step], "little" if byte_order == 0 else "big")
            row[x * 3] = (value >> shifts[0]) & 0xFF
            row[x * 3 + 1] = (value >> shifts[1]) & 0xFF
            row[x * 3 + 2] = (value >> shifts[2]) & 0xFF
        rows.append(bytes(row))
    return width, height, rows


def write_png(path, width, rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    raw = b"".join(b"\0" + row for row in rows)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, len(rows), 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    args = sys.argv[1:]
    if args and args[0] == "--find":
        color = bytes.fromhex(args[1])
        width, height, rows = read_xwd(args[2])
        best = None
        for y, row in enumerate(rows):
            x = 0
            while x < width:
                if row[x * 3:x * 3 + 3] == color:
                    start = x
                    while x < width and row[x * 3:x * 3 + 3] == color:
                        x += 1
                    if best is None or x - start > best[0]:
                        best = (x - start, (start + x) // 2, y)
                x += 1
        if best:
            print(best[1], best[2])
        return
    width, height, rows = read_xwd(args[0])
    if "--trim" in args[2:]:
        black = bytes(3)
        lit = [y for y, row in enumerate(rows) if row != black * width]
        columns = [x for x in range(width) if any(row[x * 3:x * 3 + 3] != black for row in rows)]
        if lit and columns:
            left, right = columns[0], columns[-1] + 1
            rows = [row[left * 3:right * 3] for row in rows[lit[0]:lit[-1] + 1]]
            width = right - left
    write_png(args[1], width, rows)


if __name__ == "__main__":
    main()
