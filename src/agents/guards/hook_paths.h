// Path helpers of the guards: canonical and lexical forms, where a write lands, and the
// component-wise "within" test on which every allow-or-deny rule rests. POSIX rules: only
// "/" separates, names compare byte for byte.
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
std::optional<std::vector<std::string_view>> strip_folder(std::string_view path, std::string_view folder);

// Absolute form with every symbolic link resolved; none when the path cannot be resolved.
std::optional<std::string> canonical_form(std::string_view path);

// Where a tool call on the path can land, each form absolute with every link resolved as
// the system resolves it: the longest existing prefix resolved, the missing rest appended,
// and a dangling link on the way followed (a write creates what it points at). Two forms
// when they differ: the path normalised lexically first (the agent CLI may normalise, and
// creating a missing folder makes "missing/.." its parent), and the path walked as it stands
// (a link followed by ".." leaves the link's target). A relative path is taken from the
// working folder. Empty for "", a bare name that does not exist (it has no parent to
// resolve), a chain of links too long to follow, or an unknown working folder.
std::vector<std::string> resolve_targets(std::string_view path);

// True when every target is within the folder; false for no targets.
bool all_within(const std::vector<std::string>& targets, std::string_view folder);

// True when both name one existing file (device and inode): a hard link of it, too.
bool same_file(std::string_view a, std::string_view b);

// The path with "." dropped and each ".." removing the name before it; at the root
// ".." removes nothing, while a relative path keeps a leading "..".
std::string normalize_lexically(std::string_view path);

// The last name of a path ("t1" for "/x/t1/"); none for "/", "" or a path ending in "..".
std::optional<std::string_view> final_component(std::string_view path);

// Joins a name or relative path onto a folder with one "/".
std::string join_path(std::string_view folder, std::string_view rest);

}  // namespace korvane::guards
