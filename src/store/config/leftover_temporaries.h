// Temporary files that a crash left in the project folder: the atomic writer's
// `.<name>.<hex>.tmp`, never renamed into place. Git ignores them (the
// scaffolded .gitignore); opening a project removes the old ones.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "base/result.h"

namespace korvane::config {

// A writer still busy with its temporary file is seconds old, never this old.
inline constexpr std::chrono::seconds kLeftoverTemporaryAge{3600};

// Removes, anywhere under `korvane_dir`, the regular files whose names are
// exactly the atomic writer's temporary form and that have not changed for
// `older_than`; how many went. No link is followed or removed, and a
// `korvane_dir` that is a link is refused ("<path>: Not a directory (os
// error 20)"). Errors: "<path>: <system text>" of the first failure (the rest
// are still tried).
Result<std::size_t> remove_leftover_temporaries(const std::filesystem::path& korvane_dir,
                                                std::chrono::seconds older_than = kLeftoverTemporaryAge);

}  // namespace korvane::config
