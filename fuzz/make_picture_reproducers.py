#!/usr/bin/env python3
"""Writes the picture files that once cost a decode gigabytes or seconds into the JPEG and PNG
seed corpora: pictures claiming more pixels than their data holds, a start marker before
megabytes of zeros, and sound pictures that compress far better than photos. Needs cjpeg
and jpegtran (libjpeg-turbo-progs). Run from anywhere; rewrites the same files each time."""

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
    }
    pngs = {
        "claim-16bit-12800": png_claiming(12800, 12800),
        "claim-16bit-1000000x1100": png_claiming(1000000, 1100),
        "sound-rgb8": png_sound(7, 5, 8, 2, 3),
        "sound-rgba8": png_sound(7, 5, 8, 6, 4),
        "sound-grey16": png_sound(7, 5, 16, 0, 1),
        "sound-rgb16-transparent": png_sound(7, 5, 16, 2, 3, bytes(6)),
    }
    for folder, files in (("jpeg", jpegs), ("png", pngs)):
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
