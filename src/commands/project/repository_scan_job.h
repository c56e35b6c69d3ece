// The repository scan of a project being set up, off the command's road: it only
// fills what the builder left unset in config.yaml and writes the default
// profile, which nothing on the way to the workspace reads.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/shell.h"

namespace korvane::commands::project {

// Payload {path, status "running" | "completed" | "failed", error (text or null)};
// "running" first, then exactly one of the other two.
inline constexpr std::string_view kRepositoryScanEvent = "korvane:repository-scan-status";

// Scans `root` on a thread of its own and records the result into its .korvane/;
// the failures that initialisation logs are logged as before and also end the
// job as "failed" with their text. `had_claude_entry` is the folder's .claude
// as it was before initialisation wrote its agent CLI settings there: the
// profile describes the repository the builder chose.
void start_repository_scan(const platform::AppHandlePtr& app, const std::filesystem::path& root, bool had_claude_entry);

}  // namespace korvane::commands::project
