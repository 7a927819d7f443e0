"""The quality benchmark's degraded pages as a colour scanner gives them."""
import numpy
from PIL import Image

import pages  # bench/quality


def colour_scan(spec_index):
    """Test page `spec_index` of bench/quality, tinted warm as paper scans in
    colour, as an RGB image; and its known text."""
    _, text, _, grey = pages.make_page(spec_index, pages.TEST_PAGES[spec_index])
    g = grey.astype(numpy.float64)
    rgb = numpy.dstack([g, g * 0.96, g * 0.86 + 6]).clip(0, 255).astype(numpy.uint8)
    return Image.fromarray(rgb), text
