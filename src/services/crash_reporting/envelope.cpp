// Writing envelopes.
#include "services/crash_reporting/envelope.h"

namespace korvane::crash_reporting {
namespace {

std::string compact_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string payload_text(const nlohmann::json& payload) {
  // Texts from logs and agents may hold bytes that are not UTF-8; they are
  // replaced rather than let the whole report fail.
  return payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string_view rate_limit_category(std::string_view item_type) {
  if (item_type == "event") return "error";
  if (item_type == "log") return "log_item";
  return item_type;
}

std::string write_envelope(const Envelope& envelope, std::string_view dsn,
                           std::chrono::system_clock::time_point sent_at, const PayloadOrigin& origin) {
  nlohmann::ordered_json header = nlohmann::ordered_json::object();
  if (envelope.event_id) header["event_id"] = *envelope.event_id;
  header["dsn"] = dsn;
  header["sent_at"] = protocol_timestamp(sent_at);
  header["sdk"] = nlohmann::ordered_json{{"name", origin.sdk_name}, {"version", origin.sdk_version}};

  std::string out = compact_json(header);
  out += '\n';
  for (const EnvelopeItem& item : envelope.items) {
    nlohmann::ordered_json item_header{{"type", item.type}, {"length", item.payload.size()}};
    for (const auto& [key, value] : item.header_extra.items()) item_header[key] = value;
    out += compact_json(item_header);
    out += '\n';
    out += item.payload;
    out += '\n';
  }
  return out;
}

}  // namespace korvane::crash_reporting
