"""The module against the batch program: the same pixels and files for the
same options, whatever the array's depth and layout; its errors are the
batch's; its files read back by Pillow as written."""
import ast
import inspect
import io
import json
import os
import pathlib
import pydoc
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
from concurrent.futures import ThreadPoolExecutor

import numpy
from PIL import Image

import morvask55

BATCH = os.environ["MORVASK_BATCH"]


def scan(height, width, seed=0, inked=True):
    """A scan lit unevenly with a ripple, dark strokes like lines of text, and
    green and blue of their own."""
    y, x = numpy.mgrid[0:height, 0:width]
    light = 40 + 180 * (x + y) // max(1, width + height - 2)
    ripple = ((x * 13) ^ (y * 7 + seed)) & 63
    red = numpy.clip(light + ripple - 16, 0, 255)
    if inked:
        strokes = (y % 10 < 6) & (x % 6 == 0)
        red = numpy.where(strokes, red // 4, red)
    return numpy.dstack([red, (x * 5) & 255, (y * 3 + seed) & 255]).astype(numpy.uint8)


def retuned_grid():
    grid = [["150"] * 8 + ["120"] for _ in range(9)]
    grid[0][0] = "60"
    grid[4][4] = " 200"
    return grid


WEAK_CELLS = {"level1": "150", "per_mille": "300", "grid": retuned_grid()}
REGION = {"x1": "3", "y1": "2", "x2": "105", "y2": "86"}
OFF_PICTURE = {"x1": "-5", "y1": "0", "x2": "400", "y2": "$12C"}

# name, picture size, settings file (None: none), the batch's other options.
CASES = [
    ("the_defaults", (90, 120), None, ["--grid", "otsu", "--cells", "27", "--smooth"]),
    ("weak_cells_fixed_grid", (90, 120), dict(WEAK_CELLS, object_colour=0), []),
    ("weak_cells_auto_grid", (90, 120), dict(WEAK_CELLS, object_colour=0), ["--grid", "auto"]),
    ("white_objects_fixed_grid", (61, 97), dict(WEAK_CELLS, object_colour=255), []),
    ("white_objects_auto_grid", (61, 97), dict(WEAK_CELLS, object_colour=255), ["--grid", "auto"]),
    ("remainder_strips", (100, 130), dict(WEAK_CELLS, object_colour=0, **REGION), []),
    ("region_off_the_picture", (90, 120), dict(WEAK_CELLS, object_colour=0, **OFF_PICTURE), []),
    ("field_texts_as_typed", (50, 64), {"level1": " 120", "level2": "$50", "per_mille": "x64", "object_colour": 0},
     ["--grid", "auto"]),
    ("level_one_only", (30, 40), {"level1": "100", "object_colour": 0}, []),
    ("automatic_levels", (90, 120), dict(WEAK_CELLS, object_colour=0), ["--grid", "otsu"]),
    ("automatic_levels_white_objects", (61, 97), dict(WEAK_CELLS, object_colour=255), ["--grid", "otsu"]),
    ("automatic_levels_remainder_strips", (100, 130), dict(WEAK_CELLS, object_colour=0, **REGION),
     ["--grid", "otsu"]),
    ("automatic_levels_region_off_the_picture", (90, 120), dict(WEAK_CELLS, object_colour=0, **OFF_PICTURE),
     ["--grid", "otsu"]),
    ("finer_cells_smooth", (200, 150), {"object_colour": 255}, ["--grid", "otsu", "--cells", "27", "--smooth"]),
    ("finer_analysis_smooth", (200, 150), dict(WEAK_CELLS, object_colour=255),
     ["--grid", "auto", "--cells", "15", "--smooth"]),
    ("fixed_grid_smooth", (90, 120), dict(WEAK_CELLS, object_colour=255), ["--smooth", "--whole-picture"]),
]


def keywords(settings, options):
    """binarize's arguments for the batch's settings file and options."""
    kw = {"grid": "fixed", "cells": 9, "smooth": False}
    for i, option in enumerate(options):
        if option in ("--grid", "--cells"):
            kw[option[2:]] = int(options[i + 1]) if option == "--cells" else options[i + 1]
    kw["smooth"] = "--smooth" in options
    kw["whole_picture"] = "--whole-picture" in options
    if settings is None:
        return kw
    kw["paper"] = "white" if settings["object_colour"] == 255 else "black"
    for key in ("level1", "level2", "per_mille"):
        if key in settings:
            kw[key] = settings[key]
    if "x1" in settings:
        kw["region"] = tuple(settings[k] for k in ("x1", "y1", "x2", "y2"))
    if "grid" in settings:
        kw["levels"] = settings["grid"]
    return kw


class Folder(unittest.TestCase):
    def setUp(self):
        self._folder = tempfile.TemporaryDirectory()
        self.folder = pathlib.Path(self._folder.name)

    def tearDown(self):
        self._folder.cleanup()

    def batch(self, picture_file, settings, options, kind="png"):
        """The batch's result file for the picture, as bytes."""
        args = [BATCH, "--format", kind, "--out", str(self.folder / "done")] + options
        if settings is not None:
            settings_file = self.folder / "settings.json"
            settings_file.write_text(json.dumps(dict(settings, format="morvask55-settings", version=1)))
            args += ["--settings", str(settings_file)]
        subprocess.run(args + ["--overwrite", str(picture_file)], check=True, capture_output=True)
        return (self.folder / "done" / (picture_file.stem + (".tif" if kind == "tiff" else ".png"))).read_bytes()

    def module_file(self, result, kind="png"):
        path = self.folder / ("module." + kind)
        morvask55.write(path, result, None, kind)
        return path.read_bytes()


class BatchEquivalence(Folder):
    def test_each_case_gives_the_batch_files(self):
        for name, (height, width), settings, options in CASES:
            with self.subTest(name):
                picture = scan(height, width)
                picture_file = self.folder / "scan.png"
                Image.fromarray(picture).save(picture_file)
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    result = morvask55.binarize(picture, **keywords(settings, options))
                for kind in ("png", "tiff"):
                    self.assertEqual(self.module_file(result, kind), self.batch(picture_file, settings, options, kind))
                by_batch = numpy.asarray(Image.open(io.BytesIO(self.batch(picture_file, settings, options))))
                numpy.testing.assert_array_equal(result, numpy.where(by_batch, 255, 0))
                # The region was binarized: not all paper, not all ink.
                self.assertEqual(set(numpy.unique(result)), {0, 255})

    def test_sixteen_bits_are_rounded_to_the_nearest_eight_as_the_batch_reads_them(self):
        y, x = numpy.mgrid[0:120, 0:160]
        deep = ((x * 409 + y * 263 + (x * y) % 997) % 65536).astype(numpy.uint16)
        deep[(y % 10 < 5) & (x % 7 == 0)] //= 5
        picture_file = self.folder / "deep.png"
        Image.fromarray(deep, "I;16").save(picture_file)
        self.assertEqual(picture_file.read_bytes()[24], 16)  # IHDR's bit depth
        result = morvask55.binarize(deep)
        self.assertEqual(self.module_file(result), self.batch(picture_file, None, ["--grid", "otsu", "--cells", "27",
                                                                                    "--smooth"]))
        rounded = ((deep.astype(numpy.int64) * 255 + 32767) // 65535).astype(numpy.uint8)
        numpy.testing.assert_array_equal(result, morvask55.binarize(rounded))
        for kind in (4, 3):
            with self.subTest(channels=kind):
                colour = numpy.dstack([deep] * 3 + [numpy.full_like(deep, 65535)] * (kind - 3))
                numpy.testing.assert_array_equal(morvask55.binarize(colour), result)

    def test_straight_alpha_is_laid_over_white_as_the_batch_reads_it(self):
        picture = scan(80, 100)
        alpha = ((numpy.arange(100)[None, :] * 5 + numpy.arange(80)[:, None] * 3) % 256).astype(numpy.uint8)
        rgba = numpy.dstack([picture, alpha])
        picture_file = self.folder / "alpha.png"
        Image.fromarray(rgba, "RGBA").save(picture_file)
        options = ["--grid", "otsu", "--cells", "9"]
        result = morvask55.binarize(rgba, cells=9, smooth=False)
        self.assertEqual(self.module_file(result), self.batch(picture_file, None, options))

    def test_any_strides_give_the_pixels_of_the_contiguous_copy(self):
        big = scan(260, 330, seed=5)
        views = {
            "every_other_row_and_column": big[::2, ::3],
            "mirrored": big[::-1, ::-1],
            "channels_reversed": big[:, :, ::-1],
            "fortran_order": numpy.asfortranarray(big),
            "grey_column_of_a_colour_picture": big[:, :, 0],
            "transposed": big.transpose(1, 0, 2),
        }
        for name, view in views.items():
            with self.subTest(name):
                self.assertFalse(view.flags.c_contiguous and name != "grey_column_of_a_colour_picture")
                numpy.testing.assert_array_equal(morvask55.binarize(view),
                                                 morvask55.binarize(numpy.ascontiguousarray(view)))
        # And the batch's file of the view's pixels.
        view = big[::2, ::-3]
        picture_file = self.folder / "view.png"
        Image.fromarray(numpy.ascontiguousarray(view)).save(picture_file)
        self.assertEqual(self.module_file(morvask55.binarize(view)),
                         self.batch(picture_file, None, ["--grid", "otsu", "--cells", "27", "--smooth"]))

    def test_grey_is_the_red_green_and_blue_of_its_value(self):
        grey = scan(90, 120)[:, :, 0]
        numpy.testing.assert_array_equal(morvask55.binarize(grey), morvask55.binarize(numpy.dstack([grey] * 3)))

    def test_boolean_results_are_the_paper(self):
        picture = scan(90, 120)
        numpy.testing.assert_array_equal(morvask55.binarize(picture, boolean=True), morvask55.binarize(picture) == 255)


class Threads(unittest.TestCase):
    def test_eight_calls_at_once_give_what_each_gives_alone(self):
        pictures = [scan(300 + 17 * i, 280 + 11 * i, seed=i) for i in range(8)]
        options = [dict(cells=9 + 6 * i, smooth=i % 2 == 0, paper=("white", "black")[i % 2]) for i in range(8)]
        alone = [morvask55.binarize(p, **o) for p, o in zip(pictures, options)]
        for _ in range(3):
            with ThreadPoolExecutor(8) as pool:
                together = list(pool.map(lambda po: morvask55.binarize(po[0], **po[1]), zip(pictures, options)))
            for a, t in zip(alone, together):
                numpy.testing.assert_array_equal(a, t)

    def test_other_threads_run_python_while_it_works(self):
        # With a switch interval longer than the test, a thread runs Python
        # only while the others release the interpreter's lock of their own.
        picture = scan(1500, 1500)
        count = 0
        stop = False

        def counter():
            nonlocal count
            while not stop:
                count += 1
                time.sleep(0)  # releases the lock, so that the caller gets it back

        interval = sys.getswitchinterval()
        thread = threading.Thread(target=counter)
        thread.start()
        try:
            while count == 0:
                time.sleep(0.01)
            sys.setswitchinterval(1000)
            before = count
            morvask55.binarize(picture)
            during = count - before
        finally:
            sys.setswitchinterval(interval)
            stop = True
            thread.join()
        self.assertGreater(during, 0)


class Errors(Folder):
    def batch_message(self, options):
        """The batch's own message for the options, as it prints it."""
        done = subprocess.run([BATCH] + options + ["--out", str(self.folder), "x.png"], capture_output=True, text=True)
        self.assertEqual(done.returncode, 2)
        first = done.stderr.splitlines()[0]
        self.assertTrue(first.startswith("morvask55-batch: "), first)
        return first[len("morvask55-batch: "):]

    def test_bad_options_are_refused_with_the_batch_message(self):
        picture = scan(20, 20)
        cases = [
            (dict(cells=0), ["--cells", "0"]),
            (dict(cells=100), ["--cells", "100"]),
            (dict(grid="otsu "), ["--grid", "otsu "]),
            (dict(paper="grey"), ["--paper", "grey"]),
            (dict(grid="fixed", cells=9), ["--grid", "fixed"]),
            (dict(grid="fixed", level1=150), ["--grid", "fixed", "--level1", "150", "--cells", "27"]),
            (dict(region=(1, 2, 3, 4), whole_picture=True), ["--whole-picture", "--region", "1,2,3,4"]),
            (dict(region=("1", "2,3", "4", "5")), ["--region", "1,2,3,4,5"]),
        ]
        for kw, options in cases:
            with self.subTest(kw):
                with self.assertRaises(ValueError) as raised:
                    morvask55.binarize(picture, **kw)
                self.assertEqual(str(raised.exception), self.batch_message(options))

    def test_texts_that_are_not_numbers_warn_as_the_batch_does(self):
        with self.assertWarns(UserWarning) as warned:
            morvask55.binarize(scan(20, 20), level1="12a")
        done = subprocess.run([BATCH, "--level1", "12a", "--dry-run", "--out", str(self.folder), str(self.folder)],
                              capture_output=True, text=True)
        self.assertIn("morvask55-batch: " + str(warned.warning), done.stderr.splitlines())

    def test_arrays_and_values_of_other_types(self):
        cases = [
            (TypeError, numpy.zeros((5, 5), numpy.float64), {}),
            (TypeError, numpy.zeros((5, 5), numpy.int16), {}),
            (ValueError, numpy.zeros((5, 5, 2), numpy.uint8), {}),
            (ValueError, numpy.zeros(5, numpy.uint8), {}),
            (ValueError, numpy.zeros((0, 5), numpy.uint8), {}),
            (TypeError, numpy.zeros((5, 5), numpy.uint8), dict(level1=1.5)),
            (TypeError, numpy.zeros((5, 5), numpy.uint8), dict(cells="27")),
            (TypeError, numpy.zeros((5, 5), numpy.uint8), dict(region=5)),
            (ValueError, numpy.zeros((5, 5), numpy.uint8), dict(levels=[[1] * 9] * 8, grid="fixed", cells=9)),
        ]
        for error, array, kw in cases:
            with self.subTest(shape=array.shape, dtype=str(array.dtype), kw=kw):
                self.assertRaises(error, morvask55.binarize, array, **kw)


class Files(Folder):
    def test_written_files_read_back_by_pillow(self):
        ink = scan(70, 90)[:, :, 0] > 100
        for name, kind in (("a.tif", None), ("a.png", None), ("a.bin", "tiff"), ("b.bin", "png")):
            for array in (ink, numpy.where(ink, 255, 0).astype(numpy.uint8)):
                with self.subTest(name=name, dtype=str(array.dtype)):
                    morvask55.write(self.folder / name, array, (300, 150), kind)
                    with Image.open(self.folder / name) as image:
                        self.assertEqual(image.mode, "1")
                        numpy.testing.assert_array_equal(numpy.asarray(image), ink)
                        self.assertEqual(image.format, "TIFF" if name.endswith("tif") or kind == "tiff" else "PNG")
                        dpi = image.info["dpi"]
                        self.assertAlmostEqual(float(dpi[0]), 300, places=0)
                        self.assertAlmostEqual(float(dpi[1]), 150, places=0)

    def test_paths_as_str_bytes_and_path_like(self):
        ink = numpy.ones((4, 9), bool)
        ink[1, 2] = False
        for path in (str(self.folder / "s.png"), os.fsencode(self.folder / "b.png"), self.folder / "p.png"):
            with self.subTest(path=type(path).__name__):
                morvask55.write(path, ink)
                picture, resolution, pages = morvask55.read(path)
                self.assertEqual((picture.shape, picture.dtype, resolution, pages), ((4, 9, 3), numpy.uint8, None, 1))
                numpy.testing.assert_array_equal(picture[:, :, 1] == 255, ink)

    def test_read_gives_every_page_and_the_resolution(self):
        pages = [scan(30, 40, seed=s) for s in range(3)]
        path = self.folder / "book.tif"
        images = [Image.fromarray(p) for p in pages]
        images[0].save(path, save_all=True, append_images=images[1:], dpi=(200, 400))
        for index, page in enumerate(pages):
            picture, resolution, count = morvask55.read(path, index)
            numpy.testing.assert_array_equal(picture, page)
            self.assertEqual((resolution, count), ((200.0, 400.0), 3))
        self.assertRaises(IndexError, morvask55.read, path, 3)
        grey = pages[0][:, :, 0]
        Image.fromarray(grey).save(self.folder / "grey.bmp")
        picture, _, _ = morvask55.read(self.folder / "grey.bmp")
        numpy.testing.assert_array_equal(picture, numpy.dstack([grey] * 3))

    def test_bad_files_and_arrays_are_refused(self):
        # A header of no pixels, with room to spare after it.
        (self.folder / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR" + bytes(200))
        (self.folder / "notes.txt").write_text("text")
        cases = [
            (OSError, morvask55.read, (self.folder / "missing.png",)),
            (ValueError, morvask55.read, (self.folder / "broken.png",)),
            (ValueError, morvask55.read, (self.folder / "notes.txt",)),
            (TypeError, morvask55.read, (5,)),
            (ValueError, morvask55.write, (self.folder / "a.png", numpy.full((3, 3), 128, numpy.uint8))),
            (TypeError, morvask55.write, (self.folder / "a.png", numpy.zeros((3, 3), numpy.uint16))),
            (ValueError, morvask55.write, (self.folder / "a.jpg", numpy.zeros((3, 3), bool))),
            (ValueError, morvask55.write, (self.folder / "a.png", numpy.zeros((3, 3), bool), 0)),
            (ValueError, morvask55.write, (self.folder / "a.png", numpy.zeros((3, 3), bool), None, "gif")),
            (OSError, morvask55.write, (self.folder / "no" / "a.png", numpy.zeros((3, 3), bool))),
        ]
        for error, function, args in cases:
            with self.subTest(function=function.__name__, args=args[0], error=error.__name__):
                self.assertRaises(error, function, *args)
        self.assertEqual(sorted(p.name for p in self.folder.iterdir()), ["broken.png", "notes.txt"])


class Help(unittest.TestCase):
    def stub_parameters(self):
        """Each function's parameters in the type stubs: name, kind, default."""
        tree = ast.parse((pathlib.Path(morvask55.__file__).parent / "__init__.pyi").read_text())
        functions = {}
        for node in tree.body:
            if isinstance(node, ast.FunctionDef):
                a = node.args
                positional = [(p.arg, inspect.Parameter.POSITIONAL_OR_KEYWORD) for p in a.args]
                keyword = [(p.arg, inspect.Parameter.KEYWORD_ONLY) for p in a.kwonlyargs]
                defaults = [None] * (len(a.args) - len(a.defaults)) + a.defaults + a.kw_defaults
                functions[node.name] = [(name, kind, inspect.Parameter.empty if d is None else ast.literal_eval(d))
                                        for (name, kind), d in zip(positional + keyword, defaults)]
        return functions

    def test_help_begins_with_the_signature_of_the_stubs(self):
        stubs = self.stub_parameters()
        self.assertEqual(sorted(stubs), sorted(morvask55.__all__))
        for name in morvask55.__all__:
            function = getattr(morvask55, name)
            with self.subTest(function=name):
                signature = inspect.signature(function)
                self.assertEqual([(p.name, p.kind, p.default) for p in signature.parameters.values()], stubs[name])
                text = pydoc.render_doc(function, "Help on %s:", renderer=pydoc.plaintext).splitlines()
                self.assertEqual(text[:3], [f"Help on function {name} in module morvask55:", "", f"{name}{signature}"])
                self.assertTrue(text[3].startswith("    ") and text[3].strip(), text[3])
                self.assertNotIn("PyCapsule", "\n".join(text))
                self.assertNotIn("numpy.ndarray", text[2])  # pybind11's own signature, with C++ types

    def test_the_signatures_names_and_defaults_are_the_functions_own(self):
        # Every keyword given its default as the signature says: the result
        # of the defaults themselves.
        page = scan(90, 120)
        defaults = {p.name: p.default for p in inspect.signature(morvask55.binarize).parameters.values()
                    if p.default is not inspect.Parameter.empty}
        numpy.testing.assert_array_equal(morvask55.binarize(page, **defaults), morvask55.binarize(page))
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "page.png")
            ink = morvask55.binarize(page)
            write_defaults = {k: p.default for k, p in inspect.signature(morvask55.write).parameters.items()
                              if p.default is not inspect.Parameter.empty}
            morvask55.write(path=path, array=ink, **write_defaults)
            read_back, resolution, pages = morvask55.read(path=path, page=inspect.signature(morvask55.read)
                                                          .parameters["page"].default)
            numpy.testing.assert_array_equal(read_back[:, :, 0], ink)
            self.assertEqual((resolution, pages), (None, 1))


if __name__ == "__main__":
    unittest.main()
