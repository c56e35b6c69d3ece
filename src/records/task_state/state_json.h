// StateJson: the task state file state.json with its 32 keys, read strictly (unknown keys
// dropped, duplicates and missing required keys refused) and written pretty in key order
// with absent keys left out. Events and the architecture intel are free values whose
// objects keep their keys in byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "records/review/review_payload.h"
#include "records/task_state/loop_back.h"
#include "records/task_state/stage_state.h"
#include "records/task_state/owner_builder.h"
#include "records/task_state/workflow_classification.h"

namespace korvane::records {

using TextMap = codec::Map<std::string>;

struct StateJson {
  std::string id;
  std::string status;  // a TaskStatus: "active", "paused", "awaiting_merge", ...
  std::string stage;   // the current stage name
  std::uint32_t phase = 0;
  std::uint32_t total_phases = 0;
  std::string created_at;
  std::string updated_at;
  std::vector<nlohmann::json> events;  // TaskEvent objects, oldest first
  std::optional<bool> needs_architecture;
  std::optional<bool> needs_design;
  std::optional<WorkflowClassification> workflow;
  std::optional<std::string> cancelled_at;
  std::optional<std::string> reverted_backlog_item_id;
  std::optional<TextMap> stage_approvals;
  std::optional<std::string> completed_at;
  std::optional<TextMap> stage_content;
  std::optional<nlohmann::json> architecture_intel;  // never null when set
  std::optional<std::string> consolidated_at;        // now_rfc3339_offset(), "+00:00"
  std::optional<codec::Map<StageState>> stages;
  std::optional<std::string> worktree_path;
  std::optional<std::string> worktree_base_branch;
  std::optional<std::string> worktree_base_branch_override;
  std::optional<std::string> worktree_last_synced_at;
  std::optional<std::vector<LoopBackEntry>> loop_back_history;
  std::optional<std::string> follows_from;
  std::optional<ReviewPayload> review_payload;
  std::optional<TextMap> gate_policies;
  std::optional<TextMap> stage_models;
  std::optional<std::uint32_t> size_points;
  std::optional<std::string> size_bucket;
  std::optional<std::string> owner_device_id;
  std::optional<OwnerBuilder> owner_builder;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting

  // Defined in state_json.cpp: with 32 members, each implicit one is large, and dozens of
  // units compiled their own copies.
  StateJson() noexcept;
  StateJson(const StateJson&);
  StateJson(StateJson&&) noexcept;
  StateJson& operator=(const StateJson&);
  StateJson& operator=(StateJson&&) noexcept;
  ~StateJson();
  bool operator==(const StateJson&) const;
};

// The text of state.json to its record; the message carries the line and column.
CodecResult<StateJson> deserialize_state_json(std::string_view text);

// Pretty text, two-space indent, no final line break.
std::string serialize_state_json(const StateJson& state);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::StateJson> {
  using S = records::StateJson;
  static constexpr std::string_view name = "StateJson";
  static constexpr auto unknown = &records::StateJson::unknown;
  // In the array form the keys after `reviewPayload` may be left off.
  static inline const auto fields = std::tuple{
      req("id", &S::id),
      req("status", &S::status),
      req("stage", &S::stage),
      req("phase", &S::phase),
      req("totalPhases", &S::total_phases),
      req("createdAt", &S::created_at),
      req("updatedAt", &S::updated_at),
      req("events", &S::events),
      opt("needsArchitecture", &S::needs_architecture),
      opt("needsDesign", &S::needs_design),
      opt("workflow", &S::workflow),
      opt("cancelledAt", &S::cancelled_at),
      opt("revertedBacklogItemId", &S::reverted_backlog_item_id),
      opt("stageApprovals", &S::stage_approvals),
      opt("completedAt", &S::completed_at),
      opt("stageContent", &S::stage_content),
      opt("architectureIntel", &S::architecture_intel),
      opt("consolidatedAt", &S::consolidated_at),
      opt("stages", &S::stages),
      opt("worktreePath", &S::worktree_path),
      opt("worktreeBaseBranch", &S::worktree_base_branch),
      opt("worktreeBaseBranchOverride", &S::worktree_base_branch_override),
      opt("worktreeLastSyncedAt", &S::worktree_last_synced_at),
      opt("loopBackHistory", &S::loop_back_history),
      opt("followsFrom", &S::follows_from),
      opt("reviewPayload", &S::review_payload),
      opt("gatePolicies", &S::gate_policies).may_end_array(),
      opt("stageModels", &S::stage_models).may_end_array(),
      opt("sizePoints", &S::size_points).may_end_array(),
      opt("sizeBucket", &S::size_bucket).may_end_array(),
      opt("ownerDeviceId", &S::owner_device_id).may_end_array(),
      opt("ownerBuilder", &S::owner_builder).may_end_array(),
  };
};

}  // namespace korvane::codec

KORVANE_CODEC_EXTERN(korvane::records::StateJson);
