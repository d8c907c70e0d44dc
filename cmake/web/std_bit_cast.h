// std::bit_cast for the C++ library of Debian's Emscripten (libc++ 13),
// which has <bit> without it; the compiler's builtin does the work. Forced
// into every translation unit of the web build, and nothing where the
// library has its own.
#pragma once

#include <bit>
#include <version>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif
