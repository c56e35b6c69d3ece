// Where the build put its programs and where the sources are, for tests that run
// them or use the stand-ins under tests/tools. Compiled in one small file, so every
// other test object is the same in any checkout and a compiler cache can share it.
#pragma once

#include <string>

namespace korvane::support {

const std::string& build_bin_dir();
const std::string& source_dir();

}  // namespace korvane::support
