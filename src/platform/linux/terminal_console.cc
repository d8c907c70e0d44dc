#include <unistd.h>

#include <string>

#include "platform/linux/linux_platform.h"

namespace warblet {
namespace {

// Placeholder: raw UTF-16 LE on standard output, no terminal support yet.
class RedirectedConsole : public StatusConsole {
 public:
  void createStatusConsole(TextView /*title*/) override {}
  void setTextColour(int32_t /*foreground*/, int32_t /*background*/) override {}
  void emitText(TextView text) override { write(text); }
  void emitLine(TextView text) override {
    Text line(text);
    line += u"\r\n";
    write(line);
  }

 private:
  static void write(TextView text) {
    std::string bytes;
    for (char16_t unit : text) {
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    if (::write(STDOUT_FILENO, bytes.data(), bytes.size()) < 0) {
      // A failed write is neither reported nor retried.
    }
  }
};

}  // namespace

std::unique_ptr<StatusConsole> makeStandardOutputConsole() {
  return std::make_unique<RedirectedConsole>();
}

}  // namespace warblet
