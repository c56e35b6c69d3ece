// The log target of terminal sessions.
#pragma once

#include <string_view>

namespace korvane::pty {

inline constexpr std::string_view kPtyTarget = "korvane_lib::pty";
inline constexpr std::string_view kProcessTarget = "korvane_lib::process";

}  // namespace korvane::pty
