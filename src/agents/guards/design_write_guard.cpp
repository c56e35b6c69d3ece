// Design-stage write guard.
#include "agents/guards/design_write_guard.h"

#include <nlohmann/json.hpp>

#include "agents/guards/hook_answer.h"
#include "agents/guards/hook_paths.h"
#include "agents/guards/hook_request.h"
#include "agents/guards/violation_log.h"

namespace korvane::guards {

bool design_dir_contains(std::string_view path, std::string_view folder) {
  auto resolved_folder = canonical_form(folder);
  auto targets = resolve_targets(path);
  // Once both sides resolve, this answer is final: a link inside the folder that leads outside is
  // refused, although its text lies within.
  if (resolved_folder && !targets.empty()) return all_within(targets, *resolved_folder);
  // Reached when either side did not resolve, for instance when the folder does not exist yet.
  // "/r/t1/../t2/a" becomes "/r/t2/a", which is not within "/r/t1".
  if (path.starts_with('/') && folder.starts_with('/')) {
    return path_within(normalize_lexically(path), normalize_lexically(folder));
  }
  return false;
}

std::string design_refusal_message(std::string_view path, std::string_view folder) {
  std::string message = "korvane design-stage guard blocked a write to ";
  message += path;
  message += ". During the design stage the agent may only write design artifacts under ";
  message += folder;
  message +=
      " (mockup HTML and task.md via MCP). Creating or editing source/config files is not "
      "allowed \u2014 implementation belongs to the architecture and implementation stages.";
  return message;
}

void log_design_violation(std::string_view folder, std::string_view path) {
  auto key = final_component(folder);
  // A folder such as "/" or one ending in ".." has no final name to serve as the log key.
  if (!key) return;
  log_violation("korvane-design-guard", *key, {path});
}

std::optional<int> run_design_write_guard(CommandLine args) {
  if (!claims_call(args, kDesignWriteGuardWord)) return std::nullopt;
  const GuardOptions options(args, {"--allow-dir"});
  auto folder = options.get("--allow-dir");
  // Without a folder there is nothing to judge against, so the call passes with nothing printed,
  // before standard input is read. Unreadable input, an unparsed request or one without a write
  // path ends the same way.
  if (!folder) return 0;

  auto input = read_standard_input();
  if (!input) return 0;
  auto request = parse_hook_request(*input);
  if (!request) return 0;
  auto path = hook_write_path(*request);
  if (!path) return 0;
  if (design_dir_contains(*path, *folder)) return 0;

  const std::string message = design_refusal_message(*path, *folder);
  log_design_violation(*folder, *path);
  print_deny_answer(message);
  // The refusal travels in the printed JSON alone; the exit code is 0 for allowed and denied calls
  // alike.
  return 0;
}

}  // namespace korvane::guards
