"""What each notation tool looks like: one scene per symbol key."""

from scenes import Scene

DURATIONS = {"2/1": 0, "1/1": 1, "1/2": 2, "1/4": 4, "1/8": 8, "1/16": 16, "1/32": 32, "1/64": 64, "1/128": 128}
REST_GLYPHS = {0: "rests.M1", 1: "rests.0", 2: "rests.1", 4: "rests.2", 8: "rests.3", 16: "rests.4",
               32: "rests.5", 64: "rests.6", 128: "rests.7"}
CLEFS = {
    "treble": ("clefs.G", -1, None), "bass": ("clefs.F", 1, None), "alto": ("clefs.C", 0, None),
    "tenor": ("clefs.C", 1, None), "mezzo": ("clefs.C", -1, None), "soprano": ("clefs.C", -2, None),
    "treble8va": ("clefs.G", -1, "8a"), "treble8vb": ("clefs.G", -1, "8b"),
    "bass8va": ("clefs.F", 1, "8a"), "bass8vb": ("clefs.F", 1, "8b"), "perc": ("clefs.percussion", 0, None),
}
DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
SHARP_STEPS = [4, 1, 5, 2, -1, 3, 0]  # treble positions in half spaces
FLAT_STEPS = [0, 3, -1, 2, -2, 1, -3]


def _digits(sc, number, x, y):
    for ch in str(number):
        sc.glyph(DIGITS[int(ch)], x, y)
        x += 1.7
    return x


def _text_only(s, style="i", size=1.8, family="serif"):
    return Scene().text(s, 0, 0, size, style, family=family)


