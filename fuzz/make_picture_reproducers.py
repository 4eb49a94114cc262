#!/usr/bin/env python3
"""Writes the picture files that once cost a decode gigabytes or seconds into the JPEG, PNG and
picture seed corpora: pictures claiming more pixels than their data holds, a start marker
before megabytes of zeros, progressive JPEGs of hundreds of empty scans, canvases far larger
than their data in every other kind, and sound pictures that compress far better than photos.
Needs cjpeg and jpegtran (libjpeg-turbo-progs). Run from anywhere; rewrites the same files
each time. The tests make the same kinds of picture in C++ (tests/support/HostilePictures)."""

import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def cjpeg(pixels, *options):
    return subprocess.run(["cjpeg", *options], input=pixels, capture_output=True, check=True).stdout


def ppm(width, height, value=None):
    if value is None:
        body = bytes((x * 16 + y) & 0xFF for y in range(height) for x in range(width * 3))
    else:
        body = bytes([value]) * (width * height * 3)
    return b"P6\n%d %d\n255\n" % (width, height) + body


def pgm(width, height, value):
    return b"P5\n%d %d\n255\n" % (width, height) + bytes([value]) * (width * height)


def claiming(jpeg, width, height):
    for marker in (b"\xff\xc0", b"\xff\xc2", b"\xff\xc9", b"\xff\xca"):
        at = jpeg.find(marker)
        if at > 0:
            return jpeg[: at + 5] + struct.pack(">HH", height, width) + jpeg[at + 9 :]
    raise ValueError("no frame header")


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_claiming(width, height):
    header = struct.pack(">IIBBBBB", width, height, 16, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"tRNS", bytes(6))
            + png_chunk(b"IDAT", zlib.compress(bytes(7))) + png_chunk(b"IEND", b""))


def png_sound(width, height, depth, colour_type, samples, transparent=None):
    row_bytes = width * samples * depth // 8
    rows = b"".join(b"\0" + bytes((x * 37 + y) & 0xFF for x in range(row_bytes)) for y in range(height))
    chunks = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if transparent is not None:
        chunks += png_chunk(b"tRNS", transparent)
    return b"\x89PNG\r\n\x1a\n" + chunks + png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b"")


