// The structure of a Standard MIDI File, read and checked in one pass into
// a plain record: the header (format 0 or 1, ticks a quarter note), each
// track's byte range, length in ticks, notes by channel and name, the Set
// Tempo events and the first track's time signatures. forEachChannelEvent()
// then visits a track's events again and cannot fail. A file that ends
// early is read as far as it is whole (SmfFile::shortEnd); any other fault
// is refused with its byte offset and what was expected. Linear in the
// file's size; nothing is reserved from what it claims. See docs/midi.md.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace warblet {

inline constexpr int64_t kSmfLongestTicks = (int64_t{1} << 31) - 1;
inline constexpr int64_t kSmfDefaultTempo = 500'000;  // 120 a minute

struct SmfTrack {
  int32_t number = 0;  // from 1, in file order
  size_t eventsBegin = 0;
  size_t eventsEnd = 0;
  int64_t endTick = 0;              // its End of Track's, or its last event's
  std::array<int64_t, 16> notes{};  // Note Ons (velocity above 0) a channel
  std::string name;  // its first name, printable ASCII, at most 40 characters
};

// A Set Tempo event of any track, in microseconds a quarter note.
struct SmfTempo {
  int64_t tick = 0;
  int64_t microseconds = 0;
  int32_t track = 0;  // its number
};

// A time signature of the first track: `numerator` beats of 1/denominator.
struct SmfMeter {
  int64_t tick = 0;
  int32_t numerator = 4;
  int32_t denominator = 4;
};

// Where a file that ends early ends: in a track (its chunk runs past the
// end of the file, `missingBytes` beyond it), or after the last whole track
// (`tracksCounted` by the header, more than the file holds).
struct SmfShortEnd {
  bool ended = false;
  int64_t offset = 0;  // the file's size
  int32_t track = 0;   // the last track read
  int64_t missingBytes = 0;
  int64_t tracksCounted = 0;
};

struct SmfFile {
  int32_t format = 0;
  int32_t division = 0;  // ticks a quarter note
  std::vector<SmfTrack> tracks;
  std::vector<SmfTempo> tempos;  // by tick; of one tick, in track order
  std::vector<SmfMeter> meters;  // by tick
  SmfShortEnd shortEnd;
};

struct SmfProblem {
  int64_t offset = 0;   // in the file's bytes
  std::string message;  // what was expected there
};

struct SmfReading {
  bool read = false;
  SmfFile file;
  SmfProblem problem;  // when not `read`
};

inline bool looksLikeSmf(std::string_view bytes) {
  return bytes.substr(0, 4) == "MThd";
}

SmfReading readSmf(std::string_view bytes);

// A note or other channel message, with its absolute tick.
struct SmfEvent {
  int64_t tick = 0;
  uint8_t status = 0;  // 0x80 to 0xEF
  uint8_t data1 = 0;
  uint8_t data2 = 0;  // 0 for a message of one data byte
};

// Calls visit(event) for every channel message of `track` (of a file that
// readSmf() read), in order.
template <typename Visit>
void forEachChannelEvent(std::string_view bytes, const SmfTrack& track,
                         Visit visit);

// What one step through a track finds (used by forEachChannelEvent).
struct SmfStep {
  enum Kind { kChannel, kMeta, kSysEx, kEnd, kFault } kind = kEnd;
  SmfEvent event;
  uint8_t metaType = 0;
  std::string_view data;  // a meta event's
};

// Walks the events of one track's bytes.
class SmfTrackWalk {
 public:
  SmfTrackWalk(std::string_view bytes, size_t begin, size_t end)
      : bytes_(bytes), position_(begin), end_(end), wholeEnd_(begin) {}

  SmfStep next();
  int64_t tick() const { return tick_; }
  const SmfProblem& fault() const { return fault_; }
  // Whether the fault is that the bytes ran out in the middle of an event,
  // and where the last whole event ended then.
  bool faultAtEnd() const { return faultAtEnd_; }
  size_t wholeEnd() const { return wholeEnd_; }

 private:
  bool quantity(uint32_t& value);
  SmfStep faultAt(size_t offset, std::string message);
  SmfStep endedAt(size_t offset, std::string message);
  SmfStep faulted();  // after quantity() failed

  std::string_view bytes_;
  size_t position_;
  size_t end_;
  int64_t tick_ = 0;
  int status_ = -1;  // running status; none before the first
  bool ended_ = false;
  SmfProblem fault_;
  bool faultAtEnd_ = false;
  size_t wholeEnd_;
};

template <typename Visit>
void forEachChannelEvent(std::string_view bytes, const SmfTrack& track,
                         Visit visit) {
  SmfTrackWalk walk(bytes, track.eventsBegin, track.eventsEnd);
  for (SmfStep step = walk.next();
       step.kind != SmfStep::kEnd && step.kind != SmfStep::kFault;
       step = walk.next()) {
    if (step.kind == SmfStep::kChannel) visit(step.event);
  }
}

}  // namespace warblet
