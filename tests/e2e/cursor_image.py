#!/usr/bin/env python3
"""Prints what the X display's mouse cursor looks like now:

    cursor_image.py      ->  WIDTHxHEIGHT+XHOT+YHOT DIGEST

the cursor's size and hot spot, then a digest of its pixels. Two cursors that
look the same print the same line; the frames of an animated cursor (the wait
cursor) differ in the digest only. Reads the cursor image through the XFixes
extension of the display in $DISPLAY (libX11, libXfixes).
"""

import ctypes
import ctypes.util
import hashlib
import sys


class CursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short), ("y", ctypes.c_short),
        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong),
        ("name", ctypes.c_char_p),
    ]


def library(name):
    path = ctypes.util.find_library(name)
    if not path:
        sys.exit("cursor_image.py: lib%s is missing (Debian package lib%s)" % (name, name.lower()))
    return ctypes.CDLL(path)


def main():
    x11 = library("X11")
    xfixes = library("Xfixes")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XFree.argtypes = [ctypes.c_void_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(CursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cursor_image.py: cannot open the display")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("cursor_image.py: no cursor image")
    cursor = image.contents
    count = cursor.width * cursor.height
    # Each pixel is ARGB in the low 32 bits of an unsigned long.
    pixels = b"".join((cursor.pixels[i] & 0xFFFFFFFF).to_bytes(4, "little") for i in range(count))
    print("%dx%d+%d+%d %s" % (cursor.width, cursor.height, cursor.xhot, cursor.yhot,
                              hashlib.sha1(pixels).hexdigest()[:12]))
    x11.XFree(image)
    x11.XCloseDisplay(display)


if __name__ == "__main__":
    main()
