#!/usr/bin/env python3
"""Says whether a screenshot of the main window's client area shows the banner.

    banner_pixels.py CLIENT_PNG BANNER_PNG DPI

The banner is drawn from the client area's top-left corner at DPI / 96 of its
size. The rows above the labels that lie over it are compared with the banner
(enlarged by ImageMagick above 96 DPI) and with the window background, read
from the client area's bottom-right corner. At 96 DPI nearly every pixel must
be the banner's own; above it, where the enlarging filters differ, the area
must be far closer to the banner than to the background. Each picture the
banner's drawing places (the shield, resources/icon.svg) is drawn alone at
the DPI's size and compared with its place in the screenshot, so that a
banner built without it, which matches its own rendering, fails too. Prints
the figures and exits with 1 when the banner or a picture in it is not there.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
import generate  # noqa: E402  (the banner's drawing and its placed pictures)

FREE_ROWS = 60  # the labels over the banner start at row 64


def mul_div(value, dpi):
    return (value * dpi + 48) // 96


def rgb(path, *options, channels="rgb"):
    """(width, height, bytes) of the picture, 8 bits per channel, after the ImageMagick options."""
    size = subprocess.run(["convert", path, *options, "-format", "%w %h", "info:"],
                          check=True, stdout=subprocess.PIPE, text=True).stdout.split()
    pixels = subprocess.run(["convert", path, *options, "-depth", "8", channels + ":-"],
                            check=True, stdout=subprocess.PIPE).stdout
    return int(size[0]), int(size[1]), pixels


def placed_pictures_shown(shot_path, dpi):
    """Whether each picture the banner places shows at its place in the screenshot."""
    width, height, pixels = rgb(shot_path, channels="rgba")
    shot = generate.Image(width, height, pixels)
    program = generate.renderer()
    shown = True
    for href, left, top, side_x, side_y in generate.placed_pictures(generate.BANNER_SOURCE):
        picture = generate.render(program, href, mul_div(side_x, dpi), mul_div(side_y, dpi))
        distance = generate.picture_distance(shot, picture, mul_div(left, dpi), mul_div(top, dpi))
        print("%s in the banner at %d DPI: mean difference %.1f from it drawn alone"
              % (href, dpi, distance))
        shown = shown and distance <= generate.PLACED_PICTURE_TOLERANCE
    return shown


def main(shot_path, banner_path, dpi):
    width, height = (mul_div(side, dpi) for side in generate.BANNER_SIZE)
    shot_width, shot_height, shot = rgb(shot_path)
    _, _, banner = rgb(banner_path, "-background", "none", "-resize", "%dx%d!" % (width, height))
    corner = 3 * (shot_width * shot_height - 1)
    background = shot[corner:corner + 3]
    rows = min(mul_div(FREE_ROWS, dpi), height, shot_height)
    columns = min(width, shot_width)
    same = 0
    to_banner = 0
    to_background = 0
    for y in range(rows):
        for x in range(columns):
            at_shot = 3 * (y * shot_width + x)
            at_banner = 3 * (y * width + x)
            seen = shot[at_shot:at_shot + 3]
            wanted = banner[at_banner:at_banner + 3]
            off = max(abs(a - b) for a, b in zip(seen, wanted))
            same += off <= 2
            to_banner += sum(abs(a - b) for a, b in zip(seen, wanted))
            to_background += sum(abs(a - b) for a, b in zip(seen, background))
    count = rows * columns
    share = same / count
    banner_distance = to_banner / (3 * count)
    background_distance = to_background / (3 * count)
    print("banner at %d DPI: %dx%d compared, %.2f%% pixels the banner's own, mean difference "
          "%.1f from the banner and %.1f from the background %s"
          % (dpi, columns, rows, 100 * share, banner_distance, background_distance, background.hex()))
    if dpi == 96:
        shown = share >= 0.995
    else:
        shown = banner_distance <= 12 and background_distance >= 4 * banner_distance
    shown = placed_pictures_shown(shot_path, dpi) and shown
    return 0 if shown else 1


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
