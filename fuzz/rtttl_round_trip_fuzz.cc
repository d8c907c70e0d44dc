// Bytes as a Warblet tune through warblet-convert's writer and back through
// its reader. The RTTTL written must have RTTTL's form and read back with
// no approximation unless the writer made one; where it reported nothing,
// the tune read
// back must sound as the original does, tone by tone (tempo, every length in
// ms, every whole-hertz pitch). Every report points at its token. A tune
// that cannot be written (tempo 0) names its header.
#include <cstddef>
#include <cstdint>

#include "fuzz/rtttl_support.h"
#include "tune/rtttl_reader.h"
#include "tune/rtttl_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace warblet;
  const Text source = decodeTuneBytes(data, size);
  for (const int32_t offset : {0, -1}) {
    FakeRandom random;
    random.values = {static_cast<int32_t>(125 + size % 116)};
    ReportCheck reports(source);
    const ApproximationSink sink = [&](const Approximation& approximation) {
      reports(approximation);
    };
    const ConvertedTune rtttl =
        convertWarbletToRtttl(source, "fuzz", offset, random, sink);
    require(rtttl.approximations == reports.count);
    if (!rtttl.converted) {
      reports.check(rtttl.problem.position, rtttl.problem.token);
      continue;
    }
    const Text written = textFromAscii(rtttl.text);
    require(looksLikeRtttl(written));
    int64_t backReports = 0;
    const ConvertedTune back = convertRtttlToWarblet(
        written, offset, [&](const Approximation&) { ++backReports; });
    require(back.converted && back.approximations == backReports);
    // Only what was reported on the way there can be reported on the way
    // back (a split note of which a piece lasts no time at the tempo).
    require(back.approximations == 0 || rtttl.approximations > 0);
    if (rtttl.approximations == 0) {
      require(soundOf(normaliseTuneText(textFromAscii(back.text))) ==
              soundOf(normaliseTuneText(source)));
    }
  }
  return 0;
}
