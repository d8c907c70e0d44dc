/*
 * Passes console text and titles from the program to the browser page. Each item reaches
 * writeItem, which splits the colour attribute, cuts very long text and calls into JavaScript,
 * where the UTF-16 units are read straight from WebAssembly memory and become a string for the
 * page's host object. One flag shared by the consoles mutes those on the status stream, titles
 * included, while the message stream keeps going.
 */
#include <emscripten.h>

#include "devices/web/web_devices.h"

// The page's console sink: every item, as UTF-16 code units that the page
// turns into a string (never into markup).
EM_JS(void, warblet_host_item,
      (int stream, const char16_t* text, int length, int foreground,
       int background, int newline),
      {
        const units = HEAPU16.subarray(text >> 1, (text >> 1) + length);
        let string = "";
        for (let at = 0; at < units.length; at += 8192) {
          // Each code unit becomes one argument of the call, and engines limit how many they
          // accept, so long text is converted 8192 units at a time.
          string +=
              String.fromCharCode.apply(null, units.subarray(at, at + 8192));
        }
        Module.warbletHost.item(stream, string, foreground, background,
                                Boolean(newline));
      });

EM_JS(void, warblet_host_title, (const char16_t* text, int length), {
  const units = HEAPU16.subarray(text >> 1, (text >> 1) + length);
  Module.warbletHost.title(String.fromCharCode.apply(null, units));
});

namespace warblet {
namespace {

constexpr int32_t kColourCount = 16;
constexpr int32_t kLightGrey = 7;  // on black

bool consolesSilenced = false;

class WebConsole : public ItemConsole {
 public:
  explicit WebConsole(WebStream stream)
      : ItemConsole(kLightGrey), stream_(stream) {}

  void createStatusConsole(TextView title) override {
    if (consolesSilenced && stream_ == WebStream::kStatus) return;
    warblet_host_title(title.data(), static_cast<int>(title.size()));
  }

 private:
  // Hands the item over in pieces the page's int arithmetic can count.
  void writeItem(TextView text, bool newline) override {
    if (consolesSilenced && stream_ == WebStream::kStatus) return;
    // Attribute 30, for instance, gives foreground 14 on background 1.
    const int foreground = attribute() % kColourCount;
    const int background = attribute() / kColourCount;
    constexpr size_t kPiece = size_t{1} << 24;
    while (text.size() > kPiece) {
      warblet_host_item(static_cast<int>(stream_), text.data(),
                        static_cast<int>(kPiece), foreground, background, 0);
      text.remove_prefix(kPiece);
    }
    // Runs for empty text too, so a bare line end still reaches the page. Earlier pieces pass 0,
    // which keeps the line open until this one.
    warblet_host_item(static_cast<int>(stream_), text.data(),
                      static_cast<int>(text.size()), foreground, background,
                      newline ? 1 : 0);
  }

  WebStream stream_;
};

}  // namespace

std::unique_ptr<StatusConsole> makeWebConsole(WebStream stream) {
  return std::make_unique<WebConsole>(stream);
}

void silenceWebConsoles(bool silenced) { consolesSilenced = silenced; }

}  // namespace warblet
