"""Binarization quality on synthetic scans: morvask55-batch in each mode
against global Otsu, Sauvola, OpenCV's adaptive Gaussian threshold and
ImageMagick's -lat, scored by Tesseract's character error rate (CER) against
the known text, by pixel F-measure against the ground truth, by the ink made
up in the margins and in blank paper, and by the cells whose text was lost.

Every method's parameters are chosen once, on a training set of its own (one
page of every kind, from a seed no test set uses): the fewest OCR errors
there, then the best F-measure. Each test seed is another page of every kind.

Usage: quality.py BATCH WORK [PICTURES]
  BATCH     the morvask55-batch program
  WORK      a folder for the pages and results (emptied first)
  PICTURES  if given, a folder where modes.png shows one page through the
            tool's modes
Environment: SEEDS, the test seeds (default 1,2,3); KINDS, the kinds of
page (default: every kind of pages.KINDS, in that order); JOBS (default 5).
SEEDS and KINDS are lists separated by commas or spaces. Parameters are
still chosen on the training seed's pages of the kinds measured.
"""
import itertools
import os
import shutil
import subprocess
import sys
import time
from concurrent.futures import ProcessPoolExecutor, ThreadPoolExecutor

import cv2
import numpy as np
from PIL import Image, ImageDraw, ImageFont
from skimage.filters import threshold_otsu, threshold_sauvola

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pages  # noqa: E402

JOBS = int(os.environ.get("JOBS", "5"))
SEEDS = [int(s) for s in os.environ.get("SEEDS", "1,2,3").replace(",", " ").split()]
KINDS = os.environ.get("KINDS", " ".join(pages.KINDS)).replace(",", " ").split()
TRAINING_SEED = 0
CONVERT = pages.CONVERT


def ink_of(path):
    """True where a binarized picture is dark."""
    return np.asarray(Image.open(path).convert("L")) < 128


# ---- The methods: each maps (page files, parameters, out folder) to results.

def tool(batch, options):
    def run(inputs, params, out):
        os.makedirs(out, exist_ok=True)
        args = [batch, "--whole-picture", "--white-objects", "--format", "png", "--overwrite", "--jobs", str(JOBS),
                "--out", out]
        args += options + [str(a) for pair in params.items() for a in (f"--{pair[0]}", pair[1])]
        subprocess.run(args + inputs, check=True, stderr=subprocess.DEVNULL)
        return [os.path.join(out, os.path.splitext(os.path.basename(i))[0] + ".png") for i in inputs]
    return run


def _one_picture(binarize, path, params, result):
    grey = pages.grey_of(path)
    Image.fromarray(np.where(binarize(grey, **params), 255, 0).astype(np.uint8)).save(result)
    return result


def per_picture(binarize):
    """A method that works on one grey picture in memory at a time."""
    def run(inputs, params, out):
        os.makedirs(out, exist_ok=True)
        results = [os.path.join(out, os.path.splitext(os.path.basename(p))[0] + ".png") for p in inputs]
        with ProcessPoolExecutor(JOBS) as pool:
            return list(pool.map(_one_picture, [binarize] * len(inputs), inputs, [params] * len(inputs), results))
    return run


def otsu(grey):
    return grey > threshold_otsu(grey)


def sauvola(grey, window, k):
    return grey > threshold_sauvola(grey, window_size=window, k=k)


def adaptive_gaussian(grey, block, c):
    return cv2.adaptiveThreshold(grey, 255, cv2.ADAPTIVE_THRESH_GAUSSIAN_C, cv2.THRESH_BINARY, block, c) > 0


def _lat(path, size, offset, result):
    subprocess.run([CONVERT, path, "-colorspace", "Gray", "-depth", "8", "-lat", f"{size}x{size}-{offset}%", result],
                   check=True)
    return result


def imagemagick_lat(inputs, params, out):
    os.makedirs(out, exist_ok=True)
    results = [os.path.join(out, os.path.splitext(os.path.basename(p))[0] + ".png") for p in inputs]
    with ThreadPoolExecutor(JOBS) as pool:
        return list(pool.map(_lat, inputs, [params["size"]] * len(inputs), [params["offset"]] * len(inputs), results))


def grid(**choices):
    keys = list(choices)
    return [dict(zip(keys, values)) for values in itertools.product(*(choices[k] for k in keys))]


