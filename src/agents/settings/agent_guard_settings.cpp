// Building and writing an agent session's settings file.
#include "agents/settings/agent_guard_settings.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/atomic_file.h"
#include "base/ids.h"
#include "base/io_error.h"
#include "agents/guards/await_agent_tools.h"
#include "agents/guards/design_write_guard.h"
#include "agents/guards/log_root.h"
#include "agents/guards/memory_write_guard.h"
#include "agents/guards/review_read_guard.h"
#include "agents/guards/taskmd_write_guard.h"
#include "platform/dirs.h"
#include "platform/containment/run_marks.h"
#include "platform/self_process.h"
#include "git/worktree/task_worktree.h"
#include "store/app_services/installed_paths.h"

namespace korvane::agent_settings {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr std::string_view kWriteTools = "Write|Edit|MultiEdit|NotebookEdit";
constexpr std::string_view kReadTools = "Read|NotebookRead|Grep|Glob|Bash";
constexpr std::string_view kReviewCheckoutName = ".review-base";

json hook_matcher_entry(std::string_view matcher, const std::string& command) {
  return {{"hooks", json::array({{{"command", command}, {"type", "command"}}})}, {"matcher", matcher}};
}

// The quoted executable, the hook word, then each option with its quoted value.
std::string guard_command(const fs::path& executable, std::string_view word,
                          std::initializer_list<std::pair<std::string_view, std::string>> options) {
  std::string command = quote_hook_arg(executable.string());
  command += ' ';
  command += word;
  for (const auto& [name, value] : options) {
    command += ' ';
    command += name;
    command += ' ';
    command += quote_hook_arg(value);
  }
  return command;
}

// <working folder>/.korvane/tasks/<owner id>
fs::path guard_task_dir(const fs::path& cwd, std::string_view owner_id) {
  return cwd / ".korvane" / "tasks" / std::string(owner_id);
}

// The project root of a review checkout <root>/.korvane-worktrees/.review-base.
std::optional<fs::path> review_project_root(const fs::path& cwd) {
  if (cwd.filename() != kReviewCheckoutName) return std::nullopt;
  const fs::path parent = cwd.parent_path();
  if (parent.empty() || parent == cwd || parent.parent_path().empty() || parent.parent_path() == parent)
    return std::nullopt;
  return parent.parent_path();
}

// The stage sessions that hold write tools; each gets the task record guard.
constexpr std::string_view kRecordGuardedStages[] = {"design", "architecture", "implementation", "review", "release"};

bool record_guarded(std::string_view stage) {
  return std::find(std::begin(kRecordGuardedStages), std::end(kRecordGuardedStages), stage) !=
         std::end(kRecordGuardedStages);
}

// The task record guard over the folder as the session sees it and, for a
// session in the task's worktree <root>/.korvane-worktrees/<id>, the main
// checkout's folder, which the worktree reaches through its .korvane link.
// The root is read from the worktree's place, never from the link.
json task_record_entry(std::string_view stage, const fs::path& cwd, std::string_view owner_id,
                       const fs::path& executable) {
  const fs::path seen = guard_task_dir(cwd, owner_id);
  std::string command = guard_command(executable, guards::kTaskmdWriteGuardWord,
                                      {{"--task-dir", seen.string()}, {"--task-id", std::string(owner_id)}});
  const fs::path root = cwd.parent_path().parent_path();
  if (!root.empty() && worktree::task_worktree_path(root, owner_id) == cwd) {
    command += " --main-task-dir " + quote_hook_arg(guard_task_dir(root, owner_id).string());
  }
  command += " --stage " + quote_hook_arg(stage);
  return hook_matcher_entry(kWriteTools, command);
}

std::vector<json> stage_entries(std::string_view stage, const fs::path& cwd, std::string_view owner_id,
                                const fs::path& executable) {
  std::vector<json> entries;
  // The design guard lets writes into the task folder through, the record files among them.
  if (stage == "design")
    entries.push_back(
        hook_matcher_entry(kWriteTools, guard_command(executable, guards::kDesignWriteGuardWord,
                                                      {{"--allow-dir", guard_task_dir(cwd, owner_id).string()}})));
  if (record_guarded(stage)) entries.push_back(task_record_entry(stage, cwd, owner_id, executable));
  if (stage == "review-run")
    if (auto root = review_project_root(cwd))
      entries.push_back(hook_matcher_entry(kReadTools, guard_command(executable, guards::kReviewReadGuardWord,
                                                                     {{"--allow-dir", cwd.string()},
                                                                      {"--repo-dir", root->string()},
                                                                      {"--review-id", std::string(owner_id)}})));
  return entries;
}

// Held first turn: the CLI runs SessionStart hooks before its first request, on
// a fresh start and on a resumed conversation alike, and connects its MCP
// servers meanwhile. No matcher, so every source of the event is held.
json await_tools_entry(const fs::path& executable, const fs::path& marker) {
  const std::string command =
      guard_command(executable, guards::kAwaitAgentToolsWord,
                    {{"--marker", marker.string()}, {"--limit-ms", std::to_string(kAwaitToolsLimit.count())}});
  return {
      {"hooks", json::array({{{"command", command}, {"timeout", kAwaitToolsHookTimeoutSecs}, {"type", "command"}}})}};
}

// <user korvane folder>/agent-settings/<owner id>, both private to the user.
Result<fs::path> owner_settings_dir(std::string_view owner_id) {
  if (!guards::is_safe_path_component(owner_id))
    return fail("Failed to create memory guard dir: the owner id \"" + std::string(owner_id) +
                "\" is not a single file name");
  auto folder = agent_settings_folder();
  if (!folder) return fail(std::string("Failed to create memory guard dir: no folder private to the user"));
  auto owner = platform::private_user_dir(*folder / std::string(owner_id));
  if (!owner)
    return fail("Failed to create memory guard dir: " + (*folder / std::string(owner_id)).string() +
                " is not a folder private to the user");
  return *owner;
}

}  // namespace

