"""Synthetic scanned pages: a known text rendered at 300 dpi, its binary
ground truth, and the page degraded as scans are, saved in the kind of file
a scanner gives (24-bit BMP, palette PNG, 4-bit or 16-bit grey PNG).

Every kind of page is a function of a seed: the text, the font's place on
the page, the fault's size, angle and place, and the noise all follow from
it, so that each seed is another set of pages of the same kinds."""
import os
import random
import subprocess

import numpy as np
from PIL import Image, ImageDraw, ImageFont
from scipy import ndimage

WIDTH, HEIGHT = 1275, 1650  # 4.25 x 5.5 inches at 300 dpi
MARGIN = 120
FONT_DIR = "/usr/share/fonts/opentype/urw-base35/"
CONVERT = "/usr/bin/convert"  # Debian's: another convert may stand earlier on PATH

WORDS = """the of and to in is was for that with as on by at from this which be are his it
an or had not but were her have all their one been has they more when there who its so
would into other after some could what first only time than about two over then them
river garden morning window letter simple market winter number little people country
station village quiet history between under engine shadow yellow silver handle follow
measure reading evening paper printed chapter answer bridge mountain harbour distant
journey promise animal orange museum kitchen thunder library narrow gentle ancient
careful machine forward travel pocket silent hollow basket candle doctor farmer""".split()

BODY_FONTS = ["NimbusRoman-Regular.otf", "NimbusSans-Regular.otf", "C059-Roman.otf", "P052-Roman.otf",
              "URWBookman-Light.otf"]
HEADING_FONT = "NimbusSans-Bold.otf"


def text_lines(rng, count, width_chars=44):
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


def render(blocks, skip=None):
    """Ink coverage 0..1 of the text, and the lines actually on the page.
    blocks: (lines, font file, points) laid from the top; skip: rows
    (top, bottom) that no line may cross, kept for a picture."""
    page = Image.new("L", (WIDTH, HEIGHT), 0)
    draw = ImageDraw.Draw(page)
    kept = []
    y = MARGIN
    for lines, font_file, points in blocks:
        font = ImageFont.truetype(FONT_DIR + font_file, round(points * 300 / 72))
        step = round(points * 300 / 72 * 1.5)
        for line in lines:
            if skip and y + step > skip[0] and y < skip[1]:
                y = skip[1]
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


def coordinates():
    yy, xx = np.mgrid[0:HEIGHT, 0:WIDTH].astype(np.float64)
    return xx / WIDTH, yy / HEIGHT


