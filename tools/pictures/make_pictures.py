#!/usr/bin/python3
"""Writes the program's pictures and cursors and their Qt resource file.

usage: make_pictures.py <image table .inc> <output folder> <renderer>

Every path of the image and cursor table gets a file (SVG drawn here; PNG,
TIFF and cursor files rendered from SVG by the renderer), except the paths
listed in KNOWN_MISSING. The output is the same byte for byte on every run."""

import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # leave the source folder as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from glyphs import GlyphSource  # noqa: E402
from pictograms import PICTOGRAMS, _p, _rect, _circle, _fill, _text  # noqa: E402
import symbols  # noqa: E402

# Table paths that name no picture of the program.
KNOWN_MISSING = {":/icons/tfoolbars/Console_color.png"}

INK, ACCENT = "#2e3440", "#1f74c9"
VARIANTS = {
    "color": {"ink": INK, "acc": ACCENT, "soft": "#dbe8f6"},
    "white": {"ink": "#ffffff", "acc": "#ffffff", "soft": "none"},
    "grey": {"ink": "#a3a3a3", "acc": "#bdbdbd", "soft": "#f0f0f0"},
    "up": {"ink": "#3b3b3b", "acc": "#3b3b3b", "soft": "none", "bg": "#e6e6e6"},
    "over": {"ink": ACCENT, "acc": ACCENT, "soft": "none", "bg": "#eef4fb"},
    "down": {"ink": "#ffffff", "acc": "#ffffff", "soft": "none", "bg": "#1d5fa3"},
    "disabled": {"ink": "#b0b0b0", "acc": "#b0b0b0", "soft": "none", "bg": "#efefef"},
    "upDM": {"ink": "#d6d6d6", "acc": "#d6d6d6", "soft": "none", "bg": "#3a3a3a"},
    "overDM": {"ink": "#6db3f5", "acc": "#6db3f5", "soft": "none", "bg": "#444a52"},
    "downDM": {"ink": "#ffffff", "acc": "#ffffff", "soft": "none", "bg": "#2a6db0"},
    "disabledDM": {"ink": "#6a6a6a", "acc": "#6a6a6a", "soft": "none", "bg": "#333333"},
}
for _v in VARIANTS.values():
    _v.setdefault("bg", "none")
    _v["ink-staff"] = _v["ink"]
    _v["acc-staff"] = _v["acc"]

