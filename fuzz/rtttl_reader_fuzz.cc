// Bytes through the RTTTL reader, as warblet-convert and warblet-wav read
// them (decoded as a tune file, at three octave offsets): a Warblet tune or
// a problem, never a crash or a hang. A problem names a place and a
// message; reports point at their tokens in source order; a tune written is
// ASCII in lines of at most 72 columns, a positive tempo and only notes the
// player plays, and converts back to RTTTL. The rule that tells RTTTL from
// Warblet's notation takes the same bytes. See docs/robustness.md.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/rtttl_support.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_recognition.h"
#include "tune/rtttl_writer.h"

namespace warblet {
namespace {

void checkWarbletText(const std::string& text) {
  require(!text.empty() && text.back() == '\n');
  size_t column = 0;
  for (const char c : text) {
    require(static_cast<unsigned char>(c) < 0x80);
    column = c == '\n' ? 0 : column + 1;
    require(column <= 72);
  }
  require(text.compare(0, 6, "TEMPO=") == 0);
  const Text normalised = normaliseTuneText(textFromAscii(text));
  // A tune without notes is its tempo and a pause of no length.
  require(normalised.find(u' ') != Text::npos);
  const std::vector<std::pair<int32_t, double>> sound = soundOf(normalised);
  require(sound[0].first > 0);
  for (size_t i = 1; i < sound.size(); ++i) require(sound[i].second >= 0.0);

  FakeRandom random;
  require(convertWarbletToRtttl(textFromAscii(text), "fuzz", 0, random, nullptr)
              .converted);
}

void readAs(TextView source, int32_t octaveOffset) {
  ReportCheck reports(source);
  const ApproximationSink sink = [&](const Approximation& approximation) {
    reports(approximation);
  };
  const ConvertedTune tune = convertRtttlToWarblet(source, octaveOffset, sink);
  require(tune.approximations == reports.count);
  if (!tune.converted) {
    require(!tune.problem.message.empty());
    require(tune.problem.position.line >= 1 &&
            tune.problem.position.column >= 1);
    return;
  }
  checkWarbletText(tune.text);
}

// The rule that decides whether a text is RTTTL: a text it takes for RTTTL
// has RTTTL's form and converts, to the very text the reader writes, or
// fails to as the reader does (an RTTTL fault); a
// reason to read it as Warblet's notation is given only for a text of
// RTTTL's form, at a place in it.
void recognise(TextView source, TextView normalised, int32_t octaveOffset) {
  const RtttlRecognition recognition =
      recogniseRtttl(source, normalised, octaveOffset);
  const bool hasForm = looksLikeRtttl(source);
  require(!(recognition.rtttl && recognition.whyWarblet));
  require(hasForm || (!recognition.rtttl && !recognition.whyWarblet));
  if (recognition.rtttl) {
    // RTTTL, or RTTTL with a fault (by its whole header): the reader's own
    // text, or its own problem.
    const ConvertedTune read =
        convertRtttlToWarblet(source, octaveOffset, nullptr);
    require(recognition.reading.converted == read.converted);
    require(recognition.reading.text == read.text);
    if (!read.converted) {
      require(recognition.reading.problem.position == read.problem.position &&
              !read.problem.message.empty());
    }
  }
  if (recognition.whyWarblet) {
    require(!recognition.whyWarblet->message.empty());
    require(recognition.whyWarblet->position.line >= 1 &&
            recognition.whyWarblet->position.column >= 1);
  }
}

}  // namespace
}  // namespace warblet

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  const Text source = decodeTuneBytes(data, size);
  const Text normalised = normaliseTuneText(source);
  for (const int32_t offset : {0, kLowestOctaveOffset, kHighestOctaveOffset}) {
    readAs(source, offset);
    recognise(source, normalised, offset);
  }
  return 0;
}
