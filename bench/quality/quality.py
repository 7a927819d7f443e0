"""Binarization quality on synthetic scans: morvask55-batch in each mode
against global Otsu, Sauvola, OpenCV's adaptive Gaussian threshold and
ImageMagick's -lat, scored by pixel F-measure against the ground truth and by
Tesseract's character error rate (CER) against the known text. Every method's
parameters are chosen once, on a training page of its own: the fewest OCR
errors there, then the best F-measure.

Usage: quality.py BATCH WORK [PICTURES]
  BATCH     the morvask55-batch program
  WORK      a folder for the pages and results (emptied first)
  PICTURES  if given, a folder where modes.png shows one page through the
            tool's modes
"""
import itertools
import os
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont
from skimage.filters import threshold_otsu, threshold_sauvola

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402

JOBS = int(os.environ.get("JOBS", "5"))
CONVERT = "/usr/bin/convert"  # Debian's: another convert may stand earlier on PATH


def write_bmp(path, grey):
    Image.fromarray(grey).convert("RGB").save(path, "BMP")


def ink_of(path):
    """True where a binarized picture is dark."""
    return np.asarray(Image.open(path).convert("L")) < 128


# ---- The methods: each maps (page files, parameters, out folder) to results.

def tool(batch, options):
    def run(inputs, params, out):
        os.makedirs(out, exist_ok=True)
        args = [batch, "--whole-picture", "--white-objects", "--overwrite", "--jobs", str(JOBS), "--out", out]
        args += options + [str(a) for pair in params.items() for a in (f"--{pair[0]}", pair[1])]
        subprocess.run(args + inputs, check=True, stderr=subprocess.DEVNULL)
        return [os.path.join(out, os.path.basename(i)) for i in inputs]
    return run


def per_picture(binarize):
    """A method that works on one grey picture in memory at a time."""
    def run(inputs, params, out):
        os.makedirs(out, exist_ok=True)
        results = []
        for path in inputs:
            grey = np.asarray(Image.open(path).convert("L"))
            result = os.path.join(out, os.path.basename(path)[:-4] + ".png")
            Image.fromarray(np.where(binarize(grey, **params), 255, 0).astype(np.uint8)).save(result)
            results.append(result)
        return results
    return run


def otsu(grey):
    return grey > threshold_otsu(grey)


def sauvola(grey, window, k):
    return grey > threshold_sauvola(grey, window_size=window, k=k)


def adaptive_gaussian(grey, block, c):
    return cv2.adaptiveThreshold(grey, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C, cv2.THRESH_BINARY, block, c) > 0


def imagemagick_lat(inputs, params, out):
    os.makedirs(out, exist_ok=True)
    results = []
    for path in inputs:
        result = os.path.join(out, os.path.basename(path)[:-4] + ".png")
        size, offset = params["size"], params["offset"]
        subprocess.run([CONVERT, path, "-colorspace", "Gray", "-lat", f"{size}x{size}-{offset}%", result], check=True)
        results.append(result)
    return results


def grid(**choices):
    keys = list(choices)
    return [dict(zip(keys, values)) for values in itertools.product(*(choices[k] for k in keys))]


def methods(batch):
    levels = list(range(60, 221, 10))
    return [
        # name, kind, binarize, parameter sets tried on the training page
        ("fixed level", "tool", tool(batch, ["--per-mille", "1000"]), grid(level1=levels)),
        ("analysis (auto)", "tool", tool(batch, ["--grid", "auto"]),
         grid(level1=list(range(100, 241, 20)), **{"per-mille": [100, 300, 500, 700]})),
        ("otsu-grid", "tool", tool(batch, ["--grid", "otsu"]), grid(level1=[100, 150, 200])),
        ("otsu-grid smooth", "tool", tool(batch, ["--grid", "otsu", "--smooth"]), grid(level1=[100, 150, 200])),
        ("finer", "tool", tool(batch, ["--grid", "otsu", "--cells", "27", "--smooth"]), grid(level1=[100, 150, 200])),
        ("Otsu (global)", "peer", per_picture(otsu), [{}]),
        ("Sauvola", "peer", per_picture(sauvola),
         grid(window=[15, 25, 41, 61, 101, 151], k=[0.05, 0.1, 0.2, 0.3, 0.4, 0.5])),
        ("adaptive Gaussian", "peer", per_picture(adaptive_gaussian),
         grid(block=[15, 25, 41, 61, 101, 151, 201], c=[2, 5, 10, 15, 20, 25, 30, 40])),
        ("ImageMagick -lat", "peer", imagemagick_lat,
         grid(size=[15, 25, 41, 61, 101, 151], offset=[2, 5, 10, 15, 20, 25])),
    ]


# ---- Scores.

def f_measure(result, truth):
    ink = ink_of(result)
    hits = np.count_nonzero(ink & truth)
    precision = hits / max(1, np.count_nonzero(ink))
    recall = hits / max(1, np.count_nonzero(truth))
    return 0.0 if hits == 0 else 2 * precision * recall / (precision + recall)


def ocr(path):
    env = dict(os.environ, OMP_THREAD_LIMIT="1")
    done = subprocess.run(["tesseract", path, "stdout", "--psm", "6", "-l", "eng"], env=env, check=True,
                          capture_output=True, text=True)
    return done.stdout


def normalised(text):
    return "\n".join(" ".join(line.split()) for line in text.splitlines() if line.strip())


def edit_distance(a, b):
    previous = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        current = [i]
        for j, cb in enumerate(b, 1):
            current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (ca != cb)))
        previous = current
    return previous[-1]


