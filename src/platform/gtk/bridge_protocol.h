// The page <-> native message forms of the command and event bridge.
//
// Page to native: one script message handler "korvane"; the page posts
//   {token, id, cmd, args}
// where `token` is the window's token from `window.__KORVANE_BRIDGE__.token`
// (injected into the app's own top-level page only), `id` a number (or string)
// chosen by the page, `cmd` the command name ("plugin:<module>|<command>" for the
// shell's own commands) and `args` the argument object, or its JSON text (absent
// means {}). Channels inside the arguments are the strings "__CHANNEL__:<n>".
//
// Native to page: batches, each one call of `window.__KORVANE_BRIDGE__.receive(items)`
// (a property lookup: the page replaces `receive` when its bridge starts; until
// then the injected one keeps the items in `pending`), the items parsed from the
// JSON text the shell passes as a string argument, in queue order:
//   {id, ok: true, value}   a command resolved with `value`
//   {id, ok: false, error}  a command rejected with `error` (the backend's string)
//   {event, payload}        an event the page listens to (plugin:event|listen)
//   {channel, message}      a message on a channel the page passed as "__CHANNEL__:<n>"
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace korvane::platform::bridge {

inline constexpr const char* kHandlerName = "korvane";
inline constexpr const char* kInjectedObject = "window.__KORVANE_BRIDGE__";

struct PageMessage {
  std::string token;
  nlohmann::json id;  // number or string
  std::string command;
  nlohmann::json args;  // always an object
};

// Reads a posted message (as JSON text). Fails on anything but the form above.
Result<PageMessage> parse_page_message(std::string_view json_text);

// "plugin:<module>|<command>" split in two; none for application commands.
struct PluginCall {
  std::string module;
  std::string command;
};
std::optional<PluginCall> split_plugin_command(std::string_view name);

// Batch items as JSON text.
std::string reply_item(const nlohmann::json& id, bool ok, const std::string& json_value);
std::string event_item(const std::string& event, const std::string& payload_json);
std::string channel_item(long long channel, const std::string& message_json);

// The channel number of an argument the page wrote as "__CHANNEL__:<n>"; none otherwise.
std::optional<long long> channel_arg(const nlohmann::json& value);

// A batch: its items as one JSON array, in order, in valid UTF-8 (an invalid byte becomes U+FFFD).
std::string batch_json(const std::vector<std::string>& items);

// The function that hands a batch to the page: this body, called with the batch's JSON text as
// its one argument, named kBatchArgument. The body is the same for every batch, so the engine
// compiles it once, and the batch is parsed as data: sent as a script of its own, each batch was
// compiled, and its text and code kept in the engine's cache, at a cost in the page's memory and
// time with every event.
inline constexpr const char* kBatchArgument = "items";
std::string receive_batch_body();

// The script injected at document start into the app's top-level page.
std::string bridge_script(const std::string& token, const std::vector<std::string>& origins);

// 32 random bytes as hex.
std::string new_window_token();

}  // namespace korvane::platform::bridge
