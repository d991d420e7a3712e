\version "2.24.0"
\paper { indent = 0 paper-width = 200\mm paper-height = 75\mm }
\header { tagline = ##f }
\score {
  \new Staff \relative c'' {
    \omit TupletBracket
    \time 4/4
    \tuplet 3/2 { c8 d e } \tuplet 3/2 { f g a } c4 c |
    \tuplet 3/2 { e,8 f g } c4 \tuplet 3/2 { a8 g f } e4 |
    \tuplet 3/2 { c'8 b a } \tuplet 3/2 { g f e } d2 |
    \tuplet 3/2 { c16 d e } \tuplet 3/2 { f g a } b8 c4. c4 |
    \tuplet 3/2 { g8 a b } \tuplet 3/2 { c, d e } f2 |
    \tuplet 3/2 { d8 e f } \tuplet 3/2 { g a b } c2 |
  }
  \layout {}
}