def build(gs, key):
    """The scene of a symbol key such as "note:8", "clef:treble" or "dyn:mf"."""
    kind, _, arg = key.partition(":")
    sc = Scene()
    if kind == "note":
        dur, _, stem = arg.partition(":")
        sc.staff(-0.6, 2.2)
        if stem == "down":
            return sc.note(gs, 0, 1, int(dur), stem_up=False)
        return sc.note(gs, 0, -1, int(dur))
    if kind == "rest":
        if arg == "multi":
            sc.staff(-0.5, 5.5)
            sc.line(0.3, 0, 4.7, 0, 0.8).line(0.3, -1, 0.3, 1).line(4.7, -1, 4.7, 1)
            _digits(sc, 4, 1.7, 2.6)
            return sc
        sc.staff(-0.6, 2.0)
        d = int(arg)
        return sc.glyph(REST_GLYPHS[d], 0.2, 1 if d in (0, 1) else 0)
    if kind == "cluster":
        sc.staff(-0.6, 2.2)
        for y in (-2, -1.5, -1, -0.5, 0):
            sc.glyph("noteheads.s2", 0 if int(y * 2) % 2 == 0 else 1.2, y)
        return sc.line(2.4, -2, 2.4, 2.5, 0.13)
    if kind == "beam":
        side, _, stem = arg.partition(":")
        xs = {"right": [0, 2.2], "middle": [0, 2.2, 4.4], "left": [0, 2.2]}[side]
        hl = {"right": xs[-1], "middle": 2.2, "left": 0}[side]
        if stem == "down":
            for x in xs:
                sc.glyph("noteheads.s2", x, 1)
                sc.line(x + 0.065, 0.85, x + 0.065, -2.5, 0.13)
            sc.line(0.065, -2.3, xs[-1] + 0.065, -2.3, 0.5)
            sc.line(hl - 0.3, 2.2, hl + 1.6, 2.2, 0.2, "acc")
            return sc
        for x in xs:
            sc.glyph("noteheads.s2", x, -1)
            sc.line(x + 1.24, -0.85, x + 1.24, 2.5, 0.13)
        sc.line(1.24, 2.3, xs[-1] + 1.24, 2.3, 0.5)
        sc.line(hl - 0.3, -2.2, hl + 1.6, -2.2, 0.2, "acc")
        return sc
    if kind == "tie":
        sc.note(gs, 0, -1, 4).note(gs, 3.2, -1, 4)
        if arg == "multi":
            sc.note(gs, 0, -3, 4, False).note(gs, 3.2, -3, 4, False)
            for y in (-1.8, -2.2):
                sc.line(0.8, y, 2.6, y - 0.0, 0.2, "acc")
        else:
            sc.line(0.8, -1.8, 1.7, -2.2, 0.2, "acc").line(1.7, -2.2, 3.6, -1.8, 0.2, "acc")
        return sc
    if kind == "dot":
        sc.note(gs, 0, -1, 4).glyph("dots.dot", 1.8, -0.5, "acc")
        if arg == "double":
            sc.glyph("dots.dot", 2.6, -0.5, "acc")
        return sc
    if kind == "grace":
        sc.glyph("noteheads.s2", 0, -1).line(1.24, -0.85, 1.24, 2.5, 0.13).glyph("flags.ugrace", 1.2, 2.5)
        if arg == "acc":
            sc.line(0.4, 0.4, 2.4, 1.8, 0.15)
        elif not arg:
            sc.note(gs, 3.2, -2, 4, role="acc")
        return sc
    if kind == "acc":
        names = {"sharp": "accidentals.sharp", "dsharp": "accidentals.doublesharp", "flat": "accidentals.flat",
                 "dflat": "accidentals.flatflat", "natural": "accidentals.natural"}
        if arg == "paren":
            return sc.glyph("accidentals.leftparen", 0, 0).glyph("accidentals.sharp", 0.8, 0, "acc") \
                     .glyph("accidentals.rightparen", 2.0, 0)
        return sc.glyph(names[arg], 0, 0)
    if kind == "art":
        if arg.startswith("trem") or arg.startswith("alttrem"):
            n = int(arg[-1])
            if arg.startswith("alt"):
                sc.note(gs, 0, -1, 4).note(gs, 3.4, -1, 4)
                for i in range(n):
                    sc.line(1.3, 1.4 - i * 0.6, 4.6, 2.0 - i * 0.6, 0.3, "acc")
            else:
                sc.note(gs, 0, -1, 4)
                for i in range(n):
                    sc.line(0.6, 0.6 + i * 0.6, 1.9, 1.1 + i * 0.6, 0.3, "acc")
            return sc
        if arg == "arpeggio":
            sc.glyph("noteheads.s2", 1.4, -1).glyph("noteheads.s2", 1.4, 0).glyph("noteheads.s2", 1.4, 1)
            for i in range(4):
                sc.glyph("scripts.arpeggio", 0, -1.5 + i * 1.0, "acc")
            return sc
        if arg == "glissando":
            sc.glyph("noteheads.s2", 0, -1.5).glyph("noteheads.s2", 4, 1.5)
            return sc.line(1.5, -1.1, 3.8, 1.1, 0.16, "acc")
        scripts = {"staccato": "scripts.staccato", "tenuto": "scripts.tenuto", "accent": "scripts.sforzato",
                   "softaccent": "scripts.espr", "fermata": "scripts.ufermata", "trill": "scripts.trill",
                   "mordent": "scripts.mordent", "invmordent": "scripts.prall", "turn": "scripts.turn",
                   "legato": "scripts.uportato", "expression": "scripts.umarcato",
                   "upbow": "scripts.upbow", "downbow": "scripts.downbow", "breath": "scripts.rcomma"}
        sc.glyph("noteheads.s2", 0, -1)
        return sc.glyph(scripts[arg], 0.65, 1.2, "acc")
    if kind == "clef":
        name, y, octave = CLEFS[arg]
        sc.staff(-0.4, 3.4).glyph(name, 0.2, y)
        if octave == "8a":
            sc.glyph("eight", 0.9, 4.6, "acc")
        elif octave == "8b":
            sc.glyph("eight", 0.9, -5.6, "acc")
        return sc
    if kind == "ottava":
        sc.text("8va" if arg == "alta" else "8vb", 0, 0, 2.0, "ib")
        y = 1.0 if arg == "alta" else 0.0
        for i in range(4):
            sc.line(3.6 + i * 0.9, y, 4.1 + i * 0.9, y, 0.15, "acc")
        return sc.line(6.9, y, 6.9, y - 1.0 if arg == "alta" else y + 1.0, 0.15, "acc")
    if kind == "time":
        sc.staff(-0.4, 2.2)
        if arg == "C":
            return sc.glyph("timesig.C44", 0, 0)
        if arg == "Ccut":
            return sc.glyph("timesig.C22", 0, 0)
        if arg == "custom":
            return sc.text("n", 0.2, 0.2, 2.2, "b").text("m", 0.0, -1.9, 2.2, "b")
        num, den = arg.split("/")
        _digits(sc, int(num), 0.1, 0)
        _digits(sc, int(den), 0.1, -2)
        return sc
    if kind == "key":
        sc.staff(-0.3, 0.4 + 7 * 0.9)
        count = int(arg[1:]) if len(arg) > 1 else 0
        if count == 0:
            return sc.glyph("clefs.G_change", 0.2, -1)
        glyph = "accidentals.sharp" if arg[0] == "s" else "accidentals.flat"
        steps = SHARP_STEPS if arg[0] == "s" else FLAT_STEPS
        for i in range(count):
            sc.glyph(glyph, 0.2 + i * 0.9, steps[i] / 2.0)
        return sc
    if kind == "bar":
        sc.staff(-0.5, 4.5)
        thin = lambda x: sc.line(x, -2, x, 2, 0.16)
        thick = lambda x: sc.line(x, -2, x, 2, 0.5)
        dots = lambda x: sc.glyph("dots.dot", x, 0.5, "acc").glyph("dots.dot", x, -0.5, "acc")
        if arg == "simple":
            thin(2.0)
        elif arg == "double":
            thin(1.6), thin(2.4)
        elif arg == "end":
            thin(1.6), thick(2.5)
        elif arg == "repl":
            thick(1.0), thin(1.8), dots(2.3)
        elif arg == "repr":
            dots(1.2), thin(2.2), thick(3.0)
        elif arg == "repd":
            dots(0.5), thin(1.5), thick(2.2), thin(2.9), dots(3.3)
        elif arg == "altstart":
            thin(0.5), sc.line(0.5, 2.6, 0.5, 3.6, 0.16, "acc").line(0.5, 3.6, 4.0, 3.6, 0.16, "acc")
            sc.text("1.", 0.8, 2.6, 1.3, "")
        elif arg == "altend":
            thin(3.5), sc.line(0.2, 3.6, 3.5, 3.6, 0.16, "acc").line(3.5, 2.6, 3.5, 3.6, 0.16, "acc")
            sc.text("2.", 0.4, 2.6, 1.3, "")
        elif arg == "repmeasure":
            sc.line(1.0, -1.0, 3.0, 1.0, 0.45).glyph("dots.dot", 1.0, 0.6, "acc").glyph("dots.dot", 2.6, -0.6, "acc")
        return sc
    if kind == "sign":
        glyph = {"segno": "scripts.segno", "coda": "scripts.coda"}.get(arg)
        if glyph:
            return sc.glyph(glyph, 0, 0)
        if arg == "tocoda":
            return sc.text("To", 0, -0.5, 1.6, "i").glyph("scripts.coda", 3.6, 0, "acc")
    if kind == "dyn":
        x = 0.0
        for ch in arg:
            sc.glyph(ch, x, 0)
            x += gs.advance(ch) / 250.0 * 0.92
        return sc
    if kind == "hairpin":
        if arg == "cresc":
            return sc.line(0, 0, 5, 1.0).line(0, 0, 5, -1.0)
        return sc.line(0, 1.0, 5, 0).line(0, -1.0, 5, 0)
    if kind == "tempo":
        return _text_only(arg, "b", 1.7)
    if kind == "metronome":
        sc.note(gs, 0, 0, 4)
        return sc.text("= 120", 1.8, -0.3, 1.6, "b")
    if kind == "words":
        head, sep, tail = arg.partition(" al ")
        if sep:
            return sc.text(head, 0, 1.0, 1.8, "i").text("al " + tail, 0, -1.2, 1.8, "i")
        return _text_only(arg, "i", 1.8)
    if kind == "text":
        return sc.text("T", 0, 0, 3.0, "b", family="sans-serif").line(0, -0.6, 3.0, -0.6, 0.2, "acc")
    if kind == "lyric":
        sc.note(gs, 0.6, 0, 4)
        return sc.text("la", 0.1, -2.6, 1.7, "i", "acc")
    if kind == "chord":
        sc.text("C7", 0.6, 1.0, 1.8, "b")
        for i in range(4):
            sc.line(0, -i * 1.1, 3.3, -i * 1.1, 0.12)
            sc.line(i * 1.1, 0, i * 1.1, -3.3, 0.12)
        return sc.glyph("dots.dot", 0.9, -1.65, "acc").glyph("dots.dot", 2.0, -0.55, "acc")
    if kind == "rehearsal":
        letter = arg or "A"
        sc.line(-0.3, -0.6, 2.0, -0.6, 0.15, "acc").line(2.0, -0.6, 2.0, 2.0, 0.15, "acc")
        sc.line(2.0, 2.0, -0.3, 2.0, 0.15, "acc").line(-0.3, 2.0, -0.3, -0.6, 0.15, "acc")
        return sc.text(letter, 0.1, -0.15, 2.0, "b", family="sans-serif")
    if kind == "circle":
        sc.circle(0.85, 0.6, 1.5, 0.15, "acc")
        return sc.text(arg, 0.25, -0.05, 1.9, "b", family="sans-serif")
    if kind == "pedal":
        glyph = {"ped": "pedal.Ped", "aster": "pedal.*"}.get(arg)
        if glyph:
            return sc.glyph(glyph, 0, 0)
        if arg == "v":
            return sc.line(0, 0, 1.5, 0).line(1.5, 0, 2.3, 1.2).line(2.3, 1.2, 3.1, 0).line(3.1, 0, 4.6, 0) \
                     .line(0, 0, 0, 1.2).line(4.6, 0, 4.6, 1.2)
        return sc.line(0, 1.2, 0, 0).line(0, 0, 4.6, 0).line(4.6, 0, 4.6, 1.2)
    if kind == "tuplet":
        for x in (0, 1.8, 3.6):
            sc.glyph("noteheads.s2", x, -1).line(x + 1.24, -0.85, x + 1.24, 2.3, 0.13)
        sc.line(1.24, 2.1, 4.84, 2.1, 0.45)
        return sc.text(arg, 2.2, 2.9, 1.6, "ib", "acc")
    if kind == "program":
        sc.text("PC", 0, 0, 1.8, "b", family="sans-serif")
        if arg:
            sc.line(3.4, 0.2, 3.4, 1.6, 0.2, "acc")
            if arg == "up":
                sc.line(3.4, 1.6, 2.9, 1.0, 0.2, "acc").line(3.4, 1.6, 3.9, 1.0, 0.2, "acc")
            else:
                sc.line(3.4, 0.2, 2.9, 0.8, 0.2, "acc").line(3.4, 0.2, 3.9, 0.8, 0.2, "acc")
        return sc
    raise KeyError(key)