def errors(result, text):
    return edit_distance(normalised(ocr(result)), normalised(text))


def describe(params):
    return " ".join(f"{k}={v}" for k, v in params.items()) or "-"


def main():
    batch, work = sys.argv[1], sys.argv[2]
    pictures = sys.argv[3] if len(sys.argv) > 3 else None
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    specs = pages.TEST_PAGES + [pages.TRAINING_PAGE]
    made = [pages.make_page(i, spec) for i, spec in enumerate(specs)]
    files, texts, truths = [], [], []
    for name, text, truth, grey in made:
        path = os.path.join(work, name + ".bmp")
        write_bmp(path, grey)
        files.append(path)
        texts.append(text)
        truths.append(truth)
    test_files, training = files[:-1], files[-1]
    characters = sum(len(normalised(t)) for t in texts[:-1])

    # The OCR engine's own floor: the ground truth itself.
    floor_files = []
    for path, truth in zip(test_files, truths):
        floor = path[:-4] + "-truth.png"
        Image.fromarray(np.where(truth, 0, 255).astype(np.uint8)).save(floor)
        floor_files.append(floor)

    rows = []
    for name, kind, binarize, tried in methods(batch):
        folder = os.path.join(work, name.replace(" ", "_").replace("(", "").replace(")", ""))
        trained = [binarize([training], params, os.path.join(folder, f"train{k}"))[0]
                   for k, params in enumerate(tried)]
        with ThreadPoolExecutor(JOBS) as pool:
            wrong = list(pool.map(errors, trained, [texts[-1]] * len(trained)))
        # The fewest OCR errors on the training page, then the best F-measure.
        _, _, _, chosen = min((w, -f_measure(r, truths[-1]), k, params)
                              for k, (w, r, params) in enumerate(zip(wrong, trained, tried)))
        results = binarize(test_files, chosen, os.path.join(folder, "test"))
        rows.append((name, kind, chosen, results))
        print(f"tuned {name}: {describe(chosen)}", file=sys.stderr)

    def score(results):
        with ThreadPoolExecutor(JOBS) as pool:
            wrong = list(pool.map(errors, results, texts[:-1]))
        f = [f_measure(r, t) for r, t in zip(results, truths)]
        return wrong, f

    floor_wrong, _ = score(floor_files)
    names = [spec[0] for spec in pages.TEST_PAGES]
    header = f"{'method':19s} {'parameters':26s} {'F':>6s} {'CER %':>6s} | " + " ".join(f"{n[:8]:>8s}" for n in names)
    print(f"{len(test_files)} test pages, {characters} characters; CER % per page after the bar")
    print(header)
    print("-" * len(header))
    cer = {}
    for name, kind, chosen, results in rows:
        wrong, f = score(results)
        cer[name] = 100 * sum(wrong) / characters
        per_page = " ".join(f"{100 * w / len(normalised(t)):8.2f}" for w, t in zip(wrong, texts))
        print(f"{name:19s} {describe(chosen)[:26]:26s} {np.mean(f):6.3f} {cer[name]:6.2f} | {per_page}")
    per_page = " ".join(f"{100 * w / len(normalised(t)):8.2f}" for w, t in zip(floor_wrong, texts))
    print(f"{'ground truth':19s} {'(the OCR floor)':26s} {1:6.3f} {100 * sum(floor_wrong) / characters:6.2f} | {per_page}")

    if pictures:
        make_mode_pictures(batch, work, made, pictures)
    best_peer = min(cer[name] for name, kind, _, _ in rows if kind == "peer")
    print(f"quality: otsu-grid CER {cer['otsu-grid']:.2f}%, finer CER {cer['finer']:.2f}%, "
          f"best peer CER {best_peer:.2f}%")


def make_mode_pictures(batch, work, made, folder):
    """One page through the tool's modes, side by side: a crop of the shadow page."""
    name, _, _, grey = next(m for m in made if m[0] == "shadow")
    source = os.path.join(work, "modes", name + ".bmp")
    os.makedirs(os.path.dirname(source))
    write_bmp(source, grey)
    modes = [("source", None), ("--grid auto", ["--grid", "auto", "--level1", "160"]),
             ("--grid otsu", ["--grid", "otsu", "--level1", "160"]),
             ("--grid otsu --cells 27 --smooth", ["--grid", "otsu", "--cells", "27", "--smooth", "--level1", "160"])]
    crop = (60, 180, 700, 660)  # left, top, right, bottom: the shadow's edge across lines of text
    panels = []
    for k, (label, options) in enumerate(modes):
        if options is None:
            picture = Image.open(source)
        else:
            out = os.path.join(work, "modes", str(k))
            [result] = tool(batch, options)([source], {}, out)
            picture = Image.open(result)
        panels.append(picture.convert("L").crop(crop))
    width, height = crop[2] - crop[0], crop[3] - crop[1]
    strip = 40  # under each panel, for its label
    sheet = Image.new("L", (2 * width + 10, 2 * (height + strip) + 10), 255)
    font = ImageFont.truetype(pages.FONT_DIR + "NimbusSans-Bold.otf", 26)
    draw = ImageDraw.Draw(sheet)
    for k, panel in enumerate(panels):
        left, top = (k % 2) * (width + 10), (k // 2) * (height + strip + 10)
        sheet.paste(panel, (left, top))
        draw.rectangle((left, top, left + width - 1, top + height - 1), outline=128)
        draw.text((left + 4, top + height + 6), modes[k][0], fill=0, font=font)
    os.makedirs(folder, exist_ok=True)
    sheet.save(os.path.join(folder, "modes.png"), optimize=True)


if __name__ == "__main__":
    main()
