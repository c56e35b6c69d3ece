// The presence record's two written forms and its strict reader.
#include "presence/peer_presence.h"

#include <nlohmann/json.hpp>

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "codec/json_emit.h"
#include "codec/json_parse.h"

namespace korvane::presence {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// Turns a presence record into JSON and back. Both written forms go through peer_presence_value,
// so the file and the peer list carry the same keys in the same order. Reading goes through
// parse_peer_presence, which takes each field through the small typed accessors here and gives up
// at the first failure with a message naming the field and the record it belongs to. Writer and
// reader spell the key names separately, so a renamed key must change in both.
ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? ordered_json(*text) : ordered_json(nullptr);
}

// The pointer leads into `object`, so it may be used only while that object lives unchanged. A key
// present with a null value counts as found; judging the type is left to the caller.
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

// A missing key and an explicit null both read as empty, which takes back the null that
// optional_text writes. A wrong type is still an error: `"login": 5` fails instead of passing for
// "no login".
Result<std::optional<std::string>> optional_text_field(const json& object, std::string_view key, std::string_view record) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::optional<std::string>();
  if (!found->is_string()) return fail("invalid type for `" + std::string(key) + "` in " + std::string(record) + ", expected a string");
  return std::optional<std::string>(found->get<std::string>());
}

// Gives a copy, so the caller can keep the result without regard to the parent object's lifetime.
Result<json> object_field(const json& object, std::string_view key, std::string_view record, json::value_t type) {
  const json* value = KORVANE_TRY(required(object, key, record));
  if (value->type() != type) return fail("invalid type for `" + std::string(key) + "` in " + std::string(record));
  return *value;
}

}  // namespace

PeerBuilder local_builder_default() { return {"device-id", std::nullopt, "Local builder", std::nullopt}; }

nlohmann::ordered_json peer_presence_value(const PeerPresence& presence) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the keys
  // in the written text.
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
  // Made an array up front: with no peers the text is `[]`, where a default-constructed value
  // would give `null`.
  ordered_json list = ordered_json::array();
  for (const auto& peer : peers) list.push_back(peer_presence_value(peer));
  return codec::to_compact_json(list);
}

// A date such as `2024-05-01` fills positions 0 to 9, so position 10 is the mark between date and
// time. The size test keeps that access in range; shorter text is left for parse_rfc3339 to judge.
std::optional<std::chrono::system_clock::time_point> parse_heartbeat_time(std::string_view text) {
  // Heartbeats are written with a "T"; a blank there is not one of ours.
  if (text.size() > 10 && text[10] == ' ') return std::nullopt;
  auto instant = parse_rfc3339(text);
  if (!instant) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*instant);
}

Result<PeerPresence> parse_peer_presence(std::string_view text) {
  auto document = codec::parse_json(text);
  if (!document) return fail(document.error().message);
  // Needed for a truthful message: find on a JSON array gives end(), so `[]` would otherwise be
  // reported as a missing `sessionId`.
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
    // One bad element refuses the whole record; no list is ever returned with entries silently
    // left out.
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
    // The match is exact, so `Running` is refused. A new status has to be added to this test and
    // to the message before records using it can be read.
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
  // nlohmann stores -1 as a signed number and 12.0 as a float, so both fail the first test. The
  // range is checked on the 64-bit value because narrowing first would turn 4294967296 into 0 and
  // accept it.
  if (!pid->is_number_unsigned() || pid->get<std::uint64_t>() > 0xFFFFFFFFu) return fail("invalid value for `pid`, expected u32");
  presence.pid = static_cast<std::uint32_t>(pid->get<std::uint64_t>());
  presence.hostname = KORVANE_TRY(text_field(object, "hostname", "PeerPresence"));
  return presence;
}

}  // namespace korvane::presence
