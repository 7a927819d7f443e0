"""OCRmyPDF without and with the morvask55 plugin on a colour scan of the
quality benchmark's degraded pages, whose text is known: the character error
rate (CER) of each output's text layer (pdftotext, page by page, scored as the
quality benchmark scores Tesseract's text), the sizes of OCRmyPDF's own output
and of the --morvask55-page one, and the plugin's cost: the time its hook
takes on the pages against OCRmyPDF's time for them, and OCRmyPDF's time with
the plugin against without, each on one job, the fastest of several runs.

Usage: ocr_bench.py WORK  (the morvask55 module and bench/quality on PYTHONPATH)
Environment: KINDS, the kinds of page (default: the nine of OCR_KINDS), a
list separated by commas or spaces; RUNS, the runs of each timing, the
fastest counting (default 3).
Goals: the plugin's CER at most a tenth of OCRmyPDF's own, the 1-bit PDF at
least 5 times smaller, the plugin's cost at most 10 %. The last line:
"ocrmypdf: CER X without the plugin, Y with it; 1-bit PDF Z times smaller; plugin's cost W (V in
OCRmyPDF's time)": W is the time of both hooks on the pages against OCRmyPDF's
own time for them.
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import types

import morvask55.ocrmypdf as plugin
import quality  # bench/quality: its CER scoring
from colour_scans import OCR_KINDS, colour_scan

RUNS = int(os.environ.get("RUNS", "3"))
KINDS = os.environ.get("KINDS", " ".join(OCR_KINDS)).replace(",", " ").split()


def ocrmypdf(work, args):
    """The fastest of RUNS runs, in seconds."""
    best = None
    for _ in range(RUNS):
        start = time.perf_counter()
        subprocess.run(["ocrmypdf", "--quiet"] + args, cwd=work, check=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def page_errors(pdf, count, texts):
    wrong = []
    for page in range(1, count + 1):
        text = subprocess.run(["pdftotext", "-f", str(page), "-l", str(page), "-layout", pdf, "-"],
                              check=True, capture_output=True, text=True).stdout
        wrong.append(quality.edit_distance(quality.normalised(text), quality.normalised(texts[page - 1])))
    return wrong


def main():
    work = sys.argv[1]
    if not KINDS or set(KINDS) - set(quality.pages.KINDS) or RUNS < 1:
        print(f"ocr_bench.py: RUNS needs a count, KINDS kinds among {' '.join(quality.pages.KINDS)}", file=sys.stderr)
        sys.exit(2)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    scans, texts, images = [], [], []
    for kind in KINDS:
        image, text = colour_scan(kind)
        path = os.path.join(work, kind + ".jpg")
        image.save(path, quality=85, dpi=(300, 300))
        scans.append(path)
        texts.append(text)
        images.append(image)
    subprocess.run(["img2pdf", "-o", os.path.join(work, "scan.pdf")] + scans, check=True)
    characters = sum(len(quality.normalised(t)) for t in texts)
    count = len(scans)

    jobs = ["--jobs", "1"]
    own_time = ocrmypdf(work, jobs + ["scan.pdf", "own.pdf"])
    with_time = ocrmypdf(work, jobs + ["--plugin", "morvask55.ocrmypdf", "scan.pdf", "plugin.pdf"])
    page_time = ocrmypdf(work, jobs + ["--plugin", "morvask55.ocrmypdf", "--morvask55-page", "scan.pdf", "small.pdf"])
    own_page_time = ocrmypdf(work, jobs + ["--force-ocr", "scan.pdf", "own-forced.pdf"])

    # The hook on the pages as OCRmyPDF hands them over (its rasterized page:
    # the scan's pixels at the scan's resolution), the fastest of RUNS.
    parser = argparse.ArgumentParser()
    plugin.add_options(parser)
    page = types.SimpleNamespace(options=parser.parse_args([]))
    page_files = []
    for index, image in enumerate(images):
        image.info["dpi"] = (300, 300)
        page_files.append(os.path.join(work, f"rasterized{index}.png"))
        image.save(page_files[-1], dpi=(300, 300))
    small_page = types.SimpleNamespace(options=parser.parse_args(["--morvask55-page"]))

    def fastest(hook):
        best = None
        for _ in range(RUNS):
            start = time.perf_counter()
            for image, page_file in zip(images, page_files):
                hook(image, page_file)
            took = time.perf_counter() - start
            best = took if best is None else min(best, took)
        return best

    hook = fastest(lambda image, _: plugin.filter_ocr_image(page=page, image=image))
    page_hook = fastest(lambda _, page_file: plugin.filter_page_image(page=small_page, image_filename=page_file))

    rows = []
    for name, pdf in (("OCRmyPDF alone", "own.pdf"), ("with the plugin", "plugin.pdf"),
                      ("with --morvask55-page", "small.pdf")):
        wrong = page_errors(os.path.join(work, pdf), count, texts)
        rows.append((name, pdf, wrong))
        per_page = " ".join(f"{kind} {w}" for kind, w in zip(KINDS, wrong))
        print(f"{name}: {sum(wrong)} errors in {characters} characters, "
              f"CER {100 * sum(wrong) / characters:.2f} % ({per_page})")
    sizes = {pdf: os.path.getsize(os.path.join(work, pdf)) for pdf in ("scan.pdf", "own.pdf", "small.pdf")}
    print(f"sizes: the scan {sizes['scan.pdf']} bytes, OCRmyPDF's output {sizes['own.pdf']}, "
          f"with --morvask55-page {sizes['small.pdf']}")
    print(f"one job, {count} pages: OCRmyPDF alone {own_time:.2f} s, with the plugin {with_time:.2f} s, "
          f"with --morvask55-page {page_time:.2f} s (OCRmyPDF's own --force-ocr {own_page_time:.2f} s); "
          f"the plugin's hooks: for OCR {hook:.2f} s, for the page {page_hook:.2f} s")
    without = 100 * sum(rows[0][2]) / characters
    with_plugin = 100 * sum(rows[1][2]) / characters
    cost = (hook + page_hook) / own_time
    print(f"ocrmypdf: CER {without:.2f}% without the plugin, {with_plugin:.2f}% with it; "
          f"1-bit PDF {sizes['own.pdf'] / sizes['small.pdf']:.1f} times smaller; "
          f"plugin's cost {100 * cost:.1f}% ({100 * (with_time / own_time - 1):+.1f}% in OCRmyPDF's time)")


if __name__ == "__main__":
    main()