std::optional<fs::path> agent_settings_folder() { return platform::user_private_subdir("agent-settings"); }

std::string quote_hook_arg(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::optional<std::string> agent_guard_settings_text(std::string_view stage, const fs::path& cwd,
                                                     std::string_view owner_id, const GuardSettingsInputs& inputs) {
  json entries = json::array();
  if (inputs.home)
    entries.push_back(
        hook_matcher_entry(kWriteTools, guard_command(inputs.executable, guards::kMemoryWriteGuardWord,
                                                      {{"--deny-dir", (*inputs.home / ".claude" / "projects").string()},
                                                       {"--task-id", std::string(owner_id)}})));
  for (json& entry : stage_entries(stage, cwd, owner_id, inputs.executable)) entries.push_back(std::move(entry));

  json hooks = json::object();
  if (!entries.empty()) hooks["PreToolUse"] = std::move(entries);
  if (inputs.tools_marker)
    hooks["SessionStart"] = json::array({await_tools_entry(inputs.executable, *inputs.tools_marker)});
  json settings = json::object();
  if (!hooks.empty()) settings["hooks"] = std::move(hooks);
  if (inputs.helper)
    settings["statusLine"] = {{"command", quote_hook_arg(inputs.helper->string())}, {"type", "command"}};
  if (settings.empty()) return std::nullopt;
  // A path that is not UTF-8 is written with replacement characters.
  return settings.dump(2, ' ', false, json::error_handler_t::replace);
}

Result<fs::path> guard_executable(app_services::InstalledPaths& installed) {
  if (auto known = installed.guard_executable.get()) return *known;
  auto running = KORVANE_TRY(platform::current_executable());
  installed.guard_executable.set(running);
  return *installed.guard_executable.get();
}

fs::path tools_listed_marker_path(const fs::path& settings_file) {
  fs::path marker = settings_file;
  marker.replace_extension(".tools-listed");
  return marker;
}

Result<std::optional<fs::path>> write_agent_guard_settings(std::string_view stage, const fs::path& cwd,
                                                           std::string_view owner_id,
                                                           app_services::InstalledPaths& installed,
                                                           bool await_agent_tools) {
  const auto executable = guard_executable(installed);
  if (!executable) return fail("Failed to resolve current executable for memory guard: " + executable.error());
  // The run's mark in the name tells the next start whose file it is, after a crash.
  const std::string name = "settings-" + platform::own_run_mark() + "-" + new_ulid_lower() + ".json";
  // The marker is named in the text, so its folder comes first when there is one.
  std::optional<fs::path> folder;
  GuardSettingsInputs inputs{*executable, platform::home_dir(), installed.statusline_helper.get(), std::nullopt};
  if (await_agent_tools) {
    folder = KORVANE_TRY(owner_settings_dir(owner_id));
    inputs.tools_marker = tools_listed_marker_path(*folder / name);
  }
  auto text = agent_guard_settings_text(stage, cwd, owner_id, inputs);
  if (!text) return std::optional<fs::path>();
  if (!folder) folder = KORVANE_TRY(owner_settings_dir(owner_id));
  const fs::path file = *folder / name;
  auto written = try_write_file_atomic(file, *text, kPrivateFileMode);
  if (!written) return fail("Failed to write guard settings: " + io_error_text(written.error().error_number));
  return std::optional<fs::path>(file);
}

void remove_agent_guard_settings(const fs::path& file) {
  std::error_code ignored;
  fs::remove(file, ignored);
  fs::remove(tools_listed_marker_path(file), ignored);
  // Only an empty folder goes; another session of the same owner keeps it.
  fs::remove(file.parent_path(), ignored);
}

}  // namespace korvane::agent_settings
