#include "tune/upper_case.h"

namespace warblet {

// Placeholder: ASCII mapping only.
char16_t upperCaseUnit(char16_t unit) {
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - 32)
                                      : unit;
}

Text upperCased(TextView text) {
  Text out(text);
  for (char16_t& unit : out) unit = upperCaseUnit(unit);
  return out;
}

}  // namespace warblet
