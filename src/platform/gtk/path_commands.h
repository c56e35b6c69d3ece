// The shell's path module ("plugin:path|…"): the standard folders and the
// page's path arithmetic, by POSIX rules. No GTK here: the shell fills in the
// folders it learns from the desktop.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::platform {

// The folders the path module can name, each known or not.
struct StandardFolders {
  std::optional<std::filesystem::path> home, cache, config, data, runtime, temp, executable_dir, app_data;
  // XDG user folders by name: "Audio", "Document", "Download", "Picture",
  // "Public", "Video", "Desktop", "Template".
  std::map<std::string, std::filesystem::path, std::less<>> user_folders;
  std::string app_folder_name = "korvane";
};

// The folder a base-directory name or number stands for (numbers as the page's
// path API counts them, 1 = "Audio" … 23 = "Template"). Errors: "Unknown base
// directory: <value>", "The <name> folder is not known on this system".
Result<std::filesystem::path> resolve_base_directory(const nlohmann::json& directory, const StandardFolders& folders);

// Lexical forms, as the page's path helpers give them: "." for an empty
// result, ".." kept at the start of a relative path and dropped at the root,
// a trailing "/" kept.
std::string normalize_path(std::string_view path);
// Joins with "/" and normalises; an absolute part does not replace what came before.
std::string join_paths(const std::vector<std::string>& parts);
std::string path_dirname(std::string_view path);
// The last component, without `suffix` when it ends with it and is not all of it.
std::string path_basename(std::string_view path, std::string_view suffix = {});
// ".txt" for "a.txt", "" when the last component has no extension (".bashrc" has none).
std::string path_extname(std::string_view path);
// Right to left until a part is absolute, then `cwd`; normalised, no trailing "/".
std::string resolve_paths(const std::vector<std::string>& parts, std::string_view cwd);

// One path command with its arguments; fails with "Command plugin:path|<name> not found"
// for a command the module does not have.
Result<nlohmann::json> run_path_command(std::string_view command, const nlohmann::json& args,
                                        const StandardFolders& folders, std::string_view cwd);

}  // namespace korvane::platform
