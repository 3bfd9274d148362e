#!/usr/bin/env python3
"""Renders the program's pictures from their SVG drawings.

    generate.py OUTDIR

writes OUTDIR/banner.png (the 359 x 83 main window banner) and
OUTDIR/mirvatol.ico (MAINICON: 256, 128, 64, 48, 32 and 16 pixels, 32 bits
with alpha). rsvg-convert draws the pictures (RSVG_CONVERT names another copy);
everything else is the Python standard library. The banner's title needs the
WenQuanYi Micro Hei font. The banner draws the icon through an <image>
element, which rsvg-convert leaves out, silently, without the MIME database
(shared-mime-info) and the SVG loader of gdk-pixbuf (librsvg2-common): the
rendered banner is checked to hold each such picture.

Inside the icon the three large images are PNG streams, which Windows reads
from Vista on; the three small ones, the sizes XP's shell uses, are 32-bit
DIBs with an AND mask. This keeps the icon small: the 128-pixel image as a
DIB would take 66 KiB instead of 7, the 64-pixel one 16 KiB instead of 3.
"""

import os
import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ElementTree
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

BANNER_SOURCE = "banner.svg"
BANNER_SIZE = (359, 83)

# Icon images, largest first: size in pixels, drawing, stored as PNG?
ICON_IMAGES = [
    (256, "icon.svg", True),
    (128, "icon.svg", True),
    (64, "icon.svg", True),
    (48, "icon.svg", False),
    (32, "icon-32.svg", False),
    (16, "icon-16.svg", False),
]

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

SVG = "{http://www.w3.org/2000/svg}"
XLINK_HREF = "{http://www.w3.org/1999/xlink}href"

# How far, on average over a placed picture's opaque pixels, the rendered
# drawing may stray from the picture drawn alone (0..255 per channel). A
# picture that is drawn comes within 1; one that is left out, over the
# banner's light panel, lies some 100 off.
PLACED_PICTURE_TOLERANCE = 12


class Image:
    """Straight-alpha RGBA pixels, rows top to bottom."""

    def __init__(self, width, height, rgba):
        self.width = width
        self.height = height
        self.rgba = rgba  # bytes, 4 per pixel

    def opaque(self):
        return all(a == 255 for a in self.rgba[3::4])


def fail(message):
    sys.exit("generate.py: " + message)


# --- PNG reading and writing -------------------------------------------------

