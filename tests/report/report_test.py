"""The batch's report as a user meets it: morvask55-batch --report over a
small book with planted faults (report_book.py), its figures checked against
the result files, read here with Pillow, and its contact sheet loaded from a
file URL by Debian's Chromium in headless mode, driven by Selenium: no error
in the console, one card per page, each fault's warning on its card, the
filters and the orders, every link and thumbnail, and the names as they are.
Then a run killed outright, its report, and the rerun that lists the results
it skips; and --sample.

  report_test.py PROGRAM
"""
import csv
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import report_book  # noqa: E402

PROGRAM = None  # from the command line
WORK = None


def run_batch(folder, *arguments, check=True):
    result = subprocess.run([PROGRAM, *arguments], cwd=folder, capture_output=True, timeout=300)
    if check and result.returncode not in (0, 1):
        raise AssertionError(f"{arguments}: status {result.returncode}: {result.stderr.decode(errors='replace')}")
    return result


def read_csv(path):
    with open(path, "rb") as data:
        raw = data.read()
    rows = list(csv.DictReader(io.StringIO(raw.decode("utf-8"), newline="")))
    return raw, rows


def ink_share(path):
    """The share of black pixels of every page of a 1-bit result, in per cent."""
    shares = []
    with Image.open(path) as picture:
        for index in range(getattr(picture, "n_frames", 1)):
            picture.seek(index)
            grey = picture.convert("L")
            shares.append(100 * grey.histogram()[0] / (grey.width * grey.height))
    return shares


def rounded_from(reported, exact):
    """Whether the report's share, in per cent to two decimals, is the exact one rounded."""
    return abs(reported - exact) <= 0.005 + 1e-9


def make_book(folder, *extra):
    os.makedirs(folder)
    lines = subprocess.run([sys.executable, os.path.join(HERE, "report_book.py"), folder, *extra],
                           capture_output=True, check=True, text=True).stdout.splitlines()
    return {name: set(warnings.split()) for name, warnings in (line.split("\t") for line in lines)}


