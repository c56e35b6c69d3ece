// Argument decoding and reply forms of the configuration commands.
#include "commands/config/config_dispatch.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/codec/command_args.h"
#include "base/codec/json_emit.h"
#include "commands/config/config_commands.h"
#include "commands/reply/command_reply.h"
#include "store/config/config_input.h"
#include "store/state/state.h"

namespace korvane::commands {
namespace {

// Matches a configuration command by name, decodes its arguments where it has some, and hands the
// body's result to the reply helpers with the function that turns it into JSON. Names outside the
// set are turned down before the app state is looked up. Commands without arguments are answered
// first, so their argument text is never parsed.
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
  // Answered ahead of the state lookup because the rule lists are built in and need no project.
  if (name == "get_permission_tier_rules") {
    reply(true, permission_tier_rules_json());
    return true;
  }
  if (name != "read_config" && name != "reset_config" && name != "write_config" && name != "set_github_handle" &&
      name != "validate_korvane_dir" && name != "clear_cache" && name != "remove_korvane_dir") {
    return false;
  }
  // Without an app state nothing is replied and false is returned, even for a name that matched
  // above.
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
  if (request.args_json.empty()) request.args_json = "{}";
  auto args = parse_command_args(request, ArgsErrorForm::named_quoted);
  if (!args) {
    reject(reply, args.error());
    return true;
  }
  if (name == "write_config") {
    // Both arguments are decoded before either is checked; if both fail, the error of `input` is
    // the one answered, and nothing is written.
    auto input = config::write_config_argument(*args);
    auto loaded = config::loaded_config_argument(*args);
    if (!input || !loaded) {
      answer_null(reply, Result<void>(fail(!input ? input.error() : loaded.error())));
    } else {
      answer_null(reply, write_config(app, *state, std::move(*input), std::move(*loaded)));
    }
    return true;
  }
  if (name == "set_github_handle") {
    auto handle = codec::command_arg<std::string>(*args, "handle", name);
    answer_with(reply, handle ? set_github_handle(*state, *handle) : Result<std::string>(fail(handle.error())),
                string_json);
    return true;
  }
  // By elimination the name is remove_korvane_dir here, so a name added to the list above needs
  // its own branch before this point.
  auto confirm = codec::command_arg<std::string>(*args, "confirmName", name);
  answer_null(reply, confirm ? remove_korvane_dir(*state, *confirm) : Result<void>(fail(confirm.error())));
  return true;
}

}  // namespace korvane::commands
