// Parsing page messages and writing the batches sent back to the page.
#include "platform/gtk/bridge_protocol.h"

#include "base/random_bytes.h"
#include "base/utf8.h"
#include "base/codec/json_emit.h"
#include "base/codec/json_parse.h"

namespace korvane::platform::bridge {

// Translates between the page's JSON messages and native values, and builds the scripts that carry
// batches back. An incoming message is checked field by field into a PageMessage, whose command
// can then be split into module and command. Outgoing items are joined as text from ready-made
// JSON, collected by batch_json and passed to the function whose body receive_batch_body supplies.
// The injected bridge object holds the token and queues items until the page takes over.
Result<PageMessage> parse_page_message(std::string_view json_text) {
  auto parsed = codec::parse_json(json_text);
  if (!parsed) return fail("malformed bridge message: " + parsed.error().message);
  const nlohmann::json& message = *parsed;
  if (!message.is_object()) return fail("malformed bridge message: not an object");
  PageMessage out;
  auto token = message.find("token");
  // A missing or non-string token does not fail the parse; out.token just stays empty.
  if (token != message.end() && token->is_string()) out.token = token->get<std::string>();
  auto id = message.find("id");
  // Fractional numbers are refused too. The id is kept as JSON so that reply_item can echo it in
  // the same type.
  if (id == message.end() || !(id->is_number_integer() || id->is_string()))
    return fail("malformed bridge message: no id");
  out.id = *id;
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("malformed bridge message: no cmd");
  out.command = cmd->get<std::string>();
  auto args = message.find("args");
  if (args == message.end() || args->is_null()) {
    out.args = nlohmann::json::object();
  } else if (args->is_object()) {
    out.args = *args;
  } else if (args->is_string()) {
    // Arguments sent as JSON text are parsed a second time, and must again give an object: "{}"
    // passes, "[]" fails.
    auto inner = codec::parse_json(args->get<std::string>());
    if (!inner || !inner->is_object()) return fail("malformed bridge message: args is not an object");
    out.args = std::move(*inner);
  } else {
    return fail("malformed bridge message: args is not an object");
  }
  return out;
}

std::optional<PluginCall> split_plugin_command(std::string_view name) {
  constexpr std::string_view prefix = "plugin:";
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  // Only the first bar splits: "plugin:event|listen" gives "event" and "listen", while
  // "plugin:event" gives "event" and an empty command.
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return PluginCall{std::string(name), ""};
  return PluginCall{std::string(name.substr(0, bar)), std::string(name.substr(bar + 1))};
}

// json_value is spliced in unquoted, so it must already be valid JSON; a broken value would make
// the whole batch unparseable for the page. The same holds for the payload and message of the two
// builders below.
std::string reply_item(const nlohmann::json& id, bool ok, const std::string& json_value) {
  return "{\"id\":" + codec::to_compact_json(id) + ",\"ok\":" + (ok ? "true" : "false") +
         (ok ? ",\"value\":" : ",\"error\":") + json_value + "}";
}

std::string event_item(const std::string& event, const std::string& payload_json) {
  return "{\"event\":" + codec::to_compact_json(nlohmann::json(sanitize_utf8(event))) + ",\"payload\":" + payload_json +
         "}";
}

std::string channel_item(long long channel, const std::string& message_json) {
  return "{\"channel\":" + std::to_string(channel) + ",\"message\":" + message_json + "}";
}

std::optional<long long> channel_arg(const nlohmann::json& value) {
  constexpr std::string_view kPrefix = "__CHANNEL__:";
  if (!value.is_string()) return std::nullopt;
  const std::string& text = value.get_ref<const std::string&>();
  // At least one digit and at most 15 may follow the prefix. The largest value, 999999999999999,
  // fits a long long, so the loop below cannot overflow.
  if (!text.starts_with(kPrefix) || text.size() == kPrefix.size() || text.size() > kPrefix.size() + 15)
    return std::nullopt;
  long long channel = 0;
  for (char c : std::string_view(text).substr(kPrefix.size())) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "__CHANNEL__:42" channel goes 0, 4, 42. A sign or a space has already ended the call
    // with none.
    channel = channel * 10 + (c - '0');
  }
  return channel;
}

std::string batch_json(const std::vector<std::string>& items) {
  // Two brackets plus a comma per item, one comma more than needed: items of 10 and 20 bytes
  // reserve 34 for a text of 33.
  std::size_t size = 2;
  for (const std::string& item : items) size += item.size() + 1;
  std::string json;
  json.reserve(size);
  json += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) json += ',';
    json += items[i];
  }
  json += ']';
  // The page is handed the text as a string, which must be UTF-8: an invalid byte is shown
  // replaced rather than the whole batch refused.
  return is_valid_utf8(json) ? json : sanitize_utf8(json);
}

std::string receive_batch_body() {
  // A page without the bridge (not the app's own) is handed nothing.
  return std::string(kInjectedObject) + "&&" + kInjectedObject + ".receive(JSON.parse(" + kBatchArgument + "));";
}

// The token goes between quotes unescaped, so it must hold no quote or backslash; the hex of
// new_window_token meets this. Origins are compared whole, as protocol, "//" and host with any
// port, and an empty list lets no page through. The property itself is fixed, but the object it
// holds is not frozen, so the page can still replace receive.
std::string bridge_script(const std::string& token, const std::vector<std::string>& origins) {
  std::string allowed = "[";
  for (std::size_t i = 0; i < origins.size(); ++i) {
    if (i) allowed += ',';
    allowed += codec::to_compact_json(nlohmann::json(origins[i]));
  }
  allowed += "]";
  // Only the app's own top-level page gets the token; frames and other origins
  // get nothing. Items that arrive before the page's bridge starts wait in `pending`.
  return "(function(){if(window.top!==window)return;"
         "var o=window.location.protocol+'//'+window.location.host;"
         "if(" +
         allowed +
         ".indexOf(o)<0)return;"
         "Object.defineProperty(window,'__KORVANE_BRIDGE__',{configurable:false,enumerable:false,"
         "writable:false,value:{token:\"" +
         token +
         "\",pending:[],"
         "receive:function(items){Array.prototype.push.apply(this.pending,items);}}});})();";
}

std::string new_window_token() {
  unsigned char bytes[32];
  fill_random_bytes(bytes, sizeof bytes);
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    // High half first: byte 0x3f becomes "3f", and 32 bytes make 64 characters.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace korvane::platform::bridge
