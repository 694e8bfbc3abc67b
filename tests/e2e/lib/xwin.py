#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The X11 side of the window tests, through libX11 itself (ctypes), so
that nothing but python3 is needed:

  xwin.py grab WINDOW FILE         the window's pixels as a binary PPM, as
                                   a PNG when FILE ends in .png, or as bare
                                   rrggbb bytes when it ends in .rgb (then
                                   the width and height are printed)
  xwin.py pixel WINDOW X,Y ...     the colours at window pixels, as rrggbb
  xwin.py close WINDOW             sends WM_DELETE_WINDOW, as a desktop's
                                   close button does
  xwin.py text WINDOW SCREEN ROW COL FONT [HEIGHT]
                                   status 0 when the window shows the 80 x 25
                                   text of the file SCREEN (a terminal's
                                   capture of the same screen) drawn with the
                                   8 x 16 font made from the 8 x 8 art in the
                                   source file FONT, pixel for pixel, the
                                   cursor at (ROW, COL) shown or not (it
                                   blinks); HEIGHT is the window's picture's
                                   rows, 480 (the frame) unless the strip's
                                   black rows stand below it
  xwin.py strip WINDOW FILE FONT [HEIGHT]
                                   status 0 when the window's picture (the
                                   frame and the strip's rows below it,
                                   HEIGHT rows in all, 528 unless given)
                                   shows below the frame the lines of the
                                   file FILE drawn with that font, light grey
                                   on black, pixel for pixel
  xwin.py rows WINDOW FILE FONT HEIGHT TOP
                                   the same for text rows anywhere in the
                                   picture of HEIGHT rows: a 16-pixel row a
                                   line of FILE from picture row TOP, as many
                                   rows as the file has lines
