"""Command pictograms drawn on a 32 x 32 grid; c holds the colours of a variant
(ink, acc, soft, bg)."""


def _p(d, c, role="ink", w=2, fill="none"):
    fill = c.get(fill, fill)
    return '<path d="%s" fill="%s" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>' \
        % (d, fill, c[role], w)


def _fill(d, c, role="acc"):
    return '<path d="%s" fill="%s"/>' % (d, c[role])


def _rect(x, y, w, h, c, role="ink", sw=2, fill=None, r=1):
    return '<rect x="%s" y="%s" width="%s" height="%s" rx="%s" fill="%s" stroke="%s" stroke-width="%s"/>' \
        % (x, y, w, h, r, c[fill] if fill else "none", c[role], sw)


def _circle(cx, cy, r, c, role="ink", sw=2, fill=None):
    return '<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="%s"/>' \
        % (cx, cy, r, c[fill] if fill else "none", c[role], sw)


def _text(s, x, y, size, c, role="ink", weight="bold", anchor="middle"):
    return '<text x="%s" y="%s" font-family="sans-serif" font-size="%s" font-weight="%s" text-anchor="%s" fill="%s">%s</text>' \
        % (x, y, size, weight, anchor, c[role], s)


def page(c, x=7, y=3, w=18, h=26):
    return _p("M%d %dh%dl%d %dv%dh-%dz" % (x, y, w - 6, 6, 6, h - 6, w), c, fill=c["soft"]) + \
        _p("M%d %dv6h6" % (x + w - 6, y), c, w=1.5)


def note(c, x=16, y=22, role="ink"):
    return '<ellipse cx="%s" cy="%s" rx="3.6" ry="2.6" transform="rotate(-20 %s %s)" fill="%s"/>' % (x, y, x, y, c[role]) + \
        _p("M%s %sV%s" % (x + 3.2, y - 1, y - 14), c, role, 1.6) + _p("M%s %sq5 3 3 9" % (x + 3.2, y - 14), c, role, 1.6)


def arrow(c, x1, y1, x2, y2, role="acc", w=2.4):
    import math
    a = math.atan2(y2 - y1, x2 - x1)
    hx1, hy1 = x2 - 5 * math.cos(a - 0.5), y2 - 5 * math.sin(a - 0.5)
    hx2, hy2 = x2 - 5 * math.cos(a + 0.5), y2 - 5 * math.sin(a + 0.5)
    return _p("M%.1f %.1fL%.1f %.1fM%.1f %.1fL%.1f %.1fL%.1f %.1f" % (x1, y1, x2, y2, hx1, hy1, x2, y2, hx2, hy2), c, role, w)


def curved(c, cw=True):
    if cw:
        return _p("M8 18a8 8 0 1 1 8 8", c, "acc", 2.4) + _p("M3 14l5 5 5-5", c, "acc", 2.4)
    return _p("M24 18a8 8 0 1 0-8 8", c, "acc", 2.4) + _p("M29 14l-5 5-5-5", c, "acc", 2.4)


def magnifier(c, plus=True):
    s = _circle(13, 13, 8, c, fill="soft") + _p("M19 19l9 9", c, "ink", 3.5)
    if plus:
        s += _p("M9 13h8M13 9v8", c, "acc", 2)
    return s


def folder(c):
    return _p("M3 9h9l3 3h14v15H3z", c, fill="soft") + _p("M3 15h26", c, w=1.5)


def printer(c):
    return _rect(4, 12, 24, 11, c, fill="soft") + _rect(9, 4, 14, 8, c, sw=1.5) + _rect(9, 19, 14, 9, c, sw=1.5, fill="soft") + \
        _circle(24, 16, 1, c, "acc", 1.5)


def disk(c):
    return _p("M5 4h18l5 5v19H5z", c, fill="soft") + _rect(10, 4, 11, 8, c, sw=1.5) + _rect(9, 18, 14, 10, c, "acc", 1.5)


def scanner(c):
    return _rect(3, 14, 26, 12, c, fill="soft") + _p("M6 18h20", c, "acc", 2) + _p("M5 14l4-8h18", c, w=1.5)


def staff_lines(c, x1=4, x2=28, y=10, gap=3, role="ink"):
    return "".join(_p("M%d %dH%d" % (x1, y + i * gap, x2), c, role, 1) for i in range(5))