# Palette picture names and the tool each stands for.
PALETTE_SYMBOLS = {
    "nuta01": "note:0", "nuta02": "note:1", "nuta03": "note:2", "nuta04": "note:4", "nuta05": "note:8",
    "nuta06": "note:16", "nuta07": "note:32", "nuta09": "note:64", "nuta10": "note:128",
    "nuta11": "cluster:", "nuta12": "beam:right", "nuta13": "beam:middle", "nuta14": "beam:left",
    "nuta15": "tie:", "nuta16": "tie:multi", "nuta17": "dot:", "nuta18": "dot:double", "nuta19": "grace:",
    "acciaccatura": "grace:acc", "appoggiatura": "grace:app",
    "nuta20": "acc:sharp", "nuta21": "acc:dsharp", "nuta22": "acc:flat", "nuta23": "acc:dflat",
    "nuta24": "acc:natural", "nuta25": "acc:paren",
    "n01": "art:staccato", "n02": "art:tenuto", "n03": "art:legato", "n04": "art:accent",
    "n05": "art:softaccent", "n06": "art:fermata", "n07": "art:trill", "n08": "art:mordent",
    "n12": "art:invmordent", "n13": "art:trem1", "n14": "art:trem2", "n16": "art:trem3", "n17": "art:trem4",
    "n18": "art:arpeggio", "n19": "art:glissando", "n20": "art:turn", "n22": "art:alttrem1",
    "n23": "art:alttrem2", "n24": "art:alttrem3", "n25": "art:alttrem4", "n21": "art:expression",
    "tt28": "pedal:ped", "tt29": "pedal:aster", "tt30": "pedal:v", "tt33": "pedal:n",
    "tt35": "art:downbow", "tt37": "art:upbow",
    "rytm01": "tuplet:2", "rytm02": "tuplet:3", "rytm03": "tuplet:4", "rytm04": "tuplet:5",
    "rytm05": "tuplet:6", "rytm07": "tuplet:7", "rytm08": "tuplet:n:m",
    "r01": "rest:0", "r02": "rest:1", "r03": "rest:2", "r04": "rest:4", "r05": "rest:8", "r06": "rest:16",
    "r07": "rest:32", "r08": "rest:64", "r09": "rest:128", "r10": "rest:multi",
    "c01": "clef:treble", "c02": "clef:bass", "c03": "clef:mezzo", "c04": "clef:alto", "c05": "clef:tenor",
    "c06": "clef:treble8va", "c07": "clef:treble8vb", "c08": "clef:bass8va", "c11": "clef:bass8vb",
    "c12": "clef:perc", "c13": "clef:soprano", "c09": "ottava:alta", "c10": "ottava:bassa",
    "s01": "time:C", "s02": "time:Ccut", "s03": "time:2/2", "s04": "time:2/4", "s05": "time:3/4",
    "s06": "time:4/4", "s07": "time:3/8", "s08": "time:6/8", "s09": "time:custom",
    "s10": "key:s0",
    "b01": "bar:simple", "b02": "bar:double", "b03": "bar:end", "b04": "bar:repl", "b05": "bar:repr",
    "b06": "bar:repd", "b07": "bar:altstart", "b08": "bar:altend", "b09": "bar:repmeasure",
    "b10": "words:D.C. al Coda", "b11": "words:D.C. al Fine", "b12": "words:D.S. al Coda",
    "b13": "words:D.C. al Segno", "b14": "words:D.S. al Fine", "b15": "words:Fine", "b16": "sign:segno",
    "b17": "sign:coda", "b18": "sign:tocoda", "b19": "words:D.C.", "b20": "words:D.S.",
    "d01": "hairpin:cresc", "d02": "hairpin:dim", "d03": "words:cresc.", "d04": "words:decresc.",
    "d05": "dyn:ppp", "d06": "dyn:pp", "d07": "dyn:p", "d08": "dyn:mp", "d09": "dyn:mf", "d10": "dyn:f",
    "d11": "dyn:ff", "d12": "dyn:fff", "d13": "dyn:sfp", "d14": "dyn:sfz", "d15": "dyn:pppp",
    "d16": "dyn:ffff", "d17": "dyn:fp",
    "t01": "tempo:Lento", "t02": "tempo:Largo", "t03": "tempo:Adagio", "t04": "tempo:Andante",
    "t05": "tempo:Allegro", "t06": "tempo:Allegretto", "t07": "tempo:Presto", "t08": "tempo:Prestissimo",
    "t09": "words:rit.", "t10": "words:accel.", "t11": "metronome:", "t12": "words:decel.",
    "t13": "tempo:a tempo",
    "tt01": "text:", "tt02": "lyric:", "Rehearsal_Mark": "rehearsal:A", "tt31": "chord:",
    "tt04": "circle:A", "tt05": "circle:B", "tt06": "circle:C", "tt07": "circle:D", "tt08": "circle:E",
    "tt09": "circle:F", "tt10": "circle:G", "tt11": "circle:H", "tt12": "circle:I", "tt15": "circle:J",
    "tt16": "art:breath", "tt18": "words:dim.", "tt19": "words:espr.", "tt20": "words:dolce",
    "tt21": "words:legato", "tt22": "words:pizz.", "tt23": "words:arco", "tt24": "words:rall.",
    "tt26": "words:poco", "tt27": "words:molto", "tt32": "words:sim.", "tt34": "words:ten.",
}
for _i in range(1, 8):
    PALETTE_SYMBOLS["s%02d" % (10 + _i)] = "key:s%d" % _i
    PALETTE_SYMBOLS["s%02d" % (17 + _i)] = "key:f%d" % _i

