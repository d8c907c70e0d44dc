// The program's version record as the system keeps it in every Warblet
// binary: the file and product version, the product name and description,
// the company and legal notice and the maker's web address, as "Key=Value"
// texts. One definition per system, each in the form that system's tools
// show; the record takes no part in what the programs do.
//
// POSIX (ELF): the section ".warblet_version" (`readelf -p .warblet_version
// warblet` lists it). The linker keeps the record although nothing may call
// into it: the build names kVersionRecordSymbol as undefined for every
// program, which pulls the record's object in, and the record is marked used
// and retained.
#pragma once

#include <string_view>

namespace warblet {

inline constexpr char kVersionRecordSymbol[] = "warblet_version_record";

// The whole record: "Key=Value" texts, each ended by one NUL but the last.
std::string_view versionRecord();

}  // namespace warblet
