#include <emscripten.h>

#include "devices/web/web_devices.h"

EM_JS(unsigned, warblet_host_random_word, (), {
  const word = new Uint32Array(1);
  crypto.getRandomValues(word);
  return word[0];
});

namespace warblet {
namespace {

constexpr uint64_t kWords = uint64_t{1} << 32;

// Every number of the range equally likely: words at or above the largest
// multiple of the range's size are drawn again.
class WebRandom : public RandomSource {
 public:
  int32_t uniformInt(int32_t low, int32_t high) override {
    const uint64_t span = static_cast<uint64_t>(int64_t{high} - low) + 1;
    const uint64_t limit = kWords - kWords % span;
    uint64_t word = 0;
    do {
      word = warblet_host_random_word();
    } while (word >= limit);
    return static_cast<int32_t>(int64_t{low} +
                                static_cast<int64_t>(word % span));
  }
};

}  // namespace

std::unique_ptr<RandomSource> makeWebRandom() {
  return std::make_unique<WebRandom>();
}

}  // namespace warblet
