#!/usr/bin/python3
"""Builds the notation font from the music glyphs of the Emmentaler fonts.

Usage: build_notation_font.py TABLE SOURCE.otf FAMILY OUT.ttf

Every code of TABLE becomes the glyph U+F000 + code, scaled so that one staff
space is 75/440 em, placed on its baseline as the table says, its ink starting
at x 0 and its advance equal to its ink width (the table may ask for room
either side of the ink). Runs under the system Python
with the fontforge module.
"""

import sys

import fontforge
import psMat

EM = 2048
SPACE_OUT = EM * 75.0 / 440.0  # one staff space in the new font


def fail(msg):
    sys.stderr.write("build_notation_font: %s\n" % msg)
    sys.exit(1)


def read_table(path):
    rows = []
    seen = set()
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            parts = line.split("\t")
            if len(parts) != 5:
                fail("%s:%d: expected 5 columns" % (path, number))
            code = int(parts[0], 16)
            if code in seen or not 0 <= code <= 255:
                fail("%s:%d: bad or repeated code %s" % (path, number, parts[0]))
            seen.add(code)
            rows.append((code, parts[2], parts[3], parts[4]))
    return rows


class Builder:
    def __init__(self, source_path, family):
        self.src = fontforge.open(source_path)
        # The source's staff space: a filled head is one space plus a line high.
        self.space_in = self.src.em / 4.0
        self.scale = SPACE_OUT / self.space_in
        self.out = fontforge.font()
        self.out.encoding = "UnicodeFull"
        self.out.is_quadratic = False
        self.out.em = EM
        self.out.ascent = 1638
        self.out.descent = EM - 1638
        self.out.fontname = family
        self.out.familyname = family
        self.out.fullname = family
        self.out.weight = "Regular"
        self.out.copyright = (
            "Derived from the Emmentaler music font of the LilyPond project, "
            "licensed under the SIL Open Font License 1.1 (see the licence file "
            "shipped with this font). Reserved names are not used.")

    # Outline helpers: a layer in source units, each returned as a new layer.
    def source(self, name):
        if name not in self.src:
            fail("source font has no glyph %s" % name)
        layer = self.src[name].foreground.dup()
        if layer.isEmpty():
            fail("source glyph %s is empty" % name)
        return layer

    @staticmethod
    def transformed(layer, matrix):
        layer = layer.dup()
        layer.transform(matrix)
        return layer

    @staticmethod
    def merge(a, b):
        out = a.dup()
        for contour in b:
            out += contour
        return out

    @staticmethod
    def rect(x0, y0, x1, y1):
        c = fontforge.contour()
        c.moveTo(x0, y0)
        c.lineTo(x0, y1)
        c.lineTo(x1, y1)
        c.lineTo(x1, y0)
        c.closed = True
        return c

    @staticmethod
    def polygon(points):
        c = fontforge.contour()
        c.moveTo(*points[0])
        for p in points[1:]:
            c.lineTo(*p)
        c.closed = True
        return c

    def make(self, recipe):
        kind, _, arg = recipe.partition(":")
        s = self.space_in
        if kind == "copy":
            return self.source(arg)
        if kind == "scale":
            factor, _, rest = arg.partition(":")
            return self.transformed(self.make(rest), psMat.scale(float(factor)))
        if kind == "width":
            # Narrowed or widened to an ink width of N spaces, the height kept.
            spaces, _, rest = arg.partition(":")
            layer = self.make(rest)
            x0, _, x1, _ = layer.boundingBox()
            return self.transformed(layer, psMat.scale(float(spaces) * s / (x1 - x0), 1.0))
        if kind == "paren":
            inner = self.source(arg)
            x0, _, x1, _ = inner.boundingBox()
            left = self.source("accidentals.leftparen")
            right = self.source("accidentals.rightparen")
            lx1 = left.boundingBox()[2]
            rx0 = right.boundingBox()[0]
            gap = 0.08 * s
            out = self.transformed(left, psMat.translate(x0 - gap - lx1, 0))
            out = self.merge(out, inner)
            return self.merge(out, self.transformed(right, psMat.translate(x1 + gap - rx0, 0)))
        if kind == "with":
            first, second = arg.split("+")
            a = self.source(first)
            b = self.transformed(self.source(second), psMat.scale(0.6))
            ax1 = a.boundingBox()[2]
            bx0, by0, _, _ = b.boundingBox()
            return self.merge(a, self.transformed(b, psMat.translate(ax1 + 0.1 * s - bx0, s - by0)))
        if kind == "slash":
            flag = self.source(arg)
            up = ".u" in arg
            x0, y0, x1, y1 = flag.boundingBox()
            # A slash across the stem end, rising to the right.
            t = 0.16 * s
            if up:
                ya, yb = -1.6 * s, -0.4 * s
            else:
                ya, yb = 0.4 * s, 1.6 * s
            xa, xb = -0.6 * s, x1 + 0.2 * s
            slash = self.polygon([(xa, ya - t), (xb, yb - t), (xb, yb + t), (xa, ya + t)])
            out = flag.dup()
            out += slash
            return out
        if kind == "note":
            head = self.source(arg)
            x0, y0, x1, y1 = head.boundingBox()
            stem = 0.13 * s
            out = head.dup()
            out += self.rect(x1 - stem, 0.1 * s, x1, 3.5 * s)
            return out
        if kind == "draw":
            return self.draw(arg)
        fail("unknown recipe %s" % recipe)

    def draw(self, shape):
        s = self.space_in
        layer = fontforge.layer()
        layer.is_quadratic = False
        if shape.startswith("tremolo"):
            n = int(shape[len("tremolo"):])
            w, h, step, rise = 1.3 * s, 0.45 * s, 0.85 * s, 0.35 * s
            for i in range(n):
                y = i * step
                layer += self.polygon([(0, y), (w, y + rise), (w, y + rise + h), (0, y + h)])
            return layer
        if shape == "multirest":
            w, bar, end = 4.0 * s, 0.5 * s, 1.0 * s
            t = 0.12 * s
            layer += self.rect(0, -bar / 2, w, bar / 2)
            layer += self.rect(0, -end, t, end)
            layer += self.rect(w - t, -end, w, end)
            return layer
        if shape == "measurerepeat":
            # A thick slash between two dots.
            t = 0.35 * s
            layer += self.polygon([(0.3 * s, -s), (0.3 * s + t, -s), (1.7 * s, s), (1.7 * s - t, s)])
            dot = self.source("dots.dot")
            dx0, dy0, dx1, dy1 = dot.boundingBox()
            layer = self.merge(layer, self.transformed(dot, psMat.translate(0.1 * s - dx0, 0.5 * s - (dy0 + dy1) / 2)))
            layer = self.merge(layer, self.transformed(dot, psMat.translate(1.5 * s - dx0, -0.5 * s - (dy0 + dy1) / 2)))
            return layer
        if shape == "programchange1":
            # A frame with a filled triangle: the first program change.
            t = 0.15 * s
            layer += self.rect(0, 0, 1.6 * s, t)
            layer += self.rect(0, 1.6 * s - t, 1.6 * s, 1.6 * s)
            layer += self.rect(0, 0, t, 1.6 * s)
            layer += self.rect(1.6 * s - t, 0, 1.6 * s, 1.6 * s)
            layer += self.polygon([(0.45 * s, 0.35 * s), (0.45 * s, 1.25 * s), (1.25 * s, 0.8 * s)])
            return layer
        if shape == "programchange2":
            # A filled triangle under a bar: a later program change.
            t = 0.18 * s
            layer += self.rect(0, 1.6 * s - t, 1.6 * s, 1.6 * s)
            layer += self.polygon([(0, 1.2 * s), (1.6 * s, 1.2 * s), (0.8 * s, 0)])
            return layer
        fail("unknown shape %s" % shape)

    def place(self, layer, placement):
        kind, _, value = placement.partition(":")
        n = float(value) * self.space_in
        _, y0, _, y1 = layer.boundingBox()
        if kind == "shift":
            dy = n
        elif kind == "centre":
            dy = n - (y0 + y1) / 2.0
        elif kind == "bottom":
            dy = n - y0
        else:
            fail("unknown placement %s" % placement)
        return self.transformed(layer, psMat.translate(0, dy))

    def add(self, code, recipe, placement, meaning):
        # "bearing:N:" before a recipe: N spaces of room either side of the
        # ink (so that centring is unchanged).
        bearing = 0.0
        if recipe.startswith("bearing:"):
            value, _, recipe = recipe[len("bearing:"):].partition(":")
            bearing = float(value) * SPACE_OUT
        layer = self.place(self.make(recipe), placement)
        layer = self.transformed(layer, psMat.scale(self.scale))
        x0 = layer.boundingBox()[0]
        layer = self.transformed(layer, psMat.translate(bearing - x0, 0))
        g = self.out.createChar(0xF000 + code, "uniF0%02X" % code)
        g.foreground = layer
        g.removeOverlap()
        g.correctDirection()
        g.round()
        bb = g.boundingBox()
        g.width = max(1, int(round(bb[2] + bearing)))
        g.comment = meaning

    def save(self, path):
        # A space so that text measuring has something neutral.
        sp = self.out.createChar(0x20, "space")
        sp.width = int(SPACE_OUT)
        self.out.generate(path)


def main(argv):
    if len(argv) != 5:
        fail("usage: build_notation_font.py TABLE SOURCE.otf FAMILY OUT.ttf")
    table, source, family, out = argv[1:]
    rows = read_table(table)
    b = Builder(source, family)
    for code, recipe, placement, meaning in rows:
        b.add(code, recipe, placement, meaning)
    b.save(out)


if __name__ == "__main__":
    main(sys.argv)
