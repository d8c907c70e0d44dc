// Random numbers on Windows: a generator seeded once from the system's
// preferred random number generator (BCryptGenRandom).
// <windows.h> first: <bcrypt.h> needs its types.
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on

#include <random>

#include "devices/windows/windows_devices.h"

namespace warblet {
namespace {

std::seed_seq::result_type systemSeedWord() {
  uint32_t word = 0;
  if (BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&word), sizeof word,
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0) {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    word = static_cast<uint32_t>(now.QuadPart) ^ GetCurrentProcessId();
  }
  return word;
}

class WindowsRandom : public RandomSource {
 public:
  WindowsRandom() : engine_(systemSeedWord()) {}

  int32_t uniformInt(int32_t low, int32_t high) override {
    return std::uniform_int_distribution<int32_t>(low, high)(engine_);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace

std::unique_ptr<RandomSource> makeWindowsRandom() {
  return std::make_unique<WindowsRandom>();
}

}  // namespace warblet
