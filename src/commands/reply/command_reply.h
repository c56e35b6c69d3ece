// The reply side of a command shared by every area: refusals as JSON strings,
// answers from results, the argument object, worker hand-off and the guard that
// keeps a thrown exception from leaving a call unanswered.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

#include "base/result.h"
#include "base/codec/command_args.h"
#include "platform/shell.h"

namespace korvane::commands {

// True when `name` is one of an area's command names.
bool is_command_of(std::span<const std::string_view> names, std::string_view name);

// Refuses the call; the front end receives the error as a JSON string.
void reject(const platform::InvokeReply& reply, std::string_view error);

// Answers with JSON text already made, or refuses with the error.
void answer_text(const platform::InvokeReply& reply, Result<std::string> outcome);

// Answers `null`, or refuses with the error.
void answer_null(const platform::InvokeReply& reply, const Result<void>& outcome);

// Answers the value as compact JSON, or refuses with the error.
void answer_json(const platform::InvokeReply& reply, const Result<nlohmann::json>& outcome);

// Answers the JSON text that `render` makes of the value, or refuses.
template <class T, class Render>
void answer_with(const platform::InvokeReply& reply, const Result<T>& outcome, Render&& render) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, std::forward<Render>(render)(*outcome));
}

// Answers a declared record in its compact form, or refuses.
template <class T>
void answer_record(const platform::InvokeReply& reply, const Result<T>& outcome) {
  answer_with(reply, outcome, [](const T& value) { return codec::to_compact(value); });
}

// How a malformed argument object is worded. The areas grew different forms and
// the front end may match on them, so each keeps its own.
enum class ArgsErrorForm {
  named,         // "invalid args for command <name>: <message>", as the shell words it
  named_quoted,  // "invalid args for command `<name>`: <message with position>"
  plain,         // the parser's message alone
  positioned,    // the parser's message with " at line L column C"
};

// The call's argument object, or the parse failure worded as `form` says.
Result<codec::CommandArgs> parse_command_args(const platform::InvokeRequest& request, ArgsErrorForm form);

// The entry frame of a command area over the application state `State`: false
// when the call names none of `names` or there is no state yet; a refusal when
// the arguments do not parse; else `body` answers the call.
template <class State, class Body>
bool dispatch_area_command(const platform::AppHandlePtr& app, const platform::InvokeRequest& request,
                           const platform::InvokeReply& reply, std::span<const std::string_view> names,
                           ArgsErrorForm form, Body&& body) {
  if (!is_command_of(names, request.command)) return false;
  std::shared_ptr<State> state = app->template state<State>();
  if (!state) return false;
  auto args = parse_command_args(request, form);
  if (!args) {
    reject(reply, args.error());
    return true;
  }
  std::forward<Body>(body)(*state, *args);
  return true;
}

// Runs `job` on a shell worker; inline when the shell takes no more work
// (shutting down), so the call is still answered.
void run_on_worker_or_inline(const platform::AppHandlePtr& app, std::function<void()> job);

// Runs a command body whose success has answered already; its error, or an
// exception thrown inside it ("Background task panicked: <what>"), refuses the call.
void answer_guarded(const platform::InvokeReply& reply, const std::function<Result<void>()>& body);

}  // namespace korvane::commands
