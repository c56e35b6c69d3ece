// The entries the explorer and the search show: never ".git" or ".DS_Store",
// nothing inside the project's .git, nothing the root .gitignore ignores, and no
// link whose target is a folder or cannot be read (a link to a file is a file).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "git/gitignore/gitignore_matcher.h"

namespace korvane::project_files {

struct DirectoryEntry {
  std::string name;  // as text, U+FFFD for what is not UTF-8
  bool is_dir = false;
  std::string path;  // the project path, "/" between components
  bool operator==(const DirectoryEntry&) const = default;
};

// True for a path inside <root>/.git, or one the matcher ignores (or one of its parents).
bool is_ignored_path(const std::filesystem::path& path, const std::filesystem::path& root,
                     const std::optional<gitignore::GitignoreMatcher>& matcher, bool is_dir);

// One folder's shown entries in listing order; `components` is the folder's
// project path. A folder that cannot be listed gives the system's reason.
struct ShownEntry {
  DirectoryEntry entry;
  std::string raw_name;  // the file name's bytes, for going deeper
};
Result<std::vector<ShownEntry>> shown_entries(const std::filesystem::path& root, const std::filesystem::path& folder,
                                              const std::vector<std::string>& components,
                                              const std::optional<gitignore::GitignoreMatcher>& matcher);

// list_directory's answer for `path` (already through the path rule): folders
// first, then by lower-cased name, stable. "Directory not found: {path}",
// "Not a directory: {path}", "Permission denied: {path}: {error}".
Result<std::vector<DirectoryEntry>> list_project_directory(const std::filesystem::path& root, std::string_view path);

}  // namespace korvane::project_files
