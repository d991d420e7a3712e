"""The old-plate style: pieces of old editions (running sixteenths over
ledger lines, mordents and trills, clef changes inside a system; keyboard
studies and single-line parts) engraved by LilyPond with the look of
nineteenth-century plates: small oval heads against the line spacing, heavy
beams and stems, thin staff lines; pagevariants --plate then breaks the
staff lines here and there as a worn plate prints them.
"""

PLATE_KINDS = ("study", "solo")

LAYOUT = r"""
\layout {
  \context { \Staff
    \override StaffSymbol.thickness = #0.55
  }
  \context { \Voice
    \override NoteHead.font-size = #-1.5
    \override Beam.beam-thickness = #0.62
    \override Stem.thickness = #1.1
  }
}
"""

STYLE = {"engraver": "lilypond", "staff_size": 20, "paper": "a4", "layout": LAYOUT, "plate": True}


def takes(style, kind):
    """Whether a piece of the kind is engraved in the style (a name of
    styles.STYLES): the pieces of old editions in a plate style only, and a
    plate style takes no others."""
    import styles
    return styles.STYLES[style].get("plate", False) == (kind in PLATE_KINDS)
