#include "tune/rtttl_recognition.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tune/tune_text.h"

namespace warblet {
namespace {

struct Recognised {
  bool rtttl;
  std::string why;  // describeProblem of whyWarblet, or "" without one
};

Recognised recognise(const std::string& bytes) {
  const Text source = decodeTuneBytes(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  const RtttlRecognition recognition =
      recogniseRtttl(source, normaliseTuneText(source), 0);
  EXPECT_FALSE(recognition.rtttl && recognition.whyWarblet) << bytes;
  // An RTTTL fault tells its problem in place of the reason.
  if (recognition.rtttl && !recognition.reading.converted) {
    return {true, "RTTTL fault: " + utf8FromText(describeProblem(
                                        recognition.reading.problem))};
  }
  return {recognition.rtttl,
          recognition.whyWarblet
              ? utf8FromText(describeProblem(*recognition.whyWarblet))
              : ""};
}

// Each clause of the rule, with what is said where RTTTL's form did not
// make the text RTTTL.
TEST(RtttlRecognitionTest, EveryClauseOfTheRule) {
  struct Case {
    const char* text;
    bool rtttl;
    const char* why;
  };
  const Case cases[] = {
      // RTTTL that the player reads with wrong notes.
      {"Beep Song:d=8,o=5,b=160:c,e,g,4c6,p", true, ""},
      {"x::", true, ""},
      {"s:d=4,o=5,b=100:", true, ""},
      // No RTTTL form: nothing is said.
      {"4C2 8D2 4H", false, ""},
      {"name\nx:d=4:e", false, ""},
      {"", false, ""},
      // The player reads it cleanly.
      {"TEMPO=120 4C2 8D2 4E2 ::4G2", false,
       "1:1: it has RTTTL's form, but the player reads it without a wrong "
       "note (--from rtttl reads it as RTTTL)"},
      {"4C2:b=1:8D2", false,
       "1:1: it has RTTTL's form, but the player reads it without a wrong "
       "note (--from rtttl reads it as RTTTL)"},
      // ... but only through notes made of RTTTL's pieces.
      {"d=4,o=5,b=100:c,e", true, ""},
      {":d=4,o=5,b=90:c,d", true, ""},
      {"A:d=4,b=90:e", true, ""},
      {"E:d=16,o=6,b=125:c,c7", true, ""},
      {"  E :d=16,b=125: c , c7\r\n", true, ""},
      // The RTTTL reading fails.
      {"U2 - Pride:Tempo=112:8b, 4b, 4b, 8#c1, 4e2", false,
       "1:34: '8#c1': not an RTTTL note: a note is "
       "[duration]letter[#][.][octave][.], the letter a to g, h or p"},
      {"x:d=4:e,\n9e", true,
       "RTTTL fault: 2:1: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      // RTTTL's whole header makes a fault in the notes an RTTTL fault;
      // any other control, a blank name, no control or Warblet's header
      // leave it Warblet's notation.
      {"x:d=4,o=5,b=100:9e", true,
       "RTTTL fault: 1:17: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      {"Tune : D = 8 , B=90 :\r\n c, 9e", true,
       "RTTTL fault: 2:5: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      {"x:d=4,l=1:9e", false, "1:11: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      {" :d=4:9e", false, "1:7: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      {"x::9e", false, "1:4: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      {"TEMPO=90 4C2 x:d=4:9e", false,
       "1:20: '9e': a duration is 1, 2, 4, 8, 16 or 32"},
      // Warblet's tempo.
      {"TEMPO=120 4C2 ::", false,
       "1:1: it begins with Warblet's tempo header, TEMPO="},
      {"tempo = 90 x:d=4:e", false,
       "1:1: it begins with Warblet's tempo header, TEMPO="},
      {"Walk:Tempo=96:4c2, 8e2, 2c2", false,
       "1:6: 'Tempo=96': a tempo of Warblet's notation; RTTTL's tempo is b"},
      {"Walk:d=4, TEMPO = 96 ,b=9:c", false,
       "1:11: 'TEMPO=96': a tempo of Warblet's notation; RTTTL's tempo is b"},
      {"Walk:tempos=96:c", true, ""},  // an unknown control, ignored
      // RTTTL would drop notes the player sounds.
      {"4C2 8E2 8G2 ::", false,
       "1:15: as RTTTL it has 0 notes, fewer than the 3 the player sounds"},
      {"4C2 4D2 x:d=4:e", false,
       "1:15: as RTTTL it has 1 note, fewer than the 2 the player sounds"},
      {"4C2 x:d=4:e", true, ""},
      // Each place is the first unit of what it names, past the blanks
      // before it.
      {"4C2 4D2 x:d=4,o=5: e", false,
       "1:20: as RTTTL it has 1 note, fewer than the 2 the player sounds"},
      {"4C2 4D2 x:d=4:\n\t e", false,
       "2:3: as RTTTL it has 1 note, fewer than the 2 the player sounds"},
      {"  TEMPO=120 4C2 ::4G2", false,
       "1:3: it has RTTTL's form, but the player reads it without a wrong "
       "note (--from rtttl reads it as RTTTL)"},
      {"\t TEMPO=120 4C2 ::", false,
       "1:3: it begins with Warblet's tempo header, TEMPO="},
  };
  for (const Case& c : cases) {
    const Recognised recognised = recognise(c.text);
    EXPECT_EQ(recognised.rtttl, c.rtttl) << c.text;
    EXPECT_EQ(recognised.why, c.why) << c.text;
  }
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), {}};
}

// The kept corpus of real-looking tunes: every ".rtttl" file is RTTTL,
// every ".txt" file Warblet's notation (most of them in the form that tune
// sites publish: "Name:Tempo=112:8b, 4b, ..."), and each of those with
// RTTTL's form says why it is not RTTTL.
TEST(RtttlRecognitionTest, TheCorpusOfRealTunes) {
  const std::filesystem::path folder =
      std::filesystem::path(WARBLET_SOURCE_DIR) / "tests/tunes/recognition";
  int rtttl = 0;
  int warblet = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string bytes = readFile(entry.path());
    const bool expectRtttl = entry.path().extension() == ".rtttl";
    const Recognised recognised = recognise(bytes);
    EXPECT_EQ(recognised.rtttl, expectRtttl) << entry.path();
    const bool hasForm = looksLikeRtttl(textFromUtf8(bytes));
    EXPECT_EQ(!recognised.why.empty(), hasForm && !expectRtttl) << entry.path();
    ++(expectRtttl ? rtttl : warblet);
  }
  EXPECT_GE(rtttl, 10);
  EXPECT_GE(warblet, 10);
}

}  // namespace
}  // namespace warblet
