\version "2.24.0"
\paper { indent = 0 paper-width = 200\mm paper-height = 75\mm }
\header { tagline = ##f }
\score {
  <<
  \new Voice = "s" \relative c'' {
    \time 4/4
    g4\p a b c | d2 c4 b | a4 g\f a b | c1 |
    e4 d c b | a2\p g4 a | b4 c d e | c1 |
  }
  \new Lyrics \lyricsto "s" {
    Praise the Lord, up -- on the hap -- py hill,
    sleep -- ing spi -- rits, pa -- tient prayer, keep peace.
  }
  \new Lyrics \lyricsto "s" {
    Pipe and play, ye peo -- ple of the hope -- ful plain,
    stop the tramp -- ling, sup -- ply the pen.
  }
  >>
  \layout {}
}
