\version "2.24.0"
\paper { indent = 0 paper-width = 200\mm paper-height = 60\mm }
\header { tagline = ##f }
\score {
  \new Staff \relative c'' {
    \time 4/4
    c4\trill d e2 | f4 e d2\trill | c4 b\trill a2 | g1\trill |
  }
  \layout {}
}