def degrade(ink, f, rng):
    """The page as a scanner sees it, RGB 0..255 floats: paper and ink
    colours, light, stains, bleed-through, blur, noise."""
    xx, yy = coordinates()
    paper = np.array(f.get("paper", (235, 235, 235)), dtype=np.float64)
    ink_colour = np.array(f.get("ink", (35, 35, 35)), dtype=np.float64)
    grain = np.ones((HEIGHT, WIDTH))  # multiplies the paper's colour
    if "texture" in f:
        t = f["texture"] / paper.mean()
        grain += t * smooth_field(rng, 40) + 0.5 * t * rng.standard_normal(grain.shape)
    if "bleed" in f:  # the back page's text, mirrored and soft
        back, _ = render([(text_lines(rng, 40), rng.choice(BODY_FONTS), 11)])
        back = ndimage.gaussian_filter(back[:, ::-1], 1.5)
        grain *= 1.0 - f["bleed"] * np.roll(back, int(rng.integers(-30, 30)), axis=0)
    stain = np.zeros((HEIGHT, WIDTH))
    for _ in range(f.get("stains", 0)):
        cx, cy, r = rng.uniform(0.1, 0.9), rng.uniform(0.1, 0.9), rng.uniform(0.05, 0.15)
        d = np.sqrt(((xx - cx) * WIDTH / HEIGHT) ** 2 + (yy - cy) ** 2) / r
        depth = rng.uniform(0.12, 0.3)
        stain += depth * (np.clip(1.2 - d, 0, 1) * 0.6 + np.exp(-((d - 1.0) / 0.08) ** 2))  # a pool and its ring
    fading = np.ones((HEIGHT, WIDTH))
    if "fading" in f:
        low, high = f["fading"]  # the ink's grey from darkest to faintest
        fading = np.clip(0.5 + 0.35 * smooth_field(rng, 300), 0, 1)
        ink_colour = None
    light = np.ones((HEIGHT, WIDTH))
    if "gradient" in f:
        amount, angle = f["gradient"]
        u = (xx - 0.5) * np.cos(angle) + (yy - 0.5) * np.sin(angle)
        light *= 1.0 - amount * (u - u.min()) / (u.max() - u.min())
    if "vignette" in f:
        light *= 1.0 - f["vignette"] * ((xx - 0.5) ** 2 + (yy - 0.5) ** 2) / 0.5
    if "corner" in f:
        depth, radius, (cx, cy) = f["corner"]
        light *= 1.0 - depth * np.exp(-(((xx - cx) * WIDTH / HEIGHT) ** 2 + (yy - cy) ** 2) / radius ** 2)
    for centre, width, depth, angle in f.get("shadows", []):
        u = (xx - centre) * np.cos(angle) + (yy - 0.5) * np.sin(angle)
        light *= 1.0 - depth * np.exp(-((u / width) ** 2))
    if "gutter" in f:
        depth, width, side = f["gutter"]
        edge = xx if side == 0 else 1.0 - xx
        light *= 1.0 - depth * np.exp(-edge / width)
    rgb = np.empty((HEIGHT, WIDTH, 3))
    for k in range(3):
        p = paper[k] * grain * (1.0 - stain * (0.6 + 0.2 * k))  # stains are brown: less red lost than blue
        i = ink_colour[k] if ink_colour is not None else f["fading"][0] + (f["fading"][1] - f["fading"][0]) * fading
        rgb[:, :, k] = light * (p - ink * (p - i))
    if "photo" in f:
        top, bottom, left, right = f["photo"]
        detail = 0.6 * smooth_field(rng, 60) + 0.3 * smooth_field(rng, 12) + 0.2 * smooth_field(rng, 4)
        picture = np.clip(128 + 60 * detail, 10, 245)[top:bottom, left:right]
        rgb[top:bottom, left:right, :] = (light[top:bottom, left:right] * picture)[:, :, None]
    if "blur" in f:
        rgb = ndimage.gaussian_filter(rgb, (f["blur"], f["blur"], 0))
    if "noise" in f:
        rgb += f["noise"] * rng.standard_normal((HEIGHT, WIDTH, 1))
    return np.clip(rgb, 0, 255)


def angle(rng, most):
    return np.radians(rng.uniform(-most, most))