class Book(unittest.TestCase):
    """The report of the book with planted faults, --grid otsu on its settings."""

    @classmethod
    def setUpClass(cls):
        cls.folder = os.path.join(WORK, "book")
        cls.expected = make_book(cls.folder)
        cls.batch = run_batch(cls.folder, "--settings", "page1.json", "--grid", "otsu", "--report", "report/",
                            "--out", "done/", "scans/")
        cls.raw, rows = read_csv(os.path.join(cls.folder, "report", "pages.csv"))
        cls.rows = {row["input"]: row for row in rows}

    def test_one_row_a_page_with_each_fault_s_warnings(self):
        self.assertEqual(self.batch.returncode, 1, "the corrupt file fails")
        self.assertEqual(sorted(self.rows), sorted("scans/" + name for name in self.expected))
        for name, warnings in self.expected.items():
            with self.subTest(name=name):
                self.assertEqual(set(self.rows["scans/" + name]["warnings"].split()), warnings)

    def test_status_and_message(self):
        self.assertEqual(self.rows["scans/page 8 broken.png"]["status"], "failed")
        self.assertIn("PNG image is not valid", self.rows["scans/page 8 broken.png"]["message"])
        self.assertEqual(self.rows["scans/notes.txt"]["status"], "left-out")
        for kind in (".bmp", ".png", ".tif", ".tiff", ".jpg", ".jpeg"):
            self.assertIn(kind, self.rows["scans/notes.txt"]["message"].split("(")[1])
        written = [row for row in self.rows.values() if row["status"] == "written"]
        self.assertEqual(len(written), 9)

    def test_names_are_quoted_by_rfc_4180(self):
        self.assertIn(b'"scans/page 2 ""quoted"" <&> \xc3\xa9.png"', self.raw)
        self.assertIn(b'"scans/page 4, comma.tif"', self.raw)
        self.assertTrue(self.raw.endswith(b"\r\n"))

    def test_ink_size_and_resolution_against_the_results(self):
        for row in self.rows.values():
            if row["status"] != "written":
                continue
            with self.subTest(name=row["input"]):
                result = os.path.join(self.folder, row["result"])
                self.assertTrue(rounded_from(float(row["ink_per_cent"]), ink_share(result)[0]),
                                f"{row['ink_per_cent']} against {ink_share(result)[0]:.2f}")
                with Image.open(result) as picture:
                    self.assertEqual((int(row["width"]), int(row["height"])), picture.size)
                    dpi = picture.info.get("dpi")
                if row["input"].endswith("no resolution.png"):
                    self.assertEqual((row["dpi_x"], row["dpi_y"]), ("", ""))
                else:
                    self.assertAlmostEqual(float(row["dpi_x"]), float(dpi[0]), delta=0.01)
                    self.assertAlmostEqual(float(row["dpi_y"]), float(dpi[1]), delta=0.01)

    def test_levels_against_the_results(self):
        # Each cell of the region 1, 1, 496, 702 in 9 x 9: a source pixel at
        # or above its cell's level is paper (white) in the result, one below
        # is ink; a cell without text has its darkest pixel as its level.
        for name in ["page 1.png", "page 3 blank.png", "page 4, comma.tif", "page 5 negative.png", "page 10.bmp"]:
            row = self.rows["scans/" + name]
            with self.subTest(name=name), Image.open(os.path.join(self.folder, "scans", name)) as scan, \
                    Image.open(os.path.join(self.folder, row["result"])) as result:
                source = scan.convert("RGB").getchannel("R")
                result = result.convert("L")
                levels = [int(level) for level in row["levels"].split()]
                self.assertEqual(int(row["cells_per_side"]), 9)
                self.assertEqual(len(levels), 81)
                width = (496 - 1 + 1) // 9
                height = (702 - 1 + 1) // 9
                without_text = 0
                for r in range(9):
                    for c in range(9):
                        # The cell's pixels inside the picture.
                        box = (1 + c * width, 1 + r * height, min(1 + (c + 1) * width, source.width),
                               min(1 + (r + 1) * height, source.height))
                        level = levels[r * 9 + c]
                        cell = source.crop(box)
                        expected = cell.point(lambda v, level=level: 255 if v >= level else 0)
                        self.assertEqual(expected.tobytes(), result.crop(box).tobytes(), f"cell {r + 1}, {c + 1}")
                        if cell.getextrema()[0] == level:
                            without_text += 1
                            self.assertEqual(result.crop(box).getextrema()[0], 255, "ink in a cell without text")
                self.assertEqual(int(row["cells_without_text"]), without_text)


def browser_driver():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    profile = tempfile.mkdtemp(prefix="chromium-", dir=WORK)
    for argument in ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", f"--user-data-dir={profile}",
                     "--window-size=1200,900"]:
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root inside its sandbox
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)


