// Decodes the arguments of the session commands and answers them.
#include "commands/tasks/sessions/session_commands.h"

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agent_sessions/agent_launcher.h"
#include "codec/command_args.h"
#include "codec/json_emit.h"
#include "commands/tasks/sessions/abort_stage.h"
#include "commands/tasks/sessions/run_terminal_commands.h"
#include "state/state.h"

namespace korvane::commands::tasks {
namespace {

using Text = std::string;
using MaybeText = std::optional<std::string>;

class Call {
 public:
  Call(const codec::CommandArgs& args, const std::string& name, platform::InvokeReply& reply)
      : args_(args), name_(name), reply_(reply) {}

  // One argument, or none after the call was rejected with its decode error.
  template <class T>
  std::optional<T> arg(std::string_view key) {
    if (rejected_) return std::nullopt;
    auto value = codec::command_arg<T>(args_, key, name_);
    if (!value) {
      reject(value.error());
      return std::nullopt;
    }
    return std::move(*value);
  }

  void reject(const std::string& error) {
    rejected_ = true;
    reply_(false, codec::to_compact_json(nlohmann::json(error)));
  }

  // Answers the service's object, or its error text unchanged.
  template <class T>
  void answer(const Result<T>& outcome, const char* key, const char* id_key,
              std::string T::*id) {
    if (!outcome) return reject(outcome.error());
    nlohmann::ordered_json object;
    object[key] = outcome->session_id;
    object[id_key] = (*outcome).*id;
    reply_(true, codec::to_compact_json(object));
  }

  void value(const Result<nlohmann::json>& outcome) {
    if (!outcome) return reject(outcome.error());
    reply_(true, codec::to_compact_json(*outcome));
  }

 private:
  const codec::CommandArgs& args_;
  const std::string& name_;
  platform::InvokeReply& reply_;
  bool rejected_ = false;
};

void start_chat_session(const platform::AppHandlePtr& app, state::AppState& state, Call& call) {
  auto chat_id = call.arg<Text>("chatId");
  auto resume = call.arg<MaybeText>("resumeSessionId");
  if (!chat_id || !resume) return;
  call.answer(agent_sessions::spawn_chat_session(app, state, *chat_id, *resume), "sessionId",
              "chatId", &agent_sessions::ChatStartResult::chat_id);
}

void start_stage_agent(const platform::AppHandlePtr& app, state::AppState& state, Call& call) {
  auto task_id = call.arg<Text>("taskId");
  auto stage = call.arg<Text>("stage");
  auto mode = call.arg<MaybeText>("mode");
  auto resume = call.arg<MaybeText>("resumeSessionId");
  if (!task_id || !stage || !mode || !resume) return;
  call.answer(agent_sessions::start_stage_agent_core(app, state, *task_id, *stage, *mode, *resume),
              "sessionId", "taskId", &agent_sessions::SessionStartResult::task_id);
}

void start_build_session(const platform::AppHandlePtr& app, state::AppState& state, Call& call) {
  auto build_id = call.arg<Text>("buildId");
  auto resume = call.arg<MaybeText>("resumeSessionId");
  if (!build_id || !resume) return;
  call.answer(agent_sessions::start_build_agent_session(app, state, *build_id, *resume),
              "sessionId", "buildId", &agent_sessions::BuildStartResult::build_id);
}

void abort_stage_command(state::AppState& state, Call& call) {
  auto session_id = call.arg<Text>("sessionId");
  if (!session_id) return;
  auto stopped = abort_stage(state, *session_id);
  call.value(stopped ? Result<nlohmann::json>(nlohmann::json(nullptr))
                     : Result<nlohmann::json>(fail(stopped.error())));
}

void start_run_terminal_command(const platform::AppHandlePtr& app, state::AppState& state,
                                Call& call) {
  auto task_id = call.arg<Text>("taskId");
  auto command = call.arg<Text>("command");
  if (!task_id || !command) return;
  call.answer(start_run_terminal(app, state, *task_id, *command), "sessionId", "taskId",
              &agent_sessions::SessionStartResult::task_id);
}

void suggest_run_command_command(state::AppState& state, Call& call) {
  auto task_id = call.arg<Text>("taskId");
  if (!task_id) return;
  auto suggested = suggest_run_command(state, *task_id);
  if (!suggested) return call.value(fail(suggested.error()));
  call.value(*suggested ? nlohmann::json(**suggested) : nlohmann::json(nullptr));
}

}  // namespace

bool dispatch_session_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  const std::string& name = request.command;
  if (name != "start_chat_session" && name != "start_stage_agent" &&
      name != "start_build_session" && name != "abort_stage" && name != "start_run_terminal" &&
      name != "suggest_run_command")
    return false;
  auto state = app->state<state::AppState>();
  if (!state) return false;
  auto args = codec::CommandArgs::parse(request.args_json);
  if (!args) {
    reply(false, codec::to_compact_json(nlohmann::json(args.error().message)));
    return true;
  }
  Call call(*args, name, reply);
  if (name == "start_chat_session") {
    start_chat_session(app, *state, call);
  } else if (name == "start_stage_agent") {
    start_stage_agent(app, *state, call);
  } else if (name == "start_build_session") {
    start_build_session(app, *state, call);
  } else if (name == "abort_stage") {
    abort_stage_command(*state, call);
  } else if (name == "start_run_terminal") {
    start_run_terminal_command(app, *state, call);
  } else {
    suggest_run_command_command(*state, call);
  }
  return true;
}

}  // namespace korvane::commands::tasks
