// What the path type needs that differs by system, on Windows: a path is
// UTF-16 units, shown as they are.
#include "platform/native_path.h"

namespace warblet {

Text displayTextOfPath(const NativePath& path) {
  const NativePath::string_type& units = path.native();
  return Text(units.begin(), units.end());
}

}  // namespace warblet
