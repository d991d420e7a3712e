#!/usr/bin/env python3
"""Generates one piece of music from a seed: a MusicXML file for the engravers
and a truth JSON written from the generator's own data (not read back from
the MusicXML).

    musicgen.py --seed N --kind KIND --out-xml FILE --out-truth FILE

Kinds: chorale2 (four voices on two staves), chorale4 (four voices on four
staves), piano (two staves), quartet (four string parts), and the pieces of
old editions: study (a keyboard study, running sixteenths in the right hand)
and solo (one instrument's part in running sixteenths); each is sized to fit
on one page, and the truth lists its measures as page 1. The pieces of two
to four pages: choir (four voices and a piano), sonata (a piano movement)
and quartetmvt (a string quartet movement), broken into systems and pages
by the generator, the truth listing the measures of every page and system.
"""
import argparse
import json
import random
import sys
from fractions import Fraction as F
from xml.sax.saxutils import escape

DIVISIONS = 24
STEPS = "CDEFGAB"
SHARP_ORDER = "FCGDAEB"
FLAT_ORDER = "BEADGCF"
TYPES = {F(4): ("whole", 0), F(3): ("half", 1), F(2): ("half", 0), F(3, 2): ("quarter", 1),
         F(1): ("quarter", 0), F(3, 4): ("eighth", 1), F(1, 2): ("eighth", 0), F(1, 4): ("16th", 0)}
CLEFS = {"treble": ("G", 2, 0), "bass": ("F", 4, 0), "alto": ("C", 3, 0), "treble8": ("G", 2, -1)}
WORDS = ["la", "lu", "mi", "so", "ra", "ve", "no", "da", "te", "ko", "sa", "ne"]
TEMPO_WORDS = ["Andante", "Allegro", "Moderato", "Adagio", "Allegretto", "Largo", "Vivace"]
NAME_WORDS = ["Song", "Chorale", "Dance", "Air", "Prelude", "Study", "Hymn", "Minuet", "Canon", "Rondo"]
COMPOSERS = ["A. Generated", "B. Seeded", "C. Random", "D. Machine", "E. Example"]
# Pieces of several pages, broken into systems and pages by the generator:
# a choir with piano, a piano sonata movement, a string quartet movement.
SCORE_KINDS = ("choir", "sonata", "quartetmvt")
KINDS = ("chorale2", "chorale4", "piano", "quartet", "study", "solo") + SCORE_KINDS
RUN_KINDS = ("study", "solo")
# Per kind of those: bars a system holds
# in 3/4 (one fewer in 4/4, one more in 2/4), and systems a page holds.
SCORE_LAYOUT = {"choir": (4, 2), "sonata": (4, 4), "quartetmvt": (4, 3)}
VERSE2_WORDS = ["bo", "di", "fa", "gu", "ja", "li", "mo", "nu", "pe", "ri", "su", "to"]
METRONOME = [60, 66, 72, 84, 96, 108, 120, 132]


def frac(x):
    x = F(x)
    return str(x.numerator) if x.denominator == 1 else f"{x.numerator}/{x.denominator}"


class Pitch:
    """A diatonic index (octave * 7 + step) and an alteration."""

    def __init__(self, diatonic, alter=0):
        self.d = diatonic
        self.alter = alter

    @property
    def step(self):
        return STEPS[self.d % 7]

    @property
    def octave(self):
        return self.d // 7

    def name(self):
        acc = {-2: "bb", -1: "b", 0: "", 1: "#", 2: "x"}[self.alter]
        return f"{self.step}{acc}{self.octave}"


def key_alter(fifths, step):
    if fifths > 0 and step in SHARP_ORDER[:fifths]:
        return 1
    if fifths < 0 and step in FLAT_ORDER[:-fifths]:
        return -1
    return 0


class Event:
    def __init__(self, onset, dur, rest=False):
        self.onset = onset          # quarters from the bar's start
        self.dur = dur              # sounding quarters
        self.rest = rest
        self.pitches = []
        self.grace = False
        self.tuplet = None          # "start", "mid", "stop"
        self.beams = {}
        self.tie_start = False
        self.tie_stop = False
        self.slur = []
        self.artic = []
        self.fermata = False
        self.trill = False
        self.mordent = None         # "mordent" or "inverted-mordent"
        self.dynamic = None
        self.wedge = None
        self.lyric = None
        self.clef_before = None
        self.measure_rest = False
        self.accidentals = []
        self.bracket = False        # a triplet's bracket is drawn
        self.stem = None            # the stem's direction where the voice's own is not kept
        self.lyric2 = None          # the second verse's syllable

    def written(self):
        return self.dur * F(3, 2) if self.tuplet else self.dur


class Voice:
    def __init__(self, staff, number, low, high, stem=None):
        self.staff = staff          # staff index in the part (0-based)
        self.number = number
        self.low = low
        self.high = high
        self.stem = stem
        self.measures = []          # per measure a list of events


class Part:
    def __init__(self, name, clefs, abbreviation=None):
        self.name = name
        self.clefs = clefs          # initial clef per staff
        self.voices = []
        self.abbreviation = abbreviation  # the name on systems after the first


class Bar:
    """A printed measure of a piece with repeats: its length in quarters,
    the repeat signs at its ends and the ending (1 or 2) it belongs to."""

    def __init__(self, length, start_repeat=False, end_repeat=False, ending=None):
        self.length = length
        self.start_repeat = start_repeat
        self.end_repeat = end_repeat
        self.ending = ending


def meter(time):
    num, den = time
    length = F(num * 4, den)
    if den == 8 and num == 6:
        beat = F(3, 2)
    elif den == 8:
        beat = length
    elif (num, den) == (2, 2):
        beat = F(2)
    else:
        beat = F(1)
    return length, beat


def beat_patterns(beat, busy):
    """Ways to fill one beat, each a list of (duration, tuplet)."""
    if beat == 1:
        plain = [[F(1)], [F(1)], [F(1, 2), F(1, 2)]]
        if busy:
            plain += [[F(1, 4)] * 4, [F(3, 4), F(1, 4)], [F(1, 2), F(1, 4), F(1, 4)],
                      [F(1, 4), F(1, 4), F(1, 2)], "triplet"]
        return plain
    if beat == 2:
        plain = [[F(2)], [F(1), F(1)], [F(1), F(1, 2), F(1, 2)]]
        if busy:
            plain += [[F(3, 2), F(1, 2)], [F(1, 2)] * 4, [F(1, 2), F(1, 2), F(1)]]
        return plain
    if beat == F(3, 2):
        plain = [[F(3, 2)], [F(1), F(1, 2)], [F(1, 2)] * 3]
        if busy:
            plain += [[F(3, 4), F(1, 4), F(1, 2)], [F(1, 2), F(1, 4), F(1, 4), F(1, 2)]]
        return plain
    return [[F(1, 2)] * 3]


