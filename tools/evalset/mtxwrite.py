"""MusiXTeX input written from a generated piece's own data (the set's
MusicXML defeats xml2pmx), printing what the truth counts: the same notes,
rests, chords, grace notes, triplets (their number alone), ties, slurs,
articulations, trills, fermatas, dynamics, hairpins, lyrics, clef changes,
beam groups and the MusicXML writer's accidentals.

Each measure is a run of columns, one per onset of any voice; a column
holds, staff by staff, the events starting there. Heads are given as
positions on their staff (0 the bottom line) under the clef in force, so an
octave clef needs no transposition. MusiXTeX counts instruments and staves
from the bottom."""
from fractions import Fraction as F

from piecemarks import grace_pitch, printed_accidentals

# The diatonic index of each clef's bottom line.
BOTTOM_LINE = {"treble": 30, "bass": 18, "alto": 24, "treble8": 23}
CLEF_CODES = {"treble": "\\treble", "bass": "\\bass", "alto": "\\alto", "treble8": "\\treble"}
ACCIDENTALS = {"sharp": "\\sh", "flat": "\\fl", "natural": "\\na", "double-sharp": "\\dsh", "flat-flat": "\\dfl"}
DYNAMICS = {"p": "\\p", "pp": "\\pp", "mp": "{\\ppff mp}", "mf": "\\mf", "f": "\\f", "ff": "\\ff"}
RESTS = {F(4): "\\pause", F(3): "\\hpp", F(2): "\\hp", F(3, 2): "\\qpp", F(1): "\\qp", F(3, 4): "\\dsp",
         F(1, 2): "\\ds", F(1, 4): "\\qs"}
# Column widths by the time to the next onset: the widest whose time is reached.
SPACINGS = [(F(4), "\\NOTEs"), (F(3), "\\NOTesp"), (F(2), "\\NOTes"), (F(3, 2), "\\NOtesp"), (F(1), "\\NOtes"),
            (F(3, 4), "\\Notesp"), (F(1, 2), "\\Notes"), (F(0), "\\notes")]


def spacing(gap):
    return next(m for t, m in SPACINGS if gap >= t)


class VoiceState:
    def __init__(self, number, clef):
        self.n = number          # beam, tie (2n) and slur (2n + 1) numbers
        self.clef = clef


def stem_up(voice, positions, e=None):
    stem = (e.stem if e is not None else None) or voice.stem
    if stem:
        return stem == "up"
    return sum(positions) / len(positions) < 4


def beam_group(events, i):
    """The events of the beam group that holds events[i]."""
    start = i
    while events[start].beams.get(1) != "begin":
        start -= 1
    end = i
    while events[end].beams.get(1) != "end":
        end += 1
    return events[start:end + 1]