def piano(c):
    s = _rect(3, 8, 26, 17, c, fill="soft", r=0)
    for x in range(7, 29, 4):
        s += _p("M%d 8v17" % x, c, w=1)
    for x in (6, 10, 18, 22, 26):
        s += '<rect x="%d" y="8" width="2.4" height="10" fill="%s"/>' % (x - 1, c["ink"])
    return s


def speaker(c):
    return _fill("M4 12h6l7-6v20l-7-6H4z", c, "ink") + _p("M21 11q4 5 0 10M24 8q7 8 0 16", c, "acc", 2)


def grid_windows(c):
    return _rect(3, 5, 12, 10, c, fill="soft") + _rect(17, 5, 12, 10, c, fill="soft") + \
        _rect(3, 17, 12, 10, c, fill="soft") + _rect(17, 17, 12, 10, c, fill="soft")


def sliders(c):
    s = ""
    for i, (x, k) in enumerate(((8, 20), (16, 12), (24, 17))):
        s += _p("M%d 5v22" % x, c, "ink", 2) + _rect(x - 3, k - 2, 6, 4, c, "acc", 1.5, "acc", 1)
    return s


def eye(c, crossed=False):
    s = _p("M3 16q13-13 26 0q-13 13-26 0z", c, fill="soft") + _circle(16, 16, 4, c, "acc", 2, "acc")
    if crossed:
        s += _p("M5 27L27 5", c, "ink", 2.5)
    return s


def voice(c, n):
    return _circle(16, 16, 12, c, "acc", 2) + _text(str(n), 16, 22, 17, c)


def _cd(c):
    return _circle(16, 16, 12, c, fill="soft") + _circle(16, 16, 3, c, "acc", 2)


def _mic(c):
    return _rect(12, 3, 8, 14, c, fill="soft", r=4) + _p("M8 13q0 9 8 9q8 0 8-9M16 22v6M11 28h10", c)


