// scan_project: one probe per field, in the order of the record; the three git
// runs come last, one after the other.
#include "knowledge/project_knowledge/project_scan.h"

#include <algorithm>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/read_text_file.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "base/logging/log.h"
#include "platform/dirs.h"
#include "platform/exe_finder.h"
#include "knowledge/project_knowledge/instruction_files.h"
#include "knowledge/project_knowledge/root_manifests.h"
#include "knowledge/project_knowledge/run_command.h"
#include "knowledge/project_knowledge/stack_detection.h"
#include "services/telemetry/telemetry.h"
#include "git/worktree/git_runner.h"

namespace korvane::project_knowledge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Gathers what a folder holds into one record and turns that record into JSON. A root that is not
// a directory ends the scan at once; after that a failed probe leaves its field empty, except the
// .korvane check, which answers yes when it cannot tell. The root manifests are read once and
// shared by the language, framework, test runner and run command detectors.
constexpr std::string_view kScannerTarget = "korvane_lib::scanner";

bool has_korvane_dir(const fs::path& root) {
  const fs::path folder = root / ".korvane";
  std::error_code error;
  const fs::file_status status = fs::status(folder, error);
  if (!error) return fs::is_directory(status);
  // A missing entry can come with the error set as well, so the type has to be asked before the
  // error is taken as not knowing.
  if (status.type() == fs::file_type::not_found) return false;
  // Not knowing must not make an existing project look new: that would scaffold over it.
  const std::string shown = sanitize_utf8(folder.string());
  const std::string cause = error.message();
  logging::log_warn(kScannerTarget,
                    "could not determine .korvane/ presence; treating project as initialized to preserve existing work",
                    {{"path", shown}, {"error", cause}});
  telemetry::add_breadcrumb("project", "/scan_repo: .korvane/ presence indeterminate at " + shown + " (" + cause +
                                           "); treated as initialized");
  return true;
}

// Counts folders directly under tasks, whatever their names; plain files are passed over, and a
// missing tasks folder gives 0.
std::uint64_t count_task_folders(const fs::path& tasks) {
  std::error_code error;
  if (!fs::is_directory(tasks, error)) return 0;
  fs::directory_iterator entries(tasks, error);
  if (error) return 0;
  std::uint64_t count = 0;
  // The entry's own kind, from the listing: a folder costs no look of its own (a link is still followed).
  for (const auto& entry : entries) {
    // An entry whose kind cannot be read is left out of the count and does not end it.
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) ++count;
  }
  return count;
}

// Takes the names only, not the settings under them. A value of another kind adds nothing, so an
// oddly shaped settings file is tolerated.
void add_object_keys(const json& value, std::vector<std::string>& out) {
  if (!value.is_object()) return;
  for (const auto& [key, ignored] : value.items()) out.push_back(key);
}

// Adding to a set lets two lists that name the same server be merged without duplicates.
void add_string_elements(const json& value, std::set<std::string>& out) {
  if (!value.is_array()) return;
  for (const auto& element : value) {
    if (element.is_string()) out.insert(element.get<std::string>());
  }
}

// With --porcelain, git prints a line for each changed or untracked path and nothing for a clean
// tree, so any output means dirty. A run that fails is reported as not dirty.
bool git_dirty(const fs::path& root, const worktree::GitTimeLimits& limits) {
  auto run = worktree::run_git_call({.folder = root, .args = {"status", "--porcelain"}, .limits = limits});
  return run && run->ok() && !run->out_bytes().empty();
}

// An absent text becomes an explicit null, which keeps its key in the output.
json optional_text(const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); }

}  // namespace

