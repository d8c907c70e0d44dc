\version "2.24.0"
\header { title = "Early One Morning" }
melody = \relative c'' { \key g \major \time 4/4
  g4 g8 a b4 b | c8 b a g a4 d, | g4 g8 a b4 c8 d | c4 b a2 |
  d4 d8 c b4 a | g8 fis e fis g4 d | e g fis a | g1 \bar "|." }
harmonies = \chordmode { g1 | c2 d | g1 | a2:m d | g1 | e2:m d | c d | g1 }
bassline = \relative c { \clef bass \key g \major
  g4 d' g, d' | c g d' a | g d' g, d' | a e' d a |
  g d' g, d' | e b d a | c g d' a | g d g,2 }
\score {
  <<
    \new ChordNames \with { midiInstrument = "acoustic guitar (nylon)" } \harmonies
    \new Staff \with { midiInstrument = "flute" } \melody
    \new Staff \with { midiInstrument = "acoustic bass" } \bassline
  >>
  \midi { \tempo 4 = 104 }
}
