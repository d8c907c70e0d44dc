/*
 * Stores the sounding tones of a tune as a compact byte code and reads them back in order. addTone
 * finds or adds the tone's kind in a hash table, then writes its number and the silence before it;
 * tonesFrom picks a mark by binary search, and Reader::next decodes from there. Writer and reader
 * each track the end of the last sounding tone, and both must handle the numbers in the same
 * order.
 */
#include "synth/tone_plan.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace warblet {
namespace {

// A tone's code: (kind number << 1 | 1 when silence comes before it) as a
// variable-length number, then the silence's frames, then, for the kind
// number kMaxToneKinds, the kind itself: frames, the pitch's 64 bits and
// the amplitude (zigzag).
constexpr uint64_t kGapFlag = 1;

// Seven bits a byte, lowest first, the top bit set while more follow: 300 becomes AC 02.
void appendNumber(std::vector<uint8_t>& code, uint64_t value) {
  while (value >= 0x80) {
    code.push_back(static_cast<uint8_t>(value | 0x80));
    value >>= 7;
  }
  code.push_back(static_cast<uint8_t>(value));
}

uint64_t readNumber(const uint8_t* code, size_t& offset) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = code[offset++];
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if (byte < 0x80) return value;
  }
}

uint64_t pitchBits(double pitch) {
  uint64_t bits = 0;
  std::memcpy(&bits, &pitch, sizeof bits);
  return bits;
}

double pitchOfBits(uint64_t bits) {
  double pitch = 0;
  std::memcpy(&pitch, &bits, sizeof pitch);
  return pitch;
}

// Keeps small amplitudes of either sign short: 0, -1, 1, -2 become 0, 1, 2, 3. Adding 1 in 64 bits
// before negating keeps INT32_MIN in range.
uint64_t zigzag(int32_t value) {
  return value < 0 ? (static_cast<uint64_t>(-(int64_t{value} + 1)) << 1) | 1
                   : static_cast<uint64_t>(value) << 1;
}

int32_t unzigzag(uint64_t value) {
  const auto half = static_cast<int64_t>(value >> 1);
  return static_cast<int32_t>((value & 1) != 0 ? -half - 1 : half);
}

uint64_t kindHash(int64_t frames, double pitch, int32_t amplitude) {
  uint64_t hash = static_cast<uint64_t>(frames) * 0x9E3779B97F4A7C15ULL;
  hash ^= pitchBits(pitch) + 0x7F4A7C159E3779B9ULL + (hash << 6) + (hash >> 2);
  hash ^= static_cast<uint64_t>(static_cast<uint32_t>(amplitude)) *
          0xC2B2AE3D27D4EB4FULL;
  return hash ^ (hash >> 29);
}

}  // namespace

size_t TonePlan::heldBytes() const {
  return code_.capacity() + marks_.capacity() * sizeof(Mark) +
         kinds_.capacity() * sizeof(Kind) +
         kindSlots_.capacity() * sizeof(uint32_t);
}

void TonePlan::growKindSlots() {
  // The size stays a power of two, which the mask needs. The new table is filled apart and swapped
  // in last, so a failed allocation leaves the old one usable.
  std::vector<uint32_t> slots(kindSlots_.empty() ? 64 : kindSlots_.size() * 2,
                              0);
  const size_t mask = slots.size() - 1;
  for (size_t number = 0; number < kinds_.size(); ++number) {
    const Kind& kind = kinds_[number];
    size_t slot = kindHash(kind.frames, kind.pitch, kind.amplitude) & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = static_cast<uint32_t>(number + 1);
  }
  kindSlots_.swap(slots);
}

size_t TonePlan::kindNumber(const Kind& kind) {
  if (kindSlots_.empty()) growKindSlots();
  const size_t mask = kindSlots_.size() - 1;
  size_t slot = kindHash(kind.frames, kind.pitch, kind.amplitude) & mask;
  // The search ends at the first empty slot, which is also where a new kind goes.
  for (; kindSlots_[slot] != 0; slot = (slot + 1) & mask) {
    const Kind& known = kinds_[kindSlots_[slot] - 1];
    if (known.frames == kind.frames &&
        pitchBits(known.pitch) == pitchBits(kind.pitch) &&
        known.amplitude == kind.amplitude) {
      return kindSlots_[slot] - 1;
    }
  }
  // Known kinds are still found when there is no more room; a new one gets this number, which
  // makes addTone write the kind out in the code.
  if (kinds_.size() == kMaxToneKinds) return kMaxToneKinds;
  kinds_.push_back(kind);
  kindSlots_[slot] = static_cast<uint32_t>(kinds_.size());
  // At most half the slots taken, so that a search stays short.
  if (kinds_.size() * 2 > kindSlots_.size()) growKindSlots();
  return kinds_.size() - 1;
}

