#!/usr/bin/env python3
"""Draws the pictures beside the upload and the CD dialogs of the sample edition (240 x 486,
no words, so one picture serves every language) and writes them as data/edition/data/
upload.jpg and cdburn.jpg with rsvg-convert and ImageMagick's convert.

    python3 data/ordering/make_pictures.py
"""
import os
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, '..', 'edition', 'data')
W, H = 240, 486


def picture(top, bottom, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}">'
            f'<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs>'
            f'<rect width="{W}" height="{H}" fill="url(#g)"/>{body}</svg>')


def upload():
    """A book's order file rising from the computer to the print service's cloud."""
    cloud = ''.join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="#ffffff"/>'
                    for x, y, r in ((92, 118, 34), (136, 102, 42), (172, 124, 30)))
    cloud += '<rect x="62" y="118" width="140" height="36" rx="18" fill="#ffffff"/>'
    arrow = ('<polygon points="120,178 82,226 106,226 106,300 134,300 134,226 158,226" '
             'fill="#ffffff" opacity="0.9"/>')
    screen = ('<rect x="60" y="318" width="120" height="80" rx="6" fill="#ffffff"/>'
              '<rect x="70" y="328" width="100" height="60" fill="#3f7f3a"/>'
              '<rect x="84" y="336" width="32" height="44" fill="#2f5d8a"/>'
              '<rect x="124" y="336" width="32" height="44" fill="#e6b04a"/>'
              '<rect x="108" y="398" width="24" height="14" fill="#ffffff"/>'
              '<rect x="84" y="412" width="72" height="8" rx="3" fill="#ffffff"/>')
    return picture('#3d7a4c', '#b3dfba', cloud + arrow + screen)


def cdburn():
    """A disc with the book on its label."""
    disc = ('<circle cx="120" cy="200" r="80" fill="#ffffff"/>'
            '<circle cx="120" cy="200" r="62" fill="none" stroke="#d8c4e6" stroke-width="2"/>'
            '<circle cx="120" cy="200" r="20" fill="#6b3a8c"/>'
            '<circle cx="120" cy="200" r="8" fill="#ffffff"/>')
    book = ('<rect x="72" y="320" width="44" height="60" fill="#2f5d8a"/>'
            '<rect x="124" y="320" width="44" height="60" fill="#e6b04a"/>'
            '<rect x="116" y="316" width="8" height="68" fill="#ffffff"/>')
    return picture('#6b3a8c', '#dab4e8', disc + book)


def main():
    for name, draw in (('upload', upload), ('cdburn', cdburn)):
        with tempfile.TemporaryDirectory() as work:
            svg = os.path.join(work, name + '.svg')
            png = os.path.join(work, name + '.png')
            with open(svg, 'w') as f:
                f.write(draw())
            subprocess.run(['rsvg-convert', '-w', str(W), '-h', str(H), '-o', png, svg],
                           check=True)
            subprocess.run(['convert', png, '-alpha', 'off', '-strip', '-quality', '90',
                            os.path.join(DATA, name + '.jpg')], check=True)


if __name__ == '__main__':
    main()
