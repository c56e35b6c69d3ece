// The first symbolic link on the way down a path, and whether an entry is
// there at all, looked at without following any: what a store checks before it reads or writes below a folder whose
// content can come from a collaborator through git.
#pragma once

#include <filesystem>
#include <optional>

namespace korvane {

// `top` itself, then each path from it down to `top / relative` one component
// at a time: the first that is a symbolic link (a dangling one included). None
// when there is no link, or nothing there at all from some point on.
std::optional<std::filesystem::path> first_symbolic_link(const std::filesystem::path& top,
                                                         const std::filesystem::path& relative);

// Whether anything is at `path` itself, a dangling link included: no link is followed.
bool entry_present(const std::filesystem::path& path);

}  // namespace korvane
