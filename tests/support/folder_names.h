// The names of the entries directly inside a folder, for tests that check what a
// write left behind.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace korvane::support {

// Empty when the folder cannot be read.
inline std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

}  // namespace korvane::support
