// The guess of the command that starts a project locally, from its manifests.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::project_knowledge {

struct RootManifests;

// From package.json scripts (manager chosen by lock file), Cargo.toml, a
// Makefile target or a Python entry point (manage.py; main.py, app.py or
// run.py beside a Python manifest); none when nothing fits. Never fails.
std::optional<std::string> detect_run_command(const RootManifests& manifests);
// The same, reading package.json first.
std::optional<std::string> detect_run_command(const std::filesystem::path& dir);

// True when `dir` directly holds a file whose extension (without the dot,
// case-sensitive) is one of `extensions`; an unreadable folder holds none.
bool has_file_with_extension(const std::filesystem::path& dir, std::initializer_list<std::string_view> extensions);

}  // namespace korvane::project_knowledge
