/*
 * Finds a key's value by walking the record's NUL-separated KEY=VALUE fields from the front.
 */
#include "front/version.h"

namespace warblet {

std::string versionField(std::string_view key) {
  std::string_view rest = versionRecord();
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    const std::string_view field = rest.substr(0, end);
    // Requiring '=' right after the key rules out prefixes: "File" does not match "FileVersion=".
    if (field.size() > key.size() && field.substr(0, key.size()) == key &&
        field[key.size()] == '=') {
      return std::string(field.substr(key.size() + 1));
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return "";
}

}  // namespace warblet
