// Installing the status-line helper: the agent CLI runs it from a stable path
// that does not move when korvane is updated or run from another folder, so
// every start copies the helper shipped beside the executable into
// <application data>/bin.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace korvane::app_services {
struct InstalledPaths;
}

namespace korvane::agent_settings {

inline constexpr std::string_view kStatuslineHelperName = "korvane-statusline";
inline constexpr std::string_view kStatuslineHelperMissing =
    "bundled korvane-statusline helper not found next to the executable";

// Copies <executable folder>/korvane-statusline to <app data>/bin/korvane-statusline
// through a temporary file of this process's own and a rename, and gives the
// installed path. Without a source, or when the copy fails, an earlier
// installed copy is used. Errors: "Failed to create app-data bin directory: <e>",
// "Failed to install statusline helper: <e>", kStatuslineHelperMissing.
Result<std::filesystem::path> install_statusline_helper_into(const std::filesystem::path& app_data_dir,
                                                             const std::optional<std::filesystem::path>& executable);

// The same for this process: its application-data folder and the run's guard
// executable, which this first read settles. Error: "Failed to resolve app data
// directory: <e>".
Result<std::filesystem::path> install_statusline_helper(app_services::InstalledPaths& installed);

}  // namespace korvane::agent_settings
