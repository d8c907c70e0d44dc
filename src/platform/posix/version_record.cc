// The version record on ELF systems: a section of its own in every binary.
#include "platform/version_record.h"

#ifndef WARBLET_VERSION
#error "the build defines WARBLET_VERSION, the project's version"
#endif

// One NUL-terminated text per field, so that `strings` and `readelf -p` show
// each on a line of its own. The leading NUL keeps `strings` from joining the
// first field to printable bytes that end the section before. The C name is
// what the build asks the linker to keep.
extern "C" {
__attribute__((section(".warblet_version"), used,
               retain)) extern const char warblet_version_record[] =
    "\0"
    "FileVersion=" WARBLET_VERSION
    "\0"
    "ProductVersion=" WARBLET_VERSION
    "\0"
    "ProductName=Warblet\0"
    "FileDescription=Warblet\0"
    "CompanyName=Ferrovane\0"
    "LegalCopyright=Ferrovane\0"
    "WebSite=https://ferrovane.example";
}

namespace warblet {

std::string_view versionRecord() {
  // Neither the leading NUL nor the array's own terminating NUL is part of
  // the record.
  return std::string_view(warblet_version_record + 1,
                          sizeof(warblet_version_record) - 2);
}

}  // namespace warblet
