// Command dispatch; the commands of later areas join the table as they land.
#include "commands/dispatch.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "codec/json_emit.h"
#include "logging/log.h"
#include "state/state.h"

namespace korvane::commands {
namespace {

constexpr std::string_view kTarget = "korvane_lib::commands";

void answer(platform::InvokeReply& reply, const Result<nlohmann::json>& outcome) {
  if (outcome) {
    reply(true, codec::to_compact_json(*outcome));
  } else {
    reply(false, codec::to_compact_json(nlohmann::json(outcome.error())));
  }
}

Result<nlohmann::json> get_initial_path(state::AppState& state) {
  auto path = KORVANE_TRY(state.read_initial_path());
  if (!path) return nlohmann::json(nullptr);
  return nlohmann::json(sanitize_utf8(path->string()));
}

}  // namespace

bool dispatch_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                      platform::InvokeReply& reply) {
  logging::log_debug(kTarget, "command", {{"name", request.command}});
  auto state = app->state<state::AppState>();
  if (!state) return false;
  if (request.command == "get_initial_path") {
    answer(reply, get_initial_path(*state));
    return true;
  }
  return false;
}

}  // namespace korvane::commands
