// Candidates come from one bounded walk of the project (the shared repository
// walk); the rules below are checked in order and each adds its files once.
#include "knowledge/project_knowledge/worktree_assets.h"

#include <algorithm>
#include <initializer_list>
#include <system_error>

#include "base/ascii_case.h"
#include "knowledge/project_knowledge/run_command.h"
#include "git/worktree/repo_scans.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;
using Names = std::initializer_list<std::string_view>;

// The text after the last '.', none for a name whose only '.' leads (".npmrc").
std::string_view extension_of(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool is_example_variant(std::string_view rest) {
  const std::string lower = ascii_lower(rest);
  for (std::string_view word : {"example", "sample", "template"}) {
    if (lower == word || lower.ends_with("." + std::string(word))) return true;
  }
  return false;
}

class AssetRules {
 public:
  AssetRules(const fs::path& root, const worktree::RepoScanCollector& walk, std::vector<std::string>& out)
      : root_(root), walk_(walk), out_(out) {}

  bool root_path(Names names) const {
    std::error_code error;
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return fs::exists(root_ / name, error); });
  }
  bool root_extension(Names extensions) const { return has_file_with_extension(root_, extensions); }
  bool name_anywhere(Names names) const {
    return std::any_of(names.begin(), names.end(),
                       [&](std::string_view name) { return walk_.names.contains(std::string(name)); });
  }
  bool extension_anywhere(Names extensions) const {
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view extension) { return walk_.extensions.contains(std::string(extension)); });
  }

  void root_directory(Names paths) {
    std::error_code error;
    for (std::string_view path : paths) {
      if (fs::is_directory(root_ / path, error)) out_.emplace_back(path);
    }
  }
  void root_file(std::string_view path) {
    std::error_code error;
    if (fs::is_regular_file(root_ / path, error)) out_.emplace_back(path);
  }
  void file_name(Names names) {
    for (const auto& [path, name] : walk_.files) {
      if (std::find(names.begin(), names.end(), name) != names.end()) out_.push_back(path);
    }
  }
  void extension(Names extensions, std::string_view under_folder = {}) {
    for (const auto& [path, name] : walk_.files) {
      if (std::find(extensions.begin(), extensions.end(), extension_of(name)) == extensions.end()) continue;
      if (!under_folder.empty() && !path.starts_with(std::string(under_folder) + "/")) continue;
      out_.push_back(path);
    }
  }

 private:
  const fs::path& root_;
  const worktree::RepoScanCollector& walk_;
  std::vector<std::string>& out_;
};

void apply_asset_rules(AssetRules& rules) {
  if (rules.root_path({"pyproject.toml", "requirements.txt", "Pipfile", "setup.py", "setup.cfg"})) {
    rules.root_directory({".venv", "venv", "env"});
  }
  if (rules.root_path({"package.json", "tsconfig.json"})) rules.file_name({".npmrc"});
  if (rules.root_path({"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts", "pom.xml"})) {
    rules.file_name({"gradle.properties"});
  }
  if (rules.root_extension({"csproj", "sln"}) || rules.root_path({"global.json"})) {
    rules.file_name({"appsettings.Development.json", "appsettings.local.json"});
    rules.extension({"user"});
  }
  if (rules.root_path({"Gemfile", "config.ru"}) || rules.root_extension({"gemspec"})) {
    rules.root_file("config/master.key");
    rules.extension({"key"}, "config/credentials");
  }
  if (rules.root_path({"composer.json", "artisan"})) rules.file_name({"auth.json"});
  if (rules.name_anywhere({"AndroidManifest.xml", "gradlew"})) {
    rules.file_name({"local.properties", "keystore.properties", "google-services.json"});
    rules.extension({"jks", "keystore"});
  }
  if (rules.extension_anywhere({"xcodeproj", "xcworkspace"}) || rules.root_path({"Podfile", "Package.swift"})) {
    rules.file_name({"GoogleService-Info.plist"});
    rules.extension({"xcconfig", "mobileprovision"});
  }
  if (rules.root_path({"app.json", "metro.config.js"})) rules.file_name({".npmrc"});
  if (rules.root_path({"pubspec.yaml"})) rules.file_name({"key.properties"});
}

}  // namespace

bool is_env_file_name(std::string_view name) {
  if (name == ".env") return true;
  constexpr std::string_view kPrefix = ".env.";
  return name.size() > kPrefix.size() && name.starts_with(kPrefix) && !is_example_variant(name.substr(kPrefix.size()));
}

std::vector<std::string> detect_worktree_assets(const fs::path& root, const worktree::GitTimeLimits& limits) {
  worktree::RepoScanCollector walk;
  worktree::walk_dir_recursive(root, root, 0, walk);
  std::vector<std::string> candidates;
  for (const auto& [path, name] : walk.files) {
    if (is_env_file_name(name)) candidates.push_back(path);
  }
  std::error_code error;
  if (fs::is_regular_file(root / ".dev.vars", error)) candidates.emplace_back(".dev.vars");
  AssetRules rules(root, walk, candidates);
  apply_asset_rules(rules);
  std::sort(candidates.begin(), candidates.end());
  candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
  std::erase_if(candidates,
                [&](const std::string& path) { return !worktree::path_is_git_ignored(root, path, limits); });
  return candidates;
}

}  // namespace korvane::project_knowledge
