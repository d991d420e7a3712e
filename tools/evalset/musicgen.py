#!/usr/bin/env python3
"""Generates one piece of music from a seed: a MusicXML file for the engravers
and a truth JSON written from the generator's own data (not read back from
the MusicXML).

    musicgen.py --seed N --kind KIND --out-xml FILE --out-truth FILE

Kinds: chorale2 (four voices on two staves), chorale4 (four voices on four
staves), piano (two staves), quartet (four string parts), and the pieces of
old editions: study (a keyboard study, running sixteenths in the right hand)
and solo (one instrument's part in running sixteenths). Every piece is sized
to fit on one page; the truth lists its measures as page 1.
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
KINDS = ("chorale2", "chorale4", "piano", "quartet", "study", "solo")
RUN_KINDS = ("study", "solo")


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
    def __init__(self, name, clefs):
        self.name = name
        self.clefs = clefs          # initial clef per staff
        self.voices = []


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
        bars = {"chorale2": 12, "chorale4": 8, "piano": 14, "quartet": 8, "study": 12, "solo": 16}[kind]
        if self.length <= F(3, 2):
            bars += 4
        self.nbars = bars + (1 if self.pickup else 0)
        self.title = f"{rng.choice(NAME_WORDS)} No. {rng.randint(1, 40)}"
        self.composer = rng.choice(COMPOSERS)
        self.tempo_word = rng.choice(TEMPO_WORDS)
        self.use_dynamics = rng.random() < 0.6
        self.use_artic = rng.random() < 0.6
        self.use_trill = rng.random() < 0.35
        self.progression = self.make_progression()
        self.parts = []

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
                low, high = voice.low, voice.high
                for n, (cb, con, clef, lo, hi) in enumerate(clef_plan or []):
                    if (bar, pos) >= (cb, con):
                        low, high = lo, hi
                        if n not in applied:
                            ev.clef_before = clef
                            applied.add(n)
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

    def decorate(self, voice, melody):
        """Ties, slurs, articulations, grace notes, a trill, dynamics."""
        rng = self.rng
        notes = [(b, e) for b, evs in enumerate(voice.measures) for e in evs]
        # Ties over the barline: the next bar's first note takes the pitch.
        for b in range(len(voice.measures) - 1):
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
        for b, e in notes:
            if (b > 0 and e.onset == 0 and not e.rest and not e.tie_stop and len(e.pitches) == 1
                    and rng.random() < 0.08):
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
                low, high = voice.low, voice.high
                for n, (cb, con, clef, lo, hi) in enumerate(clef_plan or []):
                    if (bar, pos) >= (cb, con):
                        low, high = lo, hi
                        if n not in applied:
                            ev.clef_before = clef
                            applied.add(n)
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
                        sym["lyrics"] += e.lyric is not None
            events.sort(key=lambda x: (x["staff"], x["voice"], F(x["onset"]), not x["grace"]))
            num, den = self.time
            measures.append({"index": bar, "number": bar if self.pickup else bar + 1, "time": f"{num}/{den}",
                             "key": self.fifths, "pickup": self.pickup and bar == 0,
                             "length": frac(self.bar_length(bar)), "events": events})
        texts = [self.title, self.composer, self.tempo_word] + [p.name for p in self.parts]
        return {"kind": self.kind, "seed": self.seed, "staves": nstaves,
                "pages": [{"page": 1, "measures": list(range(self.nbars))}],
                "measures": measures, "symbols": sym, "texts": texts}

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
            out.append(f'    <score-part id="P{i + 1}"><part-name>{escape(p.name)}</part-name></score-part>')
        out.append('  </part-list>')
        num, den = self.time
        for i, p in enumerate(self.parts):
            out.append(f'  <part id="P{i + 1}">')
            for bar in range(self.nbars):
                length = self.bar_length(bar)
                implicit = ' implicit="yes"' if self.pickup and bar == 0 else ''
                number = bar if self.pickup else bar + 1
                out.append(f'    <measure number="{number}"{implicit}>')
                if bar == 0:
                    out.append(f'      <attributes><divisions>{DIVISIONS}</divisions>'
                               f'<key><fifths>{self.fifths}</fifths><mode>major</mode></key>'
                               f'<time><beats>{num}</beats><beat-type>{den}</beat-type></time>')
                    if len(p.clefs) > 1:
                        out.append(f'        <staves>{len(p.clefs)}</staves>')
                    for s, c in enumerate(p.clefs):
                        out.append('        ' + self.clef_xml(s + 1, c))
                    out.append('      </attributes>')
                    if i == 0:
                        out.append('      <direction placement="above"><direction-type>'
                                   f'<words font-weight="bold">{self.tempo_word}</words></direction-type></direction>')
                first = True
                for v in p.voices:
                    if not first:
                        out.append(f'      <backup><duration>{int(length * DIVISIONS)}</duration></backup>')
                    first = False
                    self.voice_xml(out, p, v, v.measures[bar], bar)
                if bar == self.nbars - 1:
                    out.append('      <barline location="right"><bar-style>light-heavy</bar-style></barline>')
                out.append('    </measure>')
            out.append('  </part>')
        out.append('</score-partwise>')
        return "\n".join(out) + "\n"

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
                if v.stem:
                    parts.append(f'<stem>{v.stem}</stem>')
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
                        nots.append(f'<tuplet type="{e.tuplet}" bracket="no"/>')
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