# Cursor names (without _ins/_del) and their symbols.
CURSOR_SYMBOLS = {
    "1AAccent": "art:accent", "1AAccInv": "art:softaccent", "1AFermat": "art:fermata", "1ALegato": "art:legato",
    "1AMorden": "art:mordent", "1AMorInv": "art:invmordent", "1APortat": "art:tenuto", "1AStacc": "art:staccato",
    "1ATrill": "art:trill", "1AExpression": "art:expression", "1AArpgio": "art:arpeggio",
    "1AGlissndo": "art:glissando",
    "1BDBL": "bar:double", "1BEND": "bar:end", "1BAREPE": "bar:altend", "1BAREPB": "bar:altstart",
    "1BRDC": "words:D.C. al Coda", "1BRDCAF": "words:D.C. al Fine", "1BRDCAS": "words:D.C. al Segno",
    "1BRDS": "words:D.S. al Coda", "1BRDBL": "bar:repd", "1BRLEFT": "bar:repl", "1BRSegno": "sign:segno",
    "1BRFine": "words:Fine", "1BRRGHT": "bar:repr", "1BSIMPL": "bar:simple", "1br_dc": "words:D.C.",
    "1br_ds": "words:D.S.",
    "1CALTO": "clef:alto", "1CBASS": "clef:bass", "1CBASSA": "clef:bass8va", "1CBASSB": "clef:bass8vb",
    "1CMEZZO": "clef:mezzo", "1CTENOR": "clef:tenor", "1CTREBL": "clef:treble", "1CTREBLA": "clef:treble8va",
    "1CTREBLB": "clef:treble8vb", "1ECPERC": "clef:perc", "1CSOPRANO": "clef:soprano",
    "1DCresc": "words:cresc.", "1DDecres": "words:decresc.", "1DHarLft": "hairpin:cresc",
    "1DHarRgt": "hairpin:dim", "1EDsfp": "dyn:sfp", "1EDsfz": "dyn:sfz", "1Dfp": "dyn:fp",
    "1EALT8A": "ottava:alta", "1EALT8B": "ottava:bassa", "1EGRUPP": "art:turn",
    "1ERdsaf": "words:D.S. al Fine", "1ERCoda": "sign:coda", "1ERToCod": "sign:tocoda",
    "1ERMea": "bar:repmeasure", "1EGuch": "chord:", "1ELyric": "lyric:", "1EText": "text:",
    "1EPEDA": "pedal:aster", "1EPEDV": "pedal:v", "1EPEDN": "pedal:n", "1EPEDP": "pedal:ped",
    "1NACCF": "acc:flat", "1NACCFD": "acc:dflat", "1NACCN": "acc:natural", "1NACCS": "acc:sharp",
    "1NACCSD": "acc:dsharp", "1NCLUST": "cluster:", "1NDOT": "dot:", "1NDotDbl": "dot:double",
    "1NTIE": "tie:", "1NTIEMU": "tie:multi", "1RCUSTM": "rest:multi",
    "1G23": "tuplet:2", "1G43": "tuplet:4", "1G54": "tuplet:5", "1G64": "tuplet:6", "1GMN": "tuplet:n:m",
    "1G32": "tuplet:3", "1G72": "tuplet:7",
    "1S22": "time:2/2", "1S24": "time:2/4", "1S34": "time:3/4", "1S38": "time:3/8", "1S44": "time:4/4",
    "1S68": "time:6/8", "1SC": "time:C", "1SCUSTM": "time:custom", "1SCX": "time:Ccut", "1SSharp0": "key:s0",
    "1TAdagio": "tempo:Adagio", "1TAllegt": "tempo:Allegretto", "1TAllegr": "tempo:Allegro",
    "1TAndant": "tempo:Andante", "1TLargo": "tempo:Largo", "1TLento": "tempo:Lento",
    "1TATempo": "tempo:a tempo", "1TPresti": "tempo:Prestissimo", "1TPresto": "tempo:Presto",
    "1ETRIT": "words:rit.", "1ETACCEL": "words:accel.", "1ETDECEL": "words:decel.", "1ETMARK": "metronome:",
    "1EBOWGUP": "art:upbow", "1EBOWGDN": "art:downbow", "1EBREATH": "art:breath",
    "id_ins1": "text:", "ProgramChange": "program:",
}
for _i in range(1, 5):
    CURSOR_SYMBOLS["1ATrem%d" % _i] = "art:trem%d" % _i
    CURSOR_SYMBOLS["1AaTrem%d" % _i] = "art:alttrem%d" % _i
for _i in range(1, 8):
    CURSOR_SYMBOLS["1SSharp%d" % _i] = "key:s%d" % _i
    CURSOR_SYMBOLS["1SFlat%d" % _i] = "key:f%d" % _i
for _d in ("pppp", "ppp", "pp", "p", "mp", "mf", "f", "ff", "fff", "ffff"):
    CURSOR_SYMBOLS["1D" + _d] = "dyn:" + _d
for _i, _v in enumerate(("000", "001", "002", "004", "008", "016", "032", "064", "128")):
    _d = [0, 1, 2, 4, 8, 16, 32, 64, 128][_i]
    CURSOR_SYMBOLS["1NN" + _v] = "note:%d" % _d
    CURSOR_SYMBOLS["1RR" + _v] = "rest:%d" % _d
    # 5NN and 6-8NN: the same tools with the stem the other way (the note
    # cursor below the middle line when the stem direction is reversed).
    CURSOR_SYMBOLS["5NN" + _v] = "note:%d:down" % _d
    for _b, _kind in ((2, "beam:right"), (3, "beam:middle"), (4, "beam:left"), (6, "beam:right:down"),
                      (7, "beam:middle:down"), (8, "beam:left:down")):
        CURSOR_SYMBOLS["%dNN%s" % (_b, _v)] = _kind
for _i, _ch in enumerate("ABCDEFGHIJ"):
    CURSOR_SYMBOLS["1ECIRC%02d" % (_i + 1)] = "circle:" + _ch
    CURSOR_SYMBOLS["1ecirc_" + _ch.lower()] = "circle:" + _ch
    CURSOR_SYMBOLS["1ECIRC_" + _ch] = "circle:" + _ch

# Tool cursors that are not notation symbols: drawing and hot spot.
TOOL_CURSORS = {
    "hand1": ("hand", (16, 16)), "hand2": ("grab", (16, 16)), "Paste": ("paste", (2, 2)),
    "SelBmp": ("selrect", (3, 3)), "SArrows": ("move", (16, 16)), "DelAny": ("eraser", (3, 28)),
    "Zoom": ("zoom", (12, 12)), "ZoomVert": ("zoomv", (12, 12)), "ZoomHorz": ("zoomh", (12, 12)),
    "SHIF": ("shift", (16, 16)), "Shape": ("shape", (3, 3)), "BUT_D": ("dot", (16, 16)),
    "BUT_T1": ("fret", (16, 16)), "BUT_T2": ("arc", (16, 16)), "BUT_X": ("cross", (16, 16)),
    "GRCT": ("crosshair", (16, 16)), "PBSelect": ("arrow", (2, 2)), "MidiShuttle": ("shuttle", (16, 16)),
    "HidSym": ("hidden", (3, 3)), "cursor1": ("arrow", (2, 2)),
}


