/*
 * Walks the chunks of RIFF MIDI to the first "data" chunk and gives back a view into the caller's
 * bytes, not a copy, so those bytes must outlive the result.
 */
#include "tune/rmid_file.h"

#include <algorithm>
#include <cstdint>

#include "tune/smf_file.h"

namespace warblet {
namespace {

constexpr size_t kRiffHeaderBytes = 12;
constexpr size_t kChunkHeaderBytes = 8;

uint32_t littleEndian32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) {
    // Where char is signed, the cast to uint8_t keeps a byte above 0x7F from spreading its sign
    // over the higher bytes: F0 01 00 00 gives 0x1F0.
    value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i]))
             << (8 * i);
  }
  return value;
}

}  // namespace

bool looksLikeRmid(std::string_view bytes) {
  return bytes.size() >= kRiffHeaderBytes && bytes.substr(0, 4) == "RIFF" &&
         bytes.substr(8, 4) == "RMID";
}

bool looksLikeMidi(std::string_view bytes) {
  return looksLikeSmf(bytes) || looksLikeRmid(bytes);
}

std::optional<SmfBytes> smfBytesOf(std::string_view bytes) {
  if (!looksLikeRmid(bytes)) return SmfBytes{bytes, 0};
  size_t at = kRiffHeaderBytes;
  while (bytes.size() - at >= kChunkHeaderBytes) {
    const std::string_view id = bytes.substr(at, 4);
    const uint64_t length = littleEndian32(bytes, at + 4);
    const size_t body = at + kChunkHeaderBytes;
    const size_t held =
        static_cast<size_t>(std::min<uint64_t>(length, bytes.size() - body));
    if (id == "data") return SmfBytes{bytes.substr(body, held), body};
    // Past this chunk and its pad byte; 64 bits, so a huge length cannot
    // wrap.
    const uint64_t next = uint64_t{body} + length + (length & 1);
    // Stopping here keeps `at` below the size, so the subtraction in the loop condition cannot
    // wrap. A chunk at 12 of length 5 puts the next at 26.
    if (next >= bytes.size()) break;
    at = static_cast<size_t>(next);
  }
  return std::nullopt;
}

}  // namespace warblet
