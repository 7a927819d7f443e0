"""The OCRmyPDF plugin: its hooks give Tesseract and the PDF the module's
pixels; the README's ocrmypdf commands, run as written on a colour scan of
degraded pages, give a searchable PDF, and with --morvask55-page one of 1-bit
CCITT pages at least 5 times smaller than OCRmyPDF's own; bad options stop it
before any page with the batch's message."""
import argparse
import os
import pathlib
import re
import subprocess
import tempfile
import types
import unittest

import numpy
from PIL import Image

import morvask55
import morvask55.ocrmypdf as plugin
import pages  # the quality benchmark's degraded pages with known text
from colour_scans import colour_scan  # python/bench: those pages scanned in colour

README = pathlib.Path(os.environ["MORVASK_README"])


def readme_commands(start):
    """The README's command lines that begin with `start`."""
    return [line[4:] for line in README.read_text().splitlines() if line.startswith("    " + start)]


def plugin_options(*args):
    parser = argparse.ArgumentParser()
    plugin.add_options(parser)
    return parser.parse_args(list(args))


class Hooks(unittest.TestCase):
    def test_the_page_for_ocr_is_the_module_result_at_the_same_size_and_resolution(self):
        image, _ = colour_scan("shadow-narrow")
        image = image.crop((0, 0, 600, 500))
        image.info["dpi"] = (300.0, 300.0)
        cases = [("RGB", {}), ("L", {}), ("P", {}), ("LA", {}),
                 ("RGB", {"--morvask55-cells": "9", "--morvask55-grid": "auto", "--morvask55-level1": "150"})]
        for mode, given in cases:
            with self.subTest(mode=mode, options=given):
                source = image.convert(mode)
                source.info["dpi"] = image.info["dpi"]
                args = [a for pair in given.items() for a in pair]
                page = types.SimpleNamespace(options=plugin_options(*args))
                result = plugin.filter_ocr_image(page=page, image=source)
                self.assertEqual((result.mode, result.size, result.info["dpi"]), ("1", source.size, (300.0, 300.0)))
                kw = dict(grid=given.get("--morvask55-grid", "otsu"), cells=int(given.get("--morvask55-cells", 27)),
                          level1=given.get("--morvask55-level1"), whole_picture=True)
                if mode in ("P", "LA"):
                    pixels = numpy.asarray(source.convert("RGBA" if mode == "LA" else "RGB"))
                else:
                    pixels = numpy.asarray(source)
                numpy.testing.assert_array_equal(numpy.asarray(result), morvask55.binarize(pixels, **kw) == 255)

    def test_the_page_image_is_left_alone_without_the_option_and_1_bit_with_it(self):
        image, _ = colour_scan("gradient")
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "page.png"
            image.crop((0, 0, 400, 300)).save(path, dpi=(300, 300))
            self.assertEqual(plugin.filter_page_image(page=types.SimpleNamespace(options=plugin_options()),
                                                      image_filename=path), path)
            page = types.SimpleNamespace(options=plugin_options("--morvask55-page"))
            out = plugin.filter_page_image(page=page, image_filename=path)
            self.assertEqual(out.parent, path.parent)
            with Image.open(out) as result:
                self.assertEqual((result.format, result.mode, result.size), ("TIFF", "1", (400, 300)))
                self.assertEqual(result.info["compression"], "group4")
                self.assertEqual(tuple(round(float(d)) for d in result.info["dpi"]), (300, 300))
                pixels, _, _ = morvask55.read(path)
                numpy.testing.assert_array_equal(numpy.asarray(result),
                                                 morvask55.binarize(pixels, whole_picture=True) == 255)


class Command(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._folder = tempfile.TemporaryDirectory()
        cls.folder = pathlib.Path(cls._folder.name)
        scans, cls.texts = [], []
        for kind in ("shadow-narrow", "fading-ink"):
            image, text = colour_scan(kind)
            path = cls.folder / f"{kind}.jpg"
            image.save(path, quality=85, dpi=(300, 300))
            scans.append(str(path))
            cls.texts.append(text)
        subprocess.run(["img2pdf", "-o", str(cls.folder / "scan.pdf")] + scans, check=True)

    @classmethod
    def tearDownClass(cls):
        cls._folder.cleanup()

    def ocrmypdf(self, command):
        return subprocess.run(["bash", "-e", "-c", command], cwd=self.folder, capture_output=True, text=True)

    def images(self, pdf):
        listed = subprocess.run(["pdfimages", "-list", str(pdf)], check=True, capture_output=True, text=True)
        # page num type width height color comp bpc enc ...
        return [line.split() for line in listed.stdout.splitlines()[2:]]

    def known_words(self, pdf):
        text = subprocess.run(["pdftotext", str(pdf), "-"], check=True, capture_output=True, text=True).stdout
        found = set(re.findall(r"[a-z]+", text.lower()))
        return found & set(w.lower() for w in pages.WORDS)

    def test_the_readme_commands(self):
        commands = readme_commands("ocrmypdf --plugin morvask55.ocrmypdf")
        self.assertGreaterEqual(len(commands), 2)
        own = self.ocrmypdf("ocrmypdf scan.pdf own.pdf")
        self.assertEqual(own.returncode, 0, own.stderr)
        for command in commands:
            with self.subTest(command):
                output = self.folder / command.split()[-1]
                done = self.ocrmypdf(command)
                self.assertEqual(done.returncode, 0, done.stderr)
                # The text layer holds the pages' words.
                self.assertGreaterEqual(len(self.known_words(output)), 40)
                images = self.images(output)
                self.assertEqual([int(i[0]) for i in images], [1, 2])
                if "--morvask55-page" in command:
                    for image in images:
                        self.assertEqual((image[3], image[4], image[7], image[8]), ("1275", "1650", "1", "ccitt"))
                    self.assertLessEqual(output.stat().st_size * 5, (self.folder / "own.pdf").stat().st_size)
                else:
                    # The scan's pictures, as OCRmyPDF keeps them.
                    self.assertEqual(self.images(output), self.images(self.folder / "own.pdf"))

    def test_bad_options_stop_it_before_any_page_with_the_batch_message(self):
        cases = [
            ("--morvask55-cells 0", '--cells needs a whole number from 1 to 99, not "0"'),
            ("--morvask55-grid fixed", "--settings FILE or --level1 TEXT is required unless --grid otsu"),
            ("--morvask55-paper grey", '--paper is white or black, not "grey"'),
            ("--morvask55-page --redo-ocr", "--morvask55-page is not compatible with --redo-ocr"),
        ]
        for options, message in cases:
            with self.subTest(options):
                done = self.ocrmypdf(f"ocrmypdf --plugin morvask55.ocrmypdf {options} scan.pdf refused.pdf")
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(message, done.stderr)
                self.assertFalse((self.folder / "refused.pdf").exists())


if __name__ == "__main__":
    unittest.main()
