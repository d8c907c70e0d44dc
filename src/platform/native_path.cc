/*
 * Cuts path names by scanning their native units from the end, without converting them. Both
 * slashes count as separators on every system, so on POSIX a backslash inside a name also splits
 * it.
 */
#include "platform/native_path.h"

namespace warblet {
namespace {

using NativeString = NativePath::string_type;
using NativeUnit = NativePath::value_type;

constexpr NativeUnit kSlash = static_cast<NativeUnit>('/');
constexpr NativeUnit kBackslash = static_cast<NativeUnit>('\\');

bool isSeparator(NativeUnit unit) {
  return unit == kSlash || unit == kBackslash;
}

}  // namespace

NativePath withoutTrailingSeparators(const NativePath& path) {
  const NativeString& units = path.native();
  size_t end = units.size();
  // "a/b//" becomes "a/b", and a path of separators alone becomes empty.
  while (end > 0 && isSeparator(units[end - 1])) {
    --end;
  }
  return NativePath(units.substr(0, end));
}

NativePath fileNamePart(const NativePath& path) {
  const NativeString& units = path.native();
  // find_last_of takes a null-terminated set, hence the zero unit at the end.
  const NativeUnit separators[] = {kSlash, kBackslash, NativeUnit{}};
  const size_t separator = units.find_last_of(separators);
  return separator == NativeString::npos
             ? path
             : NativePath(units.substr(separator + 1));
}

}  // namespace warblet