def event_text(voice, st, events, i, shown, advance):
    """One event of a voice: its marks, heads and stem; advance: whether it
    takes the column's width (the last voice with an event on its staff)."""
    e = events[i]
    bottom = BOTTOM_LINE[st.clef]
    out = []
    if e.rest:
        if not advance:
            raise ValueError("mtxwrite: a rest beside another voice's event")
        out.append("\\centerpause" if e.measure_rest else RESTS[e.written()])
        return "".join(out)
    grace_acc, accs = shown[id(e)]
    heads = sorted(e.pitches, key=lambda q: q.d)
    pos = [p.d - bottom for p in heads]
    w = e.written()
    dotted = w in (F(3), F(3, 2), F(3, 4))
    base = w * F(2, 3) if dotted else w
    beam = e.beams.get(1)
    if beam:
        group = beam_group(events, i)
        gpos = [p.d - bottom for g in group for p in g.pitches]
        up = stem_up(voice, gpos, e)
        d = "u" if up else "l"
        double = all(g.beams.get(2) in ("begin", "continue", "end") for g in group)
        second = None if double else e.beams.get(2)
        if beam == "begin":
            ref = max(gpos) if up else min(gpos)
            out.append(f"\\i{'bb' if double else 'b'}{d}{{{st.n}}}{{{ref}}}{{0}}")
        # A second beam (or a hook) ends before its first beam does.
        if second == "begin":
            out.append(f"\\nbb{d}{{{st.n}}}")
        elif second in ("end", "backward hook"):
            out.append(f"\\tbb{d}{{{st.n}}}")
        if beam == "end":
            out.append(f"\\tb{d}{{{st.n}}}")
    else:
        up = stem_up(voice, pos, e)
    top, low = max(pos), min(pos)
    span = gpos if beam else pos
    if e.tuplet == "start":
        # The number clear of the beam (a stem's length from the group's
        # outermost head) or of the heads; a bracket over two note skips.
        at = max(span) + 10 if up else min(span) - 11
        if e.bracket:
            out.append(f"\\{'uptrio' if up else 'downtrio'}{{{at}}}{{2}}{{0}}")
        else:
            out.append(f"\\triolet{{{at}}}")
    if e.tie_stop:
        out.append(f"\\ttie{{{2 * st.n}}}")
    if "stop" in e.slur:
        out.append(f"\\tslur{{{2 * st.n + 1}}}{{{top + 2 if not up else low - 2}}}")
    if e.tie_start:
        out.append(f"\\itie{'d' if up else 'u'}{{{2 * st.n}}}{{{pos[0]}}}")
    if "start" in e.slur:
        out.append(f"\\islur{'d' if up else 'u'}{{{2 * st.n + 1}}}{{{low - 2 if up else top + 2}}}")
    # Dynamics and hairpins under the heads, or under the stems (and beam)
    # that go down.
    under = min(-5, low - 4 if up else min(span) - 9)
    if e.dynamic:
        out.append(f"\\zchar{{{under - 1}}}{{{DYNAMICS[e.dynamic]}}}")
    # A hairpin of a fixed length from its first note: MusiXTeX's hairpins
    # by their two ends fail across a line break.
    if e.wedge in ("crescendo", "diminuendo"):
        out.append(f"\\zchar{{{under}}}{{\\{'de' if e.wedge == 'diminuendo' else ''}crescendo{{2.5\\noteskip}}}}")
    for a in e.artic:
        if a == "staccato":
            out.append(f"\\lpz{{{low}}}" if up else f"\\upz{{{top}}}")
        else:
            out.append(f"\\lsf{{{low}}}" if up else f"\\usf{{{top}}}")
    over = max(top + 4, 10) if up else max(top + 2, 10)
    if e.trill:
        out.append(f"\\zcharnote{{{over}}}{{\\ppff tr}}")
        over += 3
    if e.fermata:
        out.append(f"\\fermataup{{{over}}}")
    if e.lyric:
        out.append(f"\\ccharnote{{-7}}{{\\tenrm {e.lyric}}}")
    if e.lyric2:
        out.append(f"\\ccharnote{{-11}}{{\\tenrm {e.lyric2}}}")
    # The heads: all but the stemmed one without stems; the stem on the lowest
    # head when it goes up, on the highest when it goes down.
    stemmed = 0 if up else len(pos) - 1
    for k, (p, acc) in enumerate(zip(pos, accs)):
        if acc:
            out.append(f"{ACCIDENTALS[acc]}{{{p}}}")
        if dotted:
            out.append(f"\\pt{{{p}}}")
        if k != stemmed:
            out.append(("\\zwh" if base == 4 else "\\zh" if base == 2 else "\\zq") + f"{{{p}}}")
    p = pos[stemmed]
    z = "" if advance else "z"
    d = "u" if up else "l"
    if beam:
        out.append(f"\\{z}qb{{{st.n}}}{{{p}}}")
    elif base == 4:
        out.append(f"\\{z}wh{{{p}}}")
    else:
        name = {F(2): "h", F(1): "q", F(1, 2): "c", F(1, 4): "cc"}[base]
        out.append(f"\\{z}{name}{d}{{{p}}}")
    return "".join(out)


def grace_text(gen, e, st, shown):
    g = grace_pitch(gen, e)
    p = g.d - BOTTOM_LINE[st.clef]
    acc = shown[id(e)][0]
    return (f"{ACCIDENTALS[acc]}{{{p}}}" if acc else "") + f"\\grcu{{{p}}}"


def clef_list(clefs):
    return "".join(CLEF_CODES[c] for c in reversed(clefs))


def bar_end(gen, bar, line_ends, page_ends):
    """What ends a bar of a piece the generator lays out: its barline (a
    repeat sign where one stands), the start or end of an ending, and the
    break to the next system or page."""
    b = gen.bars[bar]
    nxt = gen.bars[bar + 1] if bar + 1 < gen.nbars else None
    out = ""
    if b.ending:
        out += "\\setendvoltabox" if b.end_repeat else "\\setendvolta"
    if nxt and nxt.ending:
        out += f"\\Setvolta{{{nxt.ending}}}"
    if nxt is None:
        return out + ("\\setrightrepeat" if b.end_repeat else "") + "\\Endpiece"
    if bar in line_ends or bar in page_ends:
        if b.end_repeat:
            out += "\\setrightrepeat"
        if nxt.start_repeat:
            out += "\\setleftrepeat"
        return out + ("\\alapage" if bar in page_ends else "\\alaligne")
    if b.end_repeat and nxt.start_repeat:
        return out + "\\leftrightrepeat"
    if b.end_repeat:
        return out + "\\rightrepeat"
    if nxt.start_repeat:
        return out + "\\leftrepeat"
    return out + "\\bar"


