// Decodes the arguments of the session commands and answers them.
#include "commands/tasks/sessions/session_commands.h"

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "agents/monitors/stage_run_report.h"
#include "agents/sessions/agent_launcher.h"
#include "base/codec/command_args.h"
#include "base/codec/json_emit.h"
#include "commands/reply/command_reply.h"
#include "commands/tasks/sessions/abort_stage.h"
#include "commands/tasks/sessions/run_terminal_commands.h"
#include "commands/tasks/sessions/terminal_replay.h"
#include "commands/tasks/sessions/terminal_input_commands.h"
#include "agents/pty/session_listing.h"
#include "store/state/state.h"

namespace korvane::commands::tasks {
namespace {

using Text = std::string;
using MaybeText = std::optional<std::string>;

// The names handed to dispatch_area_command as this area's commands. The chain of tests in
// dispatch_session_command has one for each of them except suggest_run_command, which is what is
// left at its end. A name added here without a test there would therefore be answered as
// suggest_run_command.
constexpr std::string_view kNames[] = {
    "start_chat_session",  "start_stage_agent",     "start_build_session", "abort_stage", "start_run_terminal",
    "suggest_run_command", "list_pty_sessions",     "pty_write",           "pty_resize",  "interject_stage",
    "replay_run_terminal", "replay_agent_terminal", "stage_run_state"};

// What one command's handler needs, held by reference only: a Call lives on the stack of
// dispatch_session_command and must not outlive the handler it is passed to. A handler decodes its
// arguments with arg(), runs the body, and ends in exactly one of session(), text() or value(),
// which sends the success reply. An error is returned instead, with no reply sent from here.
class Call {
 public:
  Call(const platform::AppHandlePtr& app, state::AppState& state, const codec::CommandArgs& args,
       const std::string& name, const platform::InvokeReply& reply)
      : app(app), state(state), args_(args), name_(name), reply_(reply) {}

  // The type decides what is accepted: handlers ask for MaybeText where the front end may leave
  // the argument out, and for Text or a number where it may not.
  template <class T>
  Result<T> arg(std::string_view key) const {
    return codec::command_arg<T>(args_, key, name_);
  }

  // Answers {"sessionId": …, <id_key>: …} from a start result.
  template <class T>
  Result<void> session(const Result<T>& outcome, const char* id_key, std::string T::*id) const {
    // A failed start returns here, before the outcome is dereferenced and before anything is sent.
    KORVANE_TRY(outcome);
    // ordered_json keeps the order of insertion, so "sessionId" comes first. Plain nlohmann::json
    // sorts its keys and would put "buildId" and "chatId" ahead of it.
    nlohmann::ordered_json object;
    object["sessionId"] = outcome->session_id;
    // The pointer to member lets one method serve three result types. Nothing ties id_key to the
    // member, so a caller has to pass a matching pair, such as "chatId" with
    // ChatStartResult::chat_id.
    object[id_key] = (*outcome).*id;
    reply_(true, codec::to_compact_json(object));
    return {};
  }

  // Takes JSON that is already serialized and sends it unchanged; a plain string passed here would
  // go out without quotes or escapes.
  Result<void> text(std::string json) const {
    reply_(true, std::move(json));
    return {};
  }

  // For values still to be serialized: a std::string becomes a JSON string, and nullptr becomes
  // JSON null, the answer of the commands that have no result.
  Result<void> value(const nlohmann::json& value) const {
    answer_json(reply_, value);
    return {};
  }

  // Public because the handlers pass both on to the command bodies; the arguments, name and reply
  // are reached only through the methods.
  const platform::AppHandlePtr& app;
  state::AppState& state;

