// The entry frame of table-written command areas.
#include "commands/reply/command_area_table.h"

#include <algorithm>
#include <exception>

#include "store/state/state.h"

namespace korvane::commands {

// Both entries find a body by exact command name and send one reply for a call they accept. The
// worker entry settles only whether the call is ours, then queues a job that goes through the
// direct entry, where the lookup is repeated, the arguments are parsed and the body runs.
bool dispatch_area_table(const platform::AppHandlePtr& app, const platform::InvokeRequest& request,
                         const platform::InvokeReply& reply, std::span<const AreaCommand> table) {
  auto entry = std::find_if(table.begin(), table.end(),
                            [&](const AreaCommand& command) { return command.name == request.command; });
  if (entry == table.end()) return false;
  auto state = app->state<state::AppState>();
  if (!state) return false;
  auto args = parse_command_args(request, ArgsErrorForm::named_quoted);
  if (!args) {
    reject(reply, args.error());
    return true;
  }
  try {
    // AreaCall holds references to locals of this frame, so a body must not keep it past its
    // return.
    answer_text(reply, entry->body(AreaCall{request.command, *args, *state, app}));
  } catch (const std::exception& e) {
    reject(reply, std::string("Background task panicked: ") + e.what());
  } catch (...) {
    reject(reply, "Background task panicked: unknown failure");
  }
  return true;
}

bool dispatch_area_table_on_worker(const platform::AppHandlePtr& app, const platform::InvokeRequest& request,
                                   const platform::InvokeReply& reply, std::span<const AreaCommand> table) {
  // Checked before queueing because the caller needs its true or false now, before the job has
  // run.
  const bool ours = std::any_of(table.begin(), table.end(),
                                [&](const AreaCommand& command) { return command.name == request.command; });
  if (!ours || !app->state<state::AppState>()) return false;
  run_on_worker_or_inline(app, [app, request, reply, table] {
    // The state is looked up afresh in the job; if it has gone by then, the call is refused, since
    // true was already returned.
    if (!dispatch_area_table(app, request, reply, table)) reject(reply, "Application state is not available");
  });
  return true;
}

std::string ordered_json_text(const nlohmann::ordered_json& value) {
  // Indent -1 keeps the text on one line, and false leaves non-ASCII characters unescaped.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace korvane::commands
