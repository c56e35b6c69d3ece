// Argument decoding and reply forms of the configuration commands.
#include "commands/config/config_dispatch.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "codec/command_args.h"
#include "codec/json_emit.h"
#include "commands/config/config_commands.h"
#include "config/config_input.h"
#include "state/state.h"

namespace korvane::commands {
namespace {

void reject(platform::InvokeReply& reply, const std::string& error) {
  reply(false, codec::to_compact_json(nlohmann::json(error)));
}

// A reply whose JSON text is made by `render` from the value.
template <class T, class Render>
void answer_with(platform::InvokeReply& reply, const Result<T>& outcome, Render render) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, render(*outcome));
}

void answer_null(platform::InvokeReply& reply, const Result<void>& outcome) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, "null");
}

std::string validation_json(const config::ConfigValidationResult& result) {
  nlohmann::ordered_json reply;
  reply["valid"] = result.valid;
  reply["issues"] = result.issues;
  return codec::to_compact_json(reply);
}

std::string string_json(const std::string& text) { return codec::to_compact_json(nlohmann::json(text)); }

}  // namespace

bool dispatch_config_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                             platform::InvokeReply& reply) {
  const std::string& name = request.command;
  if (name == "get_permission_tier_rules") {
    reply(true, permission_tier_rules_json());
    return true;
  }
  if (name != "read_config" && name != "reset_config" && name != "write_config" && name != "set_github_handle" &&
      name != "validate_korvane_dir" && name != "clear_cache" && name != "remove_korvane_dir") {
    return false;
  }
  auto state = app->state<state::AppState>();
  if (!state) return false;

  if (name == "read_config" || name == "reset_config") {
    answer_with(reply, name == "read_config" ? read_config(*state) : reset_config(*state),
                config::config_to_frontend_json);
    return true;
  }
  if (name == "validate_korvane_dir") {
    answer_with(reply, validate_korvane_dir(*state), validation_json);
    return true;
  }
  if (name == "clear_cache") {
    answer_null(reply, clear_cache(*state));
    return true;
  }

  // The commands with arguments.
  auto args = codec::CommandArgs::parse(request.args_json.empty() ? std::string_view("{}") : request.args_json);
  if (!args) {
    reject(reply, "invalid args for command `" + name + "`: " + args.error().text());
    return true;
  }
  if (name == "write_config") {
    auto input = config::write_config_argument(*args);
    answer_null(reply, input ? write_config(app, *state, std::move(*input)) : Result<void>(fail(input.error())));
    return true;
  }
  if (name == "set_github_handle") {
    auto handle = codec::command_arg<std::string>(*args, "handle", name);
    answer_with(reply, handle ? set_github_handle(*state, *handle) : Result<std::string>(fail(handle.error())),
                string_json);
    return true;
  }
  auto confirm = codec::command_arg<std::string>(*args, "confirmName", name);
  answer_null(reply, confirm ? remove_korvane_dir(*state, *confirm) : Result<void>(fail(confirm.error())));
  return true;
}

}  // namespace korvane::commands