 private:
  const codec::CommandArgs& args_;
  const std::string& name_;
  const platform::InvokeReply& reply_;
};

// As in the other handlers, all the arguments are decoded before the body runs, so a missing or
// malformed one fails the command before any session is started.
Result<void> start_chat_session(const Call& call) {
  auto chat_id = KORVANE_TRY(call.arg<Text>("chatId"));
  auto resume = KORVANE_TRY(call.arg<MaybeText>("resumeSessionId"));
  return call.session(agent_sessions::spawn_chat_session(call.app, call.state, chat_id, resume), "chatId",
                      &agent_sessions::ChatStartResult::chat_id);
}

Result<void> start_stage_agent(const Call& call) {
  auto task_id = KORVANE_TRY(call.arg<Text>("taskId"));
  auto stage = KORVANE_TRY(call.arg<Text>("stage"));
  auto mode = KORVANE_TRY(call.arg<MaybeText>("mode"));
  auto resume = KORVANE_TRY(call.arg<MaybeText>("resumeSessionId"));
  // mode and resume have the same type, so swapping them would still compile; keep them in this
  // order.
  return call.session(agent_sessions::start_stage_agent_core(call.app, call.state, task_id, stage, mode, resume),
                      "taskId", &agent_sessions::SessionStartResult::task_id);
}

Result<void> start_build_session(const Call& call) {
  auto build_id = KORVANE_TRY(call.arg<Text>("buildId"));
  auto resume = KORVANE_TRY(call.arg<MaybeText>("resumeSessionId"));
  return call.session(agent_sessions::start_build_agent_session(call.app, call.state, build_id, resume), "buildId",
                      &agent_sessions::BuildStartResult::build_id);
}

Result<void> abort_stage_command(const Call& call) {
  auto session_id = KORVANE_TRY(call.arg<Text>("sessionId"));
  // The null answer is reached only when the abort succeeded; a failure leaves through KORVANE_TRY
  // with its own message.
  KORVANE_TRY(abort_stage(call.state, session_id));
  return call.value(nullptr);
}

Result<void> start_run_terminal_command(const Call& call) {
  auto task_id = KORVANE_TRY(call.arg<Text>("taskId"));
  auto command = KORVANE_TRY(call.arg<Text>("command"));
  // The sessionId answered may be one the front end already shows, since a task whose run terminal
  // is still alive gets that terminal back.
  return call.session(start_run_terminal(call.app, call.state, task_id, command), "taskId",
                      &agent_sessions::SessionStartResult::task_id);
}

Result<void> replay_run_terminal_command(const Call& call) {
  auto session_id = KORVANE_TRY(call.arg<Text>("sessionId"));
  // The replay is base64 text, not JSON, so it goes through value() to be quoted. An unknown id
  // gives "" and is answered as a success.
  return call.value(KORVANE_TRY(replay_run_terminal(call.state, session_id)));
}

Result<void> replay_agent_terminal_command(const Call& call) {
  auto session_id = KORVANE_TRY(call.arg<Text>("sessionId"));
  return call.value(KORVANE_TRY(replay_agent_terminal(call.state, session_id)));
}

Result<void> suggest_run_command_command(const Call& call) {
  auto task_id = KORVANE_TRY(call.arg<Text>("taskId"));
  auto suggested = KORVANE_TRY(suggest_run_command(call.state, task_id));
  // Both arms are built as JSON so that a missing suggestion is answered as null. A bare nullptr
  // next to a std::string would be converted to a string instead.
  return call.value(suggested ? nlohmann::json(*suggested) : nlohmann::json(nullptr));
}

Result<void> list_pty_sessions_command(const Call& call) {
  auto sessions = KORVANE_TRY(pty::list_pty_sessions(call.state));
  // Already serialized, hence text(): value() would quote the whole list as one JSON string.
  return call.text(records::serialize_pty_session_list(sessions));
}

Result<void> stage_run_state_command(const Call& call) {
  auto task_id = KORVANE_TRY(call.arg<Text>("taskId"));
  auto stage = KORVANE_TRY(call.arg<Text>("stage"));
  // Fetched once and kept in a local, so the report and the timings it is serialized with come
  // from the same services.
  const auto services = call.state.services();
  return call.text(agent_monitors::stage_run_report_json(
      agent_monitors::stage_run_report(call.state, task_id, stage, *services), services->monitor_timings.stage_run));
}

Result<void> pty_write_command(const Call& call) {
  auto session_id = KORVANE_TRY(call.arg<Text>("sessionId"));
  // Passed on untrimmed and unchecked, since white space and control characters are ordinary
  // terminal input.
  auto data = KORVANE_TRY(call.arg<Text>("data"));
  KORVANE_TRY(pty_write(call.state, session_id, data));
  return call.value(nullptr);
}

Result<void> pty_resize_command(const Call& call) {
  auto session_id = KORVANE_TRY(call.arg<Text>("sessionId"));
  // A size is 0 to 65535 in each direction. Both values have the same type, so only their order in
  // the call to pty_resize, columns first, keeps them apart.
  auto cols = KORVANE_TRY(call.arg<std::uint16_t>("cols"));
  auto rows = KORVANE_TRY(call.arg<std::uint16_t>("rows"));
  KORVANE_TRY(pty_resize(call.state, session_id, cols, rows));
  return call.value(nullptr);
}

Result<void> interject_stage_command(const Call& call) {
  auto session_id = KORVANE_TRY(call.arg<Text>("sessionId"));
  auto message = KORVANE_TRY(call.arg<Text>("message"));
  KORVANE_TRY(interject_stage(call.state, session_id, message));
  return call.value(nullptr);
}

}  // namespace

bool dispatch_session_command(const platform::AppHandlePtr& app, platform::InvokeRequest& request,
                              platform::InvokeReply& reply) {
  const std::string& name = request.command;
  // The lambdas capture by reference, including name, which itself refers into request, so they
  // have to run before this function returns.
  return dispatch_area_command<state::AppState>(app, request, reply, kNames, ArgsErrorForm::named,
                                                [&](state::AppState& state, const codec::CommandArgs& args) {
                                                  // A handler's success means that its reply has been
                                                  // sent, and its error means that none has, so the
                                                  // wrapper must answer errors only.
                                                  answer_guarded(reply, [&]() -> Result<void> {
                                                    Call call(app, state, args, name, reply);
                                                    if (name == "start_chat_session") return start_chat_session(call);
                                                    if (name == "start_stage_agent") return start_stage_agent(call);
                                                    if (name == "start_build_session") return start_build_session(call);
                                                    if (name == "abort_stage") return abort_stage_command(call);
                                                    if (name == "start_run_terminal")
                                                      return start_run_terminal_command(call);
                                                    if (name == "list_pty_sessions")
                                                      return list_pty_sessions_command(call);
                                                    if (name == "pty_write") return pty_write_command(call);
                                                    if (name == "pty_resize") return pty_resize_command(call);
                                                    if (name == "interject_stage") return interject_stage_command(call);
                                                    if (name == "replay_run_terminal")
                                                      return replay_run_terminal_command(call);
                                                    if (name == "replay_agent_terminal")
                                                      return replay_agent_terminal_command(call);
                                                    if (name == "stage_run_state") return stage_run_state_command(call);
                                                    // No test is needed here: suggest_run_command is the
                                                    // one entry of kNames that the lines above do not
                                                    // handle.
                                                    return suggest_run_command_command(call);
                                                  });
                                                });
}

}  // namespace korvane::commands::tasks
