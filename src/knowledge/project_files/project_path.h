// The paths the builder's browser sends: the rule every path meets first, and
// where a path leads on disk without leaving the project. Links to folders are
// never followed, so a path through one leads nowhere; a link to a file counts
// only while its target lies inside the project.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::project_files {

inline constexpr std::string_view kTraversalRefusal = "Invalid path: directory traversal not allowed";

// Refuses ".." anywhere; when the path is opened on disk also a path that is
// absolute or begins with "/", "\" or a drive ("C:stuff"), each read as a
// root by the builder's habits.
Result<void> check_path_rule(std::string_view path, bool opened_on_disk);

// The path's components without empty and "." ones: "a//b/./" gives a, b.
std::vector<std::string> path_components(std::string_view path);

// Components joined by "/", with characters that are not UTF-8 as U+FFFD.
std::string project_path_text(const std::vector<std::string>& components);

struct ProjectTarget {
  enum class Kind {
    missing,      // nothing there, or reached only through a link to a folder
    directory,    // a real folder
    file,         // anything else that can be read, `path` being where to read it
    folder_link,  // a link whose target is a folder: not followed
    dangling_link,
  };
  Kind kind = Kind::missing;
  std::filesystem::path path;
};

// Where `relative` (already through check_path_rule) leads below `root`. A link
// to a file whose target lies outside the project is refused with kTraversalRefusal.
Result<ProjectTarget> find_project_target(const std::filesystem::path& root, std::string_view relative);

}  // namespace korvane::project_files
