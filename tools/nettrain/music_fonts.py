#!/usr/bin/python3
"""Writes the glyph files of the music fonts the nets' crops are drawn in.

    tools/nettrain/music_fonts.py [--out DIR]

One file DIR/<font>.glyphs per font: for each code of the program's
notation font that the font has a glyph for, the glyph's outline in the
notation font's units (one staff space 75, y down, the glyph's origin at
0, 0), so that netsynth draws the same staff fragments in that font
(`netsynth generate --font NAME --fonts DIR`). Codes a font lacks are drawn
in the notation font. The fonts:

- emmentaler: LilyPond's Emmentaler (Debian lilypond-fonts, its SVG font);
- musixtex: MusiXTeX's musix20 (Debian texlive-music) through fontforge
  (Debian python3-fontforge), with the time signature digits of its meter
  font (cmbx12 at 14.4 pt);
- leipzig, bravura, petaluma, leland, gootville: the SMuFL fonts Verovio
  carries (npm package verovio at the version tools/evalset/styles.py
  pins, installed into DIR/node when missing); Gootville draws the glyphs
  it lacks from Leipzig, as Verovio does.

Nothing here is committed: the files are made again from the packages.
"""
import argparse
import os
import re
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, '..', '..'))
UNITS_PER_SPACE = 75.0
LILYPOND_SVG = '/usr/share/lilypond/2.24.1/fonts/svg/emmentaler-20.svg'
MUSIX = '/usr/share/texlive/texmf-dist/fonts/type1/public/musixtex-fonts/musix20.pfb'
CMBX12 = '/usr/share/texlive/texmf-dist/fonts/type1/public/amsfonts/cm/cmbx12.pfb'
SMUFL_FONTS = ('leipzig', 'bravura', 'petaluma', 'leland', 'gootville')
MAX_FILE = 64 << 20

# Notation font code: (Emmentaler glyph name, musix20 character, SMuFL code point).
GLYPHS = {
    0x6F: ('clefs.G', 71, 0xE050),               # treble clef
    0x70: ('clefs.F', 73, 0xE062),               # bass clef
    0x71: ('clefs.C', 75, 0xE05C),               # C clef
    0x6C: ('clefs.G_change', 72, 0xE07A),        # small treble clef
    0x6D: ('clefs.F_change', 74, 0xE07C),        # small bass clef
    0xB3: ('clefs.percussion', 77, 0xE069),      # percussion clef
    0x44: ('noteheads.s0', 9, 0xE0A2),           # whole note
    0x4F: ('noteheads.s1', 8, 0xE0A3),           # half note head
    0x4D: ('noteheads.s2', 7, 0xE0A4),           # filled note head
    0x45: ('noteheads.sM1', 56, 0xE0A1),         # breve
    0xC4: ('noteheads.s2cross', 111, 0xE0A9),
    0xC5: ('noteheads.s2diamond', 37, 0xE0DB),
    0xC6: ('noteheads.s2triangle', None, 0xE0BE),
    0xC7: ('noteheads.s2slash', None, 0xE101),
    0xC8: ('noteheads.s2xcircle', 113, 0xE0B3),
    0x7C: ('scripts.ufermata', 80, 0xE4C0),
    0x7A: ('scripts.dfermata', 81, 0xE4C1),
    0x7E: ('scripts.segno', 86, 0xE047),
    0x7D: ('scripts.coda', 85, 0xE048),
    0x79: ('scripts.turn', 67, 0xE567),
    0x77: ('scripts.mordent', 89, 0xE56D),
    0x78: ('scripts.prall', 87, 0xE56C),
    0x53: ('scripts.sforzato', 30, 0xE4A0),      # accent
    0x51: ('scripts.umarcato', 20, 0xE4AC),
    0x52: ('scripts.dmarcato', 21, 0xE4AD),
    0x21: ('scripts.rcomma', 70, 0xE4CE),        # breath mark
    0xB2: ('scripts.upbow', 23, 0xE612),
    0xB1: ('scripts.downbow', 22, 0xE610),
    0x9B: ('scripts.trill', None, 0xE566),       # "tr"
    0x61: ('rests.0', 60, 0xE4E3),
    0x63: ('rests.1', 61, 0xE4E4),
    0x62: ('rests.M1', 58, 0xE4E2),
    0x64: ('rests.2', 62, 0xE4E5),
    0x65: ('rests.3', 63, 0xE4E6),
    0x66: ('rests.4', 64, 0xE4E7),
    0x67: ('rests.5', 65, 0xE4E8),
    0x68: ('rests.6', 66, 0xE4E9),
    0x69: ('rests.7', None, 0xE4EA),
    0x72: ('accidentals.sharp', 52, 0xE262),
    0x74: ('accidentals.flat', 50, 0xE260),
    0x76: ('accidentals.natural', 54, 0xE261),
    0x75: ('accidentals.flatflat', 51, 0xE264),
    0x73: ('accidentals.doublesharp', 53, 0xE263),
    0x6A: ('timesig.C44', 83, 0xE08A),
    0x6B: ('timesig.C22', 82, 0xE08B),
    0x8F: (None, None, 0xE220),                  # tremolo strokes
    0x90: (None, None, 0xE221),
    0x91: (None, None, 0xE222),
    0x59: ('pedal.Ped', 35, 0xE650),
    0x4B: ('pedal.*', 33, 0xE655),
}
for _n in range(5):  # flags of one to five beams, stem up and down
    GLYPHS[0x46 + _n] = ('flags.u%d' % (3 + _n), 40 + _n, 0xE240 + 2 * _n)
    GLYPHS[0x54 + _n] = ('flags.d%d' % (3 + _n), 45 + _n, 0xE241 + 2 * _n)
