#!/usr/bin/env python3
"""Writes the MusicXML of the engraved test pages: pages.py octaves|alto|changes OUT.xml

octaves: five staves, one octave clef each (treble with an 8 under and over
it, bass with an 8 under and over it) and a plain treble clef, a plain clef
(an octave clef on the last staff) inside bar 3 and the octave clef again
from bar 5 on.
alto: an alto clef and a treble staff, quarters and eighths with staccatos.
changes: a treble staff over a bass staff whose clef changes to treble inside
bar 2 and back to bass inside bar 3 before an eighth rest, as a piano's left
hand does.
"""
import sys

DIVISIONS = 4
TYPES = {1: ("whole", 16), 2: ("half", 8), 4: ("quarter", 4), 8: ("eighth", 2)}


def clef(sign, line, octave=0):
    change = f"<clef-octave-change>{octave}</clef-octave-change>" if octave else ""
    return f"<clef><sign>{sign}</sign><line>{line}</line>{change}</clef>"


def note(token):
    """'C4/4' a quarter C4, a trailing '.' a staccato; 'R/8' an eighth rest."""
    staccato = token.endswith(".")
    pitch, kind = token.rstrip(".").split("/")
    name, duration = TYPES[int(kind)]
    if pitch == "R":
        return f"<note><rest/><duration>{duration}</duration><type>{name}</type></note>"
    marks = "<notations><articulations><staccato/></articulations></notations>" if staccato else ""
    return (f"<note><pitch><step>{pitch[0]}</step><octave>{pitch[-1]}</octave></pitch>"
            f"<duration>{duration}</duration><type>{name}</type>{marks}</note>")


def shifted(bars, octaves):
    out = []
    for bar in bars:
        row = []
        for token in bar:
            pitch, rest = token.split("/", 1)
            row.append(f"{pitch[:-1]}{int(pitch[-1]) + octaves}/{rest}")
        out.append(row)
    return out


def score(parts):
    """parts: (first clef, bars, {bar index: (note index, clef)})."""
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN" '
           '"http://www.musicxml.org/dtds/partwise.dtd">',
           '<score-partwise version="3.1"><part-list>']
    for i in range(len(parts)):
        out.append(f'<score-part id="P{i + 1}"><part-name print-object="no">P{i + 1}</part-name></score-part>')
    out.append("</part-list>")
    for i, (first, bars, changes) in enumerate(parts):
        out.append(f'<part id="P{i + 1}">')
        for b, bar in enumerate(bars):
            out.append(f'<measure number="{b + 1}">')
            if b == 0:
                out.append(f"<attributes><divisions>{DIVISIONS}</divisions><key><fifths>0</fifths></key>"
                           f"<time><beats>4</beats><beat-type>4</beat-type></time>{first}</attributes>")
            for n, token in enumerate(bar):
                if b in changes and changes[b][0] == n:
                    out.append(f"<attributes>{changes[b][1]}</attributes>")
                out.append(note(token))
            if b == len(bars) - 1:
                out.append('<barline location="right"><bar-style>light-heavy</bar-style></barline>')
            out.append("</measure>")
        out.append("</part>")
    out.append("</score-partwise>")
    return "\n".join(out) + "\n"


def octaves():
    rising = [["C4/4", "D4/4", "E4/4", "F4/4"], ["G4/4", "A4/4", "B4/4", "C5/4"]]
    treble = [rising[b % 2] for b in range(6)]
    bass = shifted(treble, -1)
    staves = [
        (clef("G", 2, -1), shifted(treble, -1), clef("G", 2), clef("G", 2, -1)),
        (clef("G", 2, 1), shifted(treble, 1), clef("G", 2), clef("G", 2, 1)),
        (clef("F", 4, -1), shifted(bass, -1), clef("F", 4), clef("F", 4, -1)),
        (clef("F", 4, 1), shifted(bass, 1), clef("F", 4), clef("F", 4, 1)),
        (clef("G", 2), treble, clef("G", 2, -1), clef("F", 4, 1)),
    ]
    return score([(first, bars, {2: (2, inside), 4: (0, again)}) for first, bars, inside, again in staves])


def alto():
    pattern = [["C4/4.", "D4/4.", "E4/4.", "F4/4."],
               ["G4/8.", "A4/8.", "B4/8.", "C5/8.", "B4/4.", "A4/4."],
               ["D4/4", "C4/4.", "B3/4.", "C4/4"]]
    bars = [pattern[b % 3] for b in range(9)]
    return score([(clef("C", 3), bars, {}), (clef("G", 2), shifted(bars, 1), {})])


def changes():
    upper = [["E5/4", "D5/4", "C5/4", "B4/4"], ["A4/4", "B4/4", "C5/4", "D5/4"]]
    lower = [["C3/4", "D3/4", "E3/4", "F3/4"], ["G3/4", "A3/4", "C5/4", "D5/4"],
             ["E4/4", "F4/4", "R/8", "G2/8", "A2/8", "B2/8"], ["B2/4", "C3/4", "D3/4", "E3/4"]]
    bars = len(lower) * 2
    return score([(clef("G", 2), [upper[b % 2] for b in range(bars)], {}),
                  (clef("F", 4), [lower[b % len(lower)] for b in range(bars)],
                   {1: (2, clef("G", 2)), 2: (2, clef("F", 4)), 5: (2, clef("G", 2)), 6: (2, clef("F", 4))})])


if __name__ == "__main__":
    pieces = {"octaves": octaves, "alto": alto, "changes": changes}
    if len(sys.argv) != 3 or sys.argv[1] not in pieces:
        sys.exit("usage: pages.py octaves|alto|changes OUT.xml")
    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write(pieces[sys.argv[1]]())
