#!/usr/bin/env python3
"""Writes the pictures whose shape once made a decode cost minutes or gigabytes although the
picture rules let them through, into one folder (default /tmp/albumen-hostile), for the
measurement of every path (picture_paths) and for anyone who wants to try a reader on them:

  make_hostile_pictures.py [folder]

Each file is written here byte by byte; only the cut-short JPEG starts from a camera-made
fixture. The two sparse files claim 1.9 GB but take a few kilobytes of disk. Rewrites the
same files each time, in a second or two; needs /usr/bin/python3 with PIL (python3-pil)."""

import io
import os
import random
import struct
import sys
import zlib

from PIL import Image

FIXTURES = os.environ.get("ALBUMEN_FIXTURES", "/work/shared/fixtures/images")
SPARSE_TAIL = 1_900_000_000


def deflated_zeros(count):
    """A zlib stream of `count` zeros at deflate's best ratio, in milliseconds for a gigabyte:
    a piece of a megabyte ending in a full flush needs nothing before it, so it is repeated;
    the checksum of zeros is known (a = 1, b = count)."""
    block = 1 << 20
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    piece = packer.compress(bytes(block)) + packer.flush(zlib.Z_FULL_FLUSH)
    rest = packer.compress(bytes(count % block)) + packer.flush(zlib.Z_FINISH)
    adler = ((count % 65521) << 16) | 1
    return b"\x78\xda" + piece * (count // block) + rest + struct.pack(">I", adler)


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, depth, colour_type, samples, rows=None):
    """A PNG of zero rows (or of `rows`, the filtered scan lines), deflated at the best ratio."""
    row_bytes = 1 + (width * samples * depth + 7) // 8
    body = deflated_zeros(height * row_bytes) if rows is None else zlib.compress(rows, 9)
    header = struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + png_chunk(b"IDAT", body) + png_chunk(b"IEND", b"")


def noise_png(width, height):
    """An RGBA PNG deflate cannot shrink: about 4 bytes a pixel."""
    rnd = random.Random(85)
    row_bytes = width * 4
    rows = b"".join(b"\0" + rnd.randbytes(row_bytes) for _ in range(height))
    return png(width, height, 8, 6, 4, rows)


def ico(entries, payloads):
    """An icon whose `entries` directory entries point in turn at the `payloads`, kept once."""
    head = struct.pack("<HHH", 0, 1, entries)
    offset = len(head) + 16 * entries
    offsets = []
    for payload in payloads:
        offsets.append(offset)
        offset += len(payload)
    table = b"".join(
        struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(payloads[i % len(payloads)]),
                    offsets[i % len(payloads)])
        for i in range(entries))
    return head + table + b"".join(payloads)


# TIFF field types
SHORT, LONG, LONG8 = 3, 4, 16


def tiff(entries, strip, big=False):
    """A little-endian TIFF (or BigTIFF) of one directory, written in the given entry order
    (repeats kept); StripOffsets (273) is filled in to point at `strip`. Entries are
    (tag, type, value)."""
    if big:
        header_size, entry_size, count_size, offset_fmt = 16, 20, 8, "<Q"
    else:
        header_size, entry_size, count_size, offset_fmt = 8, 12, 2, "<I"
    directory_size = count_size + entry_size * len(entries) + (8 if big else 4)
    strip_at = header_size + directory_size
    body = b""
    for tag, kind, value in entries:
        if tag == 273:
            value = strip_at
        if big:
            packed = struct.pack("<HHQ", tag, kind, 1)
            packed += struct.pack("<H6x" if kind == SHORT else "<I4x" if kind == LONG else "<Q", value)
        else:
            packed = struct.pack("<HHI", tag, kind, 1)
            packed += struct.pack("<H2x" if kind == SHORT else "<I", value)
        body += packed
    if big:
        header = b"II+\0" + struct.pack("<HHQ", 8, 0, header_size)
        directory = struct.pack("<Q", len(entries)) + body + struct.pack("<Q", 0)
    else:
        header = b"II*\0" + struct.pack("<I", header_size)
        directory = struct.pack("<H", len(entries)) + body + struct.pack("<I", 0)
    return header + directory + strip


def grey_tiff_entries(width, height, strip_bytes, samples=1, extra=None, bits=8):
    entries = [
        (256, LONG, width), (257, LONG, height), (258, SHORT, bits), (259, SHORT, 8),
        (262, SHORT, 1 if samples == 1 else 2), (273, LONG, 0), (277, SHORT, samples),
        (278, LONG, height), (279, LONG, strip_bytes)]
    if extra is not None:
        entries.append((338, SHORT, extra))
    return entries