def svg_doc(w, h, body, vb=None):
    vb = vb or "0 0 %d %d" % (w, h)
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="%s">\n%s\n</svg>\n'
            % (w, h, vb, body))


def split_variant(stem):
    """(base name, colour variant) of a file name without extension."""
    rules = [
        (r"^(.*)_up_over_(LM|DM)$", lambda m: (m.group(1), "over" if m.group(2) == "LM" else "overDM")),
        (r"^(.*)_down_(LM|DM)$", lambda m: (m.group(1), "down" if m.group(2) == "LM" else "downDM")),
        (r"^(.*)_grey_(LM|DM)$", lambda m: (m.group(1), "disabled" if m.group(2) == "LM" else "disabledDM")),
        (r"^(.*)_up_over$", lambda m: (m.group(1), "upDM")),
        (r"^(.*)_greyp?$", lambda m: (m.group(1), "grey")),
        (r"^(.*)DM_(up|down|over|grey)$", lambda m: (m.group(1), {"up": "upDM", "down": "downDM", "over": "overDM",
                                                                 "grey": "disabledDM"}[m.group(2)])),
        (r"^(.*)_(up|down|over)$", lambda m: (m.group(1), m.group(2))),
        (r"^(.*)_(color|white)$", lambda m: (m.group(1), m.group(2))),
        (r"^option_(on|off|over)DM$", lambda m: ("option", {"on": "downDM", "off": "upDM", "over": "overDM"}[m.group(1)])),
        (r"^option_greyDM$", lambda m: ("option", "disabledDM")),
        (r"^option_(on|off)$", lambda m: ("option", {"on": "down", "off": "up"}[m.group(1)])),
    ]
    for pattern, fn in rules:
        m = re.match(pattern, stem)
        if m:
            base, var = fn(m)
            if base.endswith("_ls"):
                base = base[:-3]
            return base, var
    return stem, "color"


def console_button(name, c, size=24):
    """Transport and console buttons: a round face with the symbol."""
    face = '<rect x="1" y="1" width="%d" height="%d" rx="5" fill="%s" stroke="%s" stroke-width="1"/>' \
        % (size - 2, size - 2, c["bg"], c["ink"])
    m = size / 24.0
    sym = {
        "play": _fill("M9 6l9 6-9 6z", c, "ink"),
        "stop": _fill("M7 7h10v10H7z", c, "ink"),
        "rewind": _fill("M5 6h2v12H5zM19 6v12l-9-6z", c, "ink"),
        "btnDefaultTempo": _text("120", 12, 16, 9, c),
        "btnRestoreDefaults": _p("M7 12a5 5 0 1 0 2-4M7 5v4h4", c, "ink", 1.8),
        "btnSettings": _circle(12, 12, 4, c, "ink", 2) + _p("M12 3v3M12 18v3M3 12h3M18 12h3M6 6l2 2M16 16l2 2M18 6l-2 2M6 18l2-2", c, "ink", 2),
        "btnLock": _rect(7, 11, 10, 8, c, "ink", 1.8, None, 1) + _p("M9 11V8a3 3 0 0 1 6 0v3", c, "ink", 1.8),
        "arrow": _p("M7 10l5 5 5-5", c, "ink", 2.2),
        "option": _circle(12, 12, 5, c, "ink", 2, "ink" if c["bg"] in ("#1d5fa3", "#2a6db0") else None),
    }[name]
    return '<g transform="scale(%s)">%s%s</g>' % (m, face, sym)


def fader(kind, c):
    """Fader bars and knobs of the consoles."""
    if kind == "faderBar":
        return 12, 120, _rect(4, 2, 4, 116, c, "ink", 1, "soft", 2)
    if kind == "faderBarMeasure":
        return 120, 12, _rect(2, 4, 116, 4, c, "ink", 1, "soft", 2) + "".join(
            _p("M%d 1v2" % x, c, "ink", 1) for x in range(10, 120, 20))
    if kind == "roundKnob":
        return 16, 16, _circle(8, 8, 6.5, c, "ink", 1.5, "bg") + _circle(8, 8, 2, c, "acc", 1, "acc")
    if kind == "faderKnob_ChannelSlot":
        return 18, 30, _rect(1, 1, 16, 28, c, "ink", 1.2, "bg", 3) + _p("M4 15h10", c, "acc", 2)
    return 22, 34, _rect(1, 1, 20, 32, c, "ink", 1.2, "bg", 3) + _p("M4 11h14M4 17h14M4 23h14", c, "acc", 1.5)


def slider_colours(var):
    c = dict(VARIANTS[var])
    if c["soft"] == "none":
        c["soft"] = c["bg"]
    if c["soft"] == "none":
        c["soft"] = "#c8c8c8"
    return c


