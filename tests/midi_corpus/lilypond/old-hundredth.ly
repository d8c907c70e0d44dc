\version "2.24.0"
\header { title = "Old Hundredth" }
global = { \key g \major \time 4/4 }
soprano = \relative c'' { \global g2 g4 fis e d g a b2 b \bar "|." }
alto = \relative c' { \global d2 d4 d c b d d d2 d }
tenor = \relative c' { \global b2 b4 a g g g fis g2 g }
bass = \relative c { \global g2 g4 d e g b, d g2 g }
\score {
  \new ChoirStaff <<
    \new Staff << \new Voice = "s" { \voiceOne \soprano } \new Voice = "a" { \voiceTwo \alto } >>
    \new Staff << \clef bass \new Voice = "t" { \voiceOne \tenor } \new Voice = "b" { \voiceTwo \bass } >>
  >>
  \midi { \tempo 4 = 90 }
}
