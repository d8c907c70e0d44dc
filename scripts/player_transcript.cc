// What the player shows and plays for each tune file named on the command
// line, run on the recording fakes: every console item (its colour, whether
// it ends the line, its code units in hex) and the size and FNV-1a hash of
// the image it loads. scripts/player-differential builds it against two
// trees and compares the transcripts.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "front/player.h"
#include "tests/fakes/fakes.h"

namespace {

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t hash = 14695981039346656037ULL;
  for (const uint8_t byte : bytes) {
    hash = (hash ^ byte) * 1099511628211ULL;
  }
  return hash;
}

void transcribe(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  warblet::FakePlayerRun run;
  run.files.addFile("tune", bytes);
  run.play("tune");
  std::printf("== %s\n", path);
  for (const warblet::ConsoleItem& item : run.console.items) {
    std::printf("%d %d", item.attribute, item.lineEnd ? 1 : 0);
    for (const char16_t unit : item.text) {
      std::printf(" %04x", static_cast<unsigned>(unit));
    }
    std::printf("\n");
  }
  for (const std::vector<uint8_t>& image : run.audio.loadedImages) {
    std::printf("image %zu %016llx\n", image.size(),
                static_cast<unsigned long long>(fnv1a(image)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) transcribe(argv[i]);
  return 0;
}
