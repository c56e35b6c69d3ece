// Memory-store write guard: refuses writes into <projects folder>/<project key>/memory.
#include "agents/guards/memory_write_guard.h"

#include <nlohmann/json.hpp>

#include "agents/guards/hook_answer.h"
#include "agents/guards/hook_paths.h"
#include "agents/guards/hook_request.h"
#include "agents/guards/violation_log.h"

namespace korvane::guards {

namespace {

// <projects folder>/<any project key>/memory, or anything below it.
bool any_in_memory_store(const std::vector<std::string>& targets, std::string_view folder) {
  // One matching target is enough to refuse. With folder /p, the target /p/k/memory/a.md leaves k,
  // memory, a.md and matches at index 1, while /p/k/notes/memory does not. The size test must come
  // before the index.
  for (const std::string& target : targets) {
    auto rest = strip_folder(target, folder);
    if (rest && rest->size() >= 2 && (*rest)[1] == "memory") return true;
  }
  return false;
}

}  // namespace

std::string memory_refusal_message(std::string_view path) {
  std::string message = "korvane blocked a write to ";
  message += path;
  message +=
      " \u2014 that path is inside Claude Code's machine-local harness \"# Memory\" store, which "
      "is the wrong place to record project knowledge during a korvane task: nothing written "
      "there reaches future korvane agents. Record durable project insights with the "
      "korvane_remember MCP tool (korvane memory) instead.";
  return message;
}

// The claim is tested before standard input is read, so a call meant for another command keeps its
// input. Once claimed, each way out returns 0, and a refusal is carried by the printed answer, not
// by the exit code.
std::optional<int> run_memory_write_guard(CommandLine args) {
  if (!claims_call(args, kMemoryWriteGuardWord)) return std::nullopt;
  const GuardOptions options(args, {"--task-id", "--deny-dir"});
  auto input = read_standard_input();
  if (!input) return 0;
  auto deny_dir = options.get("--deny-dir");
  if (!deny_dir) return 0;
  auto request = parse_hook_request(*input);
  if (!request) return 0;
  auto path = hook_write_path(*request);
  if (!path) return 0;

  // No lexical fallback: what cannot be resolved cannot be shown to be in the store.
  auto folder = canonical_form(*deny_dir);
  // An empty target list matches nothing, so such a write passes here without an answer.
  if (!folder || !any_in_memory_store(resolve_targets(*path), *folder)) return 0;

  // The task id only decides whether the refusal is logged; the deny answer below is printed
  // either way.
  if (auto task_id = options.get("--task-id")) {
    log_violation("korvane-memory-guard", *task_id, {*path});
  }
  print_deny_answer(memory_refusal_message(*path));
  return 0;
}

}  // namespace korvane::guards
