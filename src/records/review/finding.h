// One code-review finding (`Finding`, a line of findings.jsonl) with its code location,
// status history and latest re-check.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/record.h"
#include "records/task_state/enumerated_values.h"

namespace korvane::records {

struct Locator {
  std::string file;  // repository-relative, forward slashes
  std::uint32_t line = 0;
  std::optional<std::uint32_t> end_line;
  std::optional<std::string> symbol;
  std::string excerpt;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Locator&) const = default;
};

struct StatusChange {
  std::string at;
  FindingStatus from = FindingStatus::open;
  FindingStatus to = FindingStatus::open;
  std::optional<std::string> reason;
  std::optional<std::string> actor;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const StatusChange&) const = default;
};

struct ValidationRecord {
  std::string at;
  ValidationOutcome outcome = ValidationOutcome::confirmed;
  std::string review_id;
  std::optional<std::string> note;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const ValidationRecord&) const = default;
};

struct Finding {
  std::string id;
  std::string review_id;
  std::string lens;
  Severity severity = Severity::medium;
  Confidence confidence = Confidence::medium;
  Locator locator;
  std::string assertion;
  std::string rationale;
  FindingStatus status = FindingStatus::open;
  std::optional<std::string> task_id;
  std::optional<std::string> backlog_item_id;
  std::string fingerprint;
  std::string first_seen_at;
  std::string last_seen_at;
  std::optional<std::string> last_validated_at;
  std::optional<ValidationRecord> last_validation;
  std::vector<StatusChange> history;  // oldest first
  codec::UnknownMembers unknown;      // members a newer version wrote, given back on rewriting
  bool operator==(const Finding&) const = default;
};

// One line of findings.jsonl (only white space may follow the record).
CodecResult<Finding> read_finding(std::string_view text);

// Appends the compact form (no line break).
void serialize_finding(std::string& out, const Finding& finding);

// The `locator` argument of a reported finding.
CodecResult<Locator> deserialize_locator_value(const nlohmann::json& value);

// Value-set readers for command and tool arguments, as text or as a parsed value.
CodecResult<Severity> deserialize_severity(std::string_view text);
CodecResult<Severity> deserialize_severity_value(const nlohmann::json& value);
CodecResult<Confidence> deserialize_confidence(std::string_view text);
CodecResult<Confidence> deserialize_confidence_value(const nlohmann::json& value);
CodecResult<FindingStatus> deserialize_finding_status(std::string_view text);
CodecResult<FindingStatus> deserialize_finding_status_value(const nlohmann::json& value);
CodecResult<ValidationOutcome> deserialize_validation_outcome(std::string_view text);
CodecResult<ValidationOutcome> deserialize_validation_outcome_value(const nlohmann::json& value);

// The names the review store's messages use for a status ("WontFix").
std::string_view finding_status_label(FindingStatus status);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::Locator> {
  using R = records::Locator;
  static constexpr std::string_view name = "Locator";
  static constexpr auto unknown = &records::Locator::unknown;
  static inline const auto fields = std::tuple{
      req("file", &R::file),     req("line", &R::line),       opt("endLine", &R::end_line),
      opt("symbol", &R::symbol), req("excerpt", &R::excerpt),
  };
};

template <>
struct Spec<records::StatusChange> {
  using R = records::StatusChange;
  static constexpr std::string_view name = "StatusChange";
  static constexpr auto unknown = &records::StatusChange::unknown;
  static inline const auto fields = std::tuple{
      req("at", &R::at), req("from", &R::from), req("to", &R::to), opt("reason", &R::reason), opt("actor", &R::actor),
  };
};

template <>
struct Spec<records::ValidationRecord> {
  using R = records::ValidationRecord;
  static constexpr std::string_view name = "ValidationRecord";
  static constexpr auto unknown = &records::ValidationRecord::unknown;
  static inline const auto fields = std::tuple{
      req("at", &R::at),
      req("outcome", &R::outcome),
      req("reviewId", &R::review_id),
      opt("note", &R::note),
  };
};

template <>
struct Spec<records::Finding> {
  using R = records::Finding;
  static constexpr std::string_view name = "Finding";
  static constexpr auto unknown = &records::Finding::unknown;
  static inline const auto fields = std::tuple{
      req("id", &R::id),
      req("reviewId", &R::review_id),
      req("lens", &R::lens),
      req("severity", &R::severity),
      req("confidence", &R::confidence),
      req("locator", &R::locator),
      req("assertion", &R::assertion),
      req("rationale", &R::rationale),
      req("status", &R::status),
      opt("taskId", &R::task_id),
      opt("backlogItemId", &R::backlog_item_id),
      req("fingerprint", &R::fingerprint),
      req("firstSeenAt", &R::first_seen_at),
      req("lastSeenAt", &R::last_seen_at),
      opt("lastValidatedAt", &R::last_validated_at),
      opt("lastValidation", &R::last_validation),
      dflt("history", &R::history),
  };
};

}  // namespace korvane::codec
