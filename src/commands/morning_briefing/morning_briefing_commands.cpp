// get_morning_briefing: refused only when no project is open; a task store or
// git that cannot be read leaves its items out of the answer.
#include "commands/morning_briefing/morning_briefing_commands.h"

#include <filesystem>
#include <optional>
#include <string>

#include "base/codec/record.h"
#include "commands/reply/command_area_table.h"
#include "knowledge/morning_briefing/morning_briefing.h"
#include "store/app_services/services.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

Result<std::string> get_morning_briefing(const AreaCall& call) {
  const std::string since = KORVANE_TRY(call.arg<std::string>("sinceTimestamp"));
  const std::filesystem::path root = KORVANE_TRY(call.state.current_repo_path());
  std::optional<std::filesystem::path> tasks_dir;
  if (auto found = call.state.tasks_dir()) tasks_dir = std::move(*found);
  return codec::to_compact(
      morning_briefing::gather_morning_briefing(root, tasks_dir, since, call.state.services()->git_time_limits));
}

constexpr AreaCommand kMorningBriefingCommands[] = {
    {"get_morning_briefing", get_morning_briefing},
};

}  // namespace

bool dispatch_morning_briefing_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                                       platform::InvokeReply& reply) {
  return dispatch_area_table_on_worker(app, request, reply, kMorningBriefingCommands);
}

}  // namespace korvane::commands
