#!/usr/bin/env python3
"""Writes the fuzzers' seed corpora: tiny valid EMF and WMF files that use the
common record kinds (pens, brushes, shapes, text, a small bitmap), and small
BMP and ICO files of the common pixel formats."""
import os
import struct
import sys

# --- EMF ----------------------------------------------------------------------

def emf_record(kind, payload=b""):
    return struct.pack("<II", kind, 8 + len(payload)) + payload


def emf_file(width, height, records):
    body = b"".join(records) + emf_record(14, struct.pack("<III", 0, 16, 20))
    total = 88 + len(body)
    header = struct.pack("<II4i4iIIIIHHIIIiiii", 1, 88, 0, 0, width - 1, height - 1,
                         0, 0, width * 26, height * 26, 0x464D4520, 0x10000, total,
                         len(records) + 2, 4, 0, 0, 0, 0, 1024, 768, 270, 203)
    return header + body


def emf_logfont(height, face):
    name = face.encode("utf-16-le").ljust(64, b"\0")
    return struct.pack("<5i8B", height, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0) + name


def dib(width, height):
    rows = b"".join(bytes(((x + y) % 2) * 255 for x in range(width * 3)).ljust((width * 3 + 3) // 4 * 4, b"\0")
                    for y in range(height))
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0), rows


def emf_seeds():
    w, h = 40, 30
    shapes = [
        emf_record(17, struct.pack("<I", 8)),                                  # SETMAPMODE anisotropic
        emf_record(9, struct.pack("<ii", w, h)),                               # SETWINDOWEXTEX
        emf_record(11, struct.pack("<ii", w, h)),                              # SETVIEWPORTEXTEX
        emf_record(38, struct.pack("<IIiiI", 1, 0, 2, 0, 0x0000FF)),           # CREATEPEN
        emf_record(39, struct.pack("<IIII", 2, 0, 0x00FF00, 0)),               # CREATEBRUSHINDIRECT
        emf_record(37, struct.pack("<I", 1)),
        emf_record(37, struct.pack("<I", 2)),
        emf_record(43, struct.pack("<4i", 2, 2, 20, 14)),                      # RECTANGLE
        emf_record(42, struct.pack("<4i", 18, 10, 38, 28)),                    # ELLIPSE
        emf_record(27, struct.pack("<ii", 0, 29)),                             # MOVETOEX
        emf_record(54, struct.pack("<ii", 39, 0)),                             # LINETO
        emf_record(87, struct.pack("<4iI6h", 0, 0, 39, 29, 3, 1, 1, 20, 28, 39, 1)),   # POLYLINE16
        emf_record(86, struct.pack("<4iI6h", 0, 0, 39, 29, 3, 5, 25, 15, 5, 25, 25)),  # POLYGON16
        emf_record(40, struct.pack("<I", 1)),                                  # DELETEOBJECT
    ]
    text = "Ab"
    chars = text.encode("utf-16-le")
    string_offset = 8 + 16 + 12 + 40
    dx_offset = string_offset + len(chars)
    words = [
        emf_record(82, struct.pack("<I", 3) + emf_logfont(-12, "Arial")),      # EXTCREATEFONTINDIRECTW
        emf_record(37, struct.pack("<I", 3)),
        emf_record(84, struct.pack("<4iIff", 0, 0, 39, 29, 1, 1.0, 1.0)
                   + struct.pack("<iiIII4iI", 2, 20, len(text), string_offset, 0, 0, 0, 0, 0, dx_offset)
                   + chars + struct.pack("<2I", 8, 8)),                        # EXTTEXTOUTW
    ]
    header, bits = dib(4, 3)
    bitmap = [
        emf_record(81, struct.pack("<4i6iIIIIIIii", 0, 0, 39, 29, 4, 4, 0, 0, 4, 3,
                                   80, len(header), 80 + len(header), len(bits), 0, 0x00CC0020, 16, 12)
                   + header + bits),                                           # STRETCHDIBITS
    ]
    return {"shapes.emf": emf_file(w, h, shapes), "text.emf": emf_file(w, h, words),
            "bitmap.emf": emf_file(w, h, bitmap), "empty.emf": emf_file(w, h, [])}


# --- WMF ----------------------------------------------------------------------