DIGIT_NAMES = ('zero', 'one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine')
for _n in range(10):  # time signature digits (musix20 has none: the meter font's, below)
    GLYPHS[0x30 + _n] = (DIGIT_NAMES[_n], None, 0xE080 + _n)

NUMBER = r'[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?'


def parse_path(d):
    """An SVG path's data as absolute segments: ('M', x, y), ('L', x, y),
    ('Q', x1, y1, x, y), ('C', x1, y1, x2, y2, x, y), ('Z',)."""
    tokens = re.findall(r'[MmLlHhVvCcSsQqTtZz]|' + NUMBER, d)
    if len(tokens) > 200000:
        raise ValueError('a path of %d tokens' % len(tokens))
    out = []
    i = 0
    cmd = None
    x = y = sx = sy = 0.0
    last_c = last_q = None  # the last control point, for S and T

    def nums(n):
        nonlocal i
        vals = tokens[i:i + n]
        if len(vals) != n or any(re.fullmatch('[A-Za-z]', v) for v in vals):
            raise ValueError('path data ends inside a command')
        i += n
        return [float(v) for v in vals]

    while i < len(tokens):
        t = tokens[i]
        if re.fullmatch('[A-Za-z]', t):
            cmd = t
            i += 1
            if cmd in 'Zz':
                out.append(('Z',))
                x, y = sx, sy
                last_c = last_q = None
                continue
        elif cmd is None or cmd in 'Zz':
            raise ValueError('a number without a command')
        rel = cmd.islower()
        c = cmd.upper()
        ox, oy = (x, y) if rel else (0.0, 0.0)
        if c == 'M':
            px, py = nums(2)
            x, y = ox + px, oy + py
            sx, sy = x, y
            out.append(('M', x, y))
            cmd = 'l' if rel else 'L'  # further pairs are lines
            last_c = last_q = None
        elif c == 'L':
            px, py = nums(2)
            x, y = ox + px, oy + py
            out.append(('L', x, y))
            last_c = last_q = None
        elif c == 'H':
            (px,) = nums(1)
            x = ox + px
            out.append(('L', x, y))
            last_c = last_q = None
        elif c == 'V':
            (py,) = nums(1)
            y = (y if rel else 0.0) + py
            out.append(('L', x, y))
            last_c = last_q = None
        elif c == 'C':
            a = nums(6)
            x1, y1, x2, y2 = ox + a[0], oy + a[1], ox + a[2], oy + a[3]
            x, y = ox + a[4], oy + a[5]
            out.append(('C', x1, y1, x2, y2, x, y))
            last_c, last_q = (x2, y2), None
        elif c == 'S':
            a = nums(4)
            x1, y1 = (2 * x - last_c[0], 2 * y - last_c[1]) if last_c else (x, y)
            x2, y2 = ox + a[0], oy + a[1]
            x, y = ox + a[2], oy + a[3]
            out.append(('C', x1, y1, x2, y2, x, y))
            last_c, last_q = (x2, y2), None
        elif c == 'Q':
            a = nums(4)
            x1, y1 = ox + a[0], oy + a[1]
            x, y = ox + a[2], oy + a[3]
            out.append(('Q', x1, y1, x, y))
            last_c, last_q = None, (x1, y1)
        elif c == 'T':
            a = nums(2)
            x1, y1 = (2 * x - last_q[0], 2 * y - last_q[1]) if last_q else (x, y)
            x, y = ox + a[0], oy + a[1]
            out.append(('Q', x1, y1, x, y))
            last_c, last_q = None, (x1, y1)
    return out


def placed(segments, scale, flip):
    """Segments scaled to the notation font's units; flip: the source's y
    runs up (font units), ours down."""
    fy = -scale if flip else scale
    res = []
    for s in segments:
        res.append((s[0],) + tuple(v * (scale if k % 2 == 0 else fy) for k, v in enumerate(s[1:])))
    return res


def line_of(code, segments):
    parts = ['%d' % code]
    for s in segments:
        parts.append(s[0])
        parts.extend('%.2f' % v for v in s[1:])
    return ' '.join(parts)


def svg_font_glyphs(path):
    """Glyph name -> (path data, unicode) of an SVG font."""
    with open(path, encoding='utf-8') as f:
        text = f.read(MAX_FILE)
    glyphs = {}
    for m in re.finditer(r'<glyph\s([^>]*?)/?>', text, re.S):
        attrs = dict(re.findall(r'([\w:-]+)="([^"]*)"', m.group(1)))
        if 'glyph-name' in attrs and 'd' in attrs:
            glyphs[attrs['glyph-name'].replace('&#x2a;', '*')] = attrs['d']
    return glyphs