std::vector<std::string> configured_mcp_servers(const fs::path& home, const std::string& root_text) {
  // Links are followed, so a settings file kept elsewhere and linked into the home folder is still
  // read.
  auto text = read_text_file(home / ".claude.json", {.max_bytes = file_limits::log, .links = FileLinks::followed});
  if (!text) return {};
  auto settings = codec::parse_json(*text);
  if (!settings || !settings->is_object()) return {};
  // Points into settings, so that document must stay alive and unmodified while project is in use.
  const json* project = nullptr;
  if (auto projects = settings->find("projects"); projects != settings->end() && projects->is_object()) {
    // The key is matched as exact text: a root written with a trailing slash would not find an
    // entry stored without one.
    if (auto entry = projects->find(root_text); entry != projects->end()) project = &*entry;
  }
  std::set<std::string> disabled;
  std::vector<std::string> candidates;
  if (auto global = settings->find("mcpServers"); global != settings->end()) add_object_keys(*global, candidates);
  if (project && project->is_object()) {
    for (const char* key : {"disabledMcpServers", "disabledMcpjsonServers"}) {
      if (auto list = project->find(key); list != project->end()) add_string_elements(*list, disabled);
    }
    if (auto own = project->find("mcpServers"); own != project->end()) add_object_keys(*own, candidates);
  }
  // Filtering waits until both levels are collected, so a disabled name is dropped wherever it was
  // configured. With global servers a and b, project server c and b disabled, the result is a and
  // c.
  std::set<std::string> names;
  for (auto& name : candidates) {
    if (!disabled.contains(name)) names.insert(std::move(name));
  }
  return {names.begin(), names.end()};
}

bool has_claude_entry(const fs::path& root) {
  std::error_code error;
  return fs::exists(root / ".claude", error);
}

Result<ProjectScan> scan_project(const fs::path& root, const worktree::GitTimeLimits& limits) {
  std::error_code error;
  // The error code is not looked at, so a root that cannot be examined fails with the same message
  // as a plain file.
  if (!fs::is_directory(root, error)) return fail("Path is not a directory: " + root.string());
  ProjectScan scan;
  scan.has_korvane = has_korvane_dir(root);
  // This asks whether the claude program can be found on the machine; has_claude_skills below is
  // the one that looks into the project.
  scan.has_claude = platform::find_executable("claude").has_value();
  scan.task_count = count_task_folders(root / ".korvane" / "tasks");
  const RootManifests manifests = read_root_manifests(root);
  scan.languages = detect_languages(manifests);
  scan.frameworks = detect_frameworks(manifests);
  scan.test_runner = detect_test_runner(manifests);
  scan.run_command = detect_run_command(manifests);
  scan.ci_cd = detect_ci_cd(root);
  scan.has_claude_md = has_instruction_files(root);
  scan.has_claude_skills = has_claude_entry(root);
  // Must be set before the MCP lookup below, which uses this text as the project's key in the
  // settings file.
  scan.path = sanitize_utf8(root.string());
  if (auto home = platform::home_dir()) scan.mcp_servers = configured_mcp_servers(*home, scan.path);
  // On a detached head git answers this with the word HEAD, not with a branch name.
  scan.git_branch =
      worktree::git_utf8_answer({.folder = root, .args = {"rev-parse", "--abbrev-ref", "HEAD"}, .limits = limits});
  scan.git_dirty = git_dirty(root, limits);
  // Only the remote named origin is asked for, so a repository whose remotes have other names
  // shows none of them.
  scan.git_remote_url =
      worktree::git_utf8_answer({.folder = root, .args = {"remote", "get-url", "origin"}, .limits = limits});
  return scan;
}

std::string project_scan_json(const ProjectScan& scan) {
  // The ordered type keeps keys as they are inserted, where plain json would sort them by name;
  // the order of the assignments is therefore the order of the output.
  nlohmann::ordered_json value;
  value["path"] = scan.path;
  value["hasKorvane"] = scan.has_korvane;
  value["hasClaude"] = scan.has_claude;
  value["taskCount"] = scan.task_count;
  value["languages"] = scan.languages;
  value["frameworks"] = scan.frameworks;
  value["testRunner"] = optional_text(scan.test_runner);
  value["runCommand"] = optional_text(scan.run_command);
  value["ciCd"] = optional_text(scan.ci_cd);
  value["hasClaudeMd"] = scan.has_claude_md;
  value["hasClaudeSkills"] = scan.has_claude_skills;
  value["mcpServers"] = scan.mcp_servers;
  value["gitBranch"] = optional_text(scan.git_branch);
  value["gitDirty"] = scan.git_dirty;
  value["gitRemoteUrl"] = optional_text(scan.git_remote_url);
  return codec::to_compact_json(value);
}

}  // namespace korvane::project_knowledge
