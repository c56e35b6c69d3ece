// Single settings of config.yaml for other subsystems: accessors that never fail and
// setters that change one key and rewrite the whole document.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace korvane::config {

inline constexpr std::string_view kDefaultTheme = "dark";
inline constexpr std::string_view kDefaultSensitivity = "attentive";
inline constexpr std::string_view kDefaultDesignSource = "local";
inline constexpr std::string_view kDefaultDesignTokensPath = "brand/design-tokens.json";

// False when the key, the section or a loadable file is missing.
bool configured_auto_push_enabled(const std::filesystem::path& korvane_dir);
bool configured_offline_override(const std::filesystem::path& korvane_dir);

// defaults.base_branch trimmed, none when unset, blank or the file cannot be loaded.
std::optional<std::string> configured_base_branch(const std::filesystem::path& korvane_dir);

// The configured base branch, else the branch checked out in the repository (asked of
// `checked_out_branch`, e.g. worktree::current_branch of the root), else "main".
std::string resolve_base_branch(const std::filesystem::path& korvane_dir,
                                const std::function<Result<std::string>()>& checked_out_branch);

// Stores defaults.completion_mode (not checked) and returns the value it replaced. A
// missing file starts from the default document; one that cannot be read or parsed is
// left alone and its error returned.
Result<std::string> set_completion_mode(const std::filesystem::path& korvane_dir, std::string_view mode);

// Stores defaults.offline_override, as set_completion_mode.
Result<void> set_offline_override(const std::filesystem::path& korvane_dir, bool offline);

// 1 to 39 ASCII letters, digits and single inner hyphens, starting with a letter or digit.
bool validate_github_handle(std::string_view handle);

// Trims the handle, checks it ("must be a valid GitHub username", nothing written),
// stores it as user.github_handle and returns it.
Result<std::string> store_github_handle(const std::filesystem::path& korvane_dir, std::string_view handle);

}  // namespace korvane::config
