"""Scans in black and white by a threshold per cell of a grid, as
morvask55-batch makes them, on NumPy arrays: binarize() an array, read() a
picture file, write() a 1-bit TIFF (Group 4) or PNG. morvask55.ocrmypdf is
a plugin that gives OCRmyPDF these levels."""
from ._morvask55 import binarize, read, write

__all__ = ["binarize", "read", "write"]
