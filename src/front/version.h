// The program's version record: the file and product version, the product
// name and description, the company and legal notice and the maker's web
// address, as "Key=Value" texts. They live in the section ".warblet_version"
// of every Warblet binary (`readelf -p .warblet_version warblet` lists them)
// and take no part in what the programs do.
//
// The linker keeps the record although nothing calls into it: the build
// names kVersionRecordSymbol as undefined for every program, which pulls the
// record's object in, and the record is marked used and retained.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace warblet {

// The section that holds the record, and the record's symbol.
inline constexpr char kVersionSection[] = ".warblet_version";
inline constexpr char kVersionRecordSymbol[] = "warblet_version_record";

// The whole record: NUL-terminated "Key=Value" texts, one after the other.
std::string_view versionRecord();

// The value of `key` in the record; empty when the record has no such key.
std::string versionField(std::string_view key);

}  // namespace warblet
