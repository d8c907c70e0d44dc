// Hidden temporary files that must not outlive the process. A file created
// or linked in here is registered until it is forgotten; if the process is
// ended by SIGINT, SIGTERM or SIGHUP meanwhile, every registered file is
// removed first, and the process still ends by the signal. The signals are
// blocked while a file is made and registered, so none comes between.
//
// At most kMaxTemporaryFiles at once, each name shorter than
// kMaxTemporaryName bytes; beyond that the creation fails (ENAMETOOLONG,
// EMFILE) and makes nothing. Names are the caller's; the calls are safe from
// any thread.
#pragma once

#include <cstddef>
#include <string>

namespace warblet {

// The first registration installs a handler for each of those signals whose
// action is still the default (an ignored or handled signal is left alone);
// the handler removes the files and raises the signal again with its
// default action.
inline constexpr size_t kMaxTemporaryFiles = 8;
inline constexpr size_t kMaxTemporaryName = 4096;

// Creates a new file from `pattern`, whose last six characters are "XXXXXX"
// and are replaced by the name chosen (mkostemp), open for writing, mode
// 0600, and registers it. Returns its descriptor, or -1 with errno set.
int createRegisteredTemporary(std::string& pattern);

// Gives the file that `existing` names (followed, as linkat's
// AT_SYMLINK_FOLLOW does: /proc/self/fd/N reaches an unnamed file) the new
// name made from `pattern` as above, and registers it. False with errno set
// when no name could be linked.
bool linkRegisteredTemporary(const std::string& existing, std::string& pattern);

// Ends the registration of `name`: call it once the name is gone (removed or
// renamed), never before.
void forgetTemporary(const std::string& name);

}  // namespace warblet
