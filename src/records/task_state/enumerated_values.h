// The closed value sets that JSON records hold as plain names, each spelled once here and
// shared by every reader and writer of the records that carry them (identity, presence,
// reviews, findings, validation, areas). Each set reads its exact names and also the
// one-key object form {"name":null}; it is always written as the name.
#pragma once

#include <array>
#include <string_view>

#include "base/codec/record.h"

namespace korvane::records {

// Where a builder identity came from (identity cache file spelling).
enum class IdentitySource { github, git_config, device_id };

// What a task of a presence record is doing.
enum class ActivityStatus { running, awaiting_review, idle };

enum class Confidence { high, medium, low };

enum class Severity { critical, high, medium, low };

enum class FindingStatus { open, dismissed, wont_fix, task_created, shipped, verified };

enum class ReviewRunStatus { pending, running, completed, failed, cancelled };

enum class ReviewTrigger { manual, due, release };

enum class ReviewReportSource { agent, fallback };

enum class ValidationOutcome { confirmed, not_reproduced };

enum class AreaStatus { active, retired };

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::IdentitySource> {
  static constexpr std::array<std::string_view, 3> names{"github", "git_config", "device_id"};
};

template <>
struct EnumSpec<records::ActivityStatus> {
  static constexpr std::array<std::string_view, 3> names{"running", "awaiting-review", "idle"};
};

template <>
struct EnumSpec<records::Confidence> {
  static constexpr std::array<std::string_view, 3> names{"high", "medium", "low"};
};

template <>
struct EnumSpec<records::Severity> {
  static constexpr std::array<std::string_view, 4> names{"critical", "high", "medium", "low"};
};

template <>
struct EnumSpec<records::FindingStatus> {
  static constexpr std::array<std::string_view, 6> names{"open",         "dismissed", "wont_fix",
                                                         "task_created", "shipped",   "verified"};
};

template <>
struct EnumSpec<records::ReviewRunStatus> {
  static constexpr std::array<std::string_view, 5> names{"pending", "running", "completed", "failed", "cancelled"};
};

template <>
struct EnumSpec<records::ReviewTrigger> {
  static constexpr std::array<std::string_view, 3> names{"manual", "due", "release"};
};

template <>
struct EnumSpec<records::ReviewReportSource> {
  static constexpr std::array<std::string_view, 2> names{"agent", "fallback"};
};

template <>
struct EnumSpec<records::ValidationOutcome> {
  static constexpr std::array<std::string_view, 2> names{"confirmed", "not_reproduced"};
};

template <>
struct EnumSpec<records::AreaStatus> {
  static constexpr std::array<std::string_view, 2> names{"active", "retired"};
};

}  // namespace korvane::codec