void TonePlan::addTone(int64_t k, double pitch, int32_t amplitude) {
  const bool sounds = k > 0 && pitch != 0.0 && amplitude != 0;
  if (sounds) {
    // The tone's value 0 takes the place of the current last frame. After a first tone of 100
    // frames and a rest of 50, the next starts at 150, and with end_ at 100 its gap is 50.
    const int64_t start = frames_ - 1;
    const size_t codeSize = code_.size();
    const size_t markCount = marks_.size();
    try {
      if (toneCount_ % kTonesPerMark == 0) {
        // The mark takes end_ from before this tone, because the tone's code gives its start only
        // as a gap from there.
        marks_.push_back({start, codeSize, end_});
      }
      const size_t number = kindNumber({k, pitch, amplitude});
      const auto gap =
          static_cast<uint64_t>(std::max<int64_t>(start - end_, 0));
      appendNumber(code_, (uint64_t{number} << 1) | (gap > 0 ? kGapFlag : 0));
      if (gap > 0) appendNumber(code_, gap);
      if (number == kMaxToneKinds) {
        appendNumber(code_, static_cast<uint64_t>(k));
        appendNumber(code_, pitchBits(pitch));
        appendNumber(code_, zigzag(amplitude));
      }
    } catch (...) {
      // A kind just added may stay in the table; no code refers to it, and a later tone can still
      // use it.
      code_.resize(codeSize);
      marks_.resize(markCount);
      throw;
    }
    ++toneCount_;
    end_ = k > INT64_MAX - start ? INT64_MAX : start + k;
  }
  // A rest or a tone of 0 frames clears this, since the last frame is then 0.
  endsInSound_ = sounds;
  frames_ = k > INT64_MAX - frames_ ? INT64_MAX : frames_ + k;
}

bool TonePlan::Reader::next(PlannedTone& tone) {
  const TonePlan& plan = *plan_;
  if (index_ == plan.toneCount_) return false;
  const uint8_t* code = plan.code_.data();
  const uint64_t head = readNumber(code, offset_);
  const size_t number = static_cast<size_t>(head >> 1);
  const int64_t gap = (head & kGapFlag) != 0
                          ? static_cast<int64_t>(readNumber(code, offset_))
                          : 0;
  tone.start = end_ + gap;
  if (number == kMaxToneKinds) {
    tone.frames = static_cast<int64_t>(readNumber(code, offset_));
    tone.pitch = pitchOfBits(readNumber(code, offset_));
    tone.amplitude = unzigzag(readNumber(code, offset_));
  } else {
    const Kind& kind = plan.kinds_[number];
    tone.frames = kind.frames;
    tone.pitch = kind.pitch;
    tone.amplitude = kind.amplitude;
  }
  end_ = tone.start + tone.frames;
  ++index_;
  return true;
}

TonePlan::Reader TonePlan::tonesFrom(int64_t frame) const {
  // The last mark whose tone starts at or before `frame`: every tone before
  // it ends before that start.
  size_t low = 0;
  size_t high = marks_.size();
  while (high - low > 1) {
    const size_t middle = low + (high - low) / 2;
    if (marks_[middle].start <= frame) {
      low = middle;
    } else {
      high = middle;
    }
  }
  Reader reader(*this);
  if (!marks_.empty()) {
    // The three belong together: mark 2 means 512 tones read, the offset of the next one's code
    // and the end its gap counts from. Without marks the reader's zeros fit the empty plan, and
    // next returns false at once.
    reader.index_ = low * kTonesPerMark;
    reader.offset_ = marks_[low].offset;
    reader.end_ = marks_[low].end;
  }
  return reader;
}

bool planTone(TonePlan& plan, float volume, int32_t durationMs,
              TextView noteName, int32_t octave) {
  const int64_t k = toneFrameCount(plan.sampleRate(), durationMs);
  const std::optional<float> baseHz = NoteFrequencyTable::lookup(noteName);
  // Tested before addTone, so an unknown name leaves the plan untouched. The rest has pitch 0 and
  // only lengthens the plan.
  if (!baseHz) return false;
  plan.addTone(k, tonePitch(*baseHz, octave),
               toneAmplitude(volume, plan.bitsPerSample()));
  return true;
}

}  // namespace warblet
