// Path helpers of the guards: canonical and lexical forms, and the component-wise
// "within" test on which every allow-or-deny rule rests. POSIX rules: only "/"
// separates, names compare byte for byte.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::guards {

// The components of a path for comparison: "/" first for an absolute path, then
// every name; repeated separators count once and "." components are skipped.
std::vector<std::string_view> path_components(std::string_view path);

// True when the folder's components are a prefix of the path's (a folder is within itself).
bool path_within(std::string_view path, std::string_view folder);

// The path's components after the folder's, or none when the path is not within it.
std::optional<std::vector<std::string_view>> strip_folder(std::string_view path,
                                                          std::string_view folder);

// Absolute form with every symbolic link resolved; none when the path cannot be resolved.
std::optional<std::string> canonical_form(std::string_view path);

// Canonical form of the path, or of its parent joined with its final name when the
// path itself does not exist yet; none otherwise (a bare relative name has no parent).
// A dangling symbolic link is judged by where it points, since a write follows it.
std::optional<std::string> canonicalize_or_parent(std::string_view path);

// The path with "." dropped and each ".." removing the name before it; at the root
// ".." removes nothing, while a relative path keeps a leading "..".
std::string normalize_lexically(std::string_view path);

// The last name of a path ("t1" for "/x/t1/"); none for "/", "" or a path ending in "..".
std::optional<std::string_view> final_component(std::string_view path);

// Joins a name or relative path onto a folder with one "/".
std::string join_path(std::string_view folder, std::string_view rest);

}  // namespace korvane::guards
