/*
 * Converts between UTF-8 and UTF-16, putting U+FFFD in place of ill-formed input instead of
 * reporting an error. Decoding classifies the lead byte, checks the second byte against a range
 * that depends on it, and collects six bits from each further byte. Both encoders walk the text
 * with codePointAt(), whose unit count sets the loop's step. They differ only in that the terminal
 * form diverts control characters to appendInertControl().
 */
#include "platform/text.h"

#include <cstdint>

namespace warblet {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool isContinuation(uint8_t byte) { return (byte & 0xC0) == 0x80; }

// Bounds of the second byte of a sequence, which exclude overlong forms,
// surrogates and code points above U+10FFFF.
void secondByteRange(uint8_t lead, uint8_t& low, uint8_t& high) {
  // E0 9F and F0 8F would still encode values that fit a shorter form, below U+0800 and U+10000.
  // ED A0 would begin the surrogates at U+D800, and F4 90 would begin at U+110000.
  low = 0x80;
  high = 0xBF;
  if (lead == 0xE0) {
    low = 0xA0;
  }
  if (lead == 0xED) {
    high = 0x9F;
  }
  if (lead == 0xF0) {
    low = 0x90;
  }
  if (lead == 0xF4) {
    high = 0x8F;
  }
}

// Returns 0 for a byte that cannot start a sequence: a stray continuation byte, C0 or C1 (overlong
// forms of ASCII), or F5 and above (past U+10FFFF).
int sequenceLength(uint8_t lead) {
  if (lead < 0x80) {
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    return 2;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    return 4;
  }
  return 0;
}

void appendCodePoint(Text& out, uint32_t codePoint) {
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
    return;
  }
  // U+1F3B5 leaves 0xF3B5: its upper ten bits, 0x3C, give D83C and its lower ten, 0x3B5, give
  // DFB5.
  codePoint -= 0x10000;
  out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
  out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
}

// Expects no surrogate, which it would encode as three ill-formed bytes; codePointAt() has already
// replaced unpaired ones.
void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point that starts at `i`, with the number of units it takes; an
// unpaired surrogate reads as U+FFFD.
uint32_t codePointAt(TextView text, size_t i, size_t& units) {
  const char16_t unit = text[i];
  units = 1;
  // A high surrogate without a low one after it takes one unit only, so the next unit is read
  // afresh and may start a pair of its own.
  if (isHighSurrogate(unit) && i + 1 < text.size() &&
      isLowSurrogate(text[i + 1])) {
    units = 2;
    return 0x10000 + ((static_cast<uint32_t>(unit) - 0xD800) << 10) +
           (static_cast<uint32_t>(text[i + 1]) - 0xDC00);
  }
  if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
    return kReplacement;
  }
  return unit;
}

// Takes only what isControl() accepts. ESC, 0x1B, becomes '^' and 0x5B, '['; 0x9B becomes
// "<U+009B>", its two digits being the two halves of the byte.
void appendInertControl(std::string& out, uint32_t codePoint) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (codePoint < 0x20) {
    out.push_back('^');
    out.push_back(static_cast<char>(codePoint + 0x40));
  } else if (codePoint == 0x7F) {
    out += "^?";
  } else {
    out += "<U+00";
    out.push_back(kHex[codePoint >> 4]);
    out.push_back(kHex[codePoint & 0xF]);
    out.push_back('>');
  }
}

bool isControl(uint32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace

Text textFromUtf8(std::string_view bytes) {
  Text out;
  // Enough for any input, as no byte yields more than one unit: four bytes make at most a pair.
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    const int length = sequenceLength(lead);
    if (length == 1) {
      out.push_back(lead);
      ++i;
      continue;
    }
    if (length == 0) {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    // Keeps the payload bits of the lead byte. For E2 82 AC the mask is 0x0F, which leaves 2; the
    // next bytes make it 0x82 and then 0x20AC.
    uint32_t codePoint = lead & (0xFF >> (length + 1));
    uint8_t low = 0;
    uint8_t high = 0;
    secondByteRange(lead, low, high);
    size_t taken = 1;
    bool complete = true;
    for (int k = 1; k < length; ++k) {
      if (i + taken >= bytes.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<uint8_t>(bytes[i + taken]);
      const bool fits =
          k == 1 ? (next >= low && next <= high) : isContinuation(next);
      if (!fits) {
        complete = false;
        break;
      }
      codePoint = (codePoint << 6) | (next & 0x3F);
      ++taken;
    }
    if (complete) {
      appendCodePoint(out, codePoint);
    } else {
      out.push_back(kReplacement);  // one per maximal ill-formed subpart
    }
    // A byte that did not fit is not counted, so it is decoded again as a possible start: E2 82
    // 'x' gives U+FFFD and then 'x'. `taken` is at least 1, so the loop moves on.
    i += taken;
  }
  return out;
}

std::string utf8FromText(TextView text) {
  std::string out;
  out.reserve(text.size());
  size_t units = 0;
  for (size_t i = 0; i < text.size(); i += units) {
    appendUtf8(out, codePointAt(text, i, units));
  }
  return out;
}

std::string terminalUtf8FromText(TextView text) {
  std::string out;
  out.reserve(text.size());
  size_t units = 0;
  for (size_t i = 0; i < text.size(); i += units) {
    const uint32_t codePoint = codePointAt(text, i, units);
    if (isControl(codePoint)) {
      appendInertControl(out, codePoint);
    } else {
      appendUtf8(out, codePoint);
    }
  }
  return out;
}

// Widens each char by itself without decoding, so bytes from 0x80 up would not give the right
// text.
Text textFromAscii(std::string_view ascii) {
  return Text(ascii.begin(), ascii.end());
}

}  // namespace warblet