# Each kind: (name, how the page is laid and degraded). The faults' sizes are
# drawn from ranges, so every seed gives another page of the kind.
def _kinds():
    def body(rng, points=None, font=None, count=40):
        return [(text_lines(rng, count), font or rng.choice(BODY_FONTS), points or rng.choice([10, 11]))]

    k = {}
    k["gradient"] = lambda rng: (body(rng), {"gradient": (rng.uniform(0.45, 0.65), angle(rng, 180)), "noise": 4})
    k["vignette"] = lambda rng: (body(rng), {"vignette": rng.uniform(0.45, 0.6), "noise": 4})
    k["shadow-narrow"] = lambda rng: (body(rng), {
        "shadows": [(rng.uniform(0.2, 0.8), rng.uniform(0.02, 0.05), rng.uniform(0.45, 0.65), angle(rng, 25))],
        "noise": 4})
    k["shadow-wide"] = lambda rng: (body(rng), {
        "shadows": [(rng.uniform(0.2, 0.8), rng.uniform(0.07, 0.15), rng.uniform(0.45, 0.65), angle(rng, 25))],
        "noise": 4})
    k["shadows-two"] = lambda rng: (body(rng), {
        "shadows": [(rng.uniform(0.15, 0.4), rng.uniform(0.03, 0.08), rng.uniform(0.35, 0.55), angle(rng, 40)),
                    (rng.uniform(0.6, 0.85), rng.uniform(0.03, 0.08), rng.uniform(0.35, 0.55), angle(rng, 40))],
        "noise": 4})
    k["gutter"] = lambda rng: (body(rng), {"gutter": (rng.uniform(0.55, 0.75), rng.uniform(0.04, 0.08),
                                                      int(rng.integers(2))), "noise": 4})
    k["corner-palette"] = lambda rng: (body(rng), {
        "corner": (rng.uniform(0.55, 0.75), rng.uniform(0.3, 0.45), (float(rng.integers(2)), float(rng.integers(2)))),
        "paper": (232, 226, 210), "ink": (40, 38, 45), "noise": 3, "file": "palette"})
    k["vignette-4bit"] = lambda rng: (body(rng), {"vignette": rng.uniform(0.45, 0.6), "noise": 3, "file": "grey4"})
    k["gradient-16bit"] = lambda rng: (body(rng), {"gradient": (rng.uniform(0.5, 0.7), angle(rng, 180)),
                                                   "noise": 3, "file": "grey16"})
    k["bleed-through"] = lambda rng: (body(rng), {"bleed": rng.uniform(0.3, 0.45), "noise": 4})
    k["stains"] = lambda rng: (body(rng), {"stains": int(rng.integers(3, 6)), "noise": 4,
                                           "paper": (236, 230, 215)})
    k["coloured"] = lambda rng: (body(rng), {
        "paper": tuple(rng.uniform(200, 245, 3)), "ink": tuple(rng.uniform(20, 90, 3) * np.array([0.6, 1, 1.4])),
        "noise": 4, "gradient": (rng.uniform(0.2, 0.35), angle(rng, 180))})
    k["small-print"] = lambda rng: (body(rng, points=7, count=70), {"noise": 4, "vignette": 0.35, "blur": 0.6})
    k["headings"] = lambda rng: ([(text_lines(rng, 1, 18), HEADING_FONT, 26)] + body(rng, count=9)
                                 + [(text_lines(rng, 1, 22), HEADING_FONT, 20)] + body(rng, count=12),
                                 {"shadows": [(rng.uniform(0.3, 0.7), rng.uniform(0.04, 0.1), 0.45, angle(rng, 20))],
                                  "noise": 4})
    k["mostly-blank"] = lambda rng: (body(rng, count=3), {"vignette": rng.uniform(0.3, 0.5), "noise": 5,
                                                          "texture": 6, "paper": (225, 225, 225)})
    k["photograph"] = lambda rng: (body(rng), {"photo": (560, 1010, 300, 975), "noise": 4,
                                               "gradient": (rng.uniform(0.2, 0.4), angle(rng, 180))})
    k["low-contrast"] = lambda rng: (body(rng), {"paper": (190,) * 3, "ink": (145,) * 3, "noise": 3})
    k["noise"] = lambda rng: (body(rng), {"noise": int(rng.integers(22, 30))})
    k["blur"] = lambda rng: (body(rng), {"blur": rng.uniform(1.8, 2.3), "ink": (70,) * 3, "noise": 3})
    k["fading-ink"] = lambda rng: (body(rng), {"fading": (40, 185), "noise": 4})
    k["texture"] = lambda rng: (body(rng), {"texture": 18, "paper": (215,) * 3})
    k["combined"] = lambda rng: (body(rng), {
        "gradient": (rng.uniform(0.3, 0.45), angle(rng, 180)), "paper": (210,) * 3, "ink": (90,) * 3,
        "blur": 1.3, "noise": 10, "texture": 8,
        "shadows": [(rng.uniform(0.2, 0.8), rng.uniform(0.03, 0.06), rng.uniform(0.3, 0.45), angle(rng, 20))],
        "fading": (60, 150)})
    return k


