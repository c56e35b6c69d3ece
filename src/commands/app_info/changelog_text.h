// The application's release history (CHANGELOG.md at the repository's root),
// built into the program.
#pragma once

#include <string_view>

namespace korvane::commands {

// The markdown text, byte for byte as the file holds it.
std::string_view changelog_text();

}  // namespace korvane::commands
