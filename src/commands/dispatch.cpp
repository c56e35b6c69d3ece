// The shell-level commands: start-up path, recent projects, consent and the diagnostics.
#include "commands/dispatch.h"

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "base/codec/command_args.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"
#include "commands/reply/command_reply.h"
#include "commands/project/project_services.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "agents/mcp_consent/mcp_consent.h"
#include "store/recent_projects/recent_projects.h"
#include "base/logging/log.h"
#include "store/state/state.h"
#include "services/telemetry/telemetry.h"

namespace korvane::commands {
namespace {

// Answers the shell-level commands by comparing the request's name with each known one in turn.
// Helpers turn a body's outcome into a JSON value or an error, and one reply goes out before true
// is returned. A changed recent-projects list also refreshes the menu, and consent changes are
// given a callback that records telemetry through the app state.
constexpr std::string_view kTarget = "korvane_lib::commands";

// No initial path is a valid answer, sent as null. The path is sanitised because file names may
// hold bytes that aren't UTF-8, which the JSON library refuses to serialise.
Result<nlohmann::json> get_initial_path(state::AppState& state) {
  auto path = KORVANE_TRY(state.read_initial_path());
  if (!path) return nlohmann::json(nullptr);
  return nlohmann::json(sanitize_utf8(path->string()));
}

// The shell's self-check: echoes `text` and sends it back as an event too.
Result<nlohmann::json> korvane_diagnostic(const platform::AppHandlePtr& app, const nlohmann::json& args) {
  auto text = args.find("text");
  // A missing or non-string `text` becomes an empty string: {"text": 5} is answered, and emitted,
  // as {"text": ""}.
  nlohmann::json payload = {{"text", text != args.end() && text->is_string() ? *text : nlohmann::json("")}};
  emit_to_frontend(app, "korvane:diagnostic", payload);
  return payload;
}

// A missing `report` is logged as null, and the answer is null in either case.
Result<nlohmann::json> korvane_diagnostic_report(const nlohmann::json& args) {
  auto report = args.find("report");
  logging::log_info(kTarget, "[diagnostic] report",
                    {{"report", codec::to_compact_json(report != args.end() ? *report : nlohmann::json())}});
  return nlohmann::json(nullptr);
}

// Turns text that is already serialised back into a value, so that the reply carries the list or
// object itself and not a quoted string.
Result<nlohmann::json> json_text_value(const std::string& text) {
  auto parsed = codec::parse_json(text);
  if (!parsed) return fail(parsed.error().message);
  return std::move(*parsed);
}

// Maps success to JSON null and passes an error through unchanged.
Result<nlohmann::json> nothing(Result<void> outcome) {
  KORVANE_TRY(std::move(outcome));
  return nlohmann::json(nullptr);
}

}  // namespace

bool dispatch_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                      platform::InvokeReply& reply) {
  logging::log_debug(kTarget, "command", {{"name", request.command}});
  auto state = app->state<state::AppState>();
  // Every command here depends on this check, including those that never read the state.
  if (!state) return false;
  if (request.command == "get_initial_path") {
    answer_json(reply, get_initial_path(*state));
    return true;
  }
  auto args = codec::parse_json(request.args_json);
  // Malformed or non-object arguments are replaced by an empty object, not rejected here. For
  // add_recent_project, arguments of [1] therefore end as an error about `path`, while commands
  // that take no arguments still work.
  nlohmann::json object = args && args->is_object() ? *args : nlohmann::json::object();
  const std::string& name = request.command;
  if (name == "get_recent_projects") {
    answer_json(
        reply, json_text_value(recent_projects::serialize_recent_project_list(recent_projects::get_recent_projects())));
    return true;
  }
  if (name == "add_recent_project") {
    auto path = codec::command_arg<std::string>(object, "path", name);
    if (!path) {
      reject(reply, path.error());
      return true;
    }
    auto added = recent_projects::add_recent_project(*path);
    // The updated list goes to the menu only; the front end gets null and has to ask for the list
    // itself.
    if (added) project::refresh_recent_menu_later(app, *added);  // Open Recent follows every change
    answer_json(reply,
                added ? Result<nlohmann::json>(nlohmann::json(nullptr)) : Result<nlohmann::json>(fail(added.error())));
    return true;
  }
  if (name == "clear_recent_projects") {
    auto cleared = recent_projects::clear_recent_projects();
    // An empty list clears the menu, and only once the stored list was cleared; after a failure
    // the menu stays as it is.
    if (cleared) project::refresh_recent_menu_later(app, {});
    answer_json(reply, nothing(std::move(cleared)));
    return true;
  }
  if (name == "get_mcp_consent_status") {
    auto report = mcp_consent::get_mcp_consent_status();
    answer_json(reply, report ? json_text_value(mcp_consent::serialize_mcp_consent_status_report(*report))
                              : Result<nlohmann::json>(fail(report.error())));
    return true;
  }
  using ConsentChange = Result<void> (*)(const mcp_consent::TrackEvent&);
  // The three consent changes share one signature, so a table of names and functions replaces
  // three equal branches.
  for (auto [command, change] :
       {std::pair<const char*, ConsentChange>{"grant_mcp_consent", mcp_consent::grant_mcp_consent},
        {"revoke_mcp_consent", mcp_consent::revoke_mcp_consent},
        {"decline_mcp_consent", mcp_consent::decline_mcp_consent}}) {
    if (name != command) continue;
    // The consent event goes through `track`, with the default properties.
    answer_json(reply, nothing(change([&state](std::string_view event, const nlohmann::json& properties) {
                  telemetry::track(*state, event, properties);
                })));
    return true;
  }
  if (request.command == "korvane_diagnostic" || request.command == "korvane_diagnostic_report") {
    answer_json(reply, request.command == "korvane_diagnostic" ? korvane_diagnostic(app, object)
                                                               : korvane_diagnostic_report(object));
    return true;
  }
  return false;
}

}  // namespace korvane::commands
