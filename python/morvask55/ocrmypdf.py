"""OCRmyPDF plugin: the page that Tesseract reads binarized by morvask55's
automatic levels per cell instead of one global level.

    ocrmypdf --plugin morvask55.ocrmypdf in.pdf out.pdf

Options (after --plugin):
  --morvask55-grid otsu|auto   the cells' levels (otsu, the default: each
                               cell's own)
  --morvask55-cells N          cells a side (27)
  --morvask55-no-smooth        a level per cell, not interpolated between
                               the cells' centres
  --morvask55-paper white|black
  --morvask55-level1 TEXT      level 1 (the page's own by default)
  --morvask55-page             the 1-bit page goes into the output PDF too,
                               in place of the scan's picture (CCITT Group 4),
                               as OCRmyPDF's own --clean-final does with its
                               cleaned page: so a colour scan becomes a small
                               black and white PDF

A bad option value is refused before any page is read, with the message of
morvask55-batch.
"""
import logging
from pathlib import Path

import numpy
from PIL import Image

from ocrmypdf import hookimpl
from ocrmypdf.exceptions import BadArgsError

import morvask55

log = logging.getLogger(__name__)

# The picture modes whose pixels binarize takes as they are.
_DIRECT_MODES = {"L", "RGB", "RGBA", "I;16"}


@hookimpl
def add_options(parser):
    group = parser.add_argument_group(
        "morvask55", "The page Tesseract reads binarized by a threshold per cell (morvask55)")
    group.add_argument("--morvask55-grid", metavar="otsu|auto", default="otsu",
                       help="each cell's own automatic level (otsu, the default) or the analysis's grid (auto)")
    group.add_argument("--morvask55-cells", metavar="N", type=int, default=27,
                       help="cells a side, 1 to 99 (default 27)")
    group.add_argument("--morvask55-no-smooth", dest="morvask55_smooth", action="store_false",
                       help="one level per cell, not interpolated between the cells' centres")
    group.add_argument("--morvask55-paper", metavar="white|black", default="white",
                       help="white: dark ink on white paper (the default); black: white ink on black")
    group.add_argument("--morvask55-level1", metavar="TEXT", default=None,
                       help="level 1 (default: the page's own, the lowest of the cells' levels beside the strips "
                            "they do not reach)")
    group.add_argument("--morvask55-page", action="store_true",
                       help="put the 1-bit page into the output PDF as well (CCITT Group 4), in place of "
                            "the scan's picture")


def _binarize_options(options):
    return dict(grid=options.morvask55_grid, cells=options.morvask55_cells, smooth=options.morvask55_smooth,
                paper=options.morvask55_paper, level1=options.morvask55_level1, whole_picture=True)


@hookimpl
def check_options(options):
    # The batch's own checks, on a picture of one pixel.
    try:
        morvask55.binarize(numpy.zeros((1, 1), numpy.uint8), **_binarize_options(options))
    except (ValueError, TypeError) as error:
        raise BadArgsError(f"morvask55: {error}") from None
    if options.morvask55_page:
        if options.redo_ocr:
            raise BadArgsError("--morvask55-page is not compatible with --redo-ocr")
        # The whole page rasterized, as --clean-final and --deskew ask for it.
        options.lossless_reconstruction = False


def binarized(image, options):
    """A PIL image binarized by the options, as a 1-bit PIL image of the same
    size and resolution."""
    if image.mode not in _DIRECT_MODES:
        image = image.convert("RGBA" if "A" in image.mode or "transparency" in image.info else "RGB")
    pixels = numpy.asarray(image)
    result = Image.fromarray(morvask55.binarize(pixels, boolean=True, **_binarize_options(options)))
    result.info.update({k: v for k, v in image.info.items() if k == "dpi"})
    return result


@hookimpl
def filter_ocr_image(page, image):
    log.debug("binarizing the page for OCR")
    return binarized(image, page.options)


@hookimpl
def filter_page_image(page, image_filename):
    if not page.options.morvask55_page:
        return image_filename
    pixels, resolution, _ = morvask55.read(image_filename)
    if resolution is None:
        with Image.open(image_filename) as image:
            resolution = image.info.get("dpi")
    output = Path(image_filename).with_name(Path(image_filename).stem + "_morvask55.tif")
    ink = morvask55.binarize(pixels, **_binarize_options(page.options))
    morvask55.write(output, ink, resolution, kind="tiff")
    return output
