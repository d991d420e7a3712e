"""What a generated piece prints, for the writers of engraver input other
than MusicXML (abcwrite.py, mtxwrite.py): the accidental each head shows,
decided exactly as the MusicXML writer decides it, so that every engraver
prints the same marks the truth counts."""
from musicgen import STEPS, Pitch, key_alter


def grace_pitch(gen, e):
    """The grace note before e: a step above its first head, in the key."""
    d = e.pitches[0].d + 1
    return Pitch(d, key_alter(gen.fifths, STEPS[d % 7]))


def printed_accidentals(gen):
    """Per event (by id) the accidental its grace note shows and those of its
    heads in rising order ("sharp", "flat", "natural", "flat-flat",
    "double-sharp" or None): the MusicXML writer's decisions, taken in its
    order (part, bar, voice, event), a tied-to head showing none."""
    shown = {}
    for part in gen.parts:
        for bar in range(gen.nbars):
            state = {}
            for v in part.voices:
                cur = state.setdefault(v.staff, {})
                for e in v.measures[bar]:
                    grace = None
                    if e.grace:
                        g = grace_pitch(gen, e)
                        grace = gen.pitch_xml(g, cur)[1]
                    heads = []
                    if not e.rest:
                        for p in sorted(e.pitches, key=lambda q: q.d):
                            acc = gen.pitch_xml(p, cur)[1]
                            heads.append(None if e.tie_stop else acc)
                    shown[id(e)] = (grace, heads)
    return shown
