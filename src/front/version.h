// The program's version record (platform/version_record.h, where each
// system keeps it) and the lookup of its fields.
#pragma once

#include <string>
#include <string_view>

#include "platform/version_record.h"

namespace warblet {

// The value of `key` in the record; empty when the record has no such key.
std::string versionField(std::string_view key);

}  // namespace warblet
