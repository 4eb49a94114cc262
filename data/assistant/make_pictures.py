#!/usr/bin/env python3
"""Draws the new-project assistant's pictures (320 x 120, no words, so one picture serves
every language) as SVG files beside this script and renders them into the sample edition's
library folders with rsvg-convert.

    python3 data/assistant/make_pictures.py
"""
import os
import subprocess

HERE = os.path.dirname(os.path.abspath(__file__))
LIB = os.path.join(HERE, '..', 'edition', 'lib')
W, H = 320, 120


def photo(x, y, w, h, sky='#7fb2e5', hill='#5d9c4a', sun='#f6d04d'):
    """A small landscape photo: sky, sun and two hills, clipped to its rectangle."""
    cid = 'c%d_%d_%d_%d' % (x, y, w, h)
    r = min(w, h)
    return (f'<clipPath id="{cid}"><rect x="{x}" y="{y}" width="{w}" height="{h}"/></clipPath>'
            f'<g clip-path="url(#{cid})">'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="{sky}"/>'
            f'<circle cx="{x + w * 0.72}" cy="{y + h * 0.3}" r="{r * 0.12}" fill="{sun}"/>'
            f'<ellipse cx="{x + w * 0.25}" cy="{y + h * 1.05}" rx="{w * 0.6}" ry="{h * 0.45}" fill="{hill}"/>'
            f'<ellipse cx="{x + w * 0.85}" cy="{y + h * 1.1}" rx="{w * 0.5}" ry="{h * 0.38}" fill="#3f7f3a"/>'
            f'</g>')


def book(cx, base, w, h, cover='#2f5d8a'):
    """A hard-cover photo book standing on `base`, w x h, with a photo on its cover."""
    x, y = cx - w / 2, base - h
    spine = max(4, w * 0.06)
    m = max(3, min(w, h) * 0.1)
    return (f'<rect x="{x + 3}" y="{y + 3}" width="{w}" height="{h}" rx="2" fill="#000" opacity="0.18"/>'
            f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="2" fill="{cover}"/>'
            f'<rect x="{x}" y="{y}" width="{spine}" height="{h}" fill="#000" opacity="0.2"/>'
            + photo(x + spine + m, y + m, w - spine - 2 * m, h - 2 * m))


def calendar(cx, base, w, h):
    """A wall calendar: spiral, a photo over a grid of day boxes."""
    x, y = cx - w / 2, base - h
    out = [f'<rect x="{x + 3}" y="{y + 3}" width="{w}" height="{h}" fill="#000" opacity="0.18"/>',
           f'<rect x="{x}" y="{y}" width="{w}" height="{h}" fill="#ffffff" stroke="#b8c2cc"/>']
    ph = h * 0.52
    out.append(photo(x + w * 0.08, y + h * 0.1, w * 0.84, ph))
    cols, rows = 7, 4
    gx, gy = x + w * 0.08, y + h * 0.1 + ph + h * 0.06
    gw, gh = w * 0.84, h - (gy - y) - h * 0.07
    for r in range(rows):
        for c in range(cols):
            fill = '#e58a8a' if c == 6 else '#c9d3dc'
            out.append(f'<rect x="{gx + c * gw / cols + 0.8}" y="{gy + r * gh / rows + 0.8}" '
                       f'width="{gw / cols - 1.6}" height="{gh / rows - 1.6}" fill="{fill}"/>')
    n = max(5, int(w / 9))
    for i in range(n):
        sx = x + w * 0.1 + i * (w * 0.8) / (n - 1)
        out.append(f'<rect x="{sx - 1.2}" y="{y - 3}" width="2.4" height="7" rx="1.2" fill="#6b7580"/>')
    return ''.join(out)


def card(cx, base, w, h):
    """A folded greeting card standing open: back half in shade, front with a photo and a heart."""
    x, y = cx - w / 2, base - h
    return (f'<polygon points="{x + w * 0.55},{y} {x + w * 1.05},{y + h * 0.08} {x + w * 1.05},{base + h * 0.04} {x + w * 0.55},{base}" fill="#e8ecef" stroke="#b8c2cc"/>'
            f'<rect x="{x + 3}" y="{y + 3}" width="{w * 0.55}" height="{h}" fill="#000" opacity="0.18"/>'
            f'<rect x="{x}" y="{y}" width="{w * 0.55}" height="{h}" fill="#fffaf2" stroke="#b8c2cc"/>'
            + photo(x + w * 0.06, y + h * 0.08, w * 0.43, h * 0.55)
            + f'<path transform="translate({x + w * 0.275},{y + h * 0.8}) scale({h / 80})" '
              'd="M0,6 C-10,-2 -6,-10 0,-5 C6,-10 10,-2 0,6 Z" fill="#d9534f"/>')


def cardWidth(h):
    """The width of an open A6 card whose front (105 x 148) is h high."""
    return h * 105 / 148 / 0.55


def svg(body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">'
            '<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#fbfcfd"/><stop offset="1" stop-color="#dfe8f0"/>'
            '</linearGradient></defs>'
            f'<rect width="{W}" height="{H}" fill="url(#bg)"/>'
            f'<ellipse cx="{W / 2}" cy="{H - 8}" rx="{W * 0.42}" ry="5" fill="#000" opacity="0.06"/>'
            + body + '</svg>\n')


BASE = H - 10
# Millimetre sizes drawn at one scale, so the formats compare with each other.
S = 0.3
pictures = {
    # the library root: every product
    'format.png': book(95, BASE, 210 * S, 280 * S) + book(150, BASE, 200 * S, 200 * S, '#8a3f3f')
                  + calendar(215, BASE - 4, 210 * S, 297 * S) + card(270, BASE, cardWidth(45), 45),
    # photo books: the four formats side by side
    '00/format.png': book(70, BASE, 210 * S, 280 * S) + book(135, BASE, 300 * S * 0.85, 300 * S * 0.85, '#8a3f3f')
                     + book(198, BASE, 200 * S, 200 * S, '#3f7a5a') + book(262, BASE, 297 * S * 0.85, 210 * S * 0.85, '#6a4f8a'),
    '00/35/format.png': book(W / 2, BASE, 210 * S * 1.2, 280 * S * 1.2),
    '00/0/format.png': book(W / 2, BASE, 300 * S, 300 * S, '#8a3f3f'),
    '00/52/format.png': book(W / 2, BASE, 200 * S, 200 * S, '#3f7a5a'),
    '00/24/format.png': book(W / 2, BASE, 297 * S * 1.2, 210 * S * 1.2, '#6a4f8a'),
    # calendars and cards
    '01/format.png': calendar(120, BASE, 210 * S, 297 * S) + card(205, BASE, cardWidth(60), 60),
    '01/0/format.png': calendar(W / 2, BASE, 210 * S, 297 * S),
    '01/2/format.png': calendar(W / 2, BASE, 297 * S * 0.8, 420 * S * 0.8),
    '01/37/format.png': card(W / 2 - 10, BASE, cardWidth(90), 90),
}

for name, body in pictures.items():
    source = os.path.join(HERE, name.replace('/', '_').replace('.png', '.svg'))
    with open(source, 'w') as f:
        f.write(svg(body))
    target = os.path.join(LIB, name)
    subprocess.run(['rsvg-convert', '-w', str(W), '-h', str(H), '-o', target, source], check=True)
    print(target)
