/*
 * Reads a Standard MIDI File held in memory into a record of its tracks, tempos and meters.
 * readSmf() checks the header chunk, then goes from chunk to chunk, and readTrack() runs an
 * SmfTrackWalk over the events of each track chunk it meets. The walk hands out one event a call
 * and carries the tick, the running status and the first fault between calls. A fault is told with
 * its byte offset in the whole file and ends the reading. The exception is a file that stops
 * early: what was read up to there is kept, and `shortEnd` says where it broke off.
 */
#include "tune/smf_file.h"

#include <algorithm>
#include <cstdio>

namespace warblet {
namespace {

constexpr size_t kHeaderBytes = 14;  // "MThd", the length, 6 bytes of it
constexpr size_t kChunkHeaderBytes = 8;
constexpr size_t kLongestName = 40;
constexpr uint8_t kMetaTrackName = 0x03;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaSetTempo = 0x51;
constexpr uint8_t kMetaTimeSignature = 0x58;
constexpr int kLongestDenominatorPower = 6;  // a sixty-fourth

// The caller must have checked that the bytes are there, and `size` may be 4 at most, as a fifth
// byte would push the first out of the value. The cast matters where char is signed: 0xE0 would
// otherwise widen to a negative number and set all the higher bits. The bytes 01 E0 give 1 * 256 +
// 224 = 480.
uint32_t bigEndian(std::string_view bytes, size_t offset, size_t size) {
  uint32_t value = 0;
  for (size_t i = 0; i < size; ++i) {
    value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
  }
  return value;
}

std::string hexByte(uint8_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// `read` keeps its default here, which is how readSmf() tells a refusal from a header that was
// read.
SmfReading refused(size_t offset, std::string message) {
  SmfReading reading;
  reading.problem = {static_cast<int64_t>(offset), std::move(message)};
  return reading;
}

// Bytes outside printable ASCII are dropped, so a name with none comes out empty. The limit counts
// the characters kept, not the bytes looked at.
std::string printableName(std::string_view data) {
  std::string name;
  for (const char c : data) {
    if (name.size() == kLongestName) break;
    if (c >= ' ' && c <= '~') name += c;
  }
  return name;
}

// Reads the header chunk into `file`; the offset of the first chunk after
// it, or a refusal.
SmfReading readHeader(std::string_view bytes, size_t& next) {
  // The size is tested first, as the reads at fixed offsets below, up to byte 13, rely on it.
  if (bytes.size() < kHeaderBytes || !looksLikeSmf(bytes)) {
    return refused(0,
                   "expected a MIDI file's header chunk, \"MThd\" and 10 "
                   "bytes more");
  }
  const uint32_t length = bigEndian(bytes, 4, 4);
  if (length < 6) {
    return refused(4, "expected a header length of 6 or more, found " +
                          std::to_string(length));
  }
  // At least 14 bytes are known to be there, so the subtraction cannot wrap. Passing this test
  // keeps `next` within the file, which readSmf() needs for its own subtractions.
  if (length > bytes.size() - 8) {
    return refused(4, "the header's length, " + std::to_string(length) +
                          " bytes, runs past the end of the file (" +
                          std::to_string(bytes.size()) + " bytes)");
  }
  SmfReading reading;
  SmfFile& file = reading.file;
  file.format = static_cast<int32_t>(bigEndian(bytes, 8, 2));
  if (file.format == 2) {
    return refused(8,
                   "format 2 (independent patterns) is not read: expected "
                   "format 0 or 1");
  }
  if (file.format > 2) {
    return refused(
        8, "expected format 0 or 1, found " + std::to_string(file.format));
  }
  if (bigEndian(bytes, 10, 2) == 0) {
    return refused(10, "expected one track or more, found none");
  }
  const uint32_t division = bigEndian(bytes, 12, 2);
  // With the top bit set, the high byte is the frame rate as a negative number in two's
  // complement: 0xE7 is 231, and 256 - 231 = 25 frames a second.
  if ((division & 0x8000) != 0) {
    return refused(12,
                   "SMPTE time (" +
                       std::to_string(256 - static_cast<int>(division >> 8)) +
                       " frames a second) is not read: expected a division "
                       "in ticks a quarter note");
  }
  if (division == 0) {
    return refused(12,
                   "expected a division of 1 or more ticks a quarter note, "
                   "found 0");
  }
  file.division = static_cast<int32_t>(division);
  // The header's own length is followed, not the usual 6, so a longer header is accepted and its
  // further bytes are skipped.
  next = 8 + length;
  reading.read = true;
  return reading;
}

// Checks one track's events and takes from them what the file's record
// holds; false, with `problem` set, at the first fault.
// A track cut short by the end of the file ends after its last whole event.
bool readTrack(std::string_view bytes, SmfTrack& track, SmfFile& file,
               SmfProblem& problem, bool cutShort) {
  SmfTrackWalk walk(bytes, track.eventsBegin, track.eventsEnd);
  bool named = false;
  while (true) {
    const SmfStep step = walk.next();
    switch (step.kind) {
      case SmfStep::kFault:
        // Only running out of bytes is forgiven, and only in a track that the file's end cuts; a
        // wrong byte is still a fault there. `eventsEnd` is drawn back to the last whole event, so
        // that a later walk over this range does not meet the broken one.
        if (cutShort && walk.faultAtEnd()) {
          track.eventsEnd = walk.wholeEnd();
          track.endTick = walk.tick();
          return true;
        }
        problem = walk.fault();
        return false;
      // Reached by an End of Track event or by the bytes running out exactly between two events,
      // so a track without End of Track is accepted.
      case SmfStep::kEnd:
        track.endTick = walk.tick();
        return true;
      case SmfStep::kSysEx:
        break;
      case SmfStep::kChannel:
        // A note-on with velocity 0 is MIDI's other way to write a note-off, so it is not counted.
        // The low four bits are the channel, 0 to 15.
        if ((step.event.status & 0xF0) == 0x90 && step.event.data2 > 0) {
          ++track.notes[step.event.status & 0x0F];
        }
        break;
      case SmfStep::kMeta:
        // The first name event wins even when nothing printable is left of it, hence a flag and
        // not a test for an empty name.
        if (step.metaType == kMetaTrackName && !named) {
          track.name = printableName(step.data);
          named = true;
        } else if (step.metaType == kMetaSetTempo && step.data.size() >= 3) {
          // Microseconds a quarter note, in three bytes: 07 A1 20 is 500000, or 120 quarter notes
          // a minute. Tempos are taken from every track, so they are not yet in order of time
          // here.
          file.tempos.push_back(
              {step.event.tick, bigEndian(step.data, 0, 3), track.number});
        } else if (step.metaType == kMetaTimeSignature && track.number == 1 &&
                   step.data.size() >= 2 && step.data[0] != 0 &&
                   static_cast<uint8_t>(step.data[1]) <=
                       kLongestDenominatorPower) {
          // The denominator is stored as a power of two: the bytes 06 03 mean 6/8, as 1 << 3 is 8.
          // The test above keeps the shift to 6 at most.
          file.meters.push_back({step.event.tick,
                                 static_cast<uint8_t>(step.data[0]),
                                 1 << static_cast<uint8_t>(step.data[1])});
        }
        break;
    }
  }
}

}  // namespace

// Each byte gives seven bits, the highest first, and a set top bit says that another follows: 81
// 48 is 1 * 128 + 72 = 200. Four bytes hold at most 2^28 - 1. On false the fault is already
// stored, and the caller returns it through faulted().
bool SmfTrackWalk::quantity(uint32_t& value) {
  value = 0;
  const size_t begin = position_;
  for (int i = 0; i < 4; ++i) {
    if (position_ == end_) {
      endedAt(position_,
              "expected the rest of a variable-length quantity, "
              "found the end of the track");
      return false;
    }
    const uint8_t byte = static_cast<uint8_t>(bytes_[position_++]);
    value = value << 7 | (byte & 0x7F);
    if ((byte & 0x80) == 0) return true;
  }
  faultAt(begin, "expected a variable-length quantity of at most 4 bytes");
  return false;
}

// Marks a fault as a lack of bytes rather than a wrong byte, the distinction that readTrack() asks
// for in a track cut short.
SmfStep SmfTrackWalk::endedAt(size_t offset, std::string message) {
  SmfStep step = faultAt(offset, std::move(message));
  faultAtEnd_ = true;
  return step;
}

// Turns the fault that quantity() has just stored into a step, so it is only for use after
// quantity() returned false.
SmfStep SmfTrackWalk::faulted() {
  const bool atEnd = faultAtEnd_;
  SmfStep step = faultAt(fault_.offset, fault_.message);
  faultAtEnd_ = atEnd;
  return step;
}

// The walk is over after this: a further next() gives kEnd, not the fault again, so the caller
// must act on the fault step when it comes.
SmfStep SmfTrackWalk::faultAt(size_t offset, std::string message) {
  fault_ = {static_cast<int64_t>(offset), std::move(message)};
  ended_ = true;
  SmfStep step;
  step.kind = SmfStep::kFault;
  return step;
}

SmfStep SmfTrackWalk::next() {
  SmfStep step;
  if (ended_ || position_ == end_) {
    ended_ = true;
    return step;  // kEnd
  }
  const size_t eventBegin = position_;
  uint32_t delta = 0;
  if (!quantity(delta)) return faulted();
  tick_ += delta;
  // Tested after every addition; one delta is below 2^28, so the sum is caught soon after it
  // passes the limit.
  if (tick_ > kSmfLongestTicks) {
    return faultAt(eventBegin,
                   "the delta times sum past 2^31 - 1 ticks; expected a "
                   "shorter track");
  }
  step.event.tick = tick_;
  if (position_ == end_) {
    return endedAt(position_,
                   "expected an event after the delta time, found the end of "
                   "the track");
  }
  const size_t statusOffset = position_;
  uint8_t status = static_cast<uint8_t>(bytes_[position_]);
  // Running status: a byte below 0x80 is already the first data byte, so `position_` stays on it
  // for the loop below. After 90 3C 40, the bytes 00 3E 40 are a delta of 0 and another 0x90 event
  // with data 3E 40.
  if (status < 0x80) {
    if (status_ < 0) {
      return faultAt(statusOffset,
                     "expected a status byte, found " + hexByte(status) +
                         " (running status before any status byte)");
    }
    status = static_cast<uint8_t>(status_);
  } else {
    ++position_;
  }
  if (status < 0xF0) {
    // Only channel events are remembered, so running status goes on past a meta or SysEx event in
    // between.
    status_ = status;
    const int dataBytes = (status & 0xE0) == 0xC0 ? 1 : 2;  // Cn, Dn: one
    uint8_t data[2] = {0, 0};
    for (int i = 0; i < dataBytes; ++i) {
      if (position_ == end_) {
        return endedAt(position_,
                       "expected a data byte, found the end of the track");
      }
      data[i] = static_cast<uint8_t>(bytes_[position_]);
      if (data[i] >= 0x80) {
        return faultAt(position_, "expected a data byte (below 0x80), found " +
                                      hexByte(data[i]));
      }
      ++position_;
    }
    step.kind = SmfStep::kChannel;
    step.event.status = status;
    step.event.data1 = data[0];
    step.event.data2 = data[1];
    // Moved only once an event is complete, so after a fault it still marks the end of the last
    // whole one.
    wholeEnd_ = position_;
    return step;
  }
  if (status != 0xF0 && status != 0xF7 && status != 0xFF) {
    return faultAt(statusOffset, "expected a MIDI file event, found status " +
                                     hexByte(status));
  }
  if (status == 0xFF) {
    if (position_ == end_) {
      return endedAt(position_,
                     "expected a meta event's type, found the end of the "
                     "track");
    }
    step.metaType = static_cast<uint8_t>(bytes_[position_++]);
  }
  uint32_t length = 0;
  if (!quantity(length)) return faulted();
  // Compared with the bytes that remain, so that a huge length cannot overflow a sum with
  // `position_`.
  if (length > end_ - position_) {
    return endedAt(statusOffset,
                   std::string(status == 0xFF ? "a meta event's "
                                              : "a SysEx "
                                                "event's ") +
                       std::to_string(length) +
                       " bytes run past the end of the track; expected " +
                       std::to_string(end_ - position_) + " at most");
  }
  step.data = bytes_.substr(position_, length);
  position_ += length;
  wholeEnd_ = position_;
  step.kind = status == 0xFF ? SmfStep::kMeta : SmfStep::kSysEx;
  // Ends the walk even when bytes follow in the chunk; they are not read.
  if (status == 0xFF && step.metaType == kMetaEndOfTrack) {
    ended_ = true;
    step.kind = SmfStep::kEnd;
  }
  return step;
}

SmfReading readSmf(std::string_view bytes) {
  size_t position = 0;
  SmfReading reading = readHeader(bytes, position);
  if (!reading.read) return reading;
  // Cleared until every track has passed, since a track's fault returns this same reading with its
  // problem set.
  reading.read = false;
  SmfFile& file = reading.file;
  const uint32_t trackCount = bigEndian(bytes, 10, 2);
  // Only track chunks count towards the header's number. Other chunks are skipped by their length,
  // and whatever follows the last expected track is not looked at.
  while (file.tracks.size() < trackCount) {
    if (bytes.size() - position < kChunkHeaderBytes && !file.tracks.empty()) {
      file.shortEnd = {true, static_cast<int64_t>(bytes.size()),
                       file.tracks.back().number, 0, trackCount};
      break;
    }
    if (bytes.size() - position < kChunkHeaderBytes) {
      return refused(
          position, "expected track " + std::to_string(file.tracks.size() + 1) +
                        " of " + std::to_string(trackCount) +
                        " (a chunk of \"MTrk\" and its length), found the "
                        "end of the file");
    }
    const uint32_t length = bigEndian(bytes, position + 4, 4);
    const size_t begin = position + kChunkHeaderBytes;
    const bool isTrack = bytes.substr(position, 4) == "MTrk";
    const bool cutShort = length > bytes.size() - begin;
    if (cutShort && isTrack) {
      // The track being cut is not in the list yet, hence the size plus 1. The fourth value is the
      // number of bytes missing: a length of 100 with 60 bytes left gives 40.
      file.shortEnd = {true, static_cast<int64_t>(bytes.size()),
                       static_cast<int32_t>(file.tracks.size() + 1),
                       static_cast<int64_t>(length - (bytes.size() - begin)),
                       trackCount};
    } else if (cutShort && !file.tracks.empty()) {
      // The cut chunk is no track, so the last whole track is named and no track bytes are counted
      // as missing.
      file.shortEnd = {true, static_cast<int64_t>(bytes.size()),
                       file.tracks.back().number, 0, trackCount};
      break;
    } else if (cutShort) {
      return refused(position + 4,
                     "the chunk's length, " + std::to_string(length) +
                         " bytes, runs past the end of the file; expected " +
                         std::to_string(bytes.size() - begin) + " at most");
    }
    position = cutShort ? bytes.size() : begin + length;
    if (!isTrack) continue;
    SmfTrack track;
    track.number = static_cast<int32_t>(file.tracks.size() + 1);
    track.eventsBegin = begin;
    track.eventsEnd = position;
    if (!readTrack(bytes, track, file, reading.problem, cutShort)) {
      return reading;
    }
    file.tracks.push_back(std::move(track));
    // Another round would find no bytes left and overwrite `shortEnd`, losing the count of missing
    // bytes.
    if (cutShort) break;
  }
  // Tempos were gathered track by track. The sort is stable, so of two at the same tick the one
  // from the earlier track stays first. The meters need no sort, coming from track 1 alone, where
  // ticks never fall.
  std::stable_sort(
      file.tempos.begin(), file.tempos.end(),
      [](const SmfTempo& a, const SmfTempo& b) { return a.tick < b.tick; });
  reading.read = true;
  return reading;
}

}  // namespace warblet
