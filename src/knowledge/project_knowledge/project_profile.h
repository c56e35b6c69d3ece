// The default project profile (.korvane/project.md) that stands until the
// profile extractor writes the real one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "knowledge/project_knowledge/project_scan.h"

namespace korvane::project_knowledge {

inline constexpr std::string_view kDefaultProfileMarker = "> This is a default project profile.";

std::string default_project_profile_markdown(const ProjectScan& scan);

// True when `<korvane_dir>/project.md` is missing, unreadable, not UTF-8, or
// carries the marker in one of its first three lines.
bool project_profile_is_default(const std::filesystem::path& korvane_dir);

}  // namespace korvane::project_knowledge
