// The presence record's two written forms and its strict reader.
#include "presence/peer_presence.h"

#include <nlohmann/json.hpp>

#include "base/time_text.h"
#include "codec/json_emit.h"
#include "codec/json_parse.h"

namespace korvane::presence {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

Result<const json*> required(const json& object, std::string_view key, std::string_view record) {
  auto found = object.find(key);
  if (found == object.end()) return fail("missing field `" + std::string(key) + "` in " + std::string(record));
  return &*found;
}

Result<std::string> text_field(const json& object, std::string_view key, std::string_view record) {
  const json* value = KORVANE_TRY(required(object, key, record));
  if (!value->is_string()) return fail("invalid type for `" + std::string(key) + "` in " + std::string(record) + ", expected a string");
  return value->get<std::string>();
}

Result<std::optional<std::string>> optional_text_field(const json& object, std::string_view key, std::string_view record) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail("invalid type for `" + std::string(key) + "` in " + std::string(record) + ", expected a string");
  return std::optional<std::string>(found->get<std::string>());
}

Result<json> object_field(const json& object, std::string_view key, std::string_view record, json::value_t type) {
  const json* value = KORVANE_TRY(required(object, key, record));
  if (value->type() != type) return fail("invalid type for `" + std::string(key) + "` in " + std::string(record));
  return *value;
}

bool digits(std::string_view text, std::size_t from, std::size_t count, int& out) {
  if (from + count > text.size()) return false;
  out = 0;
  for (std::size_t i = from; i < from + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(int year, int month, int day) {
  year -= month <= 2;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int yoe = year - era * 400;
  const int doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

}  // namespace

PeerBuilder local_builder_default() { return {"device-id", std::nullopt, "Local builder", std::nullopt}; }

nlohmann::ordered_json peer_presence_value(const PeerPresence& presence) {
  ordered_json builder;
  builder["source"] = presence.builder.source;
  builder["login"] = optional_text(presence.builder.login);
  builder["displayName"] = presence.builder.display_name;
  builder["avatarUrl"] = optional_text(presence.builder.avatar_url);
  ordered_json tasks = ordered_json::array();
  for (const auto& task : presence.active_tasks) {
    ordered_json entry;
    entry["taskId"] = task.task_id;
    entry["stage"] = optional_text(task.stage);
    entry["status"] = task.status;
    tasks.push_back(std::move(entry));
  }
  ordered_json value;
  value["sessionId"] = presence.session_id;
  value["builder"] = std::move(builder);
  value["openTaskIds"] = presence.open_task_ids;
  value["activeTasks"] = std::move(tasks);
  value["lastHeartbeat"] = rfc3339_z(presence.last_heartbeat);
  value["pid"] = presence.pid;
  value["hostname"] = presence.hostname;
  return value;
}

std::string peer_presence_file_text(const PeerPresence& presence) {
  return codec::to_pretty_json(peer_presence_value(presence));
}

std::string peer_presence_list_json(const std::vector<PeerPresence>& peers) {
  ordered_json list = ordered_json::array();
  for (const auto& peer : peers) list.push_back(peer_presence_value(peer));
  return codec::to_compact_json(list);
}

std::optional<std::chrono::system_clock::time_point> parse_heartbeat_time(std::string_view text) {
  int year, month, day, hour, minute, second;
  if (!digits(text, 0, 4, year) || text.size() < 20 || text[4] != '-' || !digits(text, 5, 2, month) ||
      text[7] != '-' || !digits(text, 8, 2, day) || (text[10] != 'T' && text[10] != 't') ||
      !digits(text, 11, 2, hour) || text[13] != ':' || !digits(text, 14, 2, minute) || text[16] != ':' ||
      !digits(text, 17, 2, second)) {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    int count = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (count < 9) nanos = nanos * 10 + (text[pos] - '0');
      ++count;
      ++pos;
    }
    if (count == 0) return std::nullopt;
    for (int i = count; i < 9; ++i) nanos *= 10;
  }
  std::int64_t offset_seconds = 0;
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    int offset_hours, offset_minutes;
    if (!digits(text, pos + 1, 2, offset_hours) || pos + 3 >= text.size() || text[pos + 3] != ':' ||
        !digits(text, pos + 4, 2, offset_minutes)) {
      return std::nullopt;
    }
    offset_seconds = (text[pos] == '-' ? -1 : 1) * (offset_hours * 3600 + offset_minutes * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;
  const std::int64_t seconds =
      days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset_seconds;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos)));
}

Result<PeerPresence> parse_peer_presence(std::string_view text) {
  auto document = codec::parse_json(text);
  if (!document) return fail(document.error().message);
  if (!document->is_object()) return fail("invalid type: expected struct PeerPresence");
  const json& object = *document;
  PeerPresence presence;
  presence.session_id = KORVANE_TRY(text_field(object, "sessionId", "PeerPresence"));
  const json builder = KORVANE_TRY(object_field(object, "builder", "PeerPresence", json::value_t::object));
  presence.builder.source = KORVANE_TRY(text_field(builder, "source", "PeerBuilder"));
  presence.builder.login = KORVANE_TRY(optional_text_field(builder, "login", "PeerBuilder"));
  presence.builder.display_name = KORVANE_TRY(text_field(builder, "displayName", "PeerBuilder"));
  presence.builder.avatar_url = KORVANE_TRY(optional_text_field(builder, "avatarUrl", "PeerBuilder"));
  const json open = KORVANE_TRY(object_field(object, "openTaskIds", "PeerPresence", json::value_t::array));
  for (const auto& id : open) {
    if (!id.is_string()) return fail("invalid type for an element of `openTaskIds`, expected a string");
    presence.open_task_ids.push_back(id.get<std::string>());
  }
  const json active = KORVANE_TRY(object_field(object, "activeTasks", "PeerPresence", json::value_t::array));
  for (const auto& entry : active) {
    if (!entry.is_object()) return fail("invalid type for an element of `activeTasks`, expected struct ActiveTask");
    ActiveTask task;
    task.task_id = KORVANE_TRY(text_field(entry, "taskId", "ActiveTask"));
    task.stage = KORVANE_TRY(optional_text_field(entry, "stage", "ActiveTask"));
    task.status = KORVANE_TRY(text_field(entry, "status", "ActiveTask"));
    if (task.status != "running" && task.status != "awaiting-review" && task.status != "idle") {
      return fail("unknown variant `" + task.status + "`, expected one of `running`, `awaiting-review`, `idle`");
    }
    presence.active_tasks.push_back(std::move(task));
  }
  const std::string heartbeat = KORVANE_TRY(text_field(object, "lastHeartbeat", "PeerPresence"));
  auto time = parse_heartbeat_time(heartbeat);
  if (!time) return fail("invalid lastHeartbeat `" + heartbeat + "`");
  presence.last_heartbeat = *time;
  const json* pid = KORVANE_TRY(required(object, "pid", "PeerPresence"));
  if (!pid->is_number_unsigned() || pid->get<std::uint64_t>() > 0xFFFFFFFFu) return fail("invalid value for `pid`, expected u32");
  presence.pid = static_cast<std::uint32_t>(pid->get<std::uint64_t>());
  presence.hostname = KORVANE_TRY(text_field(object, "hostname", "PeerPresence"));
  return presence;
}

}  // namespace korvane::presence
