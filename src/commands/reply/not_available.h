// The one refusal text of each subsystem whose commands reach no work yet: a
// command of such a subsystem decodes its arguments and then answers its text,
// never a success without the work.
#pragma once

#include <string_view>

namespace korvane::commands::not_available {

inline constexpr std::string_view kProjectSetup = "Project setup and extraction are not available yet";

}  // namespace korvane::commands::not_available