def methods(batch):
    return [
        # name, short name, kind, binarize, parameter sets tried on the training set
        ("fixed level", "fixed", "tool", tool(batch, ["--per-mille", "1000"]), grid(level1=list(range(80, 221, 20)))),
        ("analysis (auto)", "auto", "tool", tool(batch, ["--grid", "auto"]),
         grid(level1=[120, 160, 200], **{"per-mille": [100, 300, 600]})),
        # The page's own level for the strips the cells do not reach (no
        # --level1, what the batch does by default) is tried first.
        ("otsu-grid", "otsu", "tool", tool(batch, ["--grid", "otsu"]), [{}] + grid(level1=[100, 150, 200])),
        ("otsu-grid smooth", "o-smooth", "tool", tool(batch, ["--grid", "otsu", "--smooth"]),
         grid(level1=[100, 150, 200])),
        ("finer", "finer", "tool", tool(batch, ["--grid", "otsu", "--cells", "27", "--smooth"]),
         grid(level1=[100, 150, 200])),
        ("Otsu (global)", "g-otsu", "peer", per_picture(otsu), [{}]),
        ("Sauvola", "sauvola", "peer", per_picture(sauvola),
         grid(window=[25, 41, 61, 101, 151], k=[0.05, 0.1, 0.2, 0.3, 0.4])),
        ("adaptive Gaussian", "adaptive", "peer", per_picture(adaptive_gaussian),
         grid(block=[25, 41, 61, 101, 151, 201], c=[5, 10, 15, 20, 30, 40])),
        ("ImageMagick -lat", "lat", "peer", imagemagick_lat,
         grid(size=[25, 41, 61, 101, 151], offset=[2, 5, 10, 15, 20])),
    ]


# ---- Scores.

def masked_for_ocr(result, page, out):
    """The result with the photograph painted as paper: only text is read."""
    if page.photo is None:
        return result
    picture = np.asarray(Image.open(result).convert("L")).copy()
    top, bottom, left, right = page.photo
    picture[top:bottom, left:right] = 255
    Image.fromarray(picture).save(out)
    return out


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


def errors(path, text):
    return edit_distance(normalised(ocr(path)), normalised(text))