def rhythm(rng, length, beat, busy, allow_long):
    """Durations and tuplet flags filling one measure (or pickup)."""
    out = []
    pos = F(0)
    while pos < length:
        left = length - pos
        if allow_long and pos % beat == 0 and rng.random() < 0.3:
            longs = [d for d in (F(4), F(3), F(2), F(3, 2)) if beat < d <= left and d % beat == 0]
            if longs:
                d = rng.choice(longs)
                out.append((d, None))
                pos += d
                continue
        b = min(beat, left)
        if b == beat:
            pat = rng.choice(beat_patterns(b, busy))
        else:
            pat = [b] if b in TYPES else [F(1, 2)] * int(b * 2)
        if pat == "triplet":
            out += [(F(1, 3), "start"), (F(1, 3), "mid"), (F(1, 3), "stop")]
        else:
            out += [(d, None) for d in pat]
        pos += b
    return out


def apply_clef_plan(ev, voice, clef_plan, applied, bar, pos):
    """The range a voice's note at (bar, pos) takes under its clef plan; the
    first event past a change carries the new clef."""
    low, high = voice.low, voice.high
    for n, (cb, con, clef, lo, hi) in enumerate(clef_plan or []):
        if (bar, pos) >= (cb, con):
            low, high = lo, hi
            if n not in applied:
                ev.clef_before = clef
                applied.add(n)
    return low, high