"""
import ctypes
import re
import sys

x11 = ctypes.CDLL("libX11.so.6")


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                     ctypes.POINTER(XWindowAttributes)]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                           ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XDestroyImage = None  # a macro in Xlib; the process ends soon anyway

d = x11.XOpenDisplay(None)
if not d:
    sys.exit("cannot open the display")


def image(win):
    """(width, height, rows of bytes rrggbb...) of the whole window."""
    a = XWindowAttributes()
    if not x11.XGetWindowAttributes(d, win, ctypes.byref(a)):
        sys.exit("no such window")
    img = x11.XGetImage(d, win, 0, 0, a.width, a.height, 0xFFFFFFFF, 2)  # ZPixmap
    if not img:
        sys.exit("cannot read the window's pixels")
    im = img.contents
    if im.bits_per_pixel != 32 or im.byte_order != 0:
        sys.exit("unexpected pixel layout: %d bits, byte order %d" % (im.bits_per_pixel, im.byte_order))
    raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    out = bytearray()
    for y in range(im.height):
        row = raw[y * im.bytes_per_line:y * im.bytes_per_line + 4 * im.width]
        rgb = bytearray(3 * im.width)
        rgb[0::3] = row[2::4]
        rgb[1::3] = row[1::4]
        rgb[2::3] = row[0::4]
        out += rgb
    return im.width, im.height, bytes(out)


def textfont(path):
    """The 8 x 16 font made from the 8 x 8 art in the source file path: each
    glyph a blank row on top, rows 0 to 6 twice each, the descender row 7
    once."""
    art = re.findall(r'\{  // 0x([0-9A-F]{2}) .*?\n((?:\s*"[.#]{8}",\n){8})\s*\}', open(path).read())
    if len(art) != 95:
        sys.exit("font art not found in " + path)
    font = {}
    for code, body in art:
        g = re.findall(r'"([.#]{8})"', body)
        font[int(code, 16)] = ["." * 8] + [g[r // 2] for r in range(14)] + [g[7]]
    return font


cmd, win = sys.argv[1], int(sys.argv[2], 0)
if cmd == "grab":
    w, h, px = image(win)
    with open(sys.argv[3], "wb") as f:
        if sys.argv[3].endswith(".png"):
            import struct
            import zlib

            def chunk(t, b):
                return struct.pack(">I", len(b)) + t + b + struct.pack(">I", zlib.crc32(t + b) & 0xffffffff)
            raw = b"".join(b"\0" + px[y * 3 * w:(y + 1) * 3 * w] for y in range(h))
            f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
                    chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        elif sys.argv[3].endswith(".rgb"):
            f.write(px)
            print(w, h)
        else:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + px)
elif cmd == "pixel":
    out = []
    for spot in sys.argv[3:]:
        x, y = (int(v) for v in spot.split(","))
        img = x11.XGetImage(d, win, x, y, 1, 1, 0xFFFFFFFF, 2)
        if not img:
            sys.exit("cannot read the window's pixels")
        b = ctypes.string_at(img.contents.data, 4)
        out.append("%02x%02x%02x" % (b[2], b[1], b[0]))
    print(" ".join(out))
elif cmd == "close":
    ev = XEvent()
    ev.xclient.type = 33  # ClientMessage
    ev.xclient.window = win
    ev.xclient.message_type = x11.XInternAtom(d, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x11.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
    ev.xclient.l[1] = 0  # CurrentTime
    if not x11.XSendEvent(d, win, 0, 0, ctypes.byref(ev)):
        sys.exit("cannot send the close request")
    x11.XFlush(d)
elif cmd in ("strip", "rows"):
    lines = open(sys.argv[3], encoding="latin-1").read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    font = textfont(sys.argv[4])
    height = int(sys.argv[5]) if len(sys.argv) > 5 else 528
    # The strip: every row below the frame; rows: the lines' own, from TOP.
    top = 480 if cmd == "strip" else int(sys.argv[6])
    count = height - 480 if cmd == "strip" else 16 * len(lines)
    w, h, px = image(win)
    sc = min(w // 640, h // height)
    ox, oy = (w - 640 * sc) // 2, (h - height * sc) // 2
    grey, black = bytes.fromhex("aaaaaa"), bytes.fromhex("000000")
    # The rows as they should be, then each window pixel of them.
    rows = [bytearray(640) for _ in range(count)]
    for r, line in enumerate(lines):
        for c, ch in enumerate(line[:80]):
            g = font.get(ord(ch))
            if g is None:
                continue
            for y in range(16):
                for x in range(8):
                    if g[y][x] == "#":
                        rows[16 * r + y][8 * c + x] = 1
    for y, row in enumerate(rows):
        wy = oy + (top + y) * sc
        got = px[3 * (wy * w + ox):3 * (wy * w + ox + 640 * sc)]
        want = b"".join((grey if v else black) * sc for v in row)
        if got != want:
            for x in range(640 * sc):
                if got[3 * x:3 * x + 3] != want[3 * x:3 * x + 3]:
                    print("%s pixel %d,%d (window %d,%d) is %s, not %s" %
                          (cmd, x // sc, top + y, ox + x, wy, got[3 * x:3 * x + 3].hex(), want[3 * x:3 * x + 3].hex()))
                    break
            sys.exit(1)
    print("%d lines at scale %d match" % (len(lines), sc))
    sys.exit(0)
elif cmd == "text":
    lines = open(sys.argv[3], encoding="latin-1").read().split("\n")[:25]
    lines = [(l + " " * 80)[:80] for l in lines + [""] * (25 - len(lines))]
    crow, ccol = int(sys.argv[4]), int(sys.argv[5])
    font = textfont(sys.argv[6])
    height = int(sys.argv[7]) if len(sys.argv) > 7 else 480
    # The frame the text should make: colour 7 on 0, 640 x 400 in the middle
    # of 640 x 480.
    frame = [bytearray(640) for _ in range(480)]
    for r, line in enumerate(lines):
        for c, ch in enumerate(line):
            g = font.get(ord(ch))
            if g is None:
                continue
            for y in range(16):
                for x in range(8):
                    if g[y][x] == "#":
                        frame[40 + 16 * r + y][8 * c + x] = 1
    w, h, px = image(win)
    sc = min(w // 640, h // height)
    ox, oy = (w - 640 * sc) // 2, (h - height * sc) // 2
    grey, black = bytes.fromhex("aaaaaa"), bytes.fromhex("000000")

    def picture(cursor):
        """The whole window as it should be: the frame scaled, centred on
        black, the strip's rows below it black."""
        rows = []
        blank = black * w
        rows += [blank] * oy
        for y in range(480):
            f = frame[y]
            if cursor and 40 + 16 * crow + 14 <= y < 40 + 16 * crow + 16:
                f = bytearray(f)
                f[8 * ccol:8 * ccol + 8] = b"\x01" * 8
            row = b"".join((grey if v else black) * sc for v in f)
            row = black * ox + row + black * (w - ox - 640 * sc)
            rows += [row] * sc
        rows += [blank] * (h - oy - 480 * sc)
        return b"".join(rows)

    for cursor in (False, True):
        if picture(cursor) == px:
            print("scale %d at %d,%d, cursor %s" % (sc, ox, oy, "on" if cursor else "off"))
            sys.exit(0)
    want = picture(False)
    for i in range(0, len(px), 3):
        if px[i:i + 3] != want[i:i + 3]:
            x, y = (i // 3) % w, (i // 3) // w
            print("window pixel %d,%d (frame %d,%d) is %s, not %s" %
                  (x, y, (x - ox) // sc, (y - oy) // sc, px[i:i + 3].hex(), want[i:i + 3].hex()))
            break
    sys.exit(1)
else:
    sys.exit("unknown command " + cmd)
