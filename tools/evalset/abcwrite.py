"""ABC for abcm2ps written from a generated piece's own data (not from its
MusicXML), printing what the truth counts: the same notes, rests, grace
notes, triplets, ties, slurs, articulations, trills, fermatas, dynamics,
hairpins, lyrics, clef changes, beam groups and the MusicXML writer's
accidentals."""
from fractions import Fraction as F

from musicgen import STEPS
from piecemarks import grace_pitch, printed_accidentals

KEYS = {-7: "Cb", -6: "Gb", -5: "Db", -4: "Ab", -3: "Eb", -2: "Bb", -1: "F", 0: "C", 1: "G", 2: "D", 3: "A",
        4: "E", 5: "B", 6: "F#", 7: "C#"}
ACCIDENTALS = {"sharp": "^", "flat": "_", "natural": "=", "double-sharp": "^^", "flat-flat": "__", None: ""}
CLEFS = {"treble": "treble", "bass": "bass", "alto": "alto", "treble8": "treble-8"}
CLEF_SHIFT = {"treble8": 7}
UNIT = F(1, 4)  # L:1/16, in quarter notes
WEDGE_ENDS = {"crescendo": "!<)!", "diminuendo": "!>)!"}
WEDGE_STARTS = {"crescendo": "!<(!", "diminuendo": "!>(!"}


def note_name(p, acc, shift=0):
    """A head's ABC name; shift: diatonic steps the clef draws it apart from
    its sounding pitch (abcm2ps draws a treble-8 staff's notes as written)."""
    d = p.d + shift
    letter, octave = STEPS[d % 7], d // 7
    if octave >= 5:
        name = letter.lower() + "'" * (octave - 5)
    else:
        name = letter + "," * (4 - octave)
    return ACCIDENTALS[acc] + name


def length(quarters):
    n = F(quarters) / UNIT
    if n.denominator != 1:
        raise ValueError(f"abcwrite: a length of {quarters} quarters")
    return "" if n == 1 else str(n.numerator)


def quoted(text):
    return '"' + text.replace('"', "'") + '"'


def voice_id(pi, v):
    return f"P{pi + 1}V{v.number}"


def score_line(gen):
    groups = []
    for pi, part in enumerate(gen.parts):
        staves = []
        for s in range(len(part.clefs)):
            ids = [voice_id(pi, v) for v in part.voices if v.staff == s]
            staves.append(ids[0] if len(ids) == 1 else "(" + " ".join(ids) + ")")
        groups.append("{" + " | ".join(staves) + "}" if len(staves) > 1 else staves[0])
    if gen.groups:
        # The bracketed groups of parts, barlines drawn through a group's
        # staves where it asks; nothing joins the groups' barlines.
        items, pi = [], 0
        while pi < len(groups):
            group = next((g for g in gen.groups if g[0] == pi), None)
            if group is None:
                items.append(groups[pi])
                pi += 1
                continue
            first, last, _, through = group
            items.append("[" + (" | " if through else " ").join(groups[first:last + 1]) + "]")
            pi = last + 1
        return "%%score " + " ".join(items)
    return "%%score " + ("[" + " ".join(groups) + "]" if len(groups) > 1 else groups[0])


def voice_music(gen, part, v, shown):
    """Per measure the voice's ABC and the syllables sung in it."""
    bars, lyrics = [], []
    wedge = None
    shift = CLEF_SHIFT.get(part.clefs[v.staff], 0)
    for bar, events in enumerate(v.measures):
        out, words = [], []
        if not events:
            # The voice is silent in this bar: a rest that prints nothing.
            out.append("x" + length(gen.bar_length(bar)))
        for e in events:
            tok = ""
            if e.clef_before:
                tok += f"[K:clef={CLEFS[e.clef_before]}]"
                shift = CLEF_SHIFT.get(e.clef_before, 0)
            if e.tuplet == "start":
                # 2: always a bracket; 0: a bracket only where the notes are not
                # beamed, so beamed triplets show their number alone (1 would
                # print no mark at all)
                tok += ("[I:tuplets 2 0 0]" if e.bracket else "[I:tuplets 0 0 0]") if gen.systems else ""
                tok += "(3"
            grace_acc, heads = shown[id(e)]
            if e.grace:
                tok += "{/" + note_name(grace_pitch(gen, e), grace_acc, shift) + "}"
            if "start" in e.slur:
                tok += "("
            if e.wedge == "stop":
                tok += WEDGE_ENDS[wedge]
                wedge = None
            if e.dynamic:
                tok += f"!{e.dynamic}!"
            if e.wedge in WEDGE_STARTS:
                tok += WEDGE_STARTS[e.wedge]
                wedge = e.wedge
            for a in e.artic:
                tok += {"staccato": ".", "accent": "!>!"}[a]
            if e.trill:
                tok += "!trill!"
            if e.fermata:
                tok += "!fermata!"
            if e.rest:
                tok += "Z" if e.measure_rest else "z" + length(e.written())
            else:
                heads_text = [note_name(p, acc, shift) for p, acc in zip(sorted(e.pitches, key=lambda q: q.d), heads)]
                chord = heads_text[0] if len(heads_text) == 1 else "[" + "".join(heads_text) + "]"
                tok += chord + length(e.written())
                if e.tie_start:
                    tok += "-"
            if "stop" in e.slur:
                tok += ")"
            if e.lyric:
                words.append((e.lyric, e.lyric2))
            # Notes written together share a beam; a space ends it.
            joined = not e.rest and e.beams.get(1) in ("begin", "continue")
            out.append(tok + ("" if joined else " "))
        bars.append("".join(out).rstrip())
        lyrics.append(words)
    return bars, lyrics


