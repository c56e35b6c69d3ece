// The file an agent's appended system prompt is handed over in
// ("--append-system-prompt-file"): new, private to the user, removed with the session.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace korvane::pty {

// $XDG_RUNTIME_DIR (the user's own 0700 folder) when it is set to an absolute
// path, else the system's temporary folder.
std::filesystem::path system_prompt_folder();

// Creates "korvane-sysprompt-<run mark>-<lower-case ULID>.txt" there (the run
// mark of platform/containment/run_marks.h, so the next start can tell a crashed run's file) with mode 0600,
// exclusively and never through a link (the name is random, so a file already
// there is an attack or a bug), holding `text`. Error: "Failed to write system
// prompt to temp file <path>: <e>"; nothing is left behind then.
Result<std::filesystem::path> write_system_prompt_file(std::string_view text);

}  // namespace korvane::pty
