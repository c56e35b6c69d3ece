// The folders and files of the stores under `.korvane/` (sessions, memory,
// reviews, chats, builds, backlog). They come from a collaborator through git
// as much as the tasks do, so, as the task store does, no symbolic link on the
// way from `.korvane` down to a store's file is ever followed: a write is
// refused, a read passes the file over with a warning.
#pragma once

#include <filesystem>
#include <optional>

#include "base/result.h"

namespace korvane::store_paths {

// `<korvane>/<relative>` for a write, `korvane` being the project's `.korvane`
// folder: "Refused .korvane/<relative>: <link> is a symbolic link" when
// `.korvane` or anything on the way down is a link.
Result<std::filesystem::path> writable_store_path(const std::filesystem::path& korvane,
                                                  const std::filesystem::path& relative);

// `<korvane>/<relative>` for a read; none when a link is on the way, after the
// warning "[store] skipping <path>: <link> is a symbolic link".
std::optional<std::filesystem::path> readable_store_path(const std::filesystem::path& korvane,
                                                         const std::filesystem::path& relative);

}  // namespace korvane::store_paths