def file_url(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def console_errors(driver):
    return [entry for entry in driver.get_log("browser") if entry["level"] == "SEVERE"]


class Browser(unittest.TestCase):
    """The contact sheet of the book in headless Chromium."""

    @classmethod
    def setUpClass(cls):
        cls.book = Book
        if not hasattr(Book, "rows"):
            Book.setUpClass()
        cls.driver = browser_driver()
        cls.driver.get(file_url(os.path.join(Book.folder, "report", "index.html")))
        cls.errors = console_errors(cls.driver)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()

    def cards(self):
        from selenium.webdriver.common.by import By
        return self.driver.find_elements(By.CSS_SELECTOR, "#cards > article")

    def shown(self):
        return [card.get_attribute("data-name") for card in self.cards() if card.is_displayed()]

    def test_no_console_error(self):
        self.assertEqual(self.errors, [])

    def test_one_card_per_page_named_as_it_is(self):
        from selenium.webdriver.common.by import By
        names = []
        for card in self.cards():
            title = card.find_element(By.CSS_SELECTOR, "h2.name").get_attribute("textContent")
            names.append(title)
        self.assertEqual(sorted(names), sorted("scans/" + name for name in Book.expected))

    def test_each_fault_s_warning_on_its_card(self):
        from selenium.webdriver.common.by import By
        for card in self.cards():
            name = card.get_attribute("data-name")[len("scans/"):]
            with self.subTest(name=name):
                shown = {item.get_attribute("data-warning")
                         for item in card.find_elements(By.CSS_SELECTOR, "ul.warnings li")}
                self.assertEqual(shown, Book.expected[name])
                self.assertEqual(set(card.get_attribute("data-warnings").split()), Book.expected[name])

    def test_filters_show_the_pages_with_their_warning_and_count_them(self):
        from selenium.webdriver.common.by import By
        everything = sorted("scans/" + name for name in Book.expected)
        for button in self.driver.find_elements(By.CSS_SELECTOR, ".filters button"):
            warning = button.get_attribute("data-filter")
            if not button.is_enabled():
                self.assertTrue(warning and not any(warning in w for w in Book.expected.values()), warning)
                continue
            button.click()
            with self.subTest(warning=warning):
                expected = everything if warning == "" else sorted(
                    "scans/" + name for name, warnings in Book.expected.items() if warning in warnings)
                self.assertEqual(sorted(self.shown()), expected)
                count = button.find_elements(By.CSS_SELECTOR, ".count")
                if count:
                    self.assertEqual(int(count[0].text), len(expected))
                self.assertEqual(button.get_attribute("aria-pressed"), "true")
        self.driver.find_element(By.CSS_SELECTOR, '.filters button[data-filter=""]').click()
        self.assertEqual(sorted(self.shown()), everything)

    def test_worst_first_then_by_name_then_worst_again(self):
        from selenium.webdriver.common.by import By
        scores = [int(card.get_attribute("data-score")) for card in self.cards()]
        self.assertEqual(scores, sorted(scores, reverse=True))
        self.assertEqual(self.cards()[0].get_attribute("data-name"), "scans/page 8 broken.png")
        self.driver.find_element(By.CSS_SELECTOR, '.sort button[data-sort="name"]').click()
        names = [card.get_attribute("data-name") for card in self.cards()]
        self.assertLess(names.index("scans/page 2 \"quoted\" <&> é.png"), names.index("scans/page 10.bmp"))
        ordered = self.driver.execute_script(
            "const names = arguments[0];"
            "return names.every((name, i) => i === 0 || "
            "names[i - 1].localeCompare(name, undefined, {numeric: true}) <= 0);", names)
        self.assertTrue(ordered, names)
        self.driver.find_element(By.CSS_SELECTOR, '.sort button[data-sort="worst"]').click()
        self.assertEqual([int(card.get_attribute("data-score")) for card in self.cards()], scores)
        self.assertEqual(console_errors(self.driver), [])

    def test_every_link_and_thumbnail_resolves(self):
        from selenium.webdriver.common.by import By
        images = self.driver.find_elements(By.CSS_SELECTOR, "img")
        self.assertEqual(len(images), 9 * 3 - 0, "source, result and levels of each page written")
        for image in images:
            with self.subTest(image=image.get_attribute("src")):
                self.assertTrue(self.driver.execute_script(
                    "return arguments[0].complete && arguments[0].naturalWidth > 0;", image))
        links = self.driver.find_elements(By.CSS_SELECTOR, "a[href]")
        self.assertGreaterEqual(len(links), 9 * 2 + 1)
        for link in links:
            href = link.get_attribute("href")
            with self.subTest(href=href):
                parts = urllib.parse.urlparse(href)
                self.assertEqual(parts.scheme, "file")
                self.assertTrue(os.path.isfile(urllib.parse.unquote_to_bytes(parts.path)), href)

    def test_a_page_s_two_thumbnails_show_alike_in_the_page_s_shape(self):
        from selenium.webdriver.common.by import By
        measured = 0
        for card in self.cards():
            images = card.find_elements(By.CSS_SELECTOR, ".pictures img")
            if not images:
                continue
            name = card.get_attribute("data-name")
            width, height = (int(side) for side in card.find_element(By.CSS_SELECTOR, "dd.size").text.split(" x "))
            boxes = [self.driver.execute_script(
                "const box = arguments[0].getBoundingClientRect();"
                "return [box.width, box.height, arguments[0].naturalWidth, arguments[0].naturalHeight];", image)
                for image in images]
            with self.subTest(name=name):
                self.assertEqual(len(boxes), 2, "the source's and the result's")
                self.assertEqual(boxes[0][:2], boxes[1][:2], "shown at the same size")
                for shown_width, shown_height, natural_width, natural_height in boxes:
                    # Each side of a thumbnail is rounded to whole pixels.
                    slack = 0.5 * (1 + width / height) / natural_height
                    self.assertLessEqual(abs(natural_width / natural_height - width / height), slack)
                    self.assertAlmostEqual(shown_width / shown_height, natural_width / natural_height, delta=0.02)
                measured += 1
        self.assertEqual(measured, 9, "each page written")

    def test_names_shown_as_they_are(self):
        from selenium.webdriver.common.by import By
        card = next(card for card in self.cards() if "quoted" in card.get_attribute("data-name"))
        self.assertEqual(card.find_element(By.CSS_SELECTOR, "h2.name").text, 'scans/page 2 "quoted" <&> é.png')
        self.assertEqual(card.find_element(By.CSS_SELECTOR, "p.result a").text, 'done/page 2 "quoted" <&> é.tif')


class KilledRun(unittest.TestCase):
    """A run killed outright leaves a whole report of the pages it listed; the
    rerun lists the results it skips, from their files."""

    def test_killed_then_rerun(self):
        folder = os.path.join(WORK, "killed")
        os.makedirs(os.path.join(folder, "scans"))
        # A4 pages at 300 dpi, each long enough to do that the run is killed
        # well before its end.
        first = os.path.join(folder, "scans", "p01.png")
        report_book.page(300, 1).save(first, dpi=(300, 300))
        for number in range(2, 41):
            shutil.copyfile(first, os.path.join(folder, "scans", f"p{number:02}.png"))
        command = [PROGRAM, "--jobs", "1", "--grid", "otsu", "--cells", "27", "--smooth", "--report", "report/",
                   "--out", "done/", "scans/"]
        csv_path = os.path.join(folder, "report", "pages.csv")
        html_path = os.path.join(folder, "report", "index.html")

        def cards_in_page():
            if not os.path.exists(html_path):
                return 0
            with open(html_path, encoding="utf-8") as page_file:
                return page_file.read().count("<article")

        process = subprocess.Popen(command, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline and process.poll() is None:
                if cards_in_page() >= 2:
                    break
                time.sleep(0.01)
            self.assertIsNone(process.poll(), "the run ended before it was killed")
            process.send_signal(signal.SIGKILL)
        finally:
            process.wait()
        with open(os.path.join(folder, "report", "index.html"), encoding="utf-8") as page_file:
            html = page_file.read()
        self.assertTrue(html.endswith("</html>\n"))
        self.assertIn("in progress", html)
        # The CSV is written before the page at each step, so a kill between
        # the two leaves it a step ahead, never behind.
        _, rows = read_csv(csv_path)
        cards = cards_in_page()
        self.assertGreaterEqual(cards, 2)
        self.assertGreaterEqual(len(rows), cards)
        self.assertLess(len(rows), 40)
        driver = browser_driver()
        try:
            driver.get(file_url(html_path))
            self.assertEqual(console_errors(driver), [])
            self.assertEqual(driver.execute_script("return document.querySelectorAll('#cards > article').length"),
                             cards)
            self.assertTrue(driver.execute_script(
                "return Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)"))
        finally:
            driver.quit()

        done_before = set(os.listdir(os.path.join(folder, "done")))
        rerun = subprocess.run(command, cwd=folder, capture_output=True, timeout=300)
        self.assertEqual(rerun.returncode, 0, rerun.stderr)
        _, rows = read_csv(csv_path)
        self.assertEqual(len(rows), 40)
        skipped = [row for row in rows if row["status"] == "skipped"]
        self.assertEqual({os.path.basename(row["result"]) for row in skipped}, done_before)
        for row in skipped:
            with self.subTest(name=row["input"]):
                self.assertIn("exists", row["message"])
                self.assertTrue(rounded_from(float(row["ink_per_cent"]),
                                         ink_share(os.path.join(folder, row["result"]))[0]))
                self.assertEqual((row["width"], row["height"]), ("2480", "3508"))
                self.assertAlmostEqual(float(row["dpi_x"]), 300, delta=0.02)
                self.assertEqual(row["levels"], "", "the levels of a result that was there are not known")
        with open(os.path.join(folder, "report", "index.html"), encoding="utf-8") as page_file:
            self.assertIn("finished at", page_file.read())


class Sample(unittest.TestCase):
    def test_sample_spreads_through_the_inputs(self):
        folder = os.path.join(WORK, "sample")
        make_book(folder)
        # The book's ten pictures by name: page 1, page 10, page 2, ... page 9;
        # three of them spread evenly are the 2nd, 6th and 9th.
        picked = ["page 10.bmp", "page 5 negative.png", "page 8 broken.png"]
        run_batch(folder, "--grid", "otsu", "--sample", "3", "--out", "plain/", "scans/")
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "plain"))), ["page 10.tif", "page 5 negative.tif"])
        run_batch(folder, "--grid", "otsu", "--sample", "3", "--report", "report/", "--out", "done/", "scans/")
        _, rows = read_csv(os.path.join(folder, "report", "pages.csv"))
        self.assertEqual([row["input"] for row in rows if row["status"] != "left-out"],
                         ["scans/" + name for name in picked])
        self.assertEqual(sorted(os.listdir(os.path.join(folder, "done"))), ["page 10.tif", "page 5 negative.tif"])



