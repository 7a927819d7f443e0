"""Writes a small folder of scans of text pages, as a person's first book
would have: A4 pages at a given resolution, lit unevenly, as grey and RGB PNG,
LZW TIFF (one of two pages), baseline JPEG and 24-bit BMP, under names with
spaces and letters beyond ASCII.

  make_scans.py FOLDER [DPI]

Prints one line for each file: its name and its pages.
"""
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf"
WORDS = ("the quick brown fox jumps over a lazy dog while seven wizards "
         "box and quiz the jolly grocer of the old market hall").split()


def page(dpi, seed):
    """One A4 page of text: paper lit from the top left, dark ink."""
    width, height = round(8.27 * dpi), round(11.69 * dpi)
    rng = random.Random(seed)
    # Paper from 235 at the top left to 185 at the bottom right, with grain.
    down = Image.linear_gradient("L")
    picture = Image.blend(down, down.transpose(Image.Transpose.ROTATE_270), 0.5).resize((width, height))
    picture = picture.point(lambda v: 235 - v * 50 // 255)
    grain = Image.effect_noise((width, height), 6)
    picture = Image.blend(picture, grain.point(lambda v: v * 210 // 255), 0.15)
    draw = ImageDraw.Draw(picture)
    font = ImageFont.truetype(FONT, max(8, dpi // 7))
    margin, line = dpi * 3 // 4, dpi // 4
    for y in range(margin, height - margin, line):
        text = " ".join(rng.choice(WORDS) for _ in range(14))
        draw.text((margin, y), text, fill=40 + rng.randrange(20), font=font)
    return picture


def main():
    folder = sys.argv[1]
    dpi = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    os.makedirs(folder, exist_ok=True)
    pages = iter(range(1, 100))
    names = ["page 01.png", "страница 02.tif", "book 03.tif", "page 04.jpg", "café 05.png", "page 06.bmp"]
    for name in names:
        path = os.path.join(folder, name)
        first = page(dpi, next(pages))
        count = 1
        if name.endswith(".png") and name.startswith("page"):
            first.save(path, dpi=(dpi, dpi))  # grey
        elif name.endswith(".png"):
            first.convert("RGB").save(path, dpi=(dpi, dpi))
        elif name.startswith("book"):
            second = page(dpi, next(pages))
            first.convert("RGB").save(path, compression="tiff_lzw", dpi=(dpi, dpi), save_all=True,
                                      append_images=[second.convert("RGB")])
            count = 2
        elif name.endswith(".tif"):
            first.save(path, compression="tiff_lzw", dpi=(dpi, dpi))
        elif name.endswith(".jpg"):
            first.convert("RGB").save(path, quality=90, dpi=(dpi, dpi))
        else:
            first.convert("RGB").save(path, dpi=(dpi, dpi))
        print(f"{name}\t{count}")


if __name__ == "__main__":
    main()
