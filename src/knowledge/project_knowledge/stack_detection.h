// Names a project's languages, frameworks, test runner and CI/CD system from
// well-known files in its root; nothing is searched recursively.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace korvane::project_knowledge {

struct RootManifests;

std::vector<std::string> detect_languages(const RootManifests& manifests);
std::vector<std::string> detect_frameworks(const RootManifests& manifests);
std::optional<std::string> detect_test_runner(const RootManifests& manifests);

// The same, reading the root's manifests first.
std::vector<std::string> detect_languages(const std::filesystem::path& root);
std::vector<std::string> detect_frameworks(const std::filesystem::path& root);
std::optional<std::string> detect_test_runner(const std::filesystem::path& root);

std::optional<std::string> detect_ci_cd(const std::filesystem::path& root);

}  // namespace korvane::project_knowledge