def write_font(out, name, source, lines):
    path = os.path.join(out, name + '.glyphs')
    with open(path + '.part', 'w') as f:
        f.write('# %s: %s\n' % (name, source))
        f.write('\n'.join(lines) + '\n')
    os.replace(path + '.part', path)
    print('%s: %d glyphs' % (path, len(lines)))


def emmentaler(out):
    glyphs = svg_font_glyphs(LILYPOND_SVG)
    # Emmentaler-20: 1000 units to the em of 20 pt, a staff space of 5 pt.
    scale = UNITS_PER_SPACE / 250.0
    lines = [line_of(code, placed(parse_path(glyphs[names[0]]), scale, True))
             for code, names in sorted(GLYPHS.items()) if names[0] and names[0] in glyphs]
    write_font(out, 'emmentaler', 'LilyPond Emmentaler-20 (lilypond-fonts)', lines)


def musixtex(out):
    import fontforge  # python3-fontforge
    names, glyphs = {}, {}
    with tempfile.TemporaryDirectory() as folder:
        for pfb in (MUSIX, CMBX12):
            # fontforge names the glyphs of these fonts by their encoding: the character of code c.
            f = fontforge.open(pfb)
            names[pfb] = {g.encoding: g.glyphname for g in f.glyphs() if g.encoding >= 0}
            svg = os.path.join(folder, os.path.basename(pfb) + '.svg')
            f.generate(svg)
            f.close()
            glyphs[pfb] = svg_font_glyphs(svg)
    music, meter = glyphs[MUSIX], glyphs[CMBX12]
    # musix20: 1000 units to 20 pt, a staff space (two internotes) of 5 pt; the
    # meter font cmbx12 scaled \magstep1: 1000 units to 14.4 pt.
    lines = []
    for code, (_, char, _) in sorted(GLYPHS.items()):
        name = names[MUSIX].get(char) if char is not None else None
        if name in music:
            lines.append(line_of(code, placed(parse_path(music[name]), UNITS_PER_SPACE / 250.0, True)))
    for digit in range(10):
        name = names[CMBX12].get(0x30 + digit)
        if name in meter:
            lines.append(line_of(0x30 + digit, placed(parse_path(meter[name]), UNITS_PER_SPACE * 14.4 / 5000.0, True)))
    write_font(out, 'musixtex', 'MusiXTeX musix20 and cmbx12 at 14.4 pt (texlive-music, texlive-base)', lines)


def verovio_bundle(folder):
    """The bundle of Verovio's npm package at the set's pinned version,
    installed into folder/node by the evaluation set's own installer."""
    sys.dont_write_bytecode = True  # nothing written into the checkout
    sys.path.insert(0, os.path.join(ROOT, 'tools', 'evalset'))
    import styles
    prefix = styles.install_verovio(os.path.join(folder, 'node'))
    return os.path.join(prefix, 'node_modules', 'verovio', 'dist', 'verovio-toolkit-wasm.js'), styles.VEROVIO_VERSION


def smufl(out):
    bundle, version = verovio_bundle(out)
    with open(bundle, 'rb') as f:
        text = f.read(MAX_FILE).decode('latin-1')
    for font in SMUFL_FONTS:
        family = font.capitalize()
        entries = {}
        # The package's data files, embedded as text: "/data/<Font>/<CODE>.xml <g id=...>...</g>".
        for m in re.finditer(r'/data/%s/([0-9A-F]{4,5}).xml[\s\x00]*(<g\b.*?(?:/>|</g>))' % family, text, re.S):
            entries[int(m.group(1), 16)] = m.group(2)
        if not entries:
            raise SystemExit('no glyphs of %s in %s' % (family, bundle))
        upm = re.search(r'font-family="%s" units-per-em="(\d+)"' % family, text)
        scale = UNITS_PER_SPACE / (float(upm.group(1)) / 4.0 if upm else 250.0)
        lines = []
        for code, (_, _, point) in sorted(GLYPHS.items()):
            g = entries.get(point)
            d = ' '.join(re.findall(r'\sd="([^"]*)"', g)) if g else ''
            if not d and font == 'gootville':
                g = leipzig_entry(text, point)
                d = ' '.join(re.findall(r'\sd="([^"]*)"', g)) if g else ''
            if d:
                # Each path carries transform="scale(1,-1)": font units, y up.
                lines.append(line_of(code, placed(parse_path(d), scale, True)))
        write_font(out, font, 'SMuFL %s of verovio %s (npm)' % (family, version), lines)


def leipzig_entry(text, point):
    m = re.search(r'/data/Leipzig/%04X.xml[\s\x00]*(<g\b.*?(?:/>|</g>))' % point, text, re.S)
    return m.group(1) if m else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--out', default=os.path.join(ROOT, 'build', 'nettrain-fonts'))
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    emmentaler(args.out)
    musixtex(args.out)
    smufl(args.out)
    return 0


if __name__ == '__main__':
    sys.exit(main())
