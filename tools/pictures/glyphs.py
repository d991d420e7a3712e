"""Music glyph outlines as SVG path data, read from the Emmentaler font."""

import os

EMMENTALER = "/usr/share/lilypond/2.24.1/fonts/otf/emmentaler-20.otf"
# Font units per staff space.
STAFF_SPACE = 250.0


def _fmt(v):
    s = "%.1f" % v
    return s[:-2] if s.endswith(".0") else s


class GlyphSource:
    def __init__(self, path=EMMENTALER):
        if not os.path.exists(path):
            raise SystemExit("music font not found: " + path)
        # The library greets and reports the font's private tables on the
        # standard streams; keep the build log quiet.
        saved = [os.dup(1), os.dup(2)]
        try:
            with open(os.devnull, "w") as null:
                os.dup2(null.fileno(), 1)
                os.dup2(null.fileno(), 2)
                import fontforge  # Debian python3-fontforge
                self._font = fontforge.open(path)
        finally:
            os.dup2(saved[0], 1)
            os.dup2(saved[1], 2)
            os.close(saved[0])
            os.close(saved[1])
        self._cache = {}

    def path(self, name):
        """Path data of the glyph in font units, y axis up."""
        if name not in self._cache:
            self._cache[name] = self._outline(name)
        return self._cache[name]

    def advance(self, name):
        return self._font[name].width

    def bbox(self, name):
        return self._font[name].boundingBox()

    def _outline(self, name):
        glyph = self._font[name]
        parts = []
        for contour in glyph.foreground:
            pts = [(p.x, p.y, p.on_curve) for p in contour]
            if not pts:
                continue
            start = next((i for i, p in enumerate(pts) if p[2]), 0)
            pts = pts[start:] + pts[:start]
            parts.append("M%s %s" % (_fmt(pts[0][0]), _fmt(pts[0][1])))
            offs = []
            for p in pts[1:] + [pts[0]]:
                if not p[2]:
                    offs.append(p)
                    continue
                if not offs:
                    parts.append("L%s %s" % (_fmt(p[0]), _fmt(p[1])))
                elif len(offs) == 1:
                    parts.append("Q%s %s %s %s" % (_fmt(offs[0][0]), _fmt(offs[0][1]), _fmt(p[0]), _fmt(p[1])))
                else:
                    parts.append("C%s %s %s %s %s %s" % (_fmt(offs[0][0]), _fmt(offs[0][1]),
                                                         _fmt(offs[-1][0]), _fmt(offs[-1][1]),
                                                         _fmt(p[0]), _fmt(p[1])))
                offs = []
            parts.append("Z")
        return "".join(parts)
