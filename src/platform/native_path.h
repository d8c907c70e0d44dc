// NativePath: a file name in the operating system's own form, never
// reinterpreted on its way from the command line to the file system. On
// POSIX it holds the bytes the user gave (a name that is not UTF-8 still
// opens); on Windows it holds UTF-16 wchar_t units as they are (a name with
// an unpaired surrogate still opens). Only what is shown to the user is
// converted, by displayTextOfPath(), which each system defines.
#pragma once

#include <filesystem>

#include "platform/text.h"

namespace warblet {

using NativePath = std::filesystem::path;

// The path as the console shows it. POSIX: the bytes decoded as UTF-8, every
// ill-formed sequence as U+FFFD (textFromUtf8); Windows: the UTF-16 units as
// they are.
Text displayTextOfPath(const NativePath& path);

// The path without its trailing '/' and '\' characters (all of them).
NativePath withoutTrailingSeparators(const NativePath& path);

// Everything after the last '/' or '\'; the whole path when it has neither.
NativePath fileNamePart(const NativePath& path);

}  // namespace warblet