class Bits:
    """Entropy-coded JPEG data, most significant bit first, FF bytes stuffed."""

    def __init__(self):
        self.out = bytearray()
        self.value = 0
        self.used = 0

    def put(self, value, count):
        for i in range(count - 1, -1, -1):
            self.value = (self.value << 1) | ((value >> i) & 1)
            self.used += 1
            if self.used == 8:
                self.out.append(self.value)
                if self.value == 0xFF:
                    self.out.append(0)
                self.value = self.used = 0

    def zeros(self, count):
        while count and self.used:
            self.put(0, 1)
            count -= 1
        self.out += bytes(count // 8)
        self.put(0, count % 8)

    def end(self):
        if self.used:
            self.put(0xFF, 8 - self.used)
        return bytes(self.out)


def segment(code, payload):
    return b"\xff" + bytes([code]) + struct.pack(">H", len(payload) + 2) + payload


def progressive_empty_scans(width, height, colour, scans):
    """A DC scan of a bit a block, then AC scans holding nothing but end-of-band runs."""
    components = 3 if colour else 1
    frame = struct.pack(">BHHB", 8, height, width, components) + b"".join(
        bytes([c + 1, 0x22 if colour and c == 0 else 0x11, 0]) for c in range(components))
    one_code = lambda table_class, symbol: segment(0xC4, bytes([table_class << 4, 1]) + bytes(15) + bytes([symbol]))
    sos = lambda cs, ss, se: segment(0xDA, bytes([len(cs)]) + b"".join(bytes([c + 1, 0]) for c in cs) + bytes([ss, se, 0]))
    out = (b"\xff\xd8" + segment(0xDB, bytes(1) + bytes([1]) * 64) + segment(0xC2, frame)
           + one_code(0, 0) + one_code(1, 0xE0) + sos(range(components), 0, 0))
    mcus = ((width + 15) // 16) * ((height + 15) // 16) if colour else ((width + 7) // 8) * ((height + 7) // 8)
    dc = Bits()
    dc.zeros(mcus * (6 if colour else 1))
    out += dc.end()
    blocks = [((width + 7) // 8) * ((height + 7) // 8)] + [((width + 15) // 16) * ((height + 15) // 16)] * 2
    for s in range(scans):
        c = s % components
        ac = Bits()
        for _ in range((blocks[c] + 32766) // 32767):
            ac.put(0, 1)
            ac.put(0x3FFF, 14)
        out += sos([c], 1, 63) + ac.end()
    return out + b"\xff\xd9"


def zlib_zeros(count):
    return zlib.compress(bytes(count), 9)


def png_zero_rows(width, height, depth, colour_type):
    samples = {2: 3, 4: 2, 6: 4}.get(colour_type, 1)
    row = (width * samples * depth + 7) // 8 + 1
    chunks = png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    if colour_type == 3:
        chunks += png_chunk(b"PLTE", b"\0\0\0\xff\xff\xff")
    return b"\x89PNG\r\n\x1a\n" + chunks + png_chunk(b"IDAT", zlib_zeros(row * height)) + png_chunk(b"IEND", b"")


def canvases():
    """Every other kind, each claiming far more than its data: the picture corpus."""
    gif = (b"GIF89a" + struct.pack("<HHBBB", 16384, 16384, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
           + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00\x3b")
    rle_ends = 32766
    bmp = (b"BM" + struct.pack("<IIIIiiHHIIiiII", 62 + rle_ends * 2 + 2, 0, 62, 40, 16384, 16383, 1, 8, 1, 0,
                                2835, 2835, 2, 0) + b"\0\0\0\0\xff\xff\xff\0" + bytes(rle_ends * 2) + b"\x00\x01")
    strip = zlib_zeros(16384 // 8 * 16384)
    tags = [(256, 4, 16384), (257, 4, 16384), (258, 3, 1), (259, 3, 8), (262, 3, 0), (273, 4, 8), (277, 3, 1),
            (278, 4, 16384), (279, 4, len(strip))]
    tiff = (b"II*\0" + struct.pack("<I", 8 + len(strip)) + strip + struct.pack("<H", len(tags))
            + b"".join(struct.pack("<HHIHH", t, k, 1, v, 0) if k == 3 else struct.pack("<HHII", t, k, 1, v)
                       for t, k, v in tags) + bytes(4))
    psd = (b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, 8192, 8192, 8, 3) + bytes(12) + struct.pack(">H", 1)
           + bytes(3 * 8192 * 2))
    pcx = bytearray(128)
    pcx[0:4] = b"\x0a\x05\x01\x08"
    pcx[8:12] = struct.pack("<HH", 2047, 2047)
    pcx[65] = 1
    pcx[66:68] = struct.pack("<H", 2048)
    pcx = bytes(pcx) + b"\xff\x00" * ((2048 * 2048 + 62) // 63)
    tga = struct.pack("<BBBHHBHHHHBB", 0, 0, 11, 0, 0, 0, 0, 0, 2048, 2048, 8, 0x20) + b"\xff\x00" * (2048 * 2048 // 128)
    icon_png = png_zero_rows(16384, 16384, 1, 0)
    ico = struct.pack("<HHHBBBBHHII", 0, 1, 1, 0, 0, 0, 0, 1, 32, len(icon_png), 22) + icon_png
    return {
        "gif-screen-16384-around-one-pixel": gif,
        "bmp-rle8-16384x16383-row-ends": bmp,
        "png-1bit-16384-zero-rows": png_zero_rows(16384, 16384, 1, 0),
        "png-palette-4096-zero-rows": png_zero_rows(4096, 4096, 8, 3),
        "png-rgba-4096-zero-rows": png_zero_rows(4096, 4096, 8, 6),
        "tiff-1bit-16384-deflated-zeros": tiff,
        "psd-8192-empty-rows": psd,
        "pcx-2048-runs": pcx,
        "tga-2048-runs": tga,
        "ico-holding-1bit-png-16384": ico,
    }


def tiff_of(tags, strip, big=False, tail=b""):
    """A TIFF of one strip whose directory holds `tags` as given (a tag named twice stays so)."""
    header = 16 if big else 8
    tags = list(tags) + [(273, 4, header), (279, 4, len(strip))]
    if big:
        out = b"II+\0" + struct.pack("<HHQ", 8, 0, header + len(strip)) + strip + struct.pack("<Q", len(tags))
        out += b"".join(struct.pack("<HHQQ", t, k, 1, v) for t, k, v in tags) + bytes(8)
    else:
        out = b"II*\0" + struct.pack("<I", header + len(strip)) + strip + struct.pack("<H", len(tags))
        out += b"".join(struct.pack("<HHIHH", t, k, 1, v, 0) if k == 3 else struct.pack("<HHII", t, k, 1, v)
                        for t, k, v in tags) + bytes(4)
    return out + tail


def ico_sharing(count, payload):
    """An icon of `count` directory entries that all name one payload."""
    at = 6 + 16 * count
    return (struct.pack("<HHH", 0, 1, count) + struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(payload), at) * count
            + payload)


def rule_disagreements():
    """Shapes where a second reading of the headers once disagreed with the decoder's own: a TIFF
    naming its size twice (libtiff takes the first), a BigTIFF, sides beyond 24 bits, icons of
    thousands of entries naming one payload, 16-bit samples, and small pictures before a long
    tail of zeros (a sparse file, shortened)."""
    rgba = [(258, 3, 8), (259, 3, 8), (262, 3, 2), (277, 3, 4), (338, 3, 2)]
    strip = zlib_zeros(24 * 1024 * 1030)
    sound = [(256, 4, 16), (257, 4, 16), (258, 3, 8), (259, 3, 1), (262, 3, 1), (277, 3, 1), (278, 4, 16)]
    psd = (b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, 16, 16, 8, 3) + bytes(12) + struct.pack(">H", 0)
           + bytes(range(256)) * 3)
    return {
        "tiff-rgba-14000-size-named-twice": tiff_of(
            [(256, 4, 14000), (256, 4, 1), (257, 4, 14000), (257, 4, 1), (278, 4, 14000)] + rgba, strip),
        "bigtiff-rgba-14000": tiff_of([(256, 4, 14000), (257, 4, 14000), (278, 4, 14000)] + rgba, strip, big=True),
        "bigtiff-sound-16": tiff_of(sound, bytes(range(256)), big=True),
        "tiff-sides-beyond-24-bits": tiff_of(
            [(256, 4, 0x7FFFFFFF), (257, 4, 0x7FFFFFFF), (258, 3, 1), (259, 3, 8), (262, 3, 0), (277, 3, 1),
             (278, 4, 0x7FFFFFFF)], zlib_zeros(1024)),
        "tiff-16-then-zeros": tiff_of(sound, bytes(range(256)), tail=bytes(256 * 1024)),
        "psd-16-then-zeros": psd + bytes(256 * 1024),
        "ico-4000-entries-one-png-512": ico_sharing(4000, png_zero_rows(512, 512, 8, 6)),
        "ico-65535-entries-one-png": ico_sharing(65535, png_zero_rows(64, 64, 8, 6)),
        "png-16bit-rgba-4898-zero-rows": png_zero_rows(4898, 4898, 16, 6),
        "png-1bit-14000-zero-rows": png_zero_rows(14000, 14000, 1, 0),
    }


def sound_pictures():
    """Small sound pictures of every kind the picture target reads, written by Pillow."""
    from io import BytesIO

    from PIL import Image

    picture = Image.new("RGB", (23, 17))
    picture.putdata([((x * 11) & 0xFF, (y * 15) & 0xFF, ((x ^ y) * 9) & 0xFF) for y in range(17) for x in range(23)])
    seeds = {}
    for name, image, options in (("gif", picture.convert("P"), {}), ("bmp", picture, {}),
                                 ("bmp-rle8", picture.convert("P"), {"compression": "bmp_rle"}),
                                 ("tiff-deflate", picture, {"compression": "tiff_adobe_deflate"}),
                                 ("tiff-lzw", picture, {"compression": "tiff_lzw"}),
                                 ("tiff-packbits-1bit", picture.convert("1"), {"compression": "packbits"}),
                                 ("ico", picture, {"sizes": [(16, 16)]}), ("tga-rle", picture, {"rle": True}),
                                 ("pcx", picture, {}), ("png-palette", picture.convert("P"), {})):
        kind = name.split("-")[0]
        out = BytesIO()
        image.save(out, {"tiff": "TIFF", "tga": "TGA", "png": "PNG"}.get(kind, kind.upper()), **options)
        seeds["sound-" + name] = out.getvalue()
    return seeds


def main():
    small = ppm(16, 16)
    baseline = cjpeg(small)
    progressive = cjpeg(small, "-progressive")
    jpegs = {
        "claim-baseline-32000": claiming(baseline, 32000, 32000),
        "claim-baseline-65500x16000": claiming(baseline, 65500, 16000),
        "claim-progressive-16000-zeros-after-end": claiming(progressive, 16000, 16000) + bytes(640 * 1024),
        "claim-progressive-18000-zeros-after-end": claiming(progressive, 18000, 18000) + bytes(500 * 1024),
        "claim-arithmetic-32768": claiming(cjpeg(small, "-arithmetic"), 32768, 32768),
        "claim-arithmetic-progressive-16384": claiming(cjpeg(small, "-arithmetic", "-progressive"), 16384, 16384),
        "start-marker-then-zeros": b"\xff\xd8" + bytes(1024 * 1024),
        "flat-arithmetic-progressive-4096": cjpeg(pgm(4096, 4096, 128), "-progressive", "-arithmetic"),
        "flat-arithmetic-progressive-colour-1024": cjpeg(ppm(1024, 1024, 128), "-progressive", "-arithmetic"),
        "progressive-2048-grey-2000-empty-scans": progressive_empty_scans(2048, 2048, False, 2000),
        "progressive-4096-grey-255-empty-scans": progressive_empty_scans(4096, 4096, False, 255),
        "progressive-8192-colour-flat": progressive_empty_scans(8192, 8192, True, 3),
    }
    pngs = {
        "claim-16bit-12800": png_claiming(12800, 12800),
        "claim-16bit-1000000x1100": png_claiming(1000000, 1100),
        "sound-rgb8": png_sound(7, 5, 8, 2, 3),
        "sound-rgba8": png_sound(7, 5, 8, 6, 4),
        "sound-grey16": png_sound(7, 5, 16, 0, 1),
        "sound-rgb16-transparent": png_sound(7, 5, 16, 2, 3, bytes(6)),
    }
    pngs["1bit-16384-zero-rows"] = png_zero_rows(16384, 16384, 1, 0)
    pictures = canvases()
    pictures.update(rule_disagreements())
    pictures.update(sound_pictures())
    for folder, files in (("jpeg", jpegs), ("png", pngs), ("picture", pictures)):
        os.makedirs(os.path.join(HERE, "corpus", folder), exist_ok=True)
        for name, data in files.items():
            with open(os.path.join(HERE, "corpus", folder, name), "wb") as out:
                out.write(data)
    # Sound seeds: small pictures of each kind libjpeg writes.
    for name, options in (("baseline", []), ("progressive", ["-progressive"]), ("arithmetic", ["-arithmetic"]),
                          ("restart", ["-restart", "1"]), ("grey", ["-grayscale"]), ("sample-4x1", ["-sample", "4x1"])):
        with open(os.path.join(HERE, "corpus", "jpeg", "sound-" + name), "wb") as out:
            out.write(cjpeg(ppm(40, 24), *options))


if __name__ == "__main__":
    main()
