// The status records of the background extraction runs, each kept in the
// status.json of its folder under .korvane: the design system
// (`ExtractionStatus`), the project profile (`ProfileExtractionStatus`, with the
// project fingerprint its profile reflects) and the operational rules
// (`OpsRulesStatus`, with the digest of the instruction files its rules came
// from). The same records, compact, answer the status commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/codec/record.h"

namespace korvane::records {

// The status words the runs write; "not_started" is only ever read (a missing,
// unreadable or malformed file). Any other text is held and written back.
inline constexpr std::string_view kExtractionNotStarted = "not_started";
inline constexpr std::string_view kExtractionRunning = "running";
inline constexpr std::string_view kExtractionCompleted = "completed";
inline constexpr std::string_view kExtractionFailed = "failed";

struct ExtractionStatus {
  std::string status{kExtractionNotStarted};
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  bool operator==(const ExtractionStatus&) const = default;
};

struct ProfileExtractionStatus {
  std::string status{kExtractionNotStarted};
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  std::optional<std::string> source_fingerprint;
  bool operator==(const ProfileExtractionStatus&) const = default;
};

struct OpsRulesStatus {
  std::string status{kExtractionNotStarted};
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::optional<std::string> error;
  std::optional<std::string> session_id;
  std::optional<std::string> source_hash;
  bool operator==(const OpsRulesStatus&) const = default;
};

// The answer of start_design_extraction.
struct ExtractionStartResult {
  std::string session_id;
  bool operator==(const ExtractionStartResult&) const = default;
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::ExtractionStatus> {
  using R = records::ExtractionStatus;
  static constexpr std::string_view name = "ExtractionStatus";
  static inline const auto fields = std::tuple{
      req("status", &R::status), opt("startedAt", &R::started_at), opt("completedAt", &R::completed_at),
      opt("error", &R::error),   opt("sessionId", &R::session_id),
  };
};

template <>
struct Spec<records::ProfileExtractionStatus> {
  using R = records::ProfileExtractionStatus;
  static constexpr std::string_view name = "ProfileExtractionStatus";
  static inline const auto fields = std::tuple{
      req("status", &R::status), opt("startedAt", &R::started_at), opt("completedAt", &R::completed_at),
      opt("error", &R::error),   opt("sessionId", &R::session_id), opt("sourceFingerprint", &R::source_fingerprint),
  };
};

template <>
struct Spec<records::OpsRulesStatus> {
  using R = records::OpsRulesStatus;
  static constexpr std::string_view name = "OpsRulesStatus";
  static inline const auto fields = std::tuple{
      req("status", &R::status), opt("startedAt", &R::started_at), opt("completedAt", &R::completed_at),
      opt("error", &R::error),   opt("sessionId", &R::session_id), opt("sourceHash", &R::source_hash),
  };
};

template <>
struct Spec<records::ExtractionStartResult> {
  static constexpr std::string_view name = "ExtractionStartResult";
  static inline const auto fields = std::tuple{
      req("sessionId", &records::ExtractionStartResult::session_id),
  };
};

}  // namespace korvane::codec

KORVANE_CODEC_EXTERN(korvane::records::ExtractionStatus);
KORVANE_CODEC_EXTERN(korvane::records::ProfileExtractionStatus);
KORVANE_CODEC_EXTERN(korvane::records::OpsRulesStatus);