def write_musixtex(gen):
    shown = printed_accidentals(gen)
    parts = list(reversed(gen.parts))  # bottom instrument first
    num, den = gen.time
    lines = ["\\input musixtex", "\\nopagenumbers", "\\overfullrule=0pt", "\\hsize=180mm \\vsize=262mm", "\\hoffset=-10.4mm",
             "\\voffset=-9.4mm", "\\parindent=24mm", "\\setmaxslurs{12}", "\\systemnumbers", "\\font\\titlefont=cmr12 at 17pt",
             f"\\instrumentnumber{{{len(parts)}}}"]
    states = {}
    n = 0
    for i, part in enumerate(parts, 1):
        lines.append(f"\\setname{{{i}}}{{{part.name}}}")
        if len(part.clefs) > 1:
            lines.append(f"\\setstaffs{{{i}}}{{{len(part.clefs)}}}")
        lines.append(f"\\setclef{{{i}}}{{{clef_list(part.clefs)}}}")
        for s, c in enumerate(reversed(part.clefs)):
            if c == "treble8":
                lines.append(f"\\settrebleclefsymbol{{{i}}}\\treblelowoct")
        for v in part.voices:
            states[id(v)] = VoiceState(n, part.clefs[v.staff])
            n += 1
        # Room for a second verse between the staff and the one below.
        if i > 1 and any(e.lyric2 for v in part.voices for evs in v.measures for e in evs):
            lines.append(f"\\setinterinstrument{{{i - 1}}}{{8\\internote}}")
    for first, last, _, through in gen.groups:
        # MusiXTeX counts instruments from the bottom.
        lines.append(f"\\grouptop{{1}}{{{len(parts) - first}}}\\groupbottom{{1}}{{{len(parts) - last}}}")
        if not through:
            lines.append("\\sepbarrules")
    lines += [f"\\generalsignature{{{gen.fifths}}}", f"\\generalmeter{{\\meterfrac{{{num}}}{{{den}}}}}",
              "\\centerline{\\titlefont " + gen.title + "}", "\\rightline{\\it " + gen.composer + "}",
              "\\medskip", "\\startpiece"]
    lines.insert(-1, f"\\startbarno={0 if gen.pickup else 1}")
    body = []
    current = [list(part.clefs) for part in parts]
    lines_after, pages_after = gen.system_starts()
    line_ends, page_ends = {b - 1 for b in lines_after}, {b - 1 for b in pages_after}
    for bar in range(gen.nbars):
        length = gen.bar_length(bar)
        onsets = sorted({e.onset for part in parts for v in part.voices for e in v.measures[bar]})
        for k, onset in enumerate(onsets):
            gap = (onsets[k + 1] if k + 1 < len(onsets) else length) - onset
            at = {}
            changes = {}
            for ip, part in enumerate(parts):
                for v in part.voices:
                    for idx, e in enumerate(v.measures[bar]):
                        if e.onset == onset:
                            at[id(v)] = idx
                            if e.clef_before:
                                changes[(ip, v.staff)] = e.clef_before
            if changes:
                for (ip, staff), clef in sorted(changes.items()):
                    current[ip][staff] = clef
                for ip in sorted({ip for ip, _ in changes}):
                    body.append(f"\\setclef{{{ip + 1}}}{{{clef_list(current[ip])}}}")
                    for v in parts[ip].voices:
                        states[id(v)].clef = current[ip][v.staff]
                body.append("\\changeclefs")
            graces = []
            columns = []
            for ip, part in enumerate(parts):
                staff_texts, grace_texts = [], []
                for s in reversed(range(len(part.clefs))):
                    voices = [v for v in part.voices if v.staff == s and id(v) in at]
                    text, gtext = [], []
                    for j, v in enumerate(voices):
                        e = v.measures[bar][at[id(v)]]
                        if e.grace:
                            gtext.append(grace_text(gen, e, states[id(v)], shown))
                        text.append(event_text(v, states[id(v)], v.measures[bar], at[id(v)], shown,
                                               advance=j == len(voices) - 1))
                    if bar == 0 and onset == 0 and ip == len(parts) - 1 and s == 0:
                        metronome = f"\\ \\metron{{\\qu}}{{{gen.metronome}}}" if gen.metronome else ""
                        text.insert(0, "\\Uptext{\\bf " + gen.tempo_word + metronome + "}")
                    staff_texts.append("".join(text))
                    grace_texts.append("".join(gtext))
                columns.append("|".join(staff_texts))
                graces.append("|".join(grace_texts))
            if any(g.strip("|") for g in graces):
                body.append("\\notes" + "&".join(graces) + "\\en")
            body.append(spacing(gap) + "&".join(columns) + "\\en")
        if gen.bars:
            body.append(bar_end(gen, bar, line_ends, page_ends))
        else:
            body.append("\\bar" if bar < gen.nbars - 1 else "\\Endpiece")
    return "\n".join(lines + body + ["\\end"]) + "\n"