PICTOGRAMS = {
    "Console": lambda c: sliders(c),
    "MiniConsole": lambda c: sliders(c),
    "Playback Console": lambda c: sliders(c) + _p("M3 29h26", c, "ink", 1),
    "Copy": lambda c: _rect(4, 4, 15, 19, c, fill="soft") + _rect(13, 10, 15, 19, c, "acc", 2, "soft"),
    "Cut": lambda c: _circle(9, 24, 4, c) + _circle(23, 24, 4, c) + _p("M11 21L24 4M21 21L8 4", c, "acc", 2.2),
    "Paste": lambda c: _rect(5, 6, 17, 22, c, fill="soft") + _rect(10, 3, 7, 5, c, sw=1.5) + _rect(15, 13, 13, 16, c, "acc", 2, "soft"),
    "Tempo": lambda c: _p("M9 28L13 4h6l4 24z", c, fill="soft") + _p("M16 22L23 9", c, "acc", 2.2) + _circle(23, 9, 2, c, "acc", 1.5, "acc"),
    "Velocity": lambda c: _fill("M4 28L28 6v22z", c, "soft") + _p("M4 28L28 6v22z", c) + _p("M10 28v-5M16 28v-10M22 28v-15", c, "acc", 2),
    "RecordDrumTrack": lambda c: _p("M6 12v10q10 6 20 0V12", c, fill="soft") + '<ellipse cx="16" cy="12" rx="10" ry="4" fill="%s" stroke="%s" stroke-width="2"/>' % (c["soft"], c["ink"]) + _circle(26, 6, 4, c, "acc", 1, "acc"),
    "RecordNewENF": lambda c: page(c) + note(c, 13, 22) + _circle(25, 7, 4, c, "acc", 1, "acc"),
    "RecordNewTrack": lambda c: staff_lines(c, 3, 22, 10, 3) + _p("M3 24h20", c, "ink", 2) + _circle(25, 8, 4, c, "acc", 1, "acc"),
    "ShuttleToggle": lambda c: _circle(16, 16, 12, c, fill="soft") + _fill("M9 11l6 5-6 5zM17 11l6 5-6 5z", c, "acc"),
    "Nav_Karaoke": lambda c: _mic(c) + note(c, 25, 14, "acc"),
    "Nav_MIDI": lambda c: piano(c),
    "Nav_Open": lambda c: folder(c) + arrow(c, 16, 26, 16, 14),
    "Nav_Recognize": lambda c: page(c) + note(c, 13, 22, "acc") + _p("M21 20l3 3 5-7", c, "acc", 2),
    "Nav_Record": lambda c: _circle(16, 16, 10, c, "acc", 2, "acc"),
    "Nav_Scan": lambda c: scanner(c),
    "Nav_Score": lambda c: page(c) + staff_lines(c, 9, 23, 10, 2.5, "acc") + note(c, 14, 24),
    "Nav_Tile": lambda c: grid_windows(c),
    "MIDIView": lambda c: piano(c) + _text("MIDI", 16, 31, 7, c, "acc"),
    "pp_printer": lambda c: printer(c),
    "pp_hand": lambda c: _p("M10 28l-5-9q-1-3 2-3l4 4V6q0-2 2-2t2 2v9-11q0-2 2-2t2 2v11-9q0-2 2-2t2 2v10-6q0-2 2-2t2 2v12q0 8-8 8z", c, fill="soft"),
    "pp_zoom": lambda c: magnifier(c),
    "pp_pagesetup": lambda c: page(c) + _p("M11 14h10M11 18h10M11 22h6", c, "acc", 1.5),
    "Page Setup": lambda c: page(c) + _p("M4 9v18M2 9h4M2 27h4", c, "acc", 1.5) + _p("M11 14h10M11 18h10", c, "ink", 1.5),
    "New": lambda c: page(c) + _p("M22 20v8M18 24h8", c, "acc", 2.5),
    "Open": lambda c: folder(c) + arrow(c, 16, 26, 16, 14),
    "Recognize": lambda c: page(c, 3, 3, 16, 24) + note(c, 9, 20) + arrow(c, 19, 16, 29, 16),
    "Save": lambda c: disk(c),
    "Scan": lambda c: scanner(c) + arrow(c, 16, 12, 16, 2),
    "Burn to CD": lambda c: _cd(c),
    "Export to MP3": lambda c: speaker(c) + _text("MP3", 16, 31, 8, c, "acc"),
    "Print Preview": lambda c: page(c) + _circle(17, 17, 5, c, "acc", 2) + _p("M21 21l5 5", c, "acc", 3),
    "Send to Tovanel": lambda c: page(c, 3, 5, 15, 22) + arrow(c, 14, 16, 29, 16),
    "Send to Notation App": lambda c: page(c, 3, 5, 15, 22) + note(c, 9, 22) + arrow(c, 17, 12, 29, 12),
    "XML_Save": lambda c: disk(c) + _text("XML", 16, 26.5, 7, c, "ink"),
    "Next Page": lambda c: page(c) + arrow(c, 10, 19, 22, 19),
    "Back Page": lambda c: page(c) + arrow(c, 22, 19, 10, 19),
    "Undo": lambda c: curved(c, False),
    "Redo": lambda c: curved(c, True),
    "Chord Symbols": lambda c: _text("C7", 16, 12, 11, c, "acc") + "".join(_p("M9 %dh14" % y, c, "ink", 1) for y in (16, 20, 24, 28)) + "".join(_p("M%d 16v12" % x, c, "ink", 1) for x in (9, 14, 18, 23)),
    "Lyric Edit": lambda c: note(c, 12, 16) + _text("la", 16, 30, 11, c, "acc", "normal"),
    "Text Edit": lambda c: _text("T", 14, 25, 24, c) + _p("M24 6v20", c, "acc", 1.5),
    "Delete": lambda c: note(c, 12, 22) + _p("M19 4l9 9M28 4l-9 9", c, "acc", 2.5),
    "DeleteTrack": lambda c: staff_lines(c, 3, 22, 12, 3) + _p("M20 4l9 9M29 4l-9 9", c, "acc", 2.5),
    "Reposition": lambda c: note(c, 12, 20) + arrow(c, 20, 16, 29, 16) + arrow(c, 20, 16, 20, 5),
    "Insert": lambda c: note(c, 12, 22) + _p("M24 3v10M19 8h10", c, "acc", 2.5),
    "Properties": lambda c: _rect(5, 4, 22, 24, c, fill="soft") + _p("M9 10h14M9 16h14M9 22h9", c, "acc", 2),
    "Selector": lambda c: _fill("M8 3v22l6-5 4 9 4-2-4-9h8z", c, "soft") + _p("M8 3v22l6-5 4 9 4-2-4-9h8z", c),
    "Transpose": lambda c: note(c, 11, 22) + arrow(c, 24, 28, 24, 16) + arrow(c, 24, 4, 24, 14, "ink"),
    "VST Sounds": lambda c: speaker(c) + _text("VST", 16, 31, 7, c, "ink"),
    "Drum Pattern": lambda c: "".join(_rect(4 + 7 * (i % 4), 6 + 7 * (i // 4), 5, 5, c, "ink", 1, "acc" if (i * 5) % 3 == 0 else None) for i in range(12)),
    "Karaoke": lambda c: _mic(c) + _p("M3 30h26", c, "acc", 1.5),
    "Event_List": lambda c: "".join(_p("M4 %dh3M10 %dh18" % (y, y), c, "acc" if y == 13 else "ink", 2) for y in (7, 13, 19, 25)),
    "Piano_Roll": lambda c: "".join('<rect x="2" y="%d" width="6" height="3" fill="%s"/>' % (y, c["ink"]) for y in (5, 12, 19, 26)) + _rect(11, 6, 8, 4, c, "acc", 1, "acc") + _rect(16, 14, 12, 4, c, "acc", 1, "acc") + _rect(12, 22, 6, 4, c, "acc", 1, "acc"),
    "Instrument Change": lambda c: piano(c) + arrow(c, 6, 30, 26, 30, "acc", 1.8),
    "View MIDI": lambda c: piano(c) + _circle(24, 24, 5, c, "acc", 2),
    "Reset Workspace": lambda c: grid_windows(c) + curved(c, False),
    "Tile Windows": lambda c: grid_windows(c),
    "NarrowButton": lambda c: _p("M12 6v20M20 6v20", c, "acc", 2.5),
    "NarrowButtonLeft": lambda c: _p("M20 6l-10 10 10 10", c, "acc", 3),
    "NarrowButtonRight": lambda c: _p("M12 6l10 10-10 10", c, "acc", 3),
    "Hidden Objects": lambda c: eye(c),
    "Hidden Objects_hidden": lambda c: eye(c, True),
    "Auto Beam": lambda c: note(c, 8, 24) + note(c, 20, 24) + '<path d="M11 10h12v3H11z" fill="%s"/>' % c["acc"],
    "Auto Space": lambda c: note(c, 6, 22) + note(c, 20, 22) + _p("M11 28h8", c, "acc", 2) + arrow(c, 14, 28, 10, 28) + arrow(c, 16, 28, 20, 28),
    "All Voices Black": lambda c: note(c, 7, 22) + note(c, 15, 18) + note(c, 23, 24),
    "Unify Key Time": lambda c: _text("#", 10, 16, 13, c) + _text("4", 24, 15, 12, c, "acc") + _text("4", 24, 27, 12, c, "acc"),
    "Score Structure": lambda c: _rect(4, 4, 24, 24, c, fill="soft") + _p("M8 10h16M8 16h10M8 22h13", c, "acc", 2) + _p("M8 10v12", c, "ink", 1),
    "System Manager": lambda c: staff_lines(c, 6, 28, 5, 2) + staff_lines(c, 6, 28, 18, 2) + _p("M4 5v19", c, "acc", 2.5),
    "Show Voices": lambda c: note(c, 6, 22, "acc") + note(c, 14, 18) + note(c, 22, 24, "acc"),
    "Print": lambda c: printer(c),
    "Zoom": lambda c: magnifier(c),
    "Adjust Gray": lambda c: _circle(16, 16, 12, c) + _fill("M16 4a12 12 0 0 1 0 24z", c, "acc"),
    "Crop Region": lambda c: _p("M8 3v21h21M3 8h21v21", c, "ink", 2.2) + _rect(11, 11, 10, 10, c, "acc", 1.2, "soft", 0),
    "Delete Page": lambda c: page(c) + _p("M11 14l10 10M21 14l-10 10", c, "acc", 2.5),
    "Deskew": lambda c: '<g transform="rotate(-12 16 16)">%s</g>' % page(c) + arrow(c, 4, 28, 10, 22),
    "Line Width": lambda c: _p("M4 7h24", c, "ink", 1) + _p("M4 13h24", c, "ink", 2) + _p("M4 20h24", c, "acc", 3.5) + _p("M4 27h24", c, "ink", 5),
    "Erase": lambda c: _p("M4 22l12-12 9 9-7 7H10z", c, fill="soft") + _p("M10 16l9 9", c, "acc", 2) + _p("M16 29h13", c, "ink", 1.5),
    "Free Draw": lambda c: _p("M4 24q6-14 10-4t10-6", c, "acc", 2.2) + _p("M22 4l6 6-12 12-7 1 1-7z", c, "ink", 1.8),
    "Invert Color": lambda c: _rect(4, 4, 24, 24, c) + _fill("M4 4h12v24H4z", c, "ink") + _circle(16, 16, 6, c, "acc", 2),
    "Line Draw": lambda c: _p("M5 27L27 5", c, "acc", 2.5) + _circle(5, 27, 2, c, "ink", 1.5, "ink") + _circle(27, 5, 2, c, "ink", 1.5, "ink"),
    "Select Region": lambda c: '<rect x="4" y="6" width="24" height="20" fill="%s" stroke="%s" stroke-width="2" stroke-dasharray="3 2"/>' % (c["soft"], c["acc"]),
    "Rotate Left": lambda c: curved(c, False) + _rect(11, 11, 10, 10, c, "ink", 1.5),
    "Rotate Right": lambda c: curved(c, True) + _rect(11, 11, 10, 10, c, "ink", 1.5),
    "ClosePrintPreview": lambda c: page(c, 3, 3, 16, 22) + _circle(11, 14, 4, c, "ink", 1.5) + _p("M14 17l3 3", c, "ink", 2) + _p("M20 20l9 9M29 20l-9 9", c, "acc", 2.5),
    "Voice 1 Overide": lambda c: voice(c, 1),
    "Voice 2 Overide": lambda c: voice(c, 2),
    "Voice 3 Overide": lambda c: voice(c, 3),
    "Voice 4 Overide": lambda c: voice(c, 4),
    # Task Window
    "Task_BrowseFiles": lambda c: folder(c) + magnifier({**c, "soft": "none"}, False).replace("<circle", '<circle transform="translate(9 9) scale(0.6)"', 1).replace('<path d="M19 19', '<path transform="translate(9 9) scale(0.6)" d="M19 19', 1),
    "Task_ImageEdit": lambda c: _rect(3, 5, 26, 22, c, fill="soft") + _p("M3 23l8-8 6 6 4-4 8 8", c, "acc", 2) + _circle(22, 11, 2.5, c, "acc", 1.5, "acc"),
    "Task_ImportMidiFile": lambda c: piano(c) + arrow(c, 16, 1, 16, 10, "acc", 2.5),
    "Task_MidiScore": lambda c: page(c) + note(c, 13, 22) + _text("M", 20, 14, 8, c, "acc"),
    "Task_New": lambda c: page(c) + _p("M22 20v8M18 24h8", c, "acc", 2.5),
    "Task_OpenRecent": lambda c: folder(c) + _circle(22, 21, 6, c, "acc", 1.8, "soft") + _p("M22 18v3h3", c, "acc", 1.5),
    "Task_Recog": lambda c: page(c, 3, 3, 16, 24) + note(c, 9, 20) + arrow(c, 19, 16, 29, 16),
    "Task_Scan": lambda c: scanner(c) + arrow(c, 16, 12, 16, 2),
    "Task_Help": lambda c: _circle(16, 16, 12, c, "acc", 2.2) + _text("?", 16, 23, 18, c),
    "Task_CloseWindow": lambda c: _p("M9 9l14 14M23 9L9 23", c, "ink", 2.8),
    # Other pictures of the program
    "openSelector": lambda c: _rect(4, 4, 24, 24, c, fill="soft") + _p("M10 14l6 6 6-6", c, "acc", 2.5),
    "LastSelected": lambda c: curved(c, False) + _circle(16, 18, 2.5, c, "acc", 1, "acc"),
    "guch_fret": lambda c: "".join(_p("M6 %dh20" % y, c, "ink", 1.5) for y in (6, 12, 18, 24)) + "".join(_p("M%d 6v18" % x, c, "ink", 1) for x in (6, 11, 16, 21, 26)) + _circle(16, 15, 2.5, c, "acc", 1, "acc"),
    "guch_copy": lambda c: _rect(4, 4, 15, 19, c, fill="soft") + _rect(13, 10, 15, 19, c, "acc", 2, "soft"),
    "guch_dot": lambda c: _circle(16, 16, 7, c, "acc", 1, "acc"),
    "guch_paste": lambda c: _rect(5, 6, 17, 22, c, fill="soft") + _rect(10, 3, 7, 5, c, sw=1.5) + _rect(15, 13, 13, 16, c, "acc", 2, "soft"),
    "guch_arc": lambda c: _p("M5 22q11-14 22 0", c, "acc", 2.5) + _circle(5, 22, 2, c, "ink", 1, "ink") + _circle(27, 22, 2, c, "ink", 1, "ink"),
    "guch_x": lambda c: _p("M9 9l14 14M23 9L9 23", c, "acc", 3),
}
