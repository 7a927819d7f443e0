"""The ink share of each page of black and white results, read by Pillow (not
by the program that wrote them): the share of its pixels that are black.

  ink_share.py FILE...

Prints "FILE<TAB>PAGE<TAB>SHARE IN PER CENT" a line, pages from 1. Fails on a
file that is not a picture or holds a pixel neither black nor white.
"""
import sys

from PIL import Image, ImageSequence


def main():
    status = 0
    for path in sys.argv[1:]:
        with Image.open(path) as picture:
            for number, frame in enumerate(ImageSequence.Iterator(picture), 1):
                grey = frame.convert("L")
                histogram = grey.histogram()
                total = grey.width * grey.height
                if histogram[0] + histogram[255] != total:
                    print(f"{path}: page {number} is not black and white", file=sys.stderr)
                    status = 1
                print(f"{path}\t{number}\t{100.0 * histogram[0] / total:.2f}")
    return status


if __name__ == "__main__":
    sys.exit(main())
