\version "2.24.0"
\header { title = "Minuet with an Alberti bass" }
\score {
  \new PianoStaff <<
    \new Staff \relative c'' { \key c \major \time 4/4
      e2 g4 e | d2 c | e4 f g a | g1 | c,2 e4 c | b2 a | g4 a b d | c1 \bar "|." }
    \new Staff \relative c { \clef bass \key c \major \time 4/4
      c8 g' e g c, g' e g | b, g' d g c, g' e g | c, a' f a c, g' e g | b, g' d g b, g' d g |
      c,8 g' e g c, g' e g | d a' f a c, a' e a | b, g' d g f, g' d g | c, g' e g c,2 }
  >>
  \midi { \tempo 4 = 100 }
}
