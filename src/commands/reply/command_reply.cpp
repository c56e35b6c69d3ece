// Replies, argument objects and worker hand-off of the command areas.
#include "commands/reply/command_reply.h"

#include <algorithm>
#include <exception>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"

namespace korvane::commands {

// Replies leave here as a success flag and JSON text: true with the answer, false with the error
// as a JSON string. The answer functions differ in how they get the success text, and all of them
// refuse through reject.
bool is_command_of(std::span<const std::string_view> names, std::string_view name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

void reject(const platform::InvokeReply& reply, std::string_view error) {
  // Building a JSON value from the string quotes and escapes it, so the error no "x" is sent as
  // "no \"x\"".
  reply(false, codec::to_compact_json(nlohmann::json(std::string(error))));
}

void answer_text(const platform::InvokeReply& reply, Result<std::string> outcome) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, std::move(*outcome));
}

void answer_null(const platform::InvokeReply& reply, const Result<void>& outcome) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, "null");
}

void answer_json(const platform::InvokeReply& reply, const Result<nlohmann::json>& outcome) {
  if (!outcome) return reject(reply, outcome.error());
  reply(true, codec::to_compact_json(*outcome));
}

Result<codec::CommandArgs> parse_command_args(const platform::InvokeRequest& request, ArgsErrorForm form) {
  auto args = codec::CommandArgs::parse(request.args_json);
  if (args) return std::move(*args);
  const codec::CodecError& error = args.error();
  switch (form) {
    case ArgsErrorForm::named: return fail("invalid args for command " + request.command + ": " + error.message);
    case ArgsErrorForm::named_quoted:
      return fail("invalid args for command `" + request.command + "`: " + error.text());
    case ArgsErrorForm::plain: return fail(error.message);
    // Leaves the switch for the last return, whose text has no command name in front.
    case ArgsErrorForm::positioned: break;
  }
  return fail(error.text());
}

void run_on_worker_or_inline(const platform::AppHandlePtr& app, std::function<void()> job) {
  // The job is passed without a move, so it can still be called here when the worker turns it
  // down; it then runs on the caller's thread.
  if (!app->run_on_worker(job)) job();
}

void answer_guarded(const platform::InvokeReply& reply, const std::function<Result<void>()>& body) {
  try {
    // Success sends nothing here, so a body should reply as its last step: an error returned after
    // that would send a second reply.
    if (auto done = body(); !done) reject(reply, done.error());
  } catch (const std::exception& e) {
    reject(reply, std::string("Background task panicked: ") + e.what());
  }
}

}  // namespace korvane::commands
