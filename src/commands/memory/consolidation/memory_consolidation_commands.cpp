// The consolidation command bodies over the open project.
#include "commands/memory/consolidation/memory_consolidation_commands.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "store/memory/memory_metadata.h"
#include "knowledge/memory_consolidation/consolidation_failures.h"
#include "knowledge/memory_consolidation/consolidation_manual_run.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

namespace mc = memory_consolidation;

// Lets the front end list, dismiss and retry failed memory consolidations, and start a run by
// hand. Each body decodes its arguments, resolves the project where it needs the root, and passes
// the work to the consolidation module, returning the first error met. Two tables decide where a
// body runs: the quick ones are dispatched directly, those that start an agent on a worker.
std::string text_answer(const std::string& text) { return ordered_json_text(nlohmann::ordered_json(text)); }

Result<std::string> get_consolidation_failures(const AreaCall& call) {
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return codec::to_compact(mc::listed_consolidation_failures(root));
}

// The id is decoded before the project is looked up, so a call lacking both reports the id.
Result<std::string> dismiss_consolidation_failure(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("id"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  KORVANE_TRY(mc::dismiss_consolidation_failure(root, id));
  return std::string(kNullAnswer);
}

Result<std::string> retry_consolidation_failure(const AreaCall& call) {
  const auto id = KORVANE_TRY(call.arg<std::string>("id"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  return text_answer(KORVANE_TRY(mc::retry_consolidation_failure(call.app, call.state, root, id)));
}

// `taskId` may be absent and is then passed on as an empty optional. No project root is resolved
// here; the run receives the state instead.
Result<std::string> run_consolidation(const AreaCall& call) {
  const auto task_id = KORVANE_TRY(call.arg<std::optional<std::string>>("taskId"));
  return text_answer(KORVANE_TRY(mc::run_consolidation(call.app, call.state, task_id)));
}

// Dismissing changes the stored failures but starts no agent, so it can sit beside the listing.
constexpr AreaCommand kConsolidationReads[] = {
    {"get_consolidation_failures", get_consolidation_failures},
    {"dismiss_consolidation_failure", dismiss_consolidation_failure},
};

// An agent's start waits on the agent CLI: never on the window's thread.
constexpr AreaCommand kConsolidationStarts[] = {
    {"retry_consolidation_failure", retry_consolidation_failure},
    {"run_consolidation", run_consolidation},
};

}  // namespace

bool dispatch_memory_consolidation_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                           platform::InvokeReply& reply) {
  if (dispatch_area_table(app, request, reply, kConsolidationReads)) return true;
  // Reached only when the first table didn't take the name, as with run_consolidation; a name in
  // neither table gives false.
  return dispatch_area_table_on_worker(app, request, reply, kConsolidationStarts);
}

}  // namespace korvane::commands