class Generator:
    def __init__(self, seed, kind):
        self.rng = random.Random(f"{kind}:{seed}")
        self.seed = seed
        self.kind = kind
        rng = self.rng
        self.fifths = rng.randint(-7, 7)
        self.time = rng.choice([(4, 4), (3, 4), (2, 4), (2, 2), (3, 8), (6, 8)])
        if kind.startswith("chorale"):
            self.time = rng.choice([(4, 4), (3, 4), (2, 2)])
        if kind in RUN_KINDS:
            self.time = rng.choice([(2, 4), (3, 4), (4, 4), (6, 8)])
        self.length, self.beat = meter(self.time)
        self.pickup = rng.random() < 0.3 and self.beat < self.length
        bars = {"chorale2": 12, "chorale4": 8, "piano": 14, "quartet": 8, "study": 12, "solo": 16}.get(kind, 0)
        if self.length <= F(3, 2):
            bars += 4
        self.nbars = bars + (1 if self.pickup else 0)
        self.title = f"{rng.choice(NAME_WORDS)} No. {rng.randint(1, 40)}"
        self.composer = rng.choice(COMPOSERS)
        self.tempo_word = rng.choice(TEMPO_WORDS)
        self.use_dynamics = rng.random() < 0.6
        self.use_artic = rng.random() < 0.6
        self.use_trill = rng.random() < 0.35
        # What only the pieces of several pages have.
        self.bars = None            # per printed measure a Bar
        self.systems = None         # per page its systems, each a list of bar indices
        self.metronome = None       # quarter notes a minute
        self.groups = []            # (first part, last part, "bracket", barline through)
        self.short_last = False     # the last system holds fewer bars than the others
        if kind in SCORE_KINDS:
            self.plan_score()
        self.progression = self.make_progression()
        self.parts = []

    def plan_score(self):
        """The form, the systems and the pages of a piece of several pages:
        a pickup (and a bar split by a repeat sign),
        repeats with first and second endings, and the bars laid out so
        many to a system and so many systems to a page, the last system full
        or short."""
        rng = self.rng
        self.time = rng.choice([(4, 4), (3, 4), (2, 4)])
        self.length, self.beat = meter(self.time)
        self.pickup = rng.random() < {"choir": 0.5, "sonata": 0.75, "quartetmvt": 0.5}[self.kind]
        self.metronome = rng.choice(METRONOME)
        per_system, per_page = SCORE_LAYOUT[self.kind]
        per_system += {F(4): -1, F(2): 1}.get(self.length, 0)
        up = self.beat if self.pickup else F(0)
        cut = self.length - up
        self.short_last = rng.random() < 0.5
        head = [Bar(up)] if self.pickup else []
        if self.kind == "choir":
            body = 4 * per_system + rng.randint(0, 3) * 2
            bars = head + [Bar(self.length) for _ in range(body - len(head))]
        else:
            # With a pickup the second ending is cut short and the second half
            # starts with the rest of that bar after the repeat sign (a bar
            # split by the repeat); the first ending and the last bar are full
            # bars, as LilyPond's reader of MusicXML takes no other short bar.
            a = rng.randint(5, 7) + (2 if self.kind == "sonata" else 0)
            bars = head + [Bar(self.length) for _ in range(a)]
            bars.append(Bar(self.length, end_repeat=True, ending=1))
            bars.append(Bar(cut if self.pickup else self.length, ending=2))
            b_head = [Bar(up, start_repeat=True)] if self.pickup else []
            b = rng.randint(6, 9) + (2 if self.kind == "sonata" else 0)
            b_bars = [Bar(self.length) for _ in range(b)]
            if not b_head:
                b_bars[0].start_repeat = True
            bars += b_head + b_bars + [Bar(self.length, end_repeat=self.kind == "sonata")]
        # The last system full (its bars as many as the others') or short
        # (one or two), and more than a page: bars of the middle added or
        # taken away.
        wanted = rng.choice([1, 2]) if self.short_last else 0
        counts = [n for n in range(per_system * per_page + 1, 4 * per_system * per_page)
                  if n % per_system == wanted % per_system]
        target = min(counts, key=lambda n: (abs(n - len(bars)), n))
        while len(bars) != target:
            fill = next(i for i in range(len(bars) // 2, len(bars)) if bars[i].length == self.length
                        and not bars[i].start_repeat and not bars[i].end_repeat and bars[i].ending is None)
            if len(bars) < target:
                bars.insert(fill, Bar(self.length))
            else:
                del bars[fill]
        self.bars = bars
        self.nbars = len(bars)
        lines = [list(range(i, min(i + per_system, self.nbars))) for i in range(0, self.nbars, per_system)]
        self.systems = [lines[i:i + per_page] for i in range(0, len(lines), per_page)]
        # A last page of one short system gets the system before it.
        if len(self.systems) > 1 and len(self.systems[-1]) == 1 and self.short_last:
            self.systems[-1].insert(0, self.systems[-2].pop())

    def system_starts(self):
        """The first bar of every system after the first, and of every page
        after the first."""
        if not self.systems:
            return set(), set()
        lines = [s[0] for page in self.systems for s in page][1:]
        pages = [page[0][0] for page in self.systems][1:]
        return set(lines), set(pages)

    # Harmony: one chord (scale degree of its root) per beat.
    def make_progression(self):
        rng = self.rng
        moves = {0: [3, 4, 5, 1], 1: [4, 6], 2: [5, 3], 3: [4, 0, 1], 4: [0, 5], 5: [1, 3], 6: [0]}
        chords, cur = [], 0
        beats = int(self.length / self.beat) * self.nbars + 1
        for _ in range(beats):
            chords.append(cur)
            if rng.random() < 0.6:
                cur = rng.choice(moves[cur])
        chords[-2:] = [4, 0]
        return chords

    def chord_at(self, bar, onset):
        idx = bar * int(self.length / self.beat) + int(onset / self.beat)
        return self.progression[min(idx, len(self.progression) - 1)]

    def tonic(self):
        # Major key whose signature is self.fifths, as a step index.
        return (self.fifths * 4) % 7

    def chord_tones(self, degree):
        root = (self.tonic() + degree) % 7
        return {root, (root + 2) % 7, (root + 4) % 7}

    def pitch(self, d):
        return Pitch(d, key_alter(self.fifths, STEPS[d % 7]))

    def nearest_tone(self, prev, degree, low, high, bass=False):
        tones = self.chord_tones(degree)
        if bass:
            tones = {(self.tonic() + degree) % 7}
        cands = [d for d in range(low, high + 1) if d % 7 in tones]
        if not cands:
            return (low + high) // 2
        return min(cands, key=lambda d: (abs(d - prev), self.rng.random()))

    def bar_length(self, bar):
        if self.bars:
            return self.bars[bar].length
        if self.pickup and bar == 0:
            return self.beat if self.beat < self.length else self.length / 2
        return self.length

    def fill_voice(self, voice, busy, allow_long, bass=False, rests=0.0, chords=0.0, clef_plan=None):
        rng = self.rng
        prev = (voice.low + voice.high) // 2
        applied = set()
        for bar in range(self.nbars):
            length = self.bar_length(bar)
            events = []
            if rests and bar not in (0, self.nbars - 1) and rng.random() < rests / 3:
                ev = Event(F(0), length, rest=True)
                ev.measure_rest = True
                voice.measures.append([ev])
                continue
            last = bar == self.nbars - 1
            durs = [(length, None)] if last and length in TYPES else rhythm(rng, length, self.beat, busy, allow_long)
            pos = F(0)
            for i, (d, tup) in enumerate(durs):
                ev = Event(pos, d)
                ev.tuplet = tup
                low, high = apply_clef_plan(ev, voice, clef_plan, applied, bar, pos)
                if rests and not last and tup is None and rng.random() < rests:
                    ev.rest = True
                else:
                    if pos % self.beat == 0 or d >= self.beat:
                        prev = self.nearest_tone(prev, self.chord_at(bar, pos), low, high, bass)
                    else:
                        step = rng.choice([-1, 1])
                        if not low <= prev + step <= high:
                            step = -step
                        prev += step
                    prev = max(low, min(high, prev))
                    p = self.pitch(prev)
                    if rng.random() < 0.06 and -2 < p.alter + 1 < 2 and not bass:
                        p.alter += rng.choice([1, -1]) if p.alter == 0 else -p.alter
                    ev.pitches = [p]
                    if chords and d >= F(1, 2) and rng.random() < chords:
                        for gap in rng.choice([(2,), (5,), (2, 4), (3, 5)]):
                            if prev - gap >= low - 3:
                                q = self.pitch(prev - gap)
                                if rng.random() < 0.15 and q.alter == 0:
                                    q.alter = rng.choice([1, -1])
                                ev.pitches.append(q)
                events.append(ev)
                pos += d
            voice.measures.append(events)

    def homophonic(self, voices, lyrics_voice=None):
        """Chorale voices: one rhythm per bar for all four, pitches by chord."""
        rng = self.rng
        prevs = [(v.low + v.high) // 2 for v in voices]
        syllable = 0
        for bar in range(self.nbars):
            length = self.bar_length(bar)
            last = bar == self.nbars - 1
            if last:
                durs = [length] if length in TYPES else [self.beat] * int(length / self.beat)
            else:
                durs = []
                pos = F(0)
                while pos < length:
                    if pos % 2 == 0 and length - pos >= 2 and rng.random() < 0.15:
                        durs.append(F(2))
                        pos += 2
                    else:
                        durs.append(F(1))
                        pos += 1
            for vi, v in enumerate(voices):
                events, pos = [], F(0)
                for d in durs:
                    degree = self.chord_at(bar, pos)
                    prevs[vi] = self.nearest_tone(prevs[vi], degree, v.low, v.high, bass=(vi == 3))
                    # A pair of eighths now and then: the second a passing step.
                    if d == 1 and vi > 0 and not last and rng.random() < 0.12:
                        a = Event(pos, F(1, 2))
                        a.pitches = [self.pitch(prevs[vi])]
                        b = Event(pos + F(1, 2), F(1, 2))
                        nd = max(v.low, min(v.high, prevs[vi] + rng.choice([-1, 1])))
                        b.pitches = [self.pitch(nd)]
                        events += [a, b]
                    else:
                        ev = Event(pos, d)
                        ev.pitches = [self.pitch(prevs[vi])]
                        events.append(ev)
                    pos += d
                if v is lyrics_voice:
                    for ev in events:
                        ev.lyric = WORDS[syllable % len(WORDS)]
                        syllable += 1
                v.measures.append(events)
        for v in voices:
            v.measures[-1][-1].fermata = True

    def tie_crosses(self, bar, to):
        """Whether a tie may run from the bar into the next one, to its first
        event: not over a repeat sign, into an ending or over a clef change
        (abcm2ps refuses the last two)."""
        if not self.bars:
            return True
        nxt = self.bars[bar + 1]
        return not self.bars[bar].end_repeat and not nxt.start_repeat and nxt.ending is None and not to.clef_before

    def decorate(self, voice, melody):
        """Ties, slurs, articulations, grace notes, a trill, dynamics."""
        rng = self.rng
        notes = [(b, e) for b, evs in enumerate(voice.measures) for e in evs]
        # Ties over the barline: the next bar's first note takes the pitch.
        for b in range(len(voice.measures) - 1):
            if not voice.measures[b] or not voice.measures[b + 1] or not self.tie_crosses(b, voice.measures[b + 1][0]):
                continue
            a, c = voice.measures[b][-1], voice.measures[b + 1][0]
            if (not a.rest and not c.rest and not a.tuplet and not c.tuplet and len(a.pitches) == 1
                    and len(c.pitches) == 1 and rng.random() < 0.2):
                c.pitches = [Pitch(a.pitches[0].d, a.pitches[0].alter)]
                a.tie_start = c.tie_stop = True
        if not melody:
            return
        if self.use_artic:
            for b, e in notes:
                if not e.rest and e.dur <= 1 and rng.random() < 0.12:
                    e.artic.append(rng.choice(["staccato", "accent"]))
        # Slurs over runs of two to four sounding notes inside a bar.
        for evs in voice.measures:
            sounding = [e for e in evs if not e.rest]
            if len(sounding) >= 3 and rng.random() < 0.35:
                i = rng.randrange(0, len(sounding) - 2)
                j = min(len(sounding) - 1, i + rng.randint(1, 3))
                sounding[i].slur.append("start")
                sounding[j].slur.append("stop")
        if self.use_trill:
            longs = [e for b, e in notes if not e.rest and e.dur >= 1 and not e.artic and b < len(voice.measures) - 1]
            if longs:
                rng.choice(longs).trill = True
        # No grace note opens a system: LilyPond would break before it in
        # its voice and after it in the others, drawing a system of it alone.
        line_starts = self.system_starts()[0]
        for b, e in notes:
            if (b > 0 and e.onset == 0 and not e.rest and not e.tie_stop and len(e.pitches) == 1
                    and rng.random() < 0.08 and b not in line_starts):
                e.grace = True
        if self.use_dynamics:
            first = next((e for b, e in notes if not e.rest), None)
            if first:
                first.dynamic = rng.choice(["p", "mf", "f", "pp"])
            mid = [e for b, e in notes if not e.rest and 1 <= b < len(voice.measures) - 1 and not e.dynamic]
            if len(mid) > 4:
                i = rng.randrange(0, len(mid) - 3)
                mid[i].wedge = rng.choice(["crescendo", "diminuendo"])
                mid[i + 2].wedge = "stop"
                mid[i + 3].dynamic = rng.choice(["f", "p", "ff", "mp"])

    def build(self):
        rng = self.rng
        kind = self.kind
        if kind == "chorale2":
            p = Part("Choir", ["treble", "bass"])
            p.voices = [Voice(0, 1, 30, 39, "up"), Voice(0, 2, 26, 34, "down"),
                        Voice(1, 5, 22, 30, "up"), Voice(1, 6, 15, 24, "down")]
            self.homophonic(p.voices, lyrics_voice=None)
            self.parts = [p]
        elif kind == "chorale4":
            names = ["Soprano", "Alto", "Tenor", "Bass"]
            clefs = ["treble", "treble", "treble8", "bass"]
            ranges = [(30, 39), (26, 34), (22, 30), (15, 24)]
            self.parts = [Part(n, [c]) for n, c in zip(names, clefs)]
            for part, (lo, hi) in zip(self.parts, ranges):
                part.voices = [Voice(0, 1, lo, hi)]
            self.homophonic([p.voices[0] for p in self.parts], lyrics_voice=self.parts[0].voices[0])
        elif kind == "piano":
            p = Part("Piano", ["treble", "bass"])
            rh = Voice(0, 1, 30, 40)
            lh = Voice(1, 5, 14, 27)
            p.voices = [rh, lh]
            self.fill_voice(rh, busy=True, allow_long=True, rests=0.06, chords=0.25)
            plan = None
            if rng.random() < 0.5 and self.nbars >= 4:
                b1 = rng.randrange(1, self.nbars - 2)
                half = self.length / 2 if self.length / 2 in (F(1), F(2), F(3, 2)) else F(0)
                plan = [(b1, half, "treble", 28, 33), (b1 + 1, half, "bass", 14, 27)]
            self.fill_voice(lh, busy=rng.random() < 0.5, allow_long=True, bass=False, rests=0.04, chords=0.1,
                            clef_plan=plan)
            self.decorate(rh, melody=True)
            self.decorate(lh, melody=False)
            self.parts = [p]
        elif kind in RUN_KINDS:
            self.build_runs()
        elif kind in SCORE_KINDS:
            {"choir": self.build_choir, "sonata": self.build_sonata, "quartetmvt": self.build_quartet_movement}[kind]()
        else:
            specs = [("Violin I", "treble", 25, 40), ("Violin II", "treble", 25, 36),
                     ("Viola", "alto", 21, 32), ("Violoncello", "bass", 14, 26)]
            self.parts = []
            for i, (n, c, lo, hi) in enumerate(specs):
                part = Part(n, [c])
                v = Voice(0, 1, lo, hi)
                part.voices = [v]
                self.fill_voice(v, busy=(i == 0), allow_long=True, bass=(i == 3), rests=0.08 if i else 0.03)
                self.decorate(v, melody=(i == 0))
                self.parts.append(part)
        for part in self.parts:
            for v in part.voices:
                for evs in v.measures:
                    self.beam(evs)

    def second_half(self):
        """The first bar of the section after the first repeat's endings."""
        return next(i for i, b in enumerate(self.bars) if b.start_repeat)

    def line_start_after(self, bar):
        """The first bar of the first system that starts after the bar, or
        None."""
        lines = sorted(self.system_starts()[0])
        return next((b for b in lines if b > bar), None)

    def clef_trip(self, away, lo, hi, home, home_lo, home_hi, earliest=1):
        """A clef change inside a bar and the change back at the start of the
        next system (or the other way round): a clef plan for fill_voice."""
        rng = self.rng
        half = self.length / 2 if self.length / 2 in (F(1), F(2), F(3, 2)) else F(0)
        starts = sorted(b for b in self.system_starts()[0] if b > earliest and b < self.nbars - 2)
        if rng.random() < 0.5 or not starts:
            b1 = rng.randrange(earliest, self.nbars - 3)
            back = self.line_start_after(b1 + 1)
            if back is None or back >= self.nbars - 1:
                return [(b1, half, away, lo, hi), (b1 + 1, half, home, home_lo, home_hi)]
            return [(b1, half, away, lo, hi), (back, F(0), home, home_lo, home_hi)]
        b1 = rng.choice(starts)
        return [(b1, F(0), away, lo, hi), (b1 + 1, half, home, home_lo, home_hi)]

    def mark_brackets(self, voice):
        """Triplets drawn with a bracket or with their number alone."""
        for evs in voice.measures:
            bracket = False
            for e in evs:
                if e.tuplet == "start":
                    bracket = self.rng.random() < 0.5
                if e.tuplet:
                    e.bracket = bracket

    def spliced(self, first, second, at):
        """The bars of first before bar at, of second from it on."""
        return first.measures[:at] + second.measures[at:]

    def build_choir(self):
        """Four voices, each on a staff of its own (the tenor's treble-8),
        bracketed, with one or two verses under the soprano and the tenor;
        a piano below them."""
        rng = self.rng
        specs = [("Soprano", "S.", "treble", 30, 39), ("Alto", "A.", "treble", 26, 34),
                 ("Tenor", "T.", "treble8", 22, 30), ("Bass", "B.", "bass", 15, 24)]
        voices = []
        for name, short, clef, lo, hi in specs:
            part = Part(name, [clef], short)
            part.voices = [Voice(0, 1, lo, hi)]
            voices.append(part.voices[0])
            self.parts.append(part)
        self.homophonic(voices)
        verses = rng.choice([1, 2])
        for v in (voices[0], voices[2]):
            k = 0
            for evs in v.measures:
                for e in evs:
                    e.lyric = WORDS[k % len(WORDS)]
                    if verses == 2:
                        e.lyric2 = VERSE2_WORDS[k % len(VERSE2_WORDS)]
                    k += 1
        piano = Part("Piano", ["treble", "bass"], "Pno.")
        rh, lh = Voice(0, 1, 30, 40), Voice(1, 5, 14, 27)
        piano.voices = [rh, lh]
        self.fill_voice(rh, busy=False, allow_long=True, rests=0.04, chords=0.5)
        plan = self.clef_trip("treble", 28, 33, "bass", 14, 27)
        self.fill_voice(lh, busy=rng.random() < 0.5, allow_long=True, rests=0.04, chords=0.1, clef_plan=plan)
        self.decorate(rh, melody=True)
        self.decorate(lh, melody=False)
        self.parts.append(piano)
        self.groups = [(0, 3, "bracket", rng.random() < 0.5)]

    def build_sonata(self):
        """A piano movement in two repeated halves: in the first the right
        hand's melody (stems up, chords on a shared stem) over a second voice
        (stems down), in the second running sixteenths over ledger lines; the
        left hand changes clef inside a bar and at a system's start."""
        rng = self.rng
        p = Part("Piano", ["treble", "bass"])
        at = self.second_half()
        melody, runs = Voice(0, 1, 32, 41), Voice(0, 1, 33, 46)
        # No rest in the upper voice: MusiXTeX's writer places a rest only in
        # the lower voice of a staff.
        self.fill_voice(melody, busy=True, allow_long=True, chords=0.2)
        self.fill_runs(runs)
        v1 = Voice(0, 1, 32, 46)
        v1.measures = self.spliced(melody, runs, at)
        for evs in v1.measures[:at]:
            for e in evs:
                e.stem = "up"
        v2 = Voice(0, 2, 22, 28)
        self.fill_voice(v2, busy=False, allow_long=True, rests=0.1)
        v2.measures = v2.measures[:at] + [[] for _ in range(at, self.nbars)]
        for evs in v2.measures:
            for e in evs:
                e.stem = "down"
        lh = Voice(1, 5, 14, 27)
        plan = self.clef_trip("treble", 28, 33, "bass", 14, 27)
        self.fill_voice(lh, busy=rng.random() < 0.5, allow_long=True, rests=0.04, chords=0.15, clef_plan=plan)
        p.voices = [v1, v2, lh]
        self.decorate(v1, melody=True)
        self.decorate(v2, melody=False)
        self.decorate(lh, melody=False)
        self.mark_brackets(v1)
        self.parts = [p]

    def build_quartet_movement(self):
        """Four string parts in two halves, the first repeated with two
        endings; the first violin's second half in running sixteenths over
        ledger lines, the cello changing to the treble clef and back."""
        specs = [("Violin I", "Vln. I", "treble", 25, 40), ("Violin II", "Vln. II", "treble", 25, 36),
                 ("Viola", "Vla.", "alto", 21, 32), ("Violoncello", "Vc.", "bass", 14, 26)]
        at = self.second_half()
        for i, (name, short, clef, lo, hi) in enumerate(specs):
            part = Part(name, [clef], short)
            v = Voice(0, 1, lo, hi)
            if i == 0:
                runs = Voice(0, 1, 31, 45)
                self.fill_voice(v, busy=True, allow_long=True, rests=0.03)
                self.fill_runs(runs)
                v.measures = self.spliced(v, runs, at)
                self.mark_brackets(v)
            else:
                plan = self.clef_trip("treble", 28, 35, "bass", 14, 26, earliest=2) if i == 3 else None
                self.fill_voice(v, busy=i == 1, allow_long=True, bass=(i == 3), rests=0.08, clef_plan=plan)
                self.mark_brackets(v)
            part.voices = [v]
            self.decorate(v, melody=(i == 0))
            self.parts.append(part)
        self.groups = [(0, 3, "bracket", True)]

    def run_rhythm(self, length, last):
        """A measure of running sixteenths, beamed by the beat, now and then an
        eighth leading a group; the last measure one long note where one fits."""
        if last and length in TYPES:
            return [length]
        out, pos = [], F(0)
        while pos < length:
            b = min(self.beat, length - pos)
            n16 = int(b / F(1, 4))
            if n16 >= 4 and self.rng.random() < 0.2:
                out += [F(1, 2)] + [F(1, 4)] * (n16 - 2)
            else:
                out += [F(1, 4)] * n16
            pos += b
        return out

    def fill_runs(self, voice, clef_plan=None):
        """Scale runs over the voice's range and its ledger lines: a chord tone
        on each beat, steps between that keep their direction for a while;
        mordents on eighths and one trill."""
        rng = self.rng
        prev, direction = (voice.low + voice.high) // 2, 1
        applied = set()
        for bar in range(self.nbars):
            length = self.bar_length(bar)
            events, pos = [], F(0)
            for d in self.run_rhythm(length, bar == self.nbars - 1):
                ev = Event(pos, d)
                low, high = apply_clef_plan(ev, voice, clef_plan, applied, bar, pos)
                if pos % self.beat == 0:
                    prev = self.nearest_tone(prev + 2 * direction, self.chord_at(bar, pos), low, high)
                else:
                    if rng.random() < 0.2 or not low <= prev + direction <= high:
                        direction = -direction
                    prev += direction
                prev = max(low, min(high, prev))
                ev.pitches = [self.pitch(prev)]
                if d == F(1, 2) and rng.random() < 0.35:
                    ev.mordent = rng.choice(["mordent", "inverted-mordent"])
                events.append(ev)
                pos += d
            voice.measures.append(events)
        plain = [e for evs in voice.measures[:-1] for e in evs if e.dur >= F(1, 2) and not e.mordent]
        if plain:
            rng.choice(plain).trill = True

    def build_runs(self):
        rng = self.rng
        if self.kind == "study":
            p = Part("Piano", ["treble", "bass"])
            rh = Voice(0, 1, 31, 45)
            lh = Voice(1, 5, 14, 27)
            p.voices = [rh, lh]
            self.fill_runs(rh)
            plan = None
            if self.nbars >= 4:
                b1 = rng.randrange(1, self.nbars - 2)
                half = self.length / 2 if self.length / 2 in (F(1), F(2), F(3, 2)) else F(0)
                plan = [(b1, half, "treble", 28, 33), (b1 + 1, half, "bass", 14, 27)]
            self.fill_voice(lh, busy=False, allow_long=False, rests=0.04, chords=0.15, clef_plan=plan)
            self.decorate(rh, melody=True)
            self.decorate(lh, melody=False)
        else:
            high = rng.random() < 0.6
            p = Part("Violino" if high else "Violoncello", ["treble" if high else "bass"])
            v = Voice(0, 1, 31, 45) if high else Voice(0, 1, 14, 28)
            plan = None
            if not high and self.nbars >= 6:
                b1 = rng.randrange(2, self.nbars - 3)
                plan = [(b1, F(0), "treble", 28, 38), (b1 + 2, F(0), "bass", 14, 28)]
            p.voices = [v]
            self.fill_runs(v, clef_plan=plan)
            self.decorate(v, melody=True)
        self.parts = [p]

    def beam(self, evs):
        """Beams over runs of eighths and shorter inside one beat group."""
        groups, cur, group_of = [], [], None
        for e in evs:
            g = e.onset // self.beat if self.beat < self.length else 0
            short = not e.rest and e.written() < 1
            if short and (g == group_of or not cur):
                cur.append(e)
                group_of = g
                continue
            if len(cur) >= 2:
                groups.append(cur)
            cur, group_of = ([e], g) if short else ([], None)
        if len(cur) >= 2:
            groups.append(cur)
        for grp in groups:
            for i, e in enumerate(grp):
                e.beams[1] = "begin" if i == 0 else "end" if i == len(grp) - 1 else "continue"
            sixteenth = [e.written() <= F(1, 4) for e in grp]
            for i, e in enumerate(grp):
                if not sixteenth[i]:
                    continue
                before = i > 0 and sixteenth[i - 1]
                after = i + 1 < len(grp) and sixteenth[i + 1]
                if before and after:
                    e.beams[2] = "continue"
                elif after:
                    e.beams[2] = "begin"
                elif before:
                    e.beams[2] = "end"
                else:
                    e.beams[2] = "backward hook" if i > 0 else "forward hook"

    # ---- output -------------------------------------------------------
    def staff_offsets(self):
        offs, n = [], 0
        for p in self.parts:
            offs.append(n)
            n += len(p.clefs)
        return offs, n

    def truth(self):
        offs, nstaves = self.staff_offsets()
        measures = []
        sym = {"clefs": 0, "clef_changes": 0, "keys": 0, "times": 0, "beams": 0, "ties": 0, "slurs": 0,
               "dynamics": 0, "hairpins": 0, "articulations": 0, "fermatas": 0, "trills": 0, "mordents": 0,
               "grace_notes": 0, "tuplets": 0, "lyrics": 0}
        sym["clefs"] = nstaves
        sym["keys"] = nstaves if self.fifths else 0
        sym["times"] = nstaves
        for bar in range(self.nbars):
            events = []
            for pi, part in enumerate(self.parts):
                for v in part.voices:
                    for e in v.measures[bar]:
                        events.append({
                            "staff": offs[pi] + v.staff, "voice": v.number, "onset": frac(e.onset),
                            "duration": frac(e.dur), "rest": e.rest,
                            "pitches": [p.name() for p in e.pitches], "grace": False, "tie": e.tie_start})
                        if e.grace:
                            g = e.pitches[0]
                            events.append({
                                "staff": offs[pi] + v.staff, "voice": v.number, "onset": frac(e.onset),
                                "duration": "1/2", "rest": False, "pitches": [Pitch(g.d + 1, key_alter(
                                    self.fifths, STEPS[(g.d + 1) % 7])).name()], "grace": True, "tie": False})
                        sym["ties"] += e.tie_start
                        sym["slurs"] += e.slur.count("start")
                        sym["dynamics"] += e.dynamic is not None
                        sym["hairpins"] += e.wedge not in (None, "stop")
                        sym["articulations"] += len(e.artic)
                        sym["fermatas"] += e.fermata
                        sym["trills"] += e.trill
                        sym["mordents"] += e.mordent is not None
                        sym["grace_notes"] += e.grace
                        sym["tuplets"] += e.tuplet == "start"
                        sym["clef_changes"] += e.clef_before is not None
                        sym["beams"] += e.beams.get(1) == "begin"
                        sym["lyrics"] += (e.lyric is not None) + (e.lyric2 is not None)
            events.sort(key=lambda x: (x["staff"], x["voice"], F(x["onset"]), not x["grace"]))
            num, den = self.time
            measures.append({"index": bar, "number": bar if self.pickup else bar + 1, "time": f"{num}/{den}",
                             "key": self.fifths, "pickup": self.pickup and bar == 0,
                             "length": frac(self.bar_length(bar)), "events": events})
            if self.bars:
                b = self.bars[bar]
                measures[-1].update({"start_repeat": b.start_repeat, "end_repeat": b.end_repeat,
                                     "ending": b.ending})
        texts = [self.title, self.composer, self.tempo_word] + [p.name for p in self.parts]
        pages = [{"page": 1, "measures": list(range(self.nbars))}]
        if self.systems:
            # Every system prints its clefs and key; a clef's courtesy copy at
            # the end of the system before a change is the engraver's own.
            lines = sum(len(page) for page in self.systems)
            sym["clefs"] = nstaves * lines
            sym["keys"] = sym["keys"] * lines
            sym["repeats"] = sum(b.start_repeat + b.end_repeat for b in self.bars)
            sym["endings"] = sum(b.ending is not None for b in self.bars)
            sym["metronomes"] = 1
            pages = [{"page": i + 1, "measures": [b for s in page for b in s], "systems": page}
                     for i, page in enumerate(self.systems)]
            texts += [self.metronome_text()] + [p.abbreviation for p in self.parts if p.abbreviation]
        return {"kind": self.kind, "seed": self.seed, "staves": nstaves, "pages": pages,
                "measures": measures, "symbols": sym, "texts": texts}

    def metronome_text(self):
        return f"\u2669 = {self.metronome}"

    def musicxml(self):
        out = ['<?xml version="1.0" encoding="UTF-8"?>',
               '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
               '"http://www.musicxml.org/dtds/partwise.dtd">',
               '<score-partwise version="3.1">',
               f'  <work><work-title>{escape(self.title)}</work-title></work>',
               f'  <identification><creator type="composer">{escape(self.composer)}</creator>'
               '<encoding><software>generated</software></encoding></identification>',
               '  <part-list>']
        for i, p in enumerate(self.parts):
            for n, (first, last, symbol, through) in enumerate(self.groups, 1):
                if first == i:
                    out.append(f'    <part-group type="start" number="{n}"><group-symbol>{symbol}</group-symbol>'
                               f'<group-barline>{"yes" if through else "no"}</group-barline></part-group>')
            short = (f'<part-abbreviation>{escape(p.abbreviation)}</part-abbreviation>'
                     if p.abbreviation else '')
            out.append(f'    <score-part id="P{i + 1}"><part-name>{escape(p.name)}</part-name>{short}</score-part>')
            for n, (first, last, symbol, through) in enumerate(self.groups, 1):
                if last == i:
                    out.append(f'    <part-group type="stop" number="{n}"/>')
        out.append('  </part-list>')
        lines, pages = self.system_starts()
        num, den = self.time
        for i, p in enumerate(self.parts):
            out.append(f'  <part id="P{i + 1}">')
            for bar in range(self.nbars):
                length = self.bar_length(bar)
                # A pickup, and the part of a bar a repeat sign splits off.
                split = self.bars and bar > 0 and self.bars[bar].start_repeat and self.bars[bar].length < self.length
                implicit = ' implicit="yes"' if (self.pickup and bar == 0) or split else ''
                number = bar if self.pickup else bar + 1
                out.append(f'    <measure number="{number}"{implicit}>')
                if bar in pages:
                    out.append('      <print new-page="yes"/>')
                elif bar in lines:
                    out.append('      <print new-system="yes"/>')
                if self.bars:
                    self.left_barline_xml(out, self.bars[bar])
                if bar == 0:
                    out.append(f'      <attributes><divisions>{DIVISIONS}</divisions>'
                               f'<key><fifths>{self.fifths}</fifths><mode>major</mode></key>'
                               f'<time><beats>{num}</beats><beat-type>{den}</beat-type></time>')
                    if len(p.clefs) > 1:
                        out.append(f'        <staves>{len(p.clefs)}</staves>')
                    for s, c in enumerate(p.clefs):
                        out.append('        ' + self.clef_xml(s + 1, c))
                    out.append('      </attributes>')
                    if i == 0 and self.metronome:
                        out.append('      <direction placement="above"><direction-type>'
                                   f'<words font-weight="bold">{self.tempo_word}</words></direction-type>'
                                   '<direction-type><metronome><beat-unit>quarter</beat-unit>'
                                   f'<per-minute>{self.metronome}</per-minute></metronome></direction-type>'
                                   f'<sound tempo="{self.metronome}"/></direction>')
                    elif i == 0:
                        out.append('      <direction placement="above"><direction-type>'
                                   f'<words font-weight="bold">{self.tempo_word}</words></direction-type></direction>')
                first = True
                for v in p.voices:
                    if not v.measures[bar]:
                        continue
                    if not first:
                        out.append(f'      <backup><duration>{int(length * DIVISIONS)}</duration></backup>')
                    first = False
                    self.voice_xml(out, p, v, v.measures[bar], bar)
                if self.bars:
                    self.right_barline_xml(out, self.bars[bar], bar == self.nbars - 1)
                elif bar == self.nbars - 1:
                    out.append('      <barline location="right"><bar-style>light-heavy</bar-style></barline>')
                out.append('    </measure>')
            out.append('  </part>')
        out.append('</score-partwise>')
        return "\n".join(out) + "\n"

    @staticmethod
    def left_barline_xml(out, b):
        if b.start_repeat or b.ending:
            out.append('      <barline location="left">' + ('<bar-style>heavy-light</bar-style>' if b.start_repeat else '')
                       + (f'<ending number="{b.ending}" type="start"/>' if b.ending else '')
                       + ('<repeat direction="forward"/>' if b.start_repeat else '') + '</barline>')

    @staticmethod
    def right_barline_xml(out, b, last):
        if not (b.end_repeat or b.ending or last):
            return
        style = '<bar-style>light-heavy</bar-style>' if b.end_repeat or last else ''
        ending = ''
        if b.ending:
            ending = f'<ending number="{b.ending}" type="{"stop" if b.end_repeat or last else "discontinue"}"/>'
        repeat = '<repeat direction="backward"/>' if b.end_repeat else ''
        out.append('      <barline location="right">' + style + ending + repeat + '</barline>')

    @staticmethod
    def clef_xml(number, clef):
        sign, line, octave = CLEFS[clef]
        oc = f'<clef-octave-change>{octave}</clef-octave-change>' if octave else ''
        return f'<clef number="{number}"><sign>{sign}</sign><line>{line}</line>{oc}</clef>'

    def voice_xml(self, out, part, v, events, bar):
        multi = len(part.clefs) > 1
        staff_tag = f'<staff>{v.staff + 1}</staff>' if multi else ''
        # The alteration in force per step and octave on this staff.
        state = getattr(self, "_acc_state", {})
        key = (id(part), v.staff, bar)
        if key not in state:
            state[key] = {}
        self._acc_state = state
        cur = state[key]
        for e in events:
            if e.clef_before:
                out.append('      <attributes>' + self.clef_xml(v.staff + 1, e.clef_before) + '</attributes>')
            if e.dynamic:
                out.append(f'      <direction placement="below"><direction-type><dynamics><{e.dynamic}/>'
                           f'</dynamics></direction-type>{staff_tag}</direction>')
            if e.wedge:
                out.append(f'      <direction placement="below"><direction-type><wedge type="{e.wedge}"/>'
                           f'</direction-type>{staff_tag}</direction>')
            if e.grace:
                g = Pitch(e.pitches[0].d + 1, key_alter(self.fifths, STEPS[(e.pitches[0].d + 1) % 7]))
                gx, gacc = self.pitch_xml(g, cur)
                out.append('      <note><grace slash="yes"/>' + gx
                           + f'<voice>{v.number}</voice><type>eighth</type>'
                           + (f'<accidental>{gacc}</accidental>' if gacc else '')
                           + (f'<stem>{v.stem}</stem>' if v.stem else '') + staff_tag + '</note>')
            dur = int(e.dur * DIVISIONS)
            if e.rest:
                if e.measure_rest:
                    out.append(f'      <note><rest measure="yes"/><duration>{dur}</duration>'
                               f'<voice>{v.number}</voice>{staff_tag}</note>')
                else:
                    typ, dots = TYPES[e.written()]
                    out.append(f'      <note><rest/><duration>{dur}</duration><voice>{v.number}</voice>'
                               f'<type>{typ}</type>' + '<dot/>' * dots + staff_tag + '</note>')
                continue
            typ, dots = TYPES[e.written()]
            for k, p in enumerate(sorted(e.pitches, key=lambda q: q.d)):
                parts = ['      <note>']
                if k:
                    parts.append('<chord/>')
                px, acc = self.pitch_xml(p, cur)
                parts.append(px)
                parts.append(f'<duration>{dur}</duration>')
                if e.tie_stop:
                    parts.append('<tie type="stop"/>')
                if e.tie_start:
                    parts.append('<tie type="start"/>')
                parts.append(f'<voice>{v.number}</voice><type>{typ}</type>' + '<dot/>' * dots)
                if acc and not e.tie_stop:
                    parts.append(f'<accidental>{acc}</accidental>')
                if e.tuplet:
                    parts.append('<time-modification><actual-notes>3</actual-notes>'
                                 '<normal-notes>2</normal-notes></time-modification>')
                if e.stem or v.stem:
                    parts.append(f'<stem>{e.stem or v.stem}</stem>')
                parts.append(staff_tag)
                if k == 0:
                    for n in (1, 2):
                        if n in e.beams:
                            parts.append(f'<beam number="{n}">{e.beams[n]}</beam>')
                nots = []
                if e.tie_stop:
                    nots.append('<tied type="stop"/>')
                if e.tie_start:
                    nots.append('<tied type="start"/>')
                if k == 0:
                    if e.tuplet in ("start", "stop"):
                        nots.append(f'<tuplet type="{e.tuplet}" bracket="{"yes" if e.bracket else "no"}"/>')
                    for s in e.slur:
                        nots.append(f'<slur type="{s}" number="1"/>')
                    if e.artic:
                        nots.append('<articulations>' + ''.join(f'<{a}/>' for a in e.artic) + '</articulations>')
                    if e.trill or e.mordent:
                        nots.append('<ornaments>' + ('<trill-mark/>' if e.trill else '')
                                    + (f'<{e.mordent}/>' if e.mordent else '') + '</ornaments>')
                    if e.fermata:
                        nots.append('<fermata type="upright"/>')
                if nots:
                    parts.append('<notations>' + ''.join(nots) + '</notations>')
                if k == 0 and e.lyric:
                    parts.append(f'<lyric number="1"><syllabic>single</syllabic><text>{e.lyric}</text></lyric>')
                if k == 0 and e.lyric2:
                    parts.append(f'<lyric number="2"><syllabic>single</syllabic><text>{e.lyric2}</text></lyric>')
                parts.append('</note>')
                out.append(''.join(parts))

    def pitch_xml(self, p, cur):
        """The pitch element and the accidental to print (None where the
        staff's alteration in force for the step and octave is the pitch's)."""
        acc = None
        if p.alter != cur.get(p.d, key_alter(self.fifths, p.step)):
            acc = {-2: "flat-flat", -1: "flat", 0: "natural", 1: "sharp", 2: "double-sharp"}[p.alter]
            cur[p.d] = p.alter
        alter = f'<alter>{p.alter}</alter>' if p.alter else ''
        return f'<pitch><step>{p.step}</step>{alter}<octave>{p.octave}</octave></pitch>', acc


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--seed", type=int, required=True)
    ap.add_argument("--kind", choices=KINDS, required=True)
    ap.add_argument("--out-xml", required=True)
    ap.add_argument("--out-truth", required=True)
    args = ap.parse_args()
    gen = Generator(args.seed, args.kind)
    gen.build()
    with open(args.out_xml, "w", encoding="utf-8") as f:
        f.write(gen.musicxml())
    with open(args.out_truth, "w", encoding="utf-8") as f:
        json.dump(gen.truth(), f, indent=1, sort_keys=True)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
