"""Writes a small folder of scans of text pages, as a person's first book
would have: A4 pages at a given resolution, lit unevenly, as grey and RGB PNG,
LZW TIFF of two pages, baseline JPEG and 24-bit BMP, under names with spaces
and letters beyond ASCII, numbered so that a plain sort by name ("10" before
"2") is not the book's order. Page N of the book holds 20 + 2 N lines of
text, so its ink tells it from the others.

  make_scans.py FOLDER [DPI]

Prints one line for each file in the book's order: its name and its pages.
"""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards "
         "box and quiz the jolly grocer of the old market hall").split()


def page(dpi, number):
    """Page `number` of the book, A4: paper lit unevenly, dark ink."""
    width, height = round(210 / 25.4 * dpi), round(297 / 25.4 * dpi)  # 2480 x 3508 at 300 dpi
    rng = random.Random(number)
    # Paper from 235 at the top left to 185 at the bottom right, with grain.
    down = Image.linear_gradient("L")
    picture = Image.blend(down, down.transpose(Image.Transpose.ROTATE_270), 0.5).resize((width, height))
    picture = picture.point(lambda v: 235 - v * 50 // 255)
    grain = Image.effect_noise((width, height), 6)
    picture = Image.blend(picture, grain.point(lambda v: v * 210 // 255), 0.15)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.truetype(FONT, max(8, dpi // 7))
    margin, line = dpi * 3 // 4, dpi // 4
    for y in range(margin, margin + (20 + 2 * number) * line, line):
        text = " ".join(rng.choice(WORDS) for _ in range(14))
        draw.text((margin, y), text, fill=40 + rng.randrange(20), font=font)
    return picture


def main():
    folder = sys.argv[1]
    dpi = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    os.makedirs(folder, exist_ok=True)
    pages = iter(range(1, 100))
    resolution = {"dpi": (dpi, dpi)}
    for name in ["скан 1.png", "скан 2.tif", "скан 3.jpg", "скан 4.bmp", "скан 10.png"]:
        path = os.path.join(folder, name)
        first = page(dpi, next(pages))
        count = 1
        if name == "скан 1.png":
            first.save(path, **resolution)  # grey
        elif name.endswith(".tif"):
            second = page(dpi, next(pages))
            first.convert("RGB").save(path, compression="tiff_lzw", save_all=True,
                                      append_images=[second.convert("RGB")], **resolution)
            count = 2
        elif name.endswith(".jpg"):
            first.convert("RGB").save(path, quality=90, **resolution)
        else:
            first.convert("RGB").save(path, **resolution)
        print(f"{name}\t{count}")


if __name__ == "__main__":
    main()
