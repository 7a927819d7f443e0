"""Writes a small book of scans with planted faults for the batch's report:
text pages as tests/install/make_scans.py makes them (A4 at 60 dpi, so each
is quick), among them a blank page, a negative page, a page of another size,
a source without a resolution, a corrupt file and a file of another kind,
under names with blanks, quotes, '<', '&', a comma and letters beyond ASCII;
and the settings of its first page (page1.json).

  report_book.py FOLDER [small]

"small" writes the screenshot's book instead: eight pages, two of them bad
(a blank page and a negative page). Prints, for each file in the book's
order, its name and the warnings its card must carry (blank-separated ids).
"""
import json
import os
import sys

from PIL import Image, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "install"))
from make_scans import page  # noqa: E402

DPI = 60
RESOLUTION = {"dpi": (DPI, DPI)}


def write(folder, name, kind, number):
    path = os.path.join(folder, name)
    text = page(DPI, number)
    if kind == "page":
        text.save(path, **RESOLUTION)
    elif kind == "tiff":
        text.save(path, compression="tiff_lzw", **RESOLUTION)
    elif kind == "jpeg":
        text.convert("RGB").save(path, quality=90, **RESOLUTION)
    elif kind == "bmp":
        text.convert("RGB").save(path, **RESOLUTION)
    elif kind == "blank":
        Image.new("L", text.size, 230).save(path, **RESOLUTION)
    elif kind == "negative":
        ImageOps.invert(text).save(path, **RESOLUTION)
    elif kind == "wide":
        text.transpose(Image.Transpose.ROTATE_90).save(path, **RESOLUTION)
    elif kind == "no resolution":
        text.save(path)
    elif kind == "corrupt":
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + b"not a picture" * 10)
    elif kind == "other kind":
        with open(path, "w", encoding="utf-8") as out:
            out.write("notes on the book\n")
    return text.size


BOOK = [  # name, kind, warnings
    ("page 1.png", "page", ""),
    ('page 2 "quoted" <&> é.png', "page", ""),
    ("page 3 blank.png", "blank", "blank-or-ink"),
    ("page 4, comma.tif", "tiff", ""),
    ("page 5 negative.png", "negative", "blank-or-ink ink-far"),
    ("page 6 wide.png", "wide", "size region"),
    ("page 7 no resolution.png", "no resolution", "no-resolution"),
    ("page 8 broken.png", "corrupt", "failed"),
    ("page 9 ü.jpg", "jpeg", ""),
    ("page 10.bmp", "bmp", ""),
    ("notes.txt", "other kind", "left-out"),
]

SMALL = [
    ("page 1.png", "page", ""),
    ("page 2.png", "page", ""),
    ("page 3.png", "page", ""),
    ("page 4.png", "blank", "blank-or-ink"),
    ("page 5.png", "page", ""),
    ("page 6.png", "negative", "blank-or-ink ink-far"),
    ("page 7.png", "page", ""),
    ("page 8.png", "page", ""),
]


def main():
    folder = sys.argv[1]
    book = SMALL if len(sys.argv) > 2 and sys.argv[2] == "small" else BOOK
    scans = os.path.join(folder, "scans")
    os.makedirs(scans, exist_ok=True)
    size = None
    for number, (name, kind, warnings) in enumerate(book, 1):
        written = write(scans, name, kind, number)
        size = size or written
        print(f"{name}\t{warnings}")
    width, height = size
    settings = {"format": "morvask55-settings", "version": 1, "x1": "1", "y1": "1", "x2": str(width),
                "y2": str(height), "level1": "150", "per_mille": "300", "object_colour": 255,
                "picture_width": width, "picture_height": height}
    with open(os.path.join(folder, "page1.json"), "w", encoding="utf-8") as out:
        json.dump(settings, out)


if __name__ == "__main__":
    main()
