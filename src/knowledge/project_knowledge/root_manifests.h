// The root manifests that several detectors look into, read and parsed once
// per scan and handed to each of them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

// Only the detectors' sources include this header, and they parse JSON anyway.
#include <nlohmann/json.hpp>

namespace korvane::project_knowledge {

struct RootManifests {
  std::filesystem::path root;
  // Parsed; none when the file is missing, unreadable or does not parse.
  std::optional<nlohmann::json> package_json;
  std::optional<nlohmann::json> cargo_toml;
  std::optional<nlohmann::json> pyproject_toml;
  // The text; none when the file is missing or unreadable.
  std::optional<std::string> gemfile;
};

RootManifests read_root_manifests(const std::filesystem::path& root);

// `<dir>/package.json` parsed; none when it is missing, unreadable or not JSON.
std::optional<nlohmann::json> read_package_json(const std::filesystem::path& dir);

// Whether anything is at `path`; failing to look counts as nothing there.
bool path_exists(const std::filesystem::path& path);

}  // namespace korvane::project_knowledge
