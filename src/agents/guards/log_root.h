// The per-user private folder under the temporary folder that holds the guards'
// logs and the per-session agent settings: ${TMPDIR:-/tmp}/korvane-<euid>.
#pragma once

#include <optional>
#include <string>

namespace korvane::guards {

// Creates the folder with mode 0700 when missing and gives it only when it is a real
// folder (not a link) owned by the effective user with no group or other access bits;
// none otherwise, and callers then write nothing there.
std::optional<std::string> private_temp_root();

// Creates (mode 0700) or accepts an existing folder `name` directly inside `parent`;
// false when it cannot be made. `name` must be a single safe path component.
bool ensure_private_folder(const std::string& parent, std::string_view name);

// True for a name that stays inside its folder: not empty, ".", ".." and without "/" or NUL.
bool is_safe_path_component(std::string_view name);

}  // namespace korvane::guards
