#include "tune/tune_text.h"

#include <vector>

#include "front/status.h"

namespace warblet {

// Placeholder: ASCII only, no normalisation yet.
Text decodeTuneBytes(const uint8_t* bytes, size_t size) {
  Text text;
  for (size_t i = 0; i < size && bytes[i] != 0; ++i) text.push_back(bytes[i]);
  return text;
}

Text normaliseTuneText(Text text) { return text; }

Text loadTuneText(TuneFile& file, StatusConsole& console) {
  std::vector<uint8_t> bytes(static_cast<size_t>(file.length()));
  bytes.resize(file.read(bytes.data(), bytes.size()));
  file.close();
  Text text = normaliseTuneText(decodeTuneBytes(bytes.data(), bytes.size()));
  printStatus(console, kSuccessMarker, 0, kColourDefault);
  return text;
}

}  // namespace warblet
