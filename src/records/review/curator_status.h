// The matrix curator's status record (.korvane/reviews/curator/status.json and
// the get_curator_status answer): whether a run is going on, its times, why it
// failed, its session, the project fingerprint it completed against, whether
// the agent submitted a map, and the device whose korvane started it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/codec/record.h"

namespace korvane::records {

// The status words; any other text is held and written back unchanged.
inline constexpr std::string_view kCuratorNotStarted = "not_started";
inline constexpr std::string_view kCuratorRunning = "running";
inline constexpr std::string_view kCuratorCompleted = "completed";
inline constexpr std::string_view kCuratorFailed = "failed";

struct CuratorStatus {
  std::string status{kCuratorNotStarted};
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  std::optional<std::string> source_fingerprint;
  bool submission_recorded = false;
  std::optional<std::string> merge_summary;
  // Only this device can tell whether a "running" record's agent is gone, so
  // only it repairs the record; a record without the key is anyone's.
  std::optional<std::string> owner_device;
  bool operator==(const CuratorStatus&) const = default;
};

CodecResult<CuratorStatus> parse_curator_status(std::string_view text);
// Indented: the content of status.json (no line feed after the closing brace).
std::string serialize_curator_status(const CuratorStatus& status);
// Compact: the command's answer.
std::string serialize_curator_status_compact(const CuratorStatus& status);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::CuratorStatus> {
  using R = records::CuratorStatus;
  static constexpr std::string_view name = "CuratorStatus";
  static inline const auto fields = std::tuple{
      req("status", &R::status),
      opt("startedAt", &R::started_at),
      opt("completedAt", &R::completed_at),
      opt("error", &R::error),
      opt("sessionId", &R::session_id),
      opt("sourceFingerprint", &R::source_fingerprint).may_end_array(),
      dflt("submissionRecorded", &R::submission_recorded, false),
      opt("mergeSummary", &R::merge_summary).may_end_array(),
      opt("ownerDevice", &R::owner_device).may_end_array(),
  };
};

}  // namespace korvane::codec

KORVANE_CODEC_EXTERN(korvane::records::CuratorStatus);