def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def unfilter(data, width, height, bpp):
    stride = width * bpp
    out = bytearray()
    prior = bytearray(stride)
    pos = 0
    for _ in range(height):
        kind = data[pos]
        row = bytearray(data[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        if kind == 1:
            for i in range(bpp, stride):
                row[i] = (row[i] + row[i - bpp]) & 0xFF
        elif kind == 2:
            for i in range(stride):
                row[i] = (row[i] + prior[i]) & 0xFF
        elif kind == 3:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + ((left + prior[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                left = row[i - bpp] if i >= bpp else 0
                upleft = prior[i - bpp] if i >= bpp else 0
                row[i] = (row[i] + paeth(left, prior[i], upleft)) & 0xFF
        elif kind != 0:
            fail("unknown PNG filter %d" % kind)
        out += row
        prior = row
    return bytes(out)


def read_png(blob):
    if not blob.startswith(PNG_SIGNATURE):
        fail("renderer did not produce a PNG")
    pos = len(PNG_SIGNATURE)
    idat = bytearray()
    header = None
    while pos < len(blob):
        length, kind = struct.unpack(">I4s", blob[pos:pos + 8])
        body = blob[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if header is None:
        fail("PNG without a header")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        fail("unexpected PNG format (depth %d, colour type %d)" % (depth, colour))
    bpp = 4 if colour == 6 else 3
    pixels = unfilter(zlib.decompress(bytes(idat)), width, height, bpp)
    if bpp == 3:
        rgba = bytearray(width * height * 4)
        rgba[0::4], rgba[1::4], rgba[2::4] = pixels[0::3], pixels[1::3], pixels[2::3]
        rgba[3::4] = b"\xff" * (width * height)
        pixels = bytes(rgba)
    return Image(width, height, pixels)


def filter_row(kind, row, prior, bpp):
    if kind == 0:
        return row
    out = bytearray(len(row))
    for i in range(len(row)):
        left = row[i - bpp] if i >= bpp else 0
        if kind == 1:
            predicted = left
        elif kind == 2:
            predicted = prior[i]
        elif kind == 3:
            predicted = (left + prior[i]) >> 1
        else:
            predicted = paeth(left, prior[i], prior[i - bpp] if i >= bpp else 0)
        out[i] = (row[i] - predicted) & 0xFF
    return bytes(out)


def encode_png(image):
    """The smallest of a few filter choices, with only the chunks needed."""
    if image.opaque():
        colour, bpp = 2, 3
        pixels = bytearray(image.width * image.height * 3)
        pixels[0::3], pixels[1::3], pixels[2::3] = \
            image.rgba[0::4], image.rgba[1::4], image.rgba[2::4]
    else:
        colour, bpp = 6, 4
        pixels = image.rgba
    stride = image.width * bpp
    rows = [bytes(pixels[y * stride:(y + 1) * stride]) for y in range(image.height)]
    candidates = {}  # per row: filter kind -> filtered bytes
    prior = bytes(stride)
    for y, row in enumerate(rows):
        candidates[y] = {k: filter_row(k, row, prior, bpp) for k in range(5)}
        prior = row

    def cost(filtered):
        return sum(b if b < 128 else 256 - b for b in filtered)

    strategies = [[k] * image.height for k in range(5)]
    strategies.append([min(range(5), key=lambda k: cost(candidates[y][k]))
                       for y in range(image.height)])
    best = None
    for choice in strategies:
        raw = b"".join(bytes([k]) + candidates[y][k] for y, k in enumerate(choice))
        packed = zlib.compress(raw, 9)
        if best is None or len(packed) < len(best):
            best = packed

    def chunk(kind, body):
        return (struct.pack(">I", len(body)) + kind + body
                + struct.pack(">I", zlib.crc32(kind + body)))

    return (PNG_SIGNATURE
            + chunk(b"IHDR", struct.pack(">IIBBBBB", image.width, image.height, 8, colour, 0, 0, 0))
            + chunk(b"IDAT", best)
            + chunk(b"IEND", b""))


# --- ICO writing -------------------------------------------------------------

def encode_dib(image):
    """BITMAPINFOHEADER, bottom-up BGRA pixels, then the AND mask."""
    w, h = image.width, image.height
    mask_stride = ((w + 31) // 32) * 4
    colour = bytearray()
    mask = bytearray()
    for y in reversed(range(h)):
        row = image.rgba[y * w * 4:(y + 1) * w * 4]
        bgra = bytearray(row)
        bgra[0::4], bgra[2::4] = row[2::4], row[0::4]
        colour += bgra
        bits = bytearray(mask_stride)
        for x in range(w):
            if row[x * 4 + 3] == 0:
                bits[x >> 3] |= 0x80 >> (x & 7)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, w, 2 * h, 1, 32, 0,
                         len(colour) + len(mask), 0, 0, 0, 0)
    return header + bytes(colour) + bytes(mask)


def encode_ico(entries):
    """entries: (size, encoded image) in directory order."""
    directory = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    body = b""
    for size, data in entries:
        side = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        body += data
    return directory + body


# --- rendering ---------------------------------------------------------------

def renderer():
    program = shutil.which(os.environ.get("RSVG_CONVERT") or "rsvg-convert")
    if not program:
        fail("rsvg-convert not found (Debian package librsvg2-bin)")
    return program


def render(program, source, width, height):
    result = subprocess.run(
        [program, "--width", str(width), "--height", str(height),
         os.path.join(HERE, source)],
        stdout=subprocess.PIPE, check=True)
    image = read_png(result.stdout)
    if (image.width, image.height) != (width, height):
        fail("%s rendered at %dx%d, not %dx%d"
             % (source, image.width, image.height, width, height))
    return image


def check_fonts(source):
    """A missing font would silently fall back to one without the title's glyphs."""
    if not shutil.which("fc-list"):
        fail("fc-list not found: install the Debian package fontconfig")
    with open(os.path.join(HERE, source), encoding="utf-8") as drawing:
        wanted = set(re.findall(r'font-family="([^"]+)"', drawing.read()))
    installed = subprocess.run(["fc-list", ":", "family"], stdout=subprocess.PIPE,
                               check=True, text=True).stdout
    families = {name for line in installed.splitlines() for name in line.split(",")}
    for family in sorted(wanted - families):
        fail("font '%s' not installed (Debian package fonts-wqy-microhei)" % family)


def placed_pictures(source):
    """The drawings that source places with <image>: (file, x, y, width, height)."""
    root = ElementTree.parse(os.path.join(HERE, source)).getroot()
    pictures = []
    for element in root.iter(SVG + "image"):
        href = element.get(XLINK_HREF) or element.get("href")
        box = [int(float(element.get(name, "0"))) for name in ("x", "y", "width", "height")]
        pictures.append((href, *box))
    return pictures


def picture_distance(image, picture, left, top):
    """Mean difference of image's pixels from picture's opaque ones placed at left, top."""
    total = count = 0
    for y in range(picture.height):
        for x in range(picture.width):
            at = 4 * (y * picture.width + x)
            if picture.rgba[at + 3] != 255:
                continue
            there = 4 * ((top + y) * image.width + left + x)
            total += sum(abs(picture.rgba[at + c] - image.rgba[there + c]) for c in range(3))
            count += 1
    return total / (3 * count) if count else 0.0


def check_placed_pictures(program, source, image):
    """Fails unless every drawing that source places shows in its rendering."""
    for href, left, top, width, height in placed_pictures(source):
        picture = render(program, href, width, height)
        distance = picture_distance(image, picture, left, top)
        if distance > PLACED_PICTURE_TOLERANCE:
            fail("%s was rendered without %s (mean difference %.1f): rsvg-convert needs the "
                 "Debian packages librsvg2-common and shared-mime-info to draw it"
                 % (source, href, distance))


def write(path, data):
    with open(path, "wb") as out:
        out.write(data)


def main(argv):
    if len(argv) != 2:
        sys.exit("usage: generate.py OUTDIR")
    outdir = argv[1]
    os.makedirs(outdir, exist_ok=True)
    program = renderer()
    check_fonts(BANNER_SOURCE)

    banner = render(program, BANNER_SOURCE, *BANNER_SIZE)
    check_placed_pictures(program, BANNER_SOURCE, banner)
    write(os.path.join(outdir, "banner.png"), encode_png(banner))

    entries = []
    for size, source, as_png in ICON_IMAGES:
        image = render(program, source, size, size)
        entries.append((size, encode_png(image) if as_png else encode_dib(image)))
    write(os.path.join(outdir, "mirvatol.ico"), encode_ico(entries))


if __name__ == "__main__":
    main(sys.argv)
