// The program's version record as the system keeps it in every Warblet
// binary: the file and product version, the product name and description,
// the company and legal notice and the maker's web address, as "Key=Value"
// texts. One definition per system, each in the form that system's tools
// show; the record takes no part in what the programs do.
//
// POSIX (ELF): the section ".warblet_version" (`readelf -p .warblet_version
// warblet` lists it), kept by the linker through kVersionRecordSymbol.
#pragma once

#include <string_view>

namespace warblet {

// The build names it as undefined for every program, which pulls the
// record's object in although nothing calls into it; the record is marked
// used and retained.
inline constexpr char kVersionRecordSymbol[] = "warblet_version_record";

// The whole record: "Key=Value" texts, each ended by one NUL but the last.
std::string_view versionRecord();

}  // namespace warblet
