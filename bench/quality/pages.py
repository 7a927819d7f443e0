"""Synthetic scanned pages: a known text rendered at 300 dpi, its binary
ground truth, and the page degraded as scans are."""
import random

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

WIDTH, HEIGHT = 1275, 1650  # 4.25 x 5.5 inches at 300 dpi
MARGIN = 120
FONT_DIR = "/usr/share/fonts/opentype/urw-base35/"

WORDS = """the of and to in is was for that with as on by at from this which be are his it
an or had not but were her have all their one been has they more when there who its so
would into other after some could what first only time than about two over then them
river garden morning window letter simple market winter number little people country
station village quiet history between under engine shadow yellow silver handle follow
measure reading evening paper printed chapter answer bridge mountain harbour distant
journey promise animal orange museum kitchen thunder library narrow gentle ancient
careful machine forward travel pocket silent hollow basket candle doctor farmer""".split()


def text_lines(seed, count, width_chars=44):
    rng = random.Random(seed)
    lines = []
    for _ in range(count):
        line = []
        while True:
            word = rng.choice(WORDS)
            if rng.random() < 0.15:
                word = word.capitalize()
            if len(" ".join(line + [word])) > width_chars:
                break
            line.append(word)
        lines.append(" ".join(line))
    return lines


def render(lines, font_file, points):
    """Ink coverage 0..1 of the text, and the lines actually on the page."""
    font = ImageFont.truetype(FONT_DIR + font_file, round(points * 300 / 72))
    page = Image.new("L", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(page)
    step = round(points * 300 / 72 * 1.5)
    kept = []
    y = MARGIN
    for line in lines:
        if y + step > HEIGHT - MARGIN:
            break
        if draw.textlength(line, font=font) > WIDTH - 2 * MARGIN:
            continue
        draw.text((MARGIN, y), line, fill=255, font=font)
        kept.append(line)
        y += step
    return np.asarray(page, dtype=np.float64) / 255.0, kept


def smooth_field(rng, scale, shape=(HEIGHT, WIDTH)):
    """A random field of mean 0 and deviation 1 that varies over `scale` pixels."""
    coarse = rng.standard_normal((shape[0] // scale + 3, shape[1] // scale + 3))
    field = ndimage.zoom(coarse, scale, order=3)[: shape[0], : shape[1]]
    return (field - field.mean()) / field.std()


def degrade(ink, faults, seed):
    """The page as a scanner sees it: paper and ink greys, light, blur, noise."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH] / np.array([HEIGHT, WIDTH])[:, None, None]
    paper = np.full((HEIGHT, WIDTH), float(faults.get("paper", 235)))
    ink_grey = np.full((HEIGHT, WIDTH), float(faults.get("ink", 35)))
    if "texture" in faults:
        paper += faults["texture"] * smooth_field(rng, 40)
        paper += faults["texture"] * 0.5 * rng.standard_normal(paper.shape)
    if "fading" in faults:
        low, high = faults["fading"]
        ink_grey = low + (high - low) * np.clip(0.5 + 0.35 * smooth_field(rng, 300), 0, 1)
    light = np.ones((HEIGHT, WIDTH))
    if "gradient" in faults:
        light *= 1.0 - faults["gradient"] * xx
    if "vignette" in faults:
        r2 = ((xx - 0.5) ** 2 + (yy - 0.5) ** 2) / 0.5
        light *= 1.0 - faults["vignette"] * r2
    if "shadow" in faults:
        centre, width, depth = faults["shadow"]
        light *= 1.0 - depth * np.exp(-(((xx - centre) / width) ** 2))
    page = light * (paper - ink * (paper - ink_grey))
    if "blur" in faults:
        page = ndimage.gaussian_filter(page, faults["blur"])
    if "noise" in faults:
        page += faults["noise"] * rng.standard_normal(page.shape)
    return np.clip(np.rint(page), 0, 255).astype(np.uint8)


# Each test page shows one fault of real scans, the last several at once; the
# training page, with its own text and font, several others.
TEST_PAGES = [
    ("gradient", "NimbusRoman-Regular.otf", 11, {"gradient": 0.6, "noise": 4}),
    ("vignette", "NimbusSans-Regular.otf", 10, {"vignette": 0.55, "noise": 4}),
    ("shadow", "C059-Roman.otf", 11, {"shadow": (0.3, 0.08, 0.6), "noise": 4}),
    ("low-contrast", "P052-Roman.otf", 11, {"paper": 190, "ink": 145, "noise": 3}),
    ("noise", "URWBookman-Light.otf", 10, {"noise": 28}),
    ("blur", "NimbusSans-Regular.otf", 10, {"blur": 2.2, "ink": 70, "noise": 3}),
    ("fading-ink", "NimbusRoman-Regular.otf", 11, {"fading": (40, 185), "noise": 4}),
    ("texture", "C059-Roman.otf", 10, {"texture": 18, "paper": 215}),
    ("combined", "P052-Roman.otf", 10,
     {"gradient": 0.4, "paper": 210, "ink": 90, "blur": 1.3, "noise": 10, "texture": 8}),
]
TRAINING_PAGE = ("training", "URWBookman-Light.otf", 11,
                 {"vignette": 0.4, "fading": (50, 160), "blur": 1.0, "noise": 12, "shadow": (0.8, 0.1, 0.35)})


def make_page(index, spec):
    """The page's name, its text, its ground truth (True: ink) and its grey pixels."""
    name, font, points, faults = spec
    ink, lines = render(text_lines(1000 + index, 40), font, points)
    return name, "\n".join(lines), ink >= 0.5, degrade(ink, faults, 7 + index)
