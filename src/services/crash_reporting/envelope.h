// Envelopes, the crash-report protocol's unit of sending: a header line, then
// per item an item header with the payload's length in bytes and the payload.
//
//   {"event_id":"…","dsn":"…","sent_at":"…","sdk":{…}}\n
//   {"type":"event","length":123}\n
//   <123 bytes>\n
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/crash_reporting/event_payload.h"

namespace korvane::crash_reporting {

struct EnvelopeItem {
  std::string type;     // "event", "transaction", "log"
  std::string payload;  // compact JSON
  // Further item-header members after type and length (item_count, content_type).
  nlohmann::ordered_json header_extra = nlohmann::ordered_json::object();
};

struct Envelope {
  std::optional<std::string> event_id;  // the event's or the transaction's id
  std::vector<EnvelopeItem> items;
};

// The rate-limit category of an item type: "error" for events, "transaction",
// "log_item" for logs; other types are their own category.
std::string_view rate_limit_category(std::string_view item_type);

// A payload as compact JSON, with any invalid UTF-8 replaced.
std::string payload_text(const nlohmann::json& payload);

// The envelope's bytes, stamped with the time it is sent.
std::string write_envelope(const Envelope& envelope, std::string_view dsn,
                           std::chrono::system_clock::time_point sent_at, const PayloadOrigin& origin);

}  // namespace korvane::crash_reporting
