// A record of the wrong notes a note walk hands on, for the tests that
// compare walks: each note with its token copied, its number and its count.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/text.h"
#include "tune/render_notes.h"

namespace warblet {

struct LoggedWrongToken {
  Text token;
  int64_t tokenNumber = 0;
  int32_t count = 0;
  bool operator==(const LoggedWrongToken& other) const = default;
};

inline std::ostream& operator<<(std::ostream& out,
                                const LoggedWrongToken& note) {
  return out << "'" << utf8FromText(note.token) << "' token "
             << note.tokenNumber << " count " << note.count;
}

struct WrongTokenLog {
  std::vector<LoggedWrongToken> notes;

  // A sink that appends to `notes`; the log must outlive it.
  WrongTokenSink sink() {
    return [this](const WrongToken& note) {
      notes.push_back({Text(note.token), note.tokenNumber, note.count});
    };
  }
};

}  // namespace warblet