def statusbar_picture(base, c):
    body = '<rect x="0.5" y="0.5" width="23" height="19" rx="3" fill="%s"/>' % c["bg"]
    if base == "NewPage":
        body += _rect(7, 3, 10, 14, c, "ink", 1.3, None, 0) + _p("M15 11v6M12 14h6", c, "acc", 1.6)
    elif base == "Horizontal":
        body += _rect(2, 5, 9, 11, c, "ink", 1.3, None, 0) + _rect(13, 5, 9, 11, c, "ink", 1.3, None, 0)
    elif base == "Vertical":
        body += _rect(6, 1.5, 12, 8, c, "ink", 1.3, None, 0) + _rect(6, 10.5, 12, 8, c, "ink", 1.3, None, 0)
    elif base == "FacingDouble":
        body += _rect(3, 4, 9, 12, c, "ink", 1.3, None, 0) + _rect(12, 4, 9, 12, c, "ink", 1.3, None, 0) + _p("M12 4v12", c, "acc", 1.6)
    else:
        body += _rect(1.5, 7, 21, 6, c, "ink", 1.3, None, 0) + _p("M7 7v6M12 7v6M17 7v6", c, "acc", 1)
    return 24, 20, body


def sub_window_picture(base, c):
    body = '<rect x="0.5" y="0.5" width="19" height="19" rx="4" fill="%s"/>' % c["bg"]
    body += {
        "minimize_window": _p("M5 14h10", c, "ink", 2),
        "maximize_window": _rect(5, 5, 10, 10, c, "ink", 1.8, None, 0),
        "restore_window": _rect(4, 7, 8, 8, c, "ink", 1.6, None, 0) + _p("M8 7V4h8v8h-4", c, "ink", 1.6),
        "close_window": _p("M5 5l10 10M15 5L5 15", c, "ink", 2),
    }[base]
    return 20, 20, body


def palette_picture(gs, base, c, size):
    key = PALETTE_SYMBOLS[base]
    scene = symbols.build(gs, key)
    return scene.svg(gs, c, 3, 3, size - 6, size - 6)


def other_picture(base, c):
    if base == "arrow":
        return 16, 16, _fill("M2 1v13l3.5-3 2.5 5 2-1-2.5-5H13z", c, "ink")
    if base in ("kara_ball", "kara_ball2"):
        return 16, 16, '<circle cx="8" cy="8" r="6.5" fill="%s"/><circle cx="6" cy="6" r="2" fill="#ffffff" fill-opacity="0.7"/>' % ACCENT
    if base in ("PBScVTr", "PBScVTh"):
        if base == "PBScVTr":
            return 12, 64, _rect(3, 1, 6, 62, c, "ink", 1, "soft", 3)
        return 12, 20, _rect(1, 1, 10, 18, c, "ink", 1, "acc", 3)
    if base == "DARKNESS":
        return 16, 16, _circle(8, 8, 6, c, "ink", 1.5, "ink")
    if base == "BRIGHTNS":
        return 16, 16, _circle(8, 8, 3.5, c, "acc", 1.5) + _p("M8 1v2M8 13v2M1 8h2M13 8h2M3 3l1.4 1.4M11.6 11.6L13 13M13 3l-1.4 1.4M4.4 11.6L3 13", c, "acc", 1.3)
    if base == "StepRec":
        return 16, 16, _circle(6, 10, 4.5, c, "acc", 1, "acc") + _p("M11 13h4M11 9h4M11 5h4", c, "ink", 1.4)
    if base in ("TIFF", "ENF"):
        return 32, 32, _p("M6 2h14l6 6v22H6z", c, "ink", 1.5, c["soft"]) + _text(base, 16, 24, 8, c, "acc")
    if base == "macclose":
        return 14, 14, '<circle cx="7" cy="7" r="6" fill="%s"/>' % ("#e0443e" if c["ink"] == INK else "#ffffff") + \
            _p("M4.5 4.5l5 5M9.5 4.5l-5 5", {"ink": "#5a0f0c" if c["ink"] == INK else "#7a7a7a"}, "ink", 1.2)
    if base in ("PBComBtU", "PBComBtM", "PBComBtD"):
        fill = {"PBComBtU": "#f4f4f4", "PBComBtM": "#dfe9f5", "PBComBtD": "#b9cde6"}[base]
        return 16, 16, '<rect x="0.5" y="0.5" width="15" height="15" rx="2" fill="%s" stroke="#7a7a7a"/>' % fill + \
            _p("M4 6l4 4 4-4", {"ink": INK}, "ink", 1.6)
    if base == "MOUSE":
        return 32, 32, _rect(9, 3, 14, 26, c, "ink", 1.8, "soft", 7) + _p("M16 3v9M9 12h14", c, "ink", 1.4) + \
            '<path d="M10 11V8a6 6 0 0 1 6-5v8z" fill="%s"/>' % ACCENT
    if base in ("empty_small", "empty_large"):
        size = 30 if base == "empty_small" else 40
        return size, size, '<rect x="1" y="1" width="%d" height="%d" rx="3" fill="none" stroke="#c8c8c8" stroke-dasharray="2 2"/>' % (size - 2, size - 2)
    raise KeyError(base)


