// The state of one stage of a task (a value of `stages` in state.json) with its status and
// the status of the current implementation phase. A stage state has no completion time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/codec/record.h"

namespace korvane::records {

enum class StageStatus {
  not_started,
  in_progress,
  awaiting_approval,
  approved,
  changes_requested,
  failed,
  skipped,
};

enum class PhaseStatus { running, awaiting_approval, changes_requested, approved };

struct StageState {
  StageStatus status = StageStatus::not_started;
  std::optional<std::string> approved_at;
  std::optional<std::string> started_at;
  std::optional<std::uint32_t> revision;  // 0 is a set value
  std::optional<std::string> failed_reason;
  std::optional<PhaseStatus> phase_status;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const StageState&) const = default;
};

// The six stages of a task, in pipeline order.
inline constexpr std::array<std::string_view, 6> kStageNames{"scope",          "design", "architecture",
                                                             "implementation", "review", "release"};

// Names as diagnostic texts show them ("NotStarted", "AwaitingApproval").
std::string_view stage_status_label(StageStatus status);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::StageStatus> {
  static constexpr std::array<std::string_view, 7> names{
      "not_started", "in_progress", "awaiting_approval", "approved", "changes_requested", "failed", "skipped"};
};

template <>
struct EnumSpec<records::PhaseStatus> {
  static constexpr std::array<std::string_view, 4> names{"running", "awaiting_approval", "changes_requested",
                                                         "approved"};
};

template <>
struct Spec<records::StageState> {
  static constexpr std::string_view name = "StageState";
  static constexpr auto unknown = &records::StageState::unknown;
  static inline const auto fields = std::tuple{
      req("status", &records::StageState::status),
      opt("approvedAt", &records::StageState::approved_at),
      opt("startedAt", &records::StageState::started_at),
      opt("revision", &records::StageState::revision),
      opt("failedReason", &records::StageState::failed_reason),
      opt("phaseStatus", &records::StageState::phase_status),
  };
};

}  // namespace korvane::codec
