// The build's folders, given by CMake to this file alone.
#include "support/build_paths.h"

namespace korvane::support {

const std::string& build_bin_dir() {
  static const std::string dir = KORVANE_BIN_DIR;
  return dir;
}

const std::string& source_dir() {
  static const std::string dir = KORVANE_SOURCE_DIR;
  return dir;
}

}  // namespace korvane::support
