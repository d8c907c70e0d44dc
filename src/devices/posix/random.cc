/*
 * Draws uniform integers from a generator that each source owns and every draw advances, so
 * threads sharing one source must lock.
 */
#include <random>

#include "devices/posix/posix_devices.h"

namespace warblet {
namespace {

// Seeded once, from the system's entropy source.
class SystemRandomSource : public RandomSource {
 public:
  SystemRandomSource() : engine_(std::random_device{}()) {}

  // Requires low <= high, both inclusive.
  int32_t uniformInt(int32_t low, int32_t high) override {
    return std::uniform_int_distribution<int32_t>(low, high)(engine_);
  }

 private:
  std::mt19937 engine_;
};

}  // namespace

std::unique_ptr<RandomSource> makeSystemRandomSource() {
  return std::make_unique<SystemRandomSource>();
}

}  // namespace warblet
