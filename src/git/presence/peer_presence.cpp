// The presence record's two written forms and its strict reader, from one record table.
#include "git/presence/peer_presence.h"

#include "base/rfc3339_instant.h"
#include "base/time_text.h"
#include "base/codec/record.h"

namespace korvane::presence {

// `lastHeartbeat`: written with milliseconds and "Z", read back as any heartbeat time.
struct HeartbeatTimeCodec {
  template <codec::RecordSource S>
  static CodecResult<void> read(S& s, std::chrono::system_clock::time_point& out) {
    std::string text;
    KORVANE_TRY(s.read_string(text, "a string"));
    auto time = parse_heartbeat_time(text);
    if (!time) return codec::codec_fail(s.error("invalid lastHeartbeat `" + text + "`"));
    out = *time;
    return {};
  }
  template <class Out>
  static void write(Out& out, std::chrono::system_clock::time_point time) {
    out.string(rfc3339_z(time));
  }
};

}  // namespace korvane::presence

namespace korvane::codec {

// Absent texts are written as null: readers of other instances expect every key.
template <>
struct Spec<presence::PeerBuilder> {
  static constexpr std::string_view name = "PeerBuilder";
  static inline const auto fields = std::tuple{
      req("source", &presence::PeerBuilder::source),
      opt("login", &presence::PeerBuilder::login, Write::NullIfAbsent),
      req("displayName", &presence::PeerBuilder::display_name),
      opt("avatarUrl", &presence::PeerBuilder::avatar_url, Write::NullIfAbsent),
  };
};

template <>
struct Spec<presence::ActiveTask> {
  static constexpr std::string_view name = "ActiveTask";
  static inline const auto fields = std::tuple{
      req("taskId", &presence::ActiveTask::task_id),
      opt("stage", &presence::ActiveTask::stage, Write::NullIfAbsent),
      req("status", &presence::ActiveTask::status),
  };
};

template <>
struct Spec<presence::PeerPresence> {
  static constexpr std::string_view name = "PeerPresence";
  static inline const auto fields = std::tuple{
      req("sessionId", &presence::PeerPresence::session_id),
      req("builder", &presence::PeerPresence::builder),
      req("openTaskIds", &presence::PeerPresence::open_task_ids),
      req("activeTasks", &presence::PeerPresence::active_tasks),
      req("lastHeartbeat", &presence::PeerPresence::last_heartbeat).with_codec<presence::HeartbeatTimeCodec>(),
      req("pid", &presence::PeerPresence::pid),
      req("hostname", &presence::PeerPresence::hostname),
  };
};

}  // namespace korvane::codec

namespace korvane::presence {

PeerBuilder local_builder_default() { return {"device-id", std::nullopt, "Local builder", std::nullopt}; }

std::string peer_presence_file_text(const PeerPresence& presence) { return codec::to_pretty(presence); }

std::string peer_presence_list_json(const std::vector<PeerPresence>& peers) { return codec::to_compact(peers); }

std::optional<std::chrono::system_clock::time_point> parse_heartbeat_time(std::string_view text) {
  // Heartbeats are written with a "T"; a blank there is not one of ours.
  if (text.size() > 10 && text[10] == ' ') return std::nullopt;
  auto instant = parse_rfc3339(text);
  if (!instant) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*instant);
}

Result<PeerPresence> parse_peer_presence(std::string_view text) {
  auto presence = codec::from_text<PeerPresence>(text);
  if (!presence) return fail(std::move(presence).error().message);
  return std::move(*presence);
}

}  // namespace korvane::presence
