#include "platform/wav_chunks.h"

namespace warblet {

// Placeholder: refuses every image.
std::optional<WavLayout> findWavChunks(const uint8_t* /*image*/,
                                       size_t /*size*/) {
  return std::nullopt;
}

int64_t wavDurationMs(const WavLayout& /*layout*/) { return 0; }

}  // namespace warblet
