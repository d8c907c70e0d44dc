\version "2.24.0"
\header { title = "Tallis's Canon" }
global = { \key g \major \time 4/4 }
soprano = \relative c'' { \global g4 g fis g g a b2 b4 b a a g1 }
alto = \relative c' { \global d8 e d4 d d e fis g8 a g2 g8 fis e4 fis g d1 }
tenor = \relative c' { \global b4 b a b c c d2 d4 d d c b1 }
bass = \relative c { \global g8 a b4 d g, c a g8 a b2 g4 d' d, g1 }
\score {
  <<
    \new Staff \with { midiInstrument = "choir aahs" } { \soprano }
    \new Staff \with { midiInstrument = "choir aahs" } { \alto }
    \new Staff \with { midiInstrument = "choir aahs" } { \clef "treble_8" \tenor }
    \new Staff \with { midiInstrument = "choir aahs" } { \clef bass \bass }
  >>
  \midi { \tempo 4 = 76 }
}
