// The upper-case mapping on POSIX: the C library's, under a "C.UTF-8" locale
// object of our own; the process's global locale is never consulted or
// changed.
#include "platform/upper_case_mapping.h"

#include <locale.h>
#include <wctype.h>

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

}  // namespace

bool unicodeUpperCaseAvailable() { return caseLocale().available(); }

uint32_t unicodeUpperCase(uint32_t codePoint) {
  const UnicodeCaseLocale& locale = caseLocale();
  if (!locale.available()) return codePoint;
  return static_cast<uint32_t>(locale.upper(static_cast<wint_t>(codePoint)));
}

}  // namespace warblet