def repeated_size_tiff(samples, bits):
    """A directory naming ImageWidth and ImageLength twice: 14000 x 14000 first, 1 x 1 last;
    its strip holds every row of the first, as deflated zeros."""
    strip = deflated_zeros(14000 * ((14000 * samples * bits + 7) // 8))
    entries = grey_tiff_entries(14000, 14000, len(strip), samples, 2 if samples == 4 else None, bits)
    entries = entries[:2] + [(256, LONG, 1), (257, LONG, 1)] + entries[2:]
    return tiff(entries, strip)


def many_page_tiff(pages):
    """`pages` directories of 1 x 1 grey, each pointing at the next."""
    out = bytearray(b"II*\0" + struct.pack("<I", 8))
    for page in range(pages):
        at = len(out)
        entries = [(256, LONG, 1), (257, LONG, 1), (258, SHORT, 8), (259, SHORT, 1),
                   (262, SHORT, 1), (273, LONG, 0), (277, SHORT, 1), (278, LONG, 1),
                   (279, LONG, 1)]
        size = 2 + 12 * len(entries) + 4
        pixel = at + size
        following = pixel + 2 if page + 1 < pages else 0
        out += struct.pack("<H", len(entries))
        for tag, kind, value in entries:
            value = pixel if tag == 273 else value
            out += struct.pack("<HHI", tag, kind, 1) + struct.pack("<H2x" if kind == SHORT else "<I", value)
        out += struct.pack("<I", following) + b"\x80\0"
    return bytes(out)


def small_tiff():
    buffer = io.BytesIO()
    Image.new("RGB", (16, 16), (200, 120, 40)).save(buffer, "TIFF")
    return buffer.getvalue()


def small_psd():
    header = b"8BPS" + struct.pack(">H6xHIIHH", 1, 3, 16, 16, 8, 3)
    return header + struct.pack(">III", 0, 0, 0) + struct.pack(">H", 0) + bytes([90]) * (3 * 16 * 16)


def gif_screen(width, height):
    """35 bytes: a logical screen of width x height around one frame of one pixel."""
    return (b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
            + b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x44\x01\x00\x3b")


class Bits:
    def __init__(self):
        self.value = 0
        self.used = 0

    def put(self, value, count):
        self.value |= value << self.used
        self.used += count

    def bytes(self):
        return self.value.to_bytes((self.used + 7) // 8, "little")


def webp_flat(width, height):
    """A lossless WebP whose five prefix codes hold one symbol each: every pixel takes no bits,
    so any size up to 16383 x 16383 is a few dozen bytes."""
    bits = Bits()
    bits.put(width - 1, 14)
    bits.put(height - 1, 14)
    bits.put(1, 1)  # alpha is used
    bits.put(0, 3)  # version
    bits.put(0, 1)  # no transform
    bits.put(0, 1)  # no colour cache
    bits.put(0, 1)  # no meta prefix codes
    for symbol in (0, 0, 0, 255, 0):  # green, red, blue, alpha, distance
        bits.put(1, 1)  # simple code
        bits.put(0, 1)  # one symbol
        if symbol < 2:
            bits.put(0, 1)
            bits.put(symbol, 1)
        else:
            bits.put(1, 1)
            bits.put(symbol, 8)
    data = b"\x2f" + bits.bytes()
    if len(data) % 2:
        data += b"\0"
    chunk = b"VP8L" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"WEBP" + chunk


def valid_tga():
    buffer = io.BytesIO()
    picture = Image.new("RGB", (640, 480))
    picture.putdata([(x % 256, y % 256, (x + y) % 256) for y in range(480) for x in range(640)])
    picture.save(buffer, "TGA")
    return buffer.getvalue()


def camera_photo():
    """A photo of some 400 KB as a camera writes it, from a fixture a camera took: enlarged,
    with sensor noise so it does not compress better than a real one."""
    photo = Image.open(os.path.join(FIXTURES, "jpeg", "app13-multiple.jpg")).convert("RGB")
    photo = photo.resize((1600, 1000), Image.BICUBIC)
    rnd = random.Random(60000)
    noise = Image.frombytes("L", photo.size, rnd.randbytes(photo.size[0] * photo.size[1]))
    photo = Image.blend(photo, Image.merge("RGB", (noise, noise, noise)), 0.06)
    buffer = io.BytesIO()
    photo.save(buffer, "JPEG", quality=90)
    return buffer.getvalue()


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "/tmp/albumen-hostile"
    os.makedirs(folder, exist_ok=True)

    def write(name, data, sparse_tail=0):
        path = os.path.join(folder, name)
        with open(path, "wb") as out:
            out.write(data)
            if sparse_tail:
                out.truncate(len(data) + sparse_tail)
        print("%-36s %12d bytes" % (name, os.path.getsize(path)))

    png_2048 = png(2048, 2048, 8, 6, 4)
    png_2048_1bit = png(2048, 2048, 1, 0, 1)
    # ICO content under a photo's name: the browser and the book go by content
    write("ico-4000-entries-png2048.jpg", ico(4000, [png_2048]))
    write("ico-4000-entries-png2048-1bit.ico", ico(4000, [png_2048_1bit]))
    write("ico-65535-entries-1mb.ico", ico(65535, [noise_png(512, 512)]))
    write("tiff-repeated-size.tif", repeated_size_tiff(1, 1))
    write("tiff-repeated-size-rgba.tif", repeated_size_tiff(4, 8))
    zeros_1bit = deflated_zeros(14000 * 14000 // 8)
    write("bigtiff-14000.tif", tiff(grey_tiff_entries(14000, 14000, 0, bits=1)[:-1]
                                    + [(279, LONG8, len(zeros_1bit))], zeros_1bit, big=True))
    write("tiff-sparse-tail.tif", small_tiff(), SPARSE_TAIL)
    write("psd-sparse-tail.psd", small_psd(), SPARSE_TAIL)
    write("gif-35-bytes.gif", gif_screen(16383, 16383))  # Qt reads screens up to 16383
    write("webp-16383.webp", webp_flat(16383, 16383))
    write("png-1bit-14000.png", png(14000, 14000, 1, 0, 1))
    write("png-16bit-rgba-4898.png", png(4898, 4898, 16, 6, 4))
    write("tga-valid-640x480.tga", valid_tga())
    write("jpeg-cut-at-60000.jpg", camera_photo()[:60000])
    write("tiff-size-over-24-bits.tif",
          tiff(grey_tiff_entries(0x1000001, 0x1000001, 64), bytes(64)))
    write("tiff-65000-pages.tif", many_page_tiff(65000))


if __name__ == "__main__":
    main()
