// The upper-case mapping on Windows, for the units of the Basic Multilingual
// Plane (every other code point stays as it is): LCMapStringEx with
// LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING under the invariant locale,
// which gives the simple Unicode mapping, the same as the C library's on
// Linux. (CharUpperW and LCMapStringEx without linguistic casing leave
// U+00B5, U+0131, U+017F, U+01C5 and U+03C2 unchanged.) The whole table is
// made by one call on first use and kept for the process.
#include "platform/upper_case_mapping.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <vector>

namespace warblet {
namespace {

constexpr DWORD kMapping = LCMAP_UPPERCASE | LCMAP_LINGUISTIC_CASING;

bool isSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

wchar_t mapOne(wchar_t unit) {
  wchar_t upper = unit;
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, kMapping, &unit, 1, &upper, 1,
                    nullptr, nullptr, 0) != 1 ||
      isSurrogate(upper)) {
    return unit;
  }
  return upper;
}

using CaseTable = std::array<char16_t, 0x10000>;

// Every unit but the surrogates in one call; one call a unit if the system
// does not map the run unit by unit.
CaseTable makeCaseTable() {
  CaseTable table{};
  std::vector<wchar_t> units;
  units.reserve(table.size());
  for (uint32_t unit = 0; unit < table.size(); ++unit) {
    table[unit] = static_cast<char16_t>(unit);
    if (unit != 0 && !isSurrogate(unit)) {
      units.push_back(static_cast<wchar_t>(unit));
    }
  }
  std::vector<wchar_t> upper(units.size());
  const int mapped =
      LCMapStringEx(LOCALE_NAME_INVARIANT, kMapping, units.data(),
                    static_cast<int>(units.size()), upper.data(),
                    static_cast<int>(upper.size()), nullptr, nullptr, 0);
  const bool unitByUnit = mapped == static_cast<int>(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const wchar_t result = unitByUnit ? upper[i] : mapOne(units[i]);
    if (!isSurrogate(result)) {
      table[static_cast<uint16_t>(units[i])] = static_cast<char16_t>(result);
    }
  }
  return table;
}

}  // namespace

bool unicodeUpperCaseAvailable() { return true; }

uint32_t unicodeUpperCase(uint32_t codePoint) {
  static const CaseTable* const table = new CaseTable(makeCaseTable());
  return codePoint < table->size() ? (*table)[codePoint] : codePoint;
}

}  // namespace warblet
