#!/usr/bin/env python3
"""Draws the program's icons (a lightning bolt) and writes them into this folder,
plus shell/tray/embedded_icons.cpp, which carries the tray and window icons inside the
program. Standard library only, so the output is the same on every machine.

Run from anywhere: python3 icons/draw_icons.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

# The bolt on a 72-unit grid: upper point near the top centre, lower point near
# the bottom left; it covers columns 21..52 and rows 7..63 of the 72 px tray image.
BOLT = [(45.5, 7.5), (21.5, 41.0), (35.0, 41.0), (27.0, 63.5), (52.5, 29.0), (39.0, 29.0)]
SUBROWS = 16  # vertical samples per pixel; horizontal coverage is exact


def coverage(polygon, width, height):
    """Fraction of each pixel inside the polygon (even-odd rule)."""
    cov = [[0.0] * width for _ in range(height)]
    edges = list(zip(polygon, polygon[1:] + polygon[:1]))
    for row in range(height):
        line = cov[row]
        for s in range(SUBROWS):
            y = row + (s + 0.5) / SUBROWS
            xs = []
            for (x0, y0), (x1, y1) in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                a = max(a, 0.0)
                b = min(b, float(width))
                if b <= a:
                    continue
                ia, ib = int(a), min(int(b), width - 1)
                if ia == ib:
                    line[ia] += (b - a) / SUBROWS
                    continue
                line[ia] += (ia + 1 - a) / SUBROWS
                for i in range(ia + 1, ib):
                    line[i] += 1.0 / SUBROWS
                if ib < width:
                    line[ib] += (b - ib) / SUBROWS
    return [[min(c, 1.0) for c in line] for line in cov]


def scaled(polygon, factor, dx=0.0, dy=0.0):
    return [(x * factor + dx, y * factor + dy) for x, y in polygon]


def rounded_square(size, inset, radius, steps=24):
    lo, hi = inset, size - inset
    points = []
    for cx, cy, start in ((hi - radius, lo + radius, -90), (hi - radius, hi - radius, 0),
                          (lo + radius, hi - radius, 90), (lo + radius, lo + radius, 180)):
        for k in range(steps + 1):
            a = math.radians(start + 90 * k / steps)
            points.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    return points


def png(width, height, rgba_rows):
    """An 8-bit RGBA PNG: IHDR, one IDAT, IEND; filter 0 on every row."""
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def tray_icon(grey):
    """The bolt in one grey on transparent: black for light panels, white for dark ones."""
    cov = coverage(BOLT, 72, 72)
    rows = []
    for line in cov:
        row = []
        for c in line:
            row += [grey, grey, grey, round(c * 255)]
        rows.append(row)
    return png(72, 72, rows)


def app_icon(size):
    """White bolt on a blue rounded square."""
    scale = size / 72.0
    back = coverage(rounded_square(size, size * 0.04, size * 0.2), size, size)
    bolt = coverage(scaled(BOLT, scale * 0.9, size * 0.06, size * 0.02), size, size)
    blue = (37, 99, 235)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            a_back, a_bolt = back[y][x], bolt[y][x]
            # Bolt over background, both premultiplied, then back to straight alpha.
            alpha = a_bolt + a_back * (1 - a_bolt)
            if alpha <= 0:
                row += [0, 0, 0, 0]
                continue
            colour = [(255 * a_bolt + c * a_back * (1 - a_bolt)) / alpha for c in blue]
            row += [round(v) for v in colour] + [round(alpha * 255)]
        rows.append(row)
    return png(size, size, rows)


def ico(images):
    """An .ico whose entries are PNG images (sizes up to 256)."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory, data = b"", b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset + len(data))
        data += blob
    return header + directory + data


def c_array(name, blob):
    lines = []
    for i in range(0, len(blob), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in blob[i:i + 16]) + ",")
    return ("const unsigned char %s[] = {\n" % name) + "\n".join(lines) + "\n};\n"


def write(path, blob):
    with open(path, "wb") as out:
        out.write(blob)


def main():
    tray, tray_light = tray_icon(0), tray_icon(255)
    sizes = {s: app_icon(s) for s in (16, 32, 48, 64, 128, 256, 512)}
    write(os.path.join(HERE, "tray-72x72.png"), tray)
    write(os.path.join(HERE, "tray-light-72x72.png"), tray_light)
    write(os.path.join(HERE, "32x32.png"), sizes[32])
    write(os.path.join(HERE, "128x128.png"), sizes[128])
    write(os.path.join(HERE, "256x256.png"), sizes[256])
    write(os.path.join(HERE, "icon.png"), sizes[512])
    write(os.path.join(HERE, "icon.ico"), ico([(s, sizes[s]) for s in (256, 128, 64, 48, 32, 16)]))
    source = ("// Generated by icons/draw_icons.py; do not edit.\n"
              "#include \"tray/embedded_icons.h\"\n\n"
              "namespace {\n" + c_array("kTray", tray) + c_array("kTrayLight", tray_light) + c_array("kApp", sizes[128]) +
              "}  // namespace\n\n"
              "std::string_view tray_icon_png() {\n"
              "    return {reinterpret_cast<const char*>(kTray), sizeof kTray};\n}\n\n"
              "std::string_view tray_icon_light_png() {\n"
              "    return {reinterpret_cast<const char*>(kTrayLight), sizeof kTrayLight};\n}\n\n"
              "std::string_view app_icon_png() {\n"
              "    return {reinterpret_cast<const char*>(kApp), sizeof kApp};\n}\n")
    with open(os.path.join(ROOT, "shell", "tray", "embedded_icons.cpp"), "w") as out:
        out.write(source)


if __name__ == "__main__":
    main()
