/*
 * Gathers text in firstField_ up to the first space, which settles the tempo and creates
 * planning_. From then on a token is planned once its closing space arrives, and cut_ carries an
 * unclosed one into the next take(). finish() must come last, as the final token has no space to
 * close it.
 */
#include "tune/streamed_tune.h"

#include <utility>

#include "tune/tempo_header.h"

namespace warblet {

StreamedTune::StreamedTune(TonePlan& plan, float volume, RandomSource& random,
                           WrongTokenSink wrongNotes, int64_t frameLimit)
    : plan_(plan),
      volume_(volume),
      random_(random),
      wrongNotes_(std::move(wrongNotes)),
      frameLimit_(frameLimit) {}

void StreamedTune::planToken(TextView token) {
  if (tooLong_ || token.empty()) return;
  planning_->planToken(token);
  // Checked after planning, so the token that crosses the limit stays in the plan.
  tooLong_ = plan_.frameCount() > frameLimit_;
}

// The header as parseTempoHeader() reads it; without one, the first field
// is the first note.
void StreamedTune::readHeader(bool hasSpace) {
  headerRead_ = true;
  tempo_ = parseTempoHeader(firstField_, random_).tempo;
  planning_.emplace(plan_, volume_, tempo_, wrongNotes_);
  // A header needs its space: a lone "TEMPO=120" is planned as a note.
  if (!splitTempoHeader(firstField_).hasHeader) {
    planToken(TextView(firstField_)
                  .substr(0, firstField_.size() - (hasSpace ? 1 : 0)));
  }
}

void StreamedTune::take(TextView piece) {
  if (!headerRead_) {
    const size_t space = piece.find(u' ');
    if (space == TextView::npos) {
      firstField_ += piece;
      return;
    }
    firstField_ += piece.substr(0, space + 1);
    piece.remove_prefix(space + 1);
    readHeader(true);
  }
  for (size_t space = piece.find(u' '); space != TextView::npos;
       space = piece.find(u' ')) {
    if (cut_.empty()) {
      planToken(piece.substr(0, space));
    } else {
      cut_ += piece.substr(0, space);
      planToken(cut_);
      cut_.clear();
    }
    piece.remove_prefix(space + 1);
  }
  // Past the limit cut_ stops growing, however long the text.
  if (!tooLong_) cut_ += piece;
}

void StreamedTune::finish() {
  if (!headerRead_) {
    readHeader(false);
    return;
  }
  planToken(cut_);
  cut_.clear();
}

}  // namespace warblet