def wmf_record(function, payload=b""):
    if len(payload) % 2:
        payload += b"\0"
    return struct.pack("<IH", 3 + len(payload) // 2, function) + payload


def words(*values):
    return struct.pack("<%dh" % len(values), *values)


def wmf_file(width, height, records, objects, placeable=True):
    records = records + [wmf_record(0)]
    body = b"".join(records)
    largest = max(struct.unpack_from("<I", r)[0] for r in records)
    data = struct.pack("<HHHIHIH", 1, 9, 0x300, (18 + len(body)) // 2, objects, largest, 0) + body
    if not placeable:
        return data
    head = struct.pack("<IH4hHI", 0x9AC6CDD7, 0, 0, 0, width, height, 96, 0)
    checksum = 0
    for i in range(10):
        checksum ^= struct.unpack_from("<H", head, 2 * i)[0]
    return head + struct.pack("<H", checksum) + data


def wmf_seeds():
    w, h = 40, 30
    frame = [wmf_record(0x020B, words(0, 0)), wmf_record(0x020C, words(h, w))]
    shapes = frame + [
        wmf_record(0x02FA, struct.pack("<hhhI", 0, 2, 0, 0x0000FF)),           # CREATEPENINDIRECT
        wmf_record(0x02FC, struct.pack("<HIH", 0, 0x00FF00, 0)),               # CREATEBRUSHINDIRECT
        wmf_record(0x012D, words(0)),                                          # SELECTOBJECT
        wmf_record(0x012D, words(1)),
        wmf_record(0x041B, words(14, 20, 2, 2)),                               # RECTANGLE
        wmf_record(0x0418, words(28, 38, 10, 18)),                             # ELLIPSE
        wmf_record(0x0214, words(29, 0)),                                      # MOVETO
        wmf_record(0x0213, words(0, 39)),                                      # LINETO
        wmf_record(0x0325, words(3, 1, 1, 20, 28, 39, 1)),                     # POLYLINE
        wmf_record(0x0324, words(3, 5, 25, 15, 5, 25, 25)),                    # POLYGON
        wmf_record(0x01F0, words(0)),                                          # DELETEOBJECT
    ]
    font = struct.pack("<5h8B", -12, 0, 0, 0, 400, 0, 0, 0, 1, 0, 0, 0, 0) + b"Arial".ljust(32, b"\0")
    text = frame + [
        wmf_record(0x02FB, font),                                              # CREATEFONTINDIRECT
        wmf_record(0x012D, words(0)),
        wmf_record(0x0521, words(2) + b"Ab" + words(20, 2)),                   # TEXTOUT
    ]
    header, bits = dib(4, 3)
    bitmap = frame + [
        wmf_record(0x0F43, struct.pack("<IH8h", 0x00CC0020, 0, 3, 4, 0, 0, 12, 16, 4, 4) + header + bits),  # STRETCHDIB
    ]
    return {"shapes.wmf": wmf_file(w, h, shapes, 2), "text.wmf": wmf_file(w, h, text, 1),
            "bitmap.wmf": wmf_file(w, h, bitmap, 0), "standard.wmf": wmf_file(w, h, shapes, 2, placeable=False)}


# --- BMP and ICO --------------------------------------------------------------

def bmp_file(width, height, bits, palette=b"", pixels=b"", compression=0):
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels), 2835, 2835,
                       len(palette) // 4, 0)
    offset = 14 + len(info) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def raster_seeds():
    grey = b"".join(struct.pack("<BBBB", v, v, v, 0) for v in range(0, 256, 64))
    bw = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
    rgb = b"".join(bytes([x * 60, y * 80, 128] * 1) for y in range(3) for x in range(4))
    rgb = b"".join(rgb[12 * y:12 * y + 12] for y in range(3))  # 4 pixels x 3 bytes: rows already 4-aligned
    rle8 = bytes([4, 1, 0, 0, 2, 2, 1, 3, 0, 0, 0, 1])  # run, run, end of line, end of picture
    bmps = {
        "rgb24.bmp": bmp_file(4, 3, 24, pixels=rgb),
        "grey8.bmp": bmp_file(4, 3, 8, grey, bytes([0, 1, 2, 3] * 3)),
        "mono1.bmp": bmp_file(8, 2, 1, bw, bytes([0xA5, 0, 0, 0, 0x5A, 0, 0, 0])),
        "rle8.bmp": bmp_file(4, 2, 8, grey, rle8, compression=1),
        "topdown32.bmp": bmp_file(2, -2, 32, pixels=bytes(range(16))),
    }
    # An icon: directory of one 4 x 4 32-bit image (BITMAPINFOHEADER of twice
    # the height, pixels, then the AND mask).
    pixels = bytes([0, 0, 255, 255] * 16)
    mask = bytes(4 * 4)
    image = struct.pack("<IiiHHIIiiII", 40, 4, 8, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0) + pixels + mask
    ico = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 4, 4, 0, 0, 1, 32, len(image), 22) + image
    return bmps, {"rgba32.ico": ico}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    bmps, icons = raster_seeds()
    for target, seeds in (("fuzz_emf", emf_seeds()), ("fuzz_wmf", wmf_seeds()), ("fuzz_bmp", bmps),
                          ("fuzz_ico", icons)):
        os.makedirs(os.path.join(root, target), exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(root, target, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
