"""Scans in black and white by a threshold per cell of a grid, as
morvask55-batch makes them, on NumPy arrays: binarize() an array, read() a
picture file, write() a 1-bit TIFF (Group 4) or PNG. morvask55.ocrmypdf is
a plugin that gives OCRmyPDF these levels."""
import functools

from . import _morvask55


def _plain(function):
    """The extension's function as a Python one of the same signature and
    docstring: help() names pybind11's functions as methods of a capsule."""
    @functools.wraps(function)
    def call(*args, **kwargs):
        return function(*args, **kwargs)
    call.__module__, call.__qualname__ = __name__, function.__name__
    return call


binarize = _plain(_morvask55.binarize)
read = _plain(_morvask55.read)
write = _plain(_morvask55.write)

__all__ = ["binarize", "read", "write"]