def cursor_body(gs, name):
    """SVG body (32 x 32) and hot spot of a cursor file name without .cur."""
    white = {"ink": "#000000", "acc": "#000000", "soft": "#ffffff", "bg": "none",
             "ink-staff": "#000000", "acc-staff": "#000000"}
    m = re.match(r"^(.*?)_+(ins|del)(UP|DOWN)?$", name)
    if m:
        base, mode, updown = m.group(1), m.group(2), m.group(3)
        key = CURSOR_SYMBOLS[base]
        if base == "ProgramChange":
            key = "program:" + updown.lower()
        scene = symbols.build(gs, key)
        sym = scene.svg(gs, white, 11, 9, 20, 22)
        halo = re.sub(r'fill="#000000"', 'fill="#ffffff"', sym)
        halo = re.sub(r'stroke="#000000"', 'stroke="#ffffff"', halo)
        halo = halo.replace("<path ", '<path stroke="#ffffff" stroke-width="110" stroke-linejoin="round" ')
        sign = "M1 5h9M5.5 1v9" if mode == "ins" else "M1 5h9"
        body = ('<path d="%s" stroke="#ffffff" stroke-width="4" stroke-linecap="square"/>'
                '<path d="%s" stroke="#000000" stroke-width="2" stroke-linecap="square"/>' % (sign, sign))
        return halo + sym + body, (5, 5)
    kind, hot = TOOL_CURSORS[name]
    ink = {"ink": "#000000", "acc": "#000000", "soft": "#ffffff"}

    def outlined(d, w=2):
        return ('<path d="%s" fill="none" stroke="#ffffff" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>'
                '<path d="%s" fill="none" stroke="#000000" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>'
                % (d, w + 2, d, w))
    arrow = '<path d="M2 2v20l5-4.5 3.5 7.5 3-1.5-3.5-7h7z" fill="#000000" stroke="#ffffff" stroke-width="1.2"/>'
    body = {
        "hand": '<path d="M10 29l-5-9q-1-3 2-3l4 4V7q0-2 2-2t2 2v8-10q0-2 2-2t2 2v10-8q0-2 2-2t2 2v9-5q0-2 2-2t2 2v12q0 8-8 8z" fill="#ffffff" stroke="#000000" stroke-width="1.5"/>',
        "grab": '<path d="M9 29l-3-8q0-4 3-4h1v-5q0-2 2-2h10q2 0 2 2v10q0 7-7 7z" fill="#ffffff" stroke="#000000" stroke-width="1.5"/><path d="M13 12v5M17 12v5M21 12v5" stroke="#000000"/>',
        "paste": arrow + '<rect x="15" y="15" width="12" height="15" rx="1" fill="#ffffff" stroke="#000000" stroke-width="1.5"/><rect x="18" y="13" width="6" height="4" fill="#000000"/>',
        "selrect": arrow + '<rect x="14" y="14" width="16" height="14" fill="none" stroke="#000000" stroke-width="1.5" stroke-dasharray="3 2"/>',
        "move": outlined("M16 2v28M2 16h28M12 6l4-4 4 4M12 26l4 4 4-4M6 12l-4 4 4 4M26 12l4 4-4 4"),
        "eraser": '<path d="M3 28l14-14 9 9-7 7H5z" fill="#ffffff" stroke="#000000" stroke-width="1.6"/><path d="M10 21l9 9" stroke="#000000" stroke-width="1.6"/>',
        "zoom": outlined("M12 4a8 8 0 1 0 0.01 0M18 18l10 10M8 12h8M12 8v8"),
        "zoomv": outlined("M12 4a8 8 0 1 0 0.01 0M18 18l10 10M12 7v10M9 10l3-3 3 3M9 14l3 3 3-3"),
        "zoomh": outlined("M12 4a8 8 0 1 0 0.01 0M18 18l10 10M7 12h10M10 9l-3 3 3 3M14 9l3 3-3 3"),
        "shift": outlined("M3 16h26M8 11l-5 5 5 5M24 11l5 5-5 5"),
        "shape": arrow + outlined("M16 28q4-12 14-10", 1.6),
        "dot": outlined("M16 4v6M16 22v6M4 16h6M22 16h6", 1.5) + '<circle cx="16" cy="16" r="4" fill="#000000" stroke="#ffffff"/>',
        "fret": outlined("M4 8h24M4 16h24M4 24h24M10 4v24M22 4v24", 1.4),
        "arc": outlined("M4 22q12-16 24 0M16 4v6M16 22v6", 1.6),
        "cross": outlined("M8 8l16 16M24 8L8 24", 2.2),
        "crosshair": outlined("M16 2v11M16 19v11M2 16h11M19 16h11", 1.4),
        "arrow": arrow,
        "shuttle": outlined("M6 16a10 10 0 1 0 20 0a10 10 0 1 0-20 0M13 11l6 5-6 5", 1.6),
        "hidden": arrow + outlined("M14 22q8-8 16 0q-8 8-16 0M15 30L29 14", 1.4),
    }[kind]
    return body, hot


