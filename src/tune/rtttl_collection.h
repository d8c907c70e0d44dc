// Files of several ringtones, one a line, as collections are shared: each
// line that is not blank is an RTTTL tune by the rule of
// rtttl_recognition.h, and there are two or more. A program plays one of
// them, picked by its number (from 1, in file order) or its name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "synth/tone.h"

namespace warblet {

struct CollectionTune {
  int64_t line = 0;  // from 1
  size_t begin = 0;  // the line's offsets in the source, without its end
  size_t end = 0;
  Text name;  // RTTTL's name, as rtttlTuneName() gives it
};

// The tunes of `source` (the decoded tune file) when it is a collection,
// read with `octaveOffset`; empty when it is not. Linear in its size.
std::vector<CollectionTune> findRtttlCollection(TextView source,
                                                int32_t octaveOffset);

// The tune that `selector` names: a number from 1, or a name (exactly, or
// else in any letter case, the first that matches). Nothing for none.
std::optional<size_t> pickCollectionTune(
    const std::vector<CollectionTune>& tunes, const std::string& selector);

// One line for each tune, numbered as --tune takes them, with its line:
// "1 (line 3): Beep" ("(no name)" for a tune without one).
std::string collectionListing(const std::vector<CollectionTune>& tunes);

// Why a collection is not read without a pick: "NAME holds N tunes, one a
// line: --tune N (1 to N) or --tune NAME picks one, warblet-convert --list
// names them".
std::string collectionRefusal(const std::string& sourceName, size_t count);

}  // namespace warblet
