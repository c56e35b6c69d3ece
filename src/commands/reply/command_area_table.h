// A command area written as a table: each entry names a command and the body
// that decodes its arguments in order and answers JSON text. Areas added this
// way share the one entry frame of dispatch_area_command.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/codec/command_args.h"
#include "commands/reply/command_reply.h"
#include "platform/shell.h"

namespace korvane::state {
class AppState;
}

namespace korvane::commands {

// What a table body is given: the call's name (for the argument texts), its
// decoded argument object, the application state and the handle.
struct AreaCall {
  const std::string& name;
  const codec::CommandArgs& args;
  state::AppState& state;
  const platform::AppHandlePtr& app;

  // One argument by the shared decoding rules.
  template <class T>
  Result<T> arg(std::string_view key) const {
    return codec::command_arg<T>(args, key, name);
  }
};

struct AreaCommand {
  std::string_view name;
  Result<std::string> (*body)(const AreaCall& call);
};

// Answers a call whose name is in `table` (false for any other name or while
// the state is not registered). A thrown exception becomes the panicked refusal.
bool dispatch_area_table(const platform::AppHandlePtr& app, const platform::InvokeRequest& request,
                         const platform::InvokeReply& reply, std::span<const AreaCommand> table);

// As dispatch_area_table, but the body runs on a shell worker (inline without
// one): for commands that wait on git or start agents, never on the window's thread.
bool dispatch_area_table_on_worker(const platform::AppHandlePtr& app, const platform::InvokeRequest& request,
                                   const platform::InvokeReply& reply, std::span<const AreaCommand> table);

// A record built in its declared member order, as compact JSON text; text that
// is not UTF-8 is replaced rather than failing the answer.
std::string ordered_json_text(const nlohmann::ordered_json& value);

// The answer `null`, for bodies that have no value.
inline constexpr std::string_view kNullAnswer = "null";

}  // namespace korvane::commands