EXTRA_RASTER = [
    # path, width, height, kind, maker
    ("splash/OstrelSplash_eng.png", 480, 300, "png", "splash:eng"),
    ("splash/OstrelSplash_ger.png", 480, 300, "png", "splash:ger"),
    ("logo/AboutBanner_eng.png", 420, 120, "png", "about:eng"),
    ("logo/AboutBanner_ger.png", 420, 120, "png", "about:ger"),
    ("logo/VELKARI.png", 160, 48, "png", "maker"),
    ("logo/BV64_Window_Logo.tif", 64, 64, "tif", "logo"),
    ("icons/sub_window/BV64_logo.png", 64, 64, "png", "logo"),
]
EXTRA_SVG = [
    ("logo/WelcomeBanner_eng.svg", "welcome:eng"),
    ("logo/WelcomeBanner_ger.svg", "welcome:ger"),
    ("icons/task_window/TaskWindowTitleBar.svg", "titlebar"),
    ("icons/task_window/TaskWindowLogo.svg", "tasklogo"),
    ("icons/other/relinkVisibilityLine.svg", "legend:relink"),
    ("icons/other/systemVisibilityLine.svg", "legend:system"),
]
TAGLINES = {"eng": "Music recognition and notation", "ger": "Notenerkennung und Notensatz"}
WELCOME = {"eng": "Welcome to Brevisto", "ger": "Willkommen bei Brevisto"}


def logo_mark(x, y, s):
    """The program's mark: a blue rounded square with a white quarter note."""
    return ('<g transform="translate(%s %s) scale(%s)"><rect width="64" height="64" rx="12" fill="%s"/>'
            '<ellipse cx="26" cy="44" rx="10" ry="7" transform="rotate(-20 26 44)" fill="#ffffff"/>'
            '<path d="M34.5 42V10q10 4 14 14" fill="none" stroke="#ffffff" stroke-width="4" stroke-linecap="round"/>'
            '</g>' % (x, y, s, ACCENT))


