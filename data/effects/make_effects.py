#!/usr/bin/env python3
"""Draws the sample edition's masks and the thumbnails of its masks and frames, and packs the
frame drawings of data/frames/ into frame files. The masks are grey pictures of 400 x 400
(white keeps the photo, black cuts it away); the thumbnails are 64 x 64 like the library's.
Needs rsvg-convert and ImageMagick's convert.

    python3 data/effects/make_effects.py build/tools/framepack/albumen-framepack
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EFFECTS = os.path.join(HERE, '..', 'edition', 'lib', 'effects')
FRAMES = os.path.join(HERE, '..', 'frames')
MASK_BLUE = '#4a7fb5'
SKY = '#8fb8de'

HEART = ('M 200 340 C 120 280 40 220 40 140 C 40 80 90 45 140 45 C 170 45 190 62 200 85 '
         'C 210 62 230 45 260 45 C 310 45 360 80 360 140 C 360 220 280 280 200 340 z')
STAR = ('M 200 30 L 240 150 L 366 150 L 264 224 L 303 345 L 200 270 L 97 345 L 136 224 '
        'L 34 150 L 160 150 z')

# name: (captions per edition language, category, subtype, shape drawn in white, blur)
MASKS = {
    'softoval': ('Soft oval;Oval;אליפסה', '1masks', 'square', '<ellipse cx="200" cy="200" rx="165" ry="165"/>', 18),
    'vignette': ('Vignette;Vignette;וינייטה', '1masks', 'square', '<rect x="40" y="40" width="320" height="320"/>', 28),
    'heart': ('Heart;Herz;לב', '2shapes', 'round', f'<path d="{HEART}"/>', 0),
    'star': ('Star;Stern;כוכב', '2shapes', 'round', f'<path d="{STAR}"/>', 0),
}
# name: (captions per edition language, band colour of the thumbnail)
FRAMES_SHOWN = {'simple': ('Simple;Schlicht;פשוטה', '#6b4a2b'),
                'rounded': ('Rounded;Abgerundet;מעוגלת', '#ffffff')}


def render(svg, png, size):
    with tempfile.NamedTemporaryFile('w', suffix='.svg', delete=False) as f:
        f.write(svg)
    try:
        subprocess.run(['rsvg-convert', '-w', str(size), '-h', str(size), '-o', png, f.name],
                       check=True)
    finally:
        os.unlink(f.name)


def thumbnail_and_description(name, thumb_svg, description):
    """The 64 x 64 thumbnail of the effect and its description file (CRLF lines)."""
    render(thumb_svg, os.path.join(EFFECTS, name + '.thumb.png'), 64)
    os.replace(os.path.join(EFFECTS, name + '.thumb.png'), os.path.join(EFFECTS, name + '.thumb'))
    with open(os.path.join(EFFECTS, name + '.data'), 'w', encoding='utf-8', newline='\r\n') as f:
        f.write(description)


def naming(captions):
    """The English name older readers show and the names in every language of the edition."""
    return f'name={captions.split(";")[0]}\ncaptions={captions}\n'


def mask(name, captions, category, subtype, shape, blur):
    blurred = (f'<filter id="b" x="-20%" y="-20%" width="140%" height="140%">'
               f'<feGaussianBlur stdDeviation="{blur}"/></filter>' if blur else '')
    use = ' filter="url(#b)"' if blur else ''
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">{blurred}'
           f'<rect width="400" height="400" fill="#000"/><g fill="#fff"{use}>{shape}</g></svg>')
    image = os.path.join(EFFECTS, name + '.image')
    render(svg, image + '.png', 400)
    subprocess.run(['convert', image + '.png', '-alpha', 'off', '-colorspace', 'Gray',
                    '-strip', 'PNG:' + image], check=True)
    os.unlink(image + '.png')
    thumb = (f'<svg xmlns="http://www.w3.org/2000/svg" width="400" height="400">{blurred}'
             f'<rect width="400" height="400" fill="#fff"/>'
             f'<g fill="{MASK_BLUE}"{use}>{shape}</g></svg>')
    thumbnail_and_description(
        name, thumb, f'[common]\ncategory={category}\ntype=mask\nsubtype={subtype}\n' + naming(captions))


def frame(packer, name, captions, band):
    drawing = os.path.join(FRAMES, name + '.svg')
    subprocess.run([packer, os.path.join(EFFECTS, name + '.image'), drawing], check=True)
    # The thumbnail: the drawing's outline as a band on a sky-blue photo.
    with open(drawing) as f:
        text = f.read()
    path = text.split('<path d="', 1)[1].split('"', 1)[0]
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="-110 -110 220 220">'
           f'<rect x="-110" y="-110" width="220" height="220" fill="{SKY}"/>'
           f'<g transform="scale(0.95 1.2667)"><path d="{path}" fill="{SKY}" stroke="{band}" '
           f'stroke-width="18"/></g></svg>')
    thumbnail_and_description(name, svg, '[common]\ncategory=3frames\ntype=frame\n' + naming(captions))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    for name, (captions, category, subtype, shape, blur) in MASKS.items():
        mask(name, captions, category, subtype, shape, blur)
    for name, (captions, band) in FRAMES_SHOWN.items():
        frame(os.path.abspath(sys.argv[1]), name, captions, band)


if __name__ == '__main__':
    main()
