"""Small music scenes (glyphs, text, lines) fitted into a picture box.

Coordinates are in staff spaces, y up, 0 on the middle staff line."""

from glyphs import STAFF_SPACE


def _f(v):
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


class Scene:
    def __init__(self):
        self.items = []

    def glyph(self, name, x, y, role="ink"):
        self.items.append(("g", name, x, y, role))
        return self

    def text(self, s, x, y, size=1.6, style="", role="ink", family="serif"):
        self.items.append(("t", s, x, y, size, style, role, family))
        return self

    def line(self, x1, y1, x2, y2, w=0.16, role="ink"):
        self.items.append(("l", x1, y1, x2, y2, w, role))
        return self

    def staff(self, x1, x2, lines=5, role="ink"):
        for i in range(lines):
            y = i - (lines - 1) / 2.0
            self.items.append(("l", x1, y, x2, y, 0.1, role + "-staff"))
        return self

    def circle(self, cx, cy, r, w=0.16, role="ink"):
        self.items.append(("c", cx, cy, r, w, role))
        return self

    # -- music helpers -------------------------------------------------
    def note(self, gs, x, y, dur, stem_up=True, role="ink"):
        """A note of duration dur (1 whole, 2 half, 4 quarter, 8 ... 128; 0 breve)."""
        if dur == 0:
            return self.glyph("noteheads.sM1", x, y, role)
        if dur == 1:
            return self.glyph("noteheads.s0", x, y, role)
        head = "noteheads.s1" if dur == 2 else "noteheads.s2"
        self.glyph(head, x, y, role)
        w = gs.advance(head) / STAFF_SPACE
        if stem_up:
            sx = x + w - 0.065
            top = y + 3.5 + max(0, (dur.bit_length() - 4)) * 0.5
            self.line(sx, y + 0.15, sx, top, 0.13, role)
            if dur >= 8:
                self.glyph("flags.u%d" % (dur.bit_length() - 1), sx - 0.065, top, role)
        else:
            sx = x + 0.065
            self.line(sx, y - 0.15, sx, y - 3.5, 0.13, role)
            if dur >= 8:
                self.glyph("flags.d%d" % (dur.bit_length() - 1), sx - 0.065, y - 3.5, role)
        return self

    # -- output --------------------------------------------------------
    def _bounds(self, gs):
        xs, ys = [], []
        for it in self.items:
            if it[0] == "g":
                x0, y0, x1, y1 = gs.bbox(it[1])
                xs += [it[2] + x0 / STAFF_SPACE, it[2] + x1 / STAFF_SPACE]
                ys += [it[3] + y0 / STAFF_SPACE, it[3] + y1 / STAFF_SPACE]
            elif it[0] == "t":
                s, x, y, size = it[1], it[2], it[3], it[4]
                xs += [x, x + len(s) * size * 0.55]
                ys += [y - size * 0.22, y + size * 0.72]
            elif it[0] == "l":
                xs += [it[1], it[3]]
                ys += [it[2], it[4]]
            elif it[0] == "c":
                xs += [it[1] - it[3], it[1] + it[3]]
                ys += [it[2] - it[3], it[2] + it[3]]
        if not xs:
            return 0, 0, 1, 1
        return min(xs), min(ys), max(xs), max(ys)

    def svg(self, gs, colours, box_x, box_y, box_w, box_h, max_space=None):
        """SVG elements drawing the scene fitted and centred in the box."""
        x0, y0, x1, y1 = self._bounds(gs)
        w = max(x1 - x0, 0.01)
        h = max(y1 - y0, 0.01)
        k = min(box_w / w, box_h / h)
        if max_space:
            k = min(k, max_space)
        ox = box_x + (box_w - w * k) / 2 - x0 * k
        oy = box_y + (box_h - h * k) / 2 + y1 * k
        out = []

        def px(x):
            return ox + x * k

        def py(y):
            return oy - y * k

        for it in self.items:
            kind = it[0]
            if kind == "g":
                col = colours[it[4]]
                s = k / STAFF_SPACE
                out.append('<path fill="%s" transform="translate(%s %s) scale(%s %s)" d="%s"/>'
                           % (col, _f(px(it[2])), _f(py(it[3])), "%.5f" % s, "%.5f" % -s, gs.path(it[1])))
            elif kind == "t":
                s, x, y, size, style, role, family = it[1:]
                attrs = ""
                if "i" in style:
                    attrs += ' font-style="italic"'
                if "b" in style:
                    attrs += ' font-weight="bold"'
                out.append('<text x="%s" y="%s" font-family="%s" font-size="%s" fill="%s"%s>%s</text>'
                           % (_f(px(x)), _f(py(y)), family, _f(size * k), colours[role], attrs,
                              s.replace("&", "&amp;").replace("<", "&lt;")))
            elif kind == "l":
                x1_, y1_, x2_, y2_, lw, role = it[1:]
                out.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="%s"/>'
                           % (_f(px(x1_)), _f(py(y1_)), _f(px(x2_)), _f(py(y2_)), colours[role],
                              _f(max(lw * k, 0.6))))
            elif kind == "c":
                cx, cy, r, lw, role = it[1:]
                out.append('<circle cx="%s" cy="%s" r="%s" fill="none" stroke="%s" stroke-width="%s"/>'
                           % (_f(px(cx)), _f(py(cy)), _f(r * k), colours[role], _f(max(lw * k, 0.8))))
        return "\n".join(out)
