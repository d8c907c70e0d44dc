/*
 * Normalises a tune text by plain whole-string replacements, each step working on the result of
 * the one before.
 */
#include "tests/support/tune_text_steps.h"

namespace warblet {
namespace {

// Every occurrence of `from` replaced by `to`, left to right, resuming behind
// each replacement.
Text replacedEvery(const Text& text, TextView from, TextView to) {
  // An empty `from` would never move position on, so the loop would not end.
  Text out;
  size_t position = 0;
  for (size_t found = text.find(from); found != Text::npos;
       found = text.find(from, position)) {
    out.append(text, position, found - position);
    out.append(to);
    position = found + from.size();
  }
  out.append(text, position);
  return out;
}

Text replacedFirst(Text text, TextView from, TextView to) {
  const size_t found = text.find(from);
  if (found != Text::npos) text.replace(found, from.size(), to);
  return text;
}

}  // namespace

Text normalisedStepByStep(Text text) {
  text = replacedEvery(text, u"\r\n", u" ");
  text = replacedEvery(text, u"\r", u" ");
  text = replacedEvery(text, u"\n", u" ");
  text = replacedEvery(text, u"\t", u" ");
  // A pass does not pair its own new spaces, so five become three, then two, then one.
  while (text.find(u"  ") != Text::npos) {
    text = replacedEvery(text, u"  ", u" ");
  }
  // "d = 4" becomes "d =4" here, then "d=4" in the next step.
  text = replacedFirst(text, u"= ", u"=");
  text = replacedFirst(text, u" =", u"=");
  const size_t first = text.find_first_not_of(u' ');
  if (first == Text::npos) return Text();
  const size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

}  // namespace warblet
