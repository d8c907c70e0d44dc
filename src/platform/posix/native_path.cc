// What the path type needs that differs by system, on POSIX: a path is bytes.
#include "platform/native_path.h"

namespace warblet {

Text displayTextOfPath(const NativePath& path) {
  return textFromUtf8(path.native());
}

}  // namespace warblet
