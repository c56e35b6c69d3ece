// The running kernel's release text, as `uname -r` prints it.
#pragma once

#include <optional>
#include <string>

namespace korvane::platform {

// From uname(2), so no program is started; none when the call fails or the
// text is empty once trimmed.
std::optional<std::string> os_release();

}  // namespace korvane::platform