def extra_picture(kind, w, h):
    what, _, lang = kind.partition(":")
    if what == "legend":
        # The legend of the visibility check boxes: a ticked box and the
        # staff line it shows.
        body = '<rect x="1.5" y="2.5" width="11" height="11" rx="1.5" fill="#ffffff" stroke="%s"/>' % INK
        body += '<path d="M4 8l2.5 2.5L11 5" fill="none" stroke="%s" stroke-width="1.6"/>' % INK
        dash = ' stroke-dasharray="3 2"' if lang == "system" else ""
        body += '<path d="M16 8H%d" stroke="%s" stroke-width="1.4"%s/>' % (w - 1, ACCENT, dash)
        return body
    if what == "logo":
        return logo_mark(0, 0, w / 64.0)
    if what == "maker":
        return ('<rect width="%d" height="%d" fill="#ffffff"/>' % (w, h) +
                '<text x="%d" y="32" font-family="sans-serif" font-size="24" font-weight="bold" '
                'text-anchor="middle" fill="%s" letter-spacing="3">VELKARI</text>' % (w // 2, INK))
    if what in ("splash", "about", "welcome"):
        big = what == "splash"
        body = '<rect width="%d" height="%d" fill="%s"/>' % (w, h, "#ffffff")
        body += '<rect y="%d" width="%d" height="6" fill="%s"/>' % (h - 6, w, ACCENT)
        for i in range(5):
            body += '<line x1="0" y1="%d" x2="%d" y2="%d" stroke="#dbe8f6" stroke-width="1.5"/>' % (
                (h * 0.62 if big else h * 0.55) + i * 8, w, (h * 0.62 if big else h * 0.55) + i * 8)
        m = 96 if big else 72
        body += logo_mark(24, 24, m / 64.0)
        title = "Brevisto 64" if what != "welcome" else WELCOME.get(lang, "")
        body += ('<text x="%d" y="%d" font-family="sans-serif" font-size="%d" font-weight="bold" fill="%s">%s</text>'
                 % (24 + m + 20, 24 + m * 0.55, 34 if big else 26, INK, title))
        body += ('<text x="%d" y="%d" font-family="sans-serif" font-size="%d" fill="%s">%s</text>'
                 % (24 + m + 20, 24 + m * 0.55 + (28 if big else 24), 16 if big else 14, ACCENT, TAGLINES[lang]))
        return body
    if what == "titlebar":
        return '<rect width="%d" height="%d" fill="%s"/><rect y="%d" width="%d" height="3" fill="#ffffff" fill-opacity="0.6"/>' % (
            w, h, ACCENT, h - 3, w)
    if what == "tasklogo":
        return logo_mark(4, 4, (h - 8) / 64.0) + (
            '<text x="%d" y="%d" font-family="sans-serif" font-size="26" font-weight="bold" fill="#ffffff">Brevisto</text>'
            % (h + 8, h * 0.62))
    raise KeyError(kind)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    old = None
    if os.path.exists(path):
        with open(path, "rb") as f:
            old = f.read()
    if old != data:
        with open(path, "wb") as f:
            f.write(data)


def picture_svg(gs, rel, ext):
    """(width, height, body) of one picture of the image table."""
    folder, name = os.path.split(rel)
    stem = name[: -len(ext) - 1]
    base, var = split_variant(stem)
    c = VARIANTS[var]
    if "/palettes/" in rel and base in PALETTE_SYMBOLS:
        size = 30 if "_ls_" in name else 40
        return size, size, palette_picture(gs, base, c, size)
    if folder.endswith("statusbar"):
        # The SVG files are the dark theme's; the PNG files the light theme's.
        if ext == "svg" and var == "grey":
            c = VARIANTS["disabledDM"]
        return statusbar_picture(base, c)
    if folder.endswith("sub_window"):
        return sub_window_picture(base, c)
    if folder.endswith("other") or base in ("PBComBtU", "PBComBtM", "PBComBtD", "MOUSE", "empty_small", "empty_large"):
        return other_picture(base, c)
    if base.startswith("fader") or base.startswith("roundKnob"):
        kind = base[:-2] if base.endswith("DM") else base
        if kind.startswith("faderBar") or kind in ("faderBarDM", "faderBarMeasureDM"):
            dark = base.endswith("DM")
            w, h, body = fader(kind, slider_colours("upDM" if dark else "up"))
            return w, h, body
        return fader(kind, c)
    if folder.endswith("console") and base not in PICTOGRAMS:
        key = base[:-2] if base.endswith("DM") else base
        return 24, 24, console_button(key, c)
    if base == "Task_CloseWindow":
        return 24, 24, '<rect x="1" y="1" width="22" height="22" rx="4" fill="%s"/>' % c["bg"] + \
            '<g transform="scale(0.75)">%s</g>' % PICTOGRAMS[base](c)
    if base in PICTOGRAMS:
        body = PICTOGRAMS[base](c)
        if var in ("over", "down", "disabled", "overDM", "downDM", "disabledDM", "upDM") and c["bg"] != "none":
            body = '<rect x="0.5" y="0.5" width="31" height="31" rx="5" fill="%s"/>' % c["bg"] + body
        return 32, 32, body
    raise KeyError(rel)


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    table_path, out, renderer = argv[1], argv[2], argv[3]
    with open(table_path, encoding="utf-8") as f:
        entries = re.findall(r'BV_RES_(IMAGE|CURSOR)\((\d+), "([^"]*)"\)', f.read())
    images = sorted({p for k, _, p in entries if k == "IMAGE"} - KNOWN_MISSING)
    cursors = sorted({p for k, _, p in entries if k == "CURSOR"})
    gs = GlyphSource()
    files = set()
    jobs = []
    for path in images:
        rel = re.sub(r"^:/?", "", path)
        ext = rel.rsplit(".", 1)[1]
        w, h, body = picture_svg(gs, rel, ext)
        doc = svg_doc(w, h, body)
        if ext == "svg":
            write(os.path.join(out, rel), doc)
        else:
            src = os.path.join(out, "src", rel + ".svg")
            write(src, doc)
            scale = 1 if w >= 32 or h >= 32 else 2
            jobs.append((src, os.path.join(out, rel), w * scale, h * scale, "png", None))
        files.add(rel)
    for path in cursors:
        rel = re.sub(r"^:/?", "", path)
        name = os.path.basename(rel)[:-4]
        body, hot = cursor_body(gs, name)
        src = os.path.join(out, "src", rel + ".svg")
        write(src, svg_doc(32, 32, body))
        jobs.append((src, os.path.join(out, rel), 32, 32, "cur", hot))
        files.add(rel)
    for rel, w, h, kind, maker in EXTRA_RASTER:
        src = os.path.join(out, "src", rel + ".svg")
        write(src, svg_doc(w, h, extra_picture(maker, w, h)))
        jobs.append((src, os.path.join(out, rel), w, h, kind, None))
        files.add(rel)
    for rel, maker in EXTRA_SVG:
        w, h = {"titlebar": (600, 90), "tasklogo": (260, 64), "legend:relink": (48, 16),
                "legend:system": (48, 16)}.get(maker, (520, 140))
        write(os.path.join(out, rel), svg_doc(w, h, extra_picture(maker, w, h)))
        files.add(rel)

    lines = []
    for src, dst, w, h, kind, hot in jobs:
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        cols = [src, dst, str(w), str(h), kind]
        if hot:
            cols += [str(hot[0]), str(hot[1])]
        lines.append("\t".join(cols))
    manifest = os.path.join(out, "src", "render.tsv")
    write(manifest, "\n".join(lines) + "\n")
    subprocess.run([renderer, manifest], check=True)

    qrc = ['<!DOCTYPE RCC>', '<RCC version="1.0">', '<qresource prefix="/">']
    for rel in sorted(files):
        esc = rel.replace("&", "&amp;").replace("<", "&lt;")
        qrc.append("  <file>%s</file>" % esc)
    qrc += ["</qresource>", "</RCC>", ""]
    write(os.path.join(out, "pictures.qrc"), "\n".join(qrc))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