class Shards(unittest.TestCase):
    """Three shards of the book, run one after the other into one report
    folder, give the whole book's report; with a part missing, the page says
    which."""

    def run_shard(self, folder, shard):
        return run_batch(folder, "--settings", "page1.json", "--grid", "otsu", "--shard", f"{shard}/3",
                         "--report", "report/", "--out", "done/", "scans/")

    def page_in_browser(self, html_path):
        driver = browser_driver()
        try:
            driver.get(file_url(html_path))
            self.assertEqual(console_errors(driver), [])
            names = driver.execute_script(
                "return Array.from(document.querySelectorAll('#cards > article h2.name'), h => h.textContent)")
            self.assertTrue(driver.execute_script(
                "return Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)"))
            parts = driver.find_element("css selector", "p.parts").text
        finally:
            driver.quit()
        return names, parts

    def test_three_shards_then_one_missing(self):
        folder = os.path.join(WORK, "shards")
        expected = make_book(folder)
        for shard in (1, 2, 3):
            self.run_shard(folder, shard)
        report = os.path.join(folder, "report")
        raw, rows = read_csv(os.path.join(report, "pages.csv"))
        self.assertTrue(raw.endswith(b"\r\n"))
        self.assertIn(b'"scans/page 2 ""quoted"" <&> \xc3\xa9.png"', raw)
        # Every page once, with the warnings the whole book's run gives it.
        self.assertEqual(sorted(row["input"] for row in rows), sorted("scans/" + name for name in expected))
        for row in rows:
            with self.subTest(name=row["input"]):
                self.assertEqual(set(row["warnings"].split()), expected[row["input"][len("scans/"):]])
        names, parts = self.page_in_browser(os.path.join(report, "index.html"))
        self.assertEqual(sorted(names), sorted("scans/" + name for name in expected))
        self.assertIn("Parts present: 1, 2, 3 of 3; none missing.", parts)

        # Without the second part, the first part's run shows the others.
        _, second = read_csv(os.path.join(report, "pages-2-of-3.csv"))
        os.remove(os.path.join(report, "pages-2-of-3.csv"))
        self.run_shard(folder, 1)
        _, rows = read_csv(os.path.join(report, "pages.csv"))
        kept = sorted("scans/" + name for name in expected if "scans/" + name not in {r["input"] for r in second})
        self.assertTrue(second)
        self.assertEqual(sorted(row["input"] for row in rows), kept)
        names, parts = self.page_in_browser(os.path.join(report, "index.html"))
        self.assertEqual(sorted(names), kept)
        self.assertIn("Parts present: 1, 3 of 3; missing: 2.", parts)


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    WORK = tempfile.mkdtemp(prefix="report-test-")
    try:
        unittest.main(verbosity=2)
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
