// The user's folders: home, the per-user korvane folder and the application-data folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace korvane::platform {

// $HOME when set and not empty, else the home folder of the real user in the
// password database; none when neither is known.
std::optional<std::filesystem::path> home_dir();

// `<home>/.korvane`, with no file-system access. Without a home folder: the
// private fallback below, created when missing; none when no safe folder exists,
// and the caller then runs without persistence.
std::optional<std::filesystem::path> user_korvane_dir();

// Makes `folder` (the per-user korvane folder, or one given in its place) ready
// for private files, before anything is written into it: created with mode 0700
// whatever the umask when missing (missing parents made as usual), and an
// existing folder of the effective user that group or others may enter (an older
// build made it 0755) narrowed to the user alone; a folder of another user is
// left as it is. The error is the system's text ("Not a directory (os error 20)").
Result<void> ensure_private_user_folder(const std::filesystem::path& folder);

// The per-user folder used when there is no home folder: `$XDG_RUNTIME_DIR/korvane`,
// else `${TMPDIR:-/tmp}/korvane-<uid>`, made private with private_user_dir.
std::optional<std::filesystem::path> fallback_user_korvane_dir();

// A folder private to the user inside the per-user korvane folder:
// `<user korvane folder>/<name>`, both made (mode 0700) when missing and the
// last one accepted by private_user_dir. None when no such folder can be had.
std::optional<std::filesystem::path> user_private_subdir(std::string_view name);

// The private folder of the lock files that korvane processes of this user
// share: user_private_subdir("locks").
std::optional<std::filesystem::path> user_lock_dir();

// $XDG_DATA_HOME/korvane, else `<home>/.local/share/korvane`; no file-system access.
std::optional<std::filesystem::path> app_data_dir();

// Creates the folder (not its parents) with mode 0700 when missing, then accepts
// it only when it is a real folder (not a link), owned by the effective user,
// with no group or other permission bits. Returns the path when accepted.
std::optional<std::filesystem::path> private_user_dir(const std::filesystem::path& path);

}  // namespace korvane::platform
