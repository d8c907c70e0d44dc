#include "tune/upper_case.h"

#include <locale.h>
#include <wctype.h>

#include <cstdint>

namespace warblet {
namespace {

// The locale object lives for the whole process; it is created on first use.
class UnicodeCaseLocale {
 public:
  UnicodeCaseLocale() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr)) {}
  ~UnicodeCaseLocale() {
    if (locale_ != nullptr) freelocale(locale_);
  }
  UnicodeCaseLocale(const UnicodeCaseLocale&) = delete;
  UnicodeCaseLocale& operator=(const UnicodeCaseLocale&) = delete;

  bool available() const { return locale_ != nullptr; }
  wint_t upper(wint_t codePoint) const {
    return towupper_l(codePoint, locale_);
  }

 private:
  locale_t locale_;
};

const UnicodeCaseLocale& caseLocale() {
  static const UnicodeCaseLocale locale;
  return locale;
}

bool isSurrogate(uint32_t value) { return value >= 0xD800 && value <= 0xDFFF; }

char16_t asciiUpper(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 0x20)
                                      : unit;
}

}  // namespace

char16_t upperCaseUnit(char16_t unit) {
  if (unit < 0x80) return asciiUpper(unit);
  if (isSurrogate(unit)) return unit;
  const UnicodeCaseLocale& locale = caseLocale();
  if (!locale.available()) return unit;
  const wint_t upper = locale.upper(unit);
  // A mapping that would need two units (or is no character) is not taken.
  if (upper > 0xFFFF || isSurrogate(upper)) return unit;
  return static_cast<char16_t>(upper);
}

Text upperCased(TextView text) {
  Text out(text);
  for (char16_t& unit : out) unit = upperCaseUnit(unit);
  return out;
}

bool upperCaseCoversUnicode() { return caseLocale().available(); }

}  // namespace warblet
