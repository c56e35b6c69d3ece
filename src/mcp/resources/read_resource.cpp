// Each URI form and its fallbacks: the project summary for a missing
// config.yaml, the token skeleton for missing design tokens.
#include "mcp/resources/read_resource.h"

#include <filesystem>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "mcp/resources/project_file_text.h"
#include "records/task_id/task_id.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

namespace fs = std::filesystem;

// Answers a resource URI by matching it against the fixed forms and building the text from the
// files of the open project. The three project-wide forms are compared whole; a task URI loses
// this prefix and the rest is split into an id and an optional sub-resource. File contents pass
// through file_text, which keeps reads inside the project root and names the file in the error.
// Probes for files and folders report no errors, so what cannot be examined counts as absent.
constexpr std::string_view kTaskPrefix = "korvane://tasks/";

// Sent as written, so its member order and final line break stay, unlike the output of pretty.
constexpr std::string_view kTokenSkeleton =
    "{\n  \"colors\": {},\n  \"typography\": {},\n  \"spacing\": {},\n  \"breakpoints\": {},\n"
    "  \"shadows\": {},\n  \"borders\": {}\n}\n";

McpContent content(std::string text, std::string_view mime_type) {
  McpContent item = McpContent::of_text(std::move(text));
  item.mime_type = std::string(mime_type);
  return item;
}

// Two-space indentation, sorted members, no final line break.
std::string pretty(const nlohmann::json& value) {
  // The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
  // throw.
  return value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool is_folder_at(const fs::path& path) {
  std::error_code ignored;
  return fs::is_directory(path, ignored);
}

bool is_file_at(const fs::path& path) {
  std::error_code ignored;
  return fs::is_regular_file(path, ignored);
}

// True for a folder as well as a file, but false for a link whose target is missing.
bool anything_at(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(path, ignored);
}

Result<std::string> file_text(const fs::path& root, const fs::path& file, std::string_view name) {
  auto text = read_project_text(root, file);
  if (!text) return fail("Failed to read " + std::string(name) + ": " + text.error());
  return text;
}

// Counts the direct subfolders whatever their names and contents; plain files are passed over, and
// a missing tasks folder gives 0.
std::uint64_t count_task_folders(const fs::path& tasks) {
  if (!is_folder_at(tasks)) return 0;
  std::error_code error;
  fs::directory_iterator entries(tasks, error);
  if (error) return 0;
  std::uint64_t count = 0;
  // The increment that takes an error code is used because ++ may throw; a failure midway ends the
  // walk and the count so far is returned.
  for (const fs::directory_iterator end; entries != end; entries.increment(error)) {
    if (error) break;
    if (is_folder_at(entries->path())) ++count;
  }
  return count;
}

// The MIME type tells the client which form it received: text/yaml for the file itself,
// application/json for the summary.
Result<McpContent> project_configuration(state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path korvane = root / ".korvane";
  if (is_file_at(korvane / "config.yaml"))
    return content(KORVANE_TRY(file_text(root, korvane / "config.yaml", "config.yaml")), "text/yaml");
  nlohmann::json summary = {
      {"hasKorvane", is_folder_at(korvane)},
      {"projectPath", sanitize_utf8(root.string())},
      {"taskCount", count_task_folders(korvane / "tasks")},
  };
  return content(pretty(summary), "application/json");
}

Result<McpContent> repository_profile(state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  nlohmann::json profile = {
      {"hasPackageJson", anything_at(root / "package.json")},
      {"hasCargoToml", anything_at(root / "Cargo.toml")},
      {"hasTsconfigJson", anything_at(root / "tsconfig.json")},
  };
  return content(pretty(profile), "application/json");
}

Result<McpContent> design_tokens(state::AppState& state) {
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  const fs::path tokens = root / ".korvane" / "design-system" / "design-tokens.json";
  if (!is_file_at(tokens)) return content(std::string(kTokenSkeleton), "application/json");
  return content(KORVANE_TRY(file_text(root, tokens, "design-tokens.json")), "application/json");
}

// For "T1/design" the id is "T1" and the sub-resource "design"; with no slash, substr takes the
// whole rest as the id and task.md is read.
Result<McpContent> task_document(state::AppState& state, std::string_view rest) {
  const auto slash = rest.find('/');
  const std::string_view task_id = rest.substr(0, slash);
  if (task_id.empty()) return fail("Missing task ID in URI");
  // The id becomes a path component below, so it is checked first; ".." would otherwise name the
  // folder above the tasks.
  KORVANE_TRY(validate_task_id(task_id));
  const fs::path tasks = KORVANE_TRY(state.tasks_dir());
  const fs::path folder = tasks / std::string(task_id);
  if (!is_folder_at(folder)) return fail("Task not found: " + std::string(task_id));
  std::string_view file = "task.md";
  if (slash != std::string_view::npos) {
    // The match is exact, so "T1/" (an empty sub-resource) and "T1/design/" are both refused
    // rather than read as task.md or design.md.
    const std::string_view sub = rest.substr(slash + 1);
    if (sub == "design") {
      file = "design.md";
    } else if (sub == "architecture") {
      file = "architecture.md";
    } else {
      return fail("Unknown task sub-resource: " + std::string(sub));
    }
  }
  const fs::path root = KORVANE_TRY(state.current_repo_path());
  return content(KORVANE_TRY(file_text(root, folder / std::string(file), file)), "text/markdown");
}

}  // namespace

std::optional<std::string_view> resource_task_id(std::string_view uri) {
  if (!uri.starts_with(kTaskPrefix)) return std::nullopt;
  const std::string_view rest = uri.substr(kTaskPrefix.size());
  return rest.substr(0, rest.find('/'));
}

Result<McpContent> read_mcp_resource(state::AppState& state, std::string_view uri) {
  if (uri == "korvane://config") return project_configuration(state);
  if (uri == "korvane://repo-profile") return repository_profile(state);
  if (uri == "korvane://design-system") return design_tokens(state);
  if (uri.starts_with(kTaskPrefix)) return task_document(state, uri.substr(kTaskPrefix.size()));
  return fail("Unknown resource URI: " + std::string(uri));
}

}  // namespace korvane::mcp
