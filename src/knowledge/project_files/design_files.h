// A task's design pictures (".png") and HTML mockups (".html"), kept directly
// in its folder <root>/.korvane/tasks/<task id>/. Task ids and file names are
// plain ASCII names ([A-Za-z0-9._-]), so they can never leave that folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::project_files {

inline constexpr std::size_t kDesignAssetLimit = 5 * 1024 * 1024;
inline constexpr std::size_t kDesignMockupLimit = 2 * 1024 * 1024;

// "Invalid task id" unless 1 to 255 name characters and neither "." nor "..".
Result<void> check_design_task_id(std::string_view task_id);

// The task folder's asset and mockup names, ascending byte order; none without
// a folder; "Failed to list task folder: {e}".
Result<std::vector<std::string>> list_design_assets(const std::filesystem::path& root, std::string_view task_id);

// "data:image/png;base64,…" of the picture; "Invalid filename", "Asset not
// found: {name}", "Path is a directory", "Cannot read file metadata: {e}",
// "Asset too large (exceeds 5 MB limit)", "Failed to read asset: {e}".
Result<std::string> read_design_asset(const std::filesystem::path& root, std::string_view task_id,
                                      std::string_view filename);

// The mockup's HTML: the same scheme with "Mockup not found: {name}", "Mockup
// too large (exceeds 2 MB limit)" and "Failed to read mockup: {e}".
Result<std::string> read_design_mockup(const std::filesystem::path& root, std::string_view task_id,
                                       std::string_view filename);

}  // namespace korvane::project_files
