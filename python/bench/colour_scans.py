"""The quality benchmark's degraded pages as a colour scanner gives them."""
import tempfile

import numpy
from PIL import Image

import pages  # bench/quality

# The kinds of page the OCR benchmark scans: one for each fault a scan has.
OCR_KINDS = ["gradient", "vignette", "shadow-narrow", "low-contrast", "noise", "blur", "fading-ink", "texture",
             "combined"]


def colour_scan(kind, seed=1):
    """A page of `kind` from bench/quality, tinted warm as paper scans in
    colour, as an RGB image; and its known text."""
    with tempfile.TemporaryDirectory() as folder:
        page = pages.Page(kind, seed, folder)
        grey = pages.grey_of(page.path)
    g = grey.astype(numpy.float64)
    rgb = numpy.dstack([g, g * 0.96, g * 0.86 + 6]).clip(0, 255).astype(numpy.uint8)
    return Image.fromarray(rgb), page.text