def lost_cells(ink, truth, n=9):
    """Cells of an n x n grid over the page whose ground truth holds text
    (at least 0.5 % of the cell) but whose result keeps less than a tenth of
    that ink: text turned to paper."""
    lost = 0
    for r in range(n):
        for c in range(n):
            rows = slice(r * pages.HEIGHT // n, (r + 1) * pages.HEIGHT // n)
            columns = slice(c * pages.WIDTH // n, (c + 1) * pages.WIDTH // n)
            t = truth[rows, columns]
            if np.count_nonzero(t) >= 0.005 * t.size and np.count_nonzero(ink[rows, columns] & t) < 0.1 * np.count_nonzero(t):
                lost += 1
    return lost


def pixel_scores(result, page):
    """F-measure, ink share in the margins and in blank paper, lost cells."""
    ink = ink_of(result)
    mask = page.mask()
    truth = page.truth & mask
    hits = np.count_nonzero(ink & truth)
    precision = hits / max(1, np.count_nonzero(ink & mask))
    recall = hits / max(1, np.count_nonzero(truth))
    f = 0.0 if hits == 0 else 2 * precision * recall / (precision + recall)
    margins, blank = page.margins(), page.blank()
    return (f, np.count_nonzero(ink & margins) / np.count_nonzero(margins),
            np.count_nonzero(ink & blank) / max(1, np.count_nonzero(blank)), lost_cells(ink, page.truth))


def score(results, page_list, work):
    """Per page: OCR errors, F-measure, margin ink, blank ink, lost cells."""
    masked = [masked_for_ocr(r, p, os.path.join(work, f"ocr-{k}-{os.getpid()}.png"))
              for k, (r, p) in enumerate(zip(results, page_list))]
    with ThreadPoolExecutor(JOBS) as pool:
        wrong = list(pool.map(errors, masked, [p.text for p in page_list]))
        pixels = list(pool.map(pixel_scores, results, page_list))
    return [(w,) + tuple(s) for w, s in zip(wrong, pixels)]


def describe(params):
    return " ".join(f"{k}={v}" for k, v in params.items()) or "-"


def cer(rows, page_list):
    """Character errors in 100 over the pages."""
    return 100 * sum(r[0] for r in rows) / sum(len(normalised(p.text)) for p in page_list)


def main():
    started = time.time()
    batch, work = sys.argv[1], sys.argv[2]
    pictures = sys.argv[3] if len(sys.argv) > 3 else None
    shutil.rmtree(work, ignore_errors=True)
    unknown = [k for k in KINDS if k not in pages.KINDS]
    if unknown or not KINDS:
        sys.exit(f"KINDS: unknown or none ({' '.join(unknown)}); the kinds: {' '.join(pages.KINDS)}")
    if not SEEDS:
        sys.exit("SEEDS: none")
    if pictures and "shadow-narrow" not in KINDS:
        sys.exit("--pictures shows a shadow-narrow page: KINDS must hold it")
    kinds = KINDS

    def make(seed):
        folder = os.path.join(work, f"pages-{seed}")
        os.makedirs(folder)
        with ProcessPoolExecutor(JOBS) as pool:
            return list(pool.map(pages.Page, kinds, [seed] * len(kinds), [folder] * len(kinds)))

    training = make(TRAINING_SEED)
    test = {seed: make(seed) for seed in SEEDS}
    print(f"{len(kinds)} kinds of page; training seed {TRAINING_SEED}, test seeds {' '.join(map(str, SEEDS))}; "
          f"{sum(len(normalised(p.text)) for ps in test.values() for p in ps)} test characters", file=sys.stderr)

    chosen_rows = []  # name, short, kind, parameters, {seed: per-page scores}
    for name, short, kind, binarize, tried in methods(batch):
        folder = os.path.join(work, short)
        best = None
        for k, params in enumerate(tried):
            results = binarize([p.path for p in training], params, os.path.join(folder, f"train{k}"))
            rows = score(results, training, folder)
            key = (sum(r[0] for r in rows), -np.mean([r[1] for r in rows]), k)
            if best is None or key < best[0]:
                best = (key, params)
        chosen = best[1]
        scores = {}
        for seed, page_list in test.items():
            results = binarize([p.path for p in page_list], chosen, os.path.join(folder, f"test-{seed}"))
            scores[seed] = score(results, page_list, folder)
        chosen_rows.append((name, short, kind, chosen, scores))
        print(f"tuned {name}: {describe(chosen)} ({time.time() - started:.0f} s)", file=sys.stderr)

    floor = {}
    for seed, page_list in test.items():
        folder = os.path.join(work, f"truth-{seed}")
        os.makedirs(folder)
        files = []
        for p in page_list:
            files.append(os.path.join(folder, p.name + ".png"))
            Image.fromarray(np.where(p.truth, 0, 255).astype(np.uint8)).save(files[-1])
        floor[seed] = score(files, page_list, folder)
    all_pages = [p for seed in SEEDS for p in test[seed]]

    def over_seeds(scores):
        return [r for seed in SEEDS for r in scores[seed]]

    print(f"\n{len(kinds)} kinds of page x {len(SEEDS)} seeds; parameters chosen on seed {TRAINING_SEED}")
    print("margin ink: the largest share of a page's margins made ink; blank ink: the same in paper 24 pixels or "
          "more from text; lost cells: 9 x 9 cells of text left with less than a tenth of their ink")
    header = (f"{'method':19s} {'parameters':22s} {'F':>6s} {'CER %':>6s} {'margin ink %':>12s} "
              f"{'blank ink %':>11s} {'lost cells':>10s}")
    print(header)
    print("-" * len(header))
    total = {}
    for name, short, kind, chosen, scores in chosen_rows + [("ground truth", "truth", "floor", None, floor)]:
        rows = over_seeds(scores)
        total[name] = cer(rows, all_pages)
        params = "(the OCR floor)" if chosen is None else describe(chosen)
        print(f"{name:19s} {params[:22]:22s} {np.mean([r[1] for r in rows]):6.3f} {total[name]:6.2f} "
              f"{100 * max(r[2] for r in rows):12.3f} {100 * max(r[3] for r in rows):11.3f} "
              f"{sum(r[4] for r in rows):10d}")

    print(f"\nCER % per kind of page, over the {len(SEEDS)} seeds")
    columns = [(short, scores) for _, short, _, _, scores in chosen_rows] + [("truth", floor)]
    print(f"{'kind':15s} " + " ".join(f"{short:>8s}" for short, _ in columns))
    for k, kind in enumerate(kinds):
        line = []
        for short, scores in columns:
            rows = [scores[seed][k] for seed in SEEDS]
            line.append(cer(rows, [test[seed][k] for seed in SEEDS]))
        print(f"{kind:15s} " + " ".join(f"{v:8.2f}" for v in line))

    print()
    peers = [(scores) for _, _, kind, _, scores in chosen_rows if kind == "peer"]
    tool_scores = {short: scores for _, short, _, _, scores in chosen_rows}
    for seed in SEEDS:
        page_list = test[seed]
        best_peer = min(cer(s[seed], page_list) for s in peers)
        o, f = cer(tool_scores["otsu"][seed], page_list), cer(tool_scores["finer"][seed], page_list)
        missed = []
        if o >= best_peer:
            missed.append("otsu-grid not below the best peer")
        if f > best_peer / 2:
            missed.append("finer above half the best peer")
        for k, kind in enumerate(kinds):
            # Per kind against the best peer on it, with 0.1 in 100 for the OCR's own noise on one page.
            peer = min(cer([s[seed][k]], [page_list[k]]) for s in peers)
            if cer([tool_scores["otsu"][seed][k]], [page_list[k]]) > 1.5 * peer + 0.1:
                missed.append(f"otsu-grid on {kind}")
            if cer([tool_scores["finer"][seed][k]], [page_list[k]]) > peer + 0.1:
                missed.append(f"finer on {kind}")
        for short in ("otsu", "finer"):
            worst = max(r[2] for r in tool_scores[short][seed])
            if worst > 0.001:
                missed.append(f"{short} margin ink {100 * worst:.3f} %")
            if sum(r[4] for r in tool_scores[short][seed]):
                missed.append(f"{short} lost cells")
        print(f"seed {seed}: otsu-grid CER {o:.2f}%, finer CER {f:.2f}%, best peer CER {best_peer:.2f}%; goals "
              + ("met" if not missed else "missed: " + ", ".join(missed)))

    if pictures:
        make_mode_pictures(batch, work, test[SEEDS[0]], pictures)
    print(f"run time {time.time() - started:.0f} s")
    best_peer = min(total[name] for name, _, kind, _, _ in chosen_rows if kind == "peer")
    print(f"quality: otsu-grid CER {total['otsu-grid']:.2f}%, finer CER {total['finer']:.2f}%, "
          f"best peer CER {best_peer:.2f}%")


def make_mode_pictures(batch, work, page_list, folder):
    """One page through the tool's modes, side by side: a crop of a narrow shadow band across lines of text."""
    page = next(p for p in page_list if p.kind == "shadow-narrow")
    centre = page.faults["shadows"][0][0]
    source = os.path.join(work, "modes", os.path.basename(page.path))
    os.makedirs(os.path.dirname(source))
    shutil.copy(page.path, source)
    modes = [("source", None), ("--grid auto", ["--grid", "auto", "--level1", "160"]),
             ("--grid otsu", ["--grid", "otsu", "--level1", "160"]),
             ("--grid otsu --cells 27 --smooth", ["--grid", "otsu", "--cells", "27", "--smooth", "--level1", "160"])]
    width, height = 640, 480
    left = int(np.clip(centre * pages.WIDTH - width / 2, 0, pages.WIDTH - width))
    crop = (left, 180, left + width, 180 + height)
    panels = []
    for k, (label, options) in enumerate(modes):
        if options is None:
            picture = Image.open(source)
        else:
            [result] = tool(batch, options)([source], {}, os.path.join(work, "modes", str(k)))
            picture = Image.open(result)
        panels.append(picture.convert("L").crop(crop))
    strip = 40  # under each panel, for its label
    sheet = Image.new("L", (2 * width + 10, 2 * (height + strip) + 10), 255)
    font = ImageFont.truetype(pages.FONT_DIR + "NimbusSans-Bold.otf", 26)
    draw = ImageDraw.Draw(sheet)
    for k, panel in enumerate(panels):
        x, y = (k % 2) * (width + 10), (k // 2) * (height + strip + 10)
        sheet.paste(panel, (x, y))
        draw.rectangle((x, y, x + width - 1, y + height - 1), outline=128)
        draw.text((x + 4, y + height + 6), modes[k][0], fill=0, font=font)
    os.makedirs(folder, exist_ok=True)
    sheet.save(os.path.join(folder, "modes.png"), optimize=True)


if __name__ == "__main__":
    main()