def systems(gen):
    """The measures of each system: abcm2ps' own line breaking fails on some
    pieces, so lines are cut by the events a measure holds on its busiest staff
    (the first system leaves room for clefs, keys and times)."""
    budget, first_budget = 24, 18
    out, cur, used = [], [], 0
    for bar in range(gen.nbars):
        weight = 1 + max(sum(1 + e.grace + len(e.pitches) // 3 for e in v.measures[bar])
                         for part in gen.parts for v in part.voices)
        if cur and used + weight > (first_budget if not out else budget):
            out.append(cur)
            cur, used = [], 0
        cur.append(bar)
        used += weight
    return out + [cur]


def barlines(gen, bar):
    """The barline after a bar of a piece with repeats and the ending mark
    that starts the next bar."""
    b = gen.bars[bar]
    nxt = gen.bars[bar + 1] if bar + 1 < gen.nbars else None
    if b.end_repeat and nxt and nxt.start_repeat:
        line = "::"
    elif b.end_repeat:
        line = ":|"
    elif nxt is None:
        line = "|]"
    elif nxt.start_repeat:
        line = "|:"
    else:
        line = "|"
    return line, (f"[{nxt.ending} " if nxt and nxt.ending else "")


def system_music(gen, bars, system, first_of_piece):
    """One voice's bars of a system of a piece with repeats, with its
    barlines and endings."""
    head = ""
    b0 = gen.bars[system[0]]
    if b0.start_repeat and not first_of_piece:
        head = "|: "
    if b0.ending and not first_of_piece:
        head += f"[{b0.ending} "
    text = head
    for k, bar in enumerate(system):
        line, ending = barlines(gen, bar)
        last = k == len(system) - 1
        if last:
            # A repeat that starts the next system is drawn there.
            line = {"|:": "|", "::": ":|"}.get(line, line)
        text += bars[bar] + " " + line + ("" if last else " " + ending)
    return text


def write_abc(gen):
    num, den = gen.time
    shown = printed_accidentals(gen)
    tempo = quoted(gen.tempo_word) + (f" 1/4={gen.metronome}" if gen.metronome else "")
    # A short last system stays short, a full one is stretched.
    stretch = ["%%stretchlast 0.8"] if gen.systems else []
    lines = ["%abc-2.1", "%%pagewidth 21cm", "%%pageheight 29.7cm", "%%leftmargin 1.8cm", "%%rightmargin 1.8cm",
             "%%topmargin 1.5cm", "%%botmargin 1.5cm", "%%scale 0.7", "%%measurenb 0", "%%writefields TCQ 1"]
    lines += stretch + ["", "X:1", "T:" + gen.title, "C:" + gen.composer, f"M:{num}/{den}", "L:1/16", "Q:" + tempo,
                        score_line(gen)]
    for pi, part in enumerate(gen.parts):
        for v in part.voices:
            first = v is next(u for u in part.voices if u.staff == 0)
            fields = [f"V:{voice_id(pi, v)}", f"clef={CLEFS[part.clefs[v.staff]]}"]
            if first:
                fields.append("name=" + quoted(part.name))
                if part.abbreviation:
                    fields.append("subname=" + quoted(part.abbreviation))
            if v.stem:
                fields.append(f"stem={v.stem}")
            lines.append(" ".join(fields))
    lines.append("K:" + KEYS[gen.fifths])
    music = {}
    for pi, part in enumerate(gen.parts):
        for v in part.voices:
            music[voice_id(pi, v)] = voice_music(gen, part, v, shown)
    page_starts = {page[0][0] for page in gen.systems[1:]} if gen.systems else set()
    for system in ([s for page in gen.systems for s in page] if gen.systems else systems(gen)):
        if system[0] in page_starts:
            lines.append("%%newpage")
        for vid, (bars, lyrics) in music.items():
            if gen.bars:
                lines.append(f"[V:{vid}] " + system_music(gen, bars, system, system[0] == 0))
            else:
                end = " |]" if system[-1] == gen.nbars - 1 else " |"
                lines.append(f"[V:{vid}] " + " | ".join(bars[b] for b in system) + end)
            words = [w for b in system for w in lyrics[b]]
            for verse in range(2):
                if any(w[verse] for w in words):
                    lines.append("w: " + " ".join(w[verse] or "*" for w in words))
    return "\n".join(lines) + "\n"