KINDS = _kinds()


class Page:
    """A page: its name and kind, its text, its ground truth (True: ink),
    where the photograph is (None if none), its file and its grey pixels as a
    peer reads them."""

    def __init__(self, kind, seed, folder, name=None):
        self.kind = kind
        self.name = name or f"{kind}-{seed}"
        rng_seed = (seed * 1000003 + sum(map(ord, kind)) * 7919) % (2 ** 32)
        rng = np.random.default_rng(rng_seed)
        words = random.Random(rng_seed)
        blocks, faults = KINDS[kind](_Both(rng, words))
        self.faults = faults
        self._blank = None
        skip = None
        self.photo = None
        if "photo" in faults:
            top, bottom, left, right = faults["photo"]
            skip = (top - 20, bottom + 20)
            self.photo = (top, bottom, left, right)
        ink, lines = render(blocks, skip)
        self.text = "\n".join(lines)
        self.truth = ink >= 0.5
        rgb = degrade(ink, faults, rng)
        self.path = save(rgb, faults.get("file", "bmp"), f"{folder}/{self.name}")

    def mask(self):
        """True where a pixel counts: everywhere but the photograph."""
        keep = np.ones((HEIGHT, WIDTH), dtype=bool)
        if self.photo:
            top, bottom, left, right = self.photo
            keep[top:bottom, left:right] = False
        return keep

    def margins(self):
        """The page's margins: outside the text's frame."""
        m = np.ones((HEIGHT, WIDTH), dtype=bool)
        m[MARGIN // 2: HEIGHT - MARGIN // 2, MARGIN // 2: WIDTH - MARGIN // 2] = False
        return m & self.mask()

    def blank(self):
        """Paper far from any ink: 24 pixels or more from the text, outside the margins and the photograph."""
        if self._blank is None:
            near = ndimage.maximum_filter(self.truth, size=49)
            self._blank = ~near & ~self.margins() & self.mask()
        return self._blank


class _Both:
    """The numpy generator, with the word choice of the text from Python's own."""

    def __init__(self, rng, words):
        self._rng, self._words = rng, words

    def choice(self, items):
        return self._words.choice(items)

    def random(self):
        return self._words.random()

    def __getattr__(self, name):
        return getattr(self._rng, name)


def save(rgb, kind, stem):
    """The page's file in the kind a scanner would write."""
    pixels = np.rint(rgb).astype(np.uint8)
    if kind == "bmp":
        Image.fromarray(pixels, "RGB").save(stem + ".bmp", "BMP")
        return stem + ".bmp"
    if kind == "palette":  # 24 colours, as a scanner's small colour file
        Image.fromarray(pixels, "RGB").quantize(24, dither=Image.Dither.NONE).save(stem + ".png")
        return stem + ".png"
    grey = rgb.mean(axis=2)
    if kind == "grey4":
        Image.fromarray(np.rint(grey).astype(np.uint8), "L").save(stem + "-8.png")
        subprocess.run([CONVERT, stem + "-8.png", "-colorspace", "Gray", "-depth", "4", "PNG:" + stem + ".png"],
                       check=True)
        os.remove(stem + "-8.png")
        return stem + ".png"
    if kind == "grey16":
        Image.fromarray(np.rint(grey * 257).astype(np.uint16)).save(stem + ".png")
        return stem + ".png"
    raise ValueError(kind)


def grey_of(path):
    """A page's grey pixels 0..255 as a peer reads them (16 bits scaled down)."""
    picture = Image.open(path)
    if picture.mode in ("I;16", "I;16B", "I"):
        return np.clip(np.rint(np.asarray(picture, dtype=np.float64) / 257), 0, 255).astype(np.uint8)
    return np.asarray(picture.convert("L"))
