// Finds a program on the executable search path, as a child process started
// by name would find it.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace korvane::platform {

// A regular file this process may execute (after following symbolic links).
bool is_executable_file(const std::filesystem::path& path);

// The first `<folder>/<name>` along PATH that is a regular file this process
// may execute. A name holding "/" is checked as given. Empty PATH entries
// stand for the current folder, as for execvp.
std::optional<std::filesystem::path> find_executable(std::string_view name);

// The same over an explicit search path (the value of a PATH variable).
std::optional<std::filesystem::path> find_executable_in(std::string_view name, std::string_view search_path);

// As find_executable_in, but only absolute PATH entries count: a program that
// is started by its absolute path after a change of folder (an agent in a
// worktree) must never be a file of that folder found through "" or ".".
std::optional<std::filesystem::path> find_absolute_executable_in(std::string_view name, std::string_view search_path);

// find_absolute_executable_in over this process's PATH.
std::optional<std::filesystem::path> find_absolute_executable(std::string_view name);

}  // namespace korvane::platform
