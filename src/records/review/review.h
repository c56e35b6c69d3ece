// One code-review run (`Review`, a line of reviews.jsonl) with its lens passes and summary
// report, and the fixed lens family. Lenses are plain text in the records: only the
// operations that start runs or accept plans admit just the family's names.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/codec/record.h"
#include "records/review/review_scope.h"
#include "records/task_state/enumerated_values.h"

namespace korvane::records {

// The lens family, in its order; there are no others.
inline constexpr std::array<std::string_view, 4> kReviewLenses{"security", "performance", "architecture", "refactor"};

bool is_review_lens(std::string_view name);

struct ReviewLeg {
  std::string lens;
  ReviewRunStatus status = ReviewRunStatus::pending;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const ReviewLeg&) const = default;
};

struct ReviewReport {
  std::string summary;
  std::string generated_at;
  ReviewReportSource source = ReviewReportSource::agent;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const ReviewReport&) const = default;
};

struct Review {
  std::string id;
  ReviewScope scope;
  std::vector<std::string> lenses;
  ReviewTrigger trigger = ReviewTrigger::manual;
  ReviewRunStatus status = ReviewRunStatus::pending;
  std::string created_at;
  std::optional<std::string> started_at;
  std::optional<std::string> completed_at;
  std::vector<ReviewLeg> legs;
  std::optional<ReviewReport> report;
  std::optional<std::string> reviewed_commit;
  std::optional<std::string> reviewed_branch;
  // The device whose korvane started the run. Only that device's sweep fails
  // the legs of a run left running, since only it can know its agents are gone;
  // a run without the key (older files) is anyone's.
  std::optional<std::string> owner_device;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Review&) const = default;
};

// One line of reviews.jsonl (only white space may follow the record).
CodecResult<Review> read_review(std::string_view text);

// Appends the compact form (no line break).
void serialize_review(std::string& out, const Review& review);

// Value-set readers for command arguments, as text or as a parsed value.
CodecResult<ReviewRunStatus> deserialize_review_run_status(std::string_view text);
CodecResult<ReviewRunStatus> deserialize_review_run_status_value(const nlohmann::json& value);
CodecResult<ReviewTrigger> deserialize_review_trigger(std::string_view text);
CodecResult<ReviewTrigger> deserialize_review_trigger_value(const nlohmann::json& value);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::ReviewLeg> {
  using R = records::ReviewLeg;
  static constexpr std::string_view name = "ReviewLeg";
  static constexpr auto unknown = &records::ReviewLeg::unknown;
  static inline const auto fields = std::tuple{
      req("lens", &R::lens),
      req("status", &R::status),
      opt("startedAt", &R::started_at),
      opt("completedAt", &R::completed_at),
  };
};

template <>
struct Spec<records::ReviewReport> {
  using R = records::ReviewReport;
  static constexpr std::string_view name = "ReviewReport";
  static constexpr auto unknown = &records::ReviewReport::unknown;
  static inline const auto fields = std::tuple{
      req("summary", &R::summary),
      req("generatedAt", &R::generated_at),
      req("source", &R::source),
  };
};

template <>
struct Spec<records::Review> {
  using R = records::Review;
  static constexpr std::string_view name = "Review";
  static constexpr auto unknown = &records::Review::unknown;
  static inline const auto fields = std::tuple{
      req("id", &R::id),
      req("scope", &R::scope),
      req("lenses", &R::lenses),
      req("trigger", &R::trigger),
      req("status", &R::status),
      req("createdAt", &R::created_at),
      opt("startedAt", &R::started_at),
      opt("completedAt", &R::completed_at),
      dflt("legs", &R::legs),
      opt("report", &R::report),
      opt("reviewedCommit", &R::reviewed_commit),
      opt("reviewedBranch", &R::reviewed_branch),
      opt("ownerDevice", &R::owner_device),
  };
};

}  // namespace korvane::codec
