// Names shared by the release files and nobody else.
#pragma once

#include <string_view>

namespace korvane::release {

inline constexpr std::string_view kReleaseTarget = "korvane_lib::commands::tasks";

}  // namespace korvane::release
