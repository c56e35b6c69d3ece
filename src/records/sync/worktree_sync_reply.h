// WorktreeSyncReply: the answer of syncing a task worktree with its base branch, tagged by
// `kind` with the same tag spellings as SyncOutcome, taken from its table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"
#include "records/sync/sync_outcome.h"

namespace korvane::records {

namespace worktree_sync {

// Holds the reply to a worktree sync as a variant of four results, each naming the base branch.
// These structs are separate from those of the same names in the outcome namespace: they carry
// base_branch, and have neither a time nor a store for unknown members. Only the tag spellings are
// shared, looked up at compile time, while the keys of each result come from its own Spec.
struct Synced {
  std::uint32_t merged_commits = 0;
  std::string base_branch;
  bool operator==(const Synced&) const = default;
};
struct AlreadyUpToDate {
  std::string base_branch;
  bool operator==(const AlreadyUpToDate&) const = default;
};
struct SoftFailure {
  std::string message;
  std::string base_branch;
  bool operator==(const SoftFailure&) const = default;
};
// Has the same members as SoftFailure, so only `kind` tells the two apart in the JSON.
struct Conflict {
  std::string message;
  std::string base_branch;
  bool operator==(const Conflict&) const = default;
};

}  // namespace worktree_sync

using WorktreeSyncReply = std::variant<worktree_sync::Synced, worktree_sync::AlreadyUpToDate,
                                       worktree_sync::SoftFailure, worktree_sync::Conflict>;

// Compact JSON text.
std::string serialize_worktree_sync_reply(const WorktreeSyncReply& reply);

}  // namespace korvane::records

namespace korvane::codec {

// The order follows WorktreeSyncReply, not SyncOutcome: "softFailure" is at index 2 here but at 8
// in kSyncOutcomeKinds, and "conflict" is at 3 here but at 2 there. Each tag is therefore looked
// up by its outcome type, and copying a run of the other table would mislabel replies.
template <>
struct TaggedSpec<records::WorktreeSyncReply> {
  static constexpr std::string_view name = "WorktreeSyncReply";
  static constexpr std::array<std::string_view, 4> tags{
      records::sync_outcome_kind<records::outcome::Synced>(),
      records::sync_outcome_kind<records::outcome::AlreadyUpToDate>(),
      records::sync_outcome_kind<records::outcome::SoftFailure>(),
      records::sync_outcome_kind<records::outcome::Conflict>(),
  };
};

// A merge of two commits from main gives {"kind":"synced","mergedCommits":2,"baseBranch":"main"}.
template <>
struct Spec<records::worktree_sync::Synced> {
  using T = records::worktree_sync::Synced;
  static constexpr std::string_view name = "WorktreeSyncReply::Synced";
  static inline const auto fields =
      std::tuple{req("mergedCommits", &T::merged_commits), req("baseBranch", &T::base_branch)};
};

template <>
struct Spec<records::worktree_sync::AlreadyUpToDate> {
  using T = records::worktree_sync::AlreadyUpToDate;
  static constexpr std::string_view name = "WorktreeSyncReply::AlreadyUpToDate";
  static inline const auto fields = std::tuple{req("baseBranch", &T::base_branch)};
};

template <>
struct Spec<records::worktree_sync::SoftFailure> {
  using T = records::worktree_sync::SoftFailure;
  static constexpr std::string_view name = "WorktreeSyncReply::SoftFailure";
  static inline const auto fields = std::tuple{req("message", &T::message), req("baseBranch", &T::base_branch)};
};

template <>
struct Spec<records::worktree_sync::Conflict> {
  using T = records::worktree_sync::Conflict;
  static constexpr std::string_view name = "WorktreeSyncReply::Conflict";
  static inline const auto fields = std::tuple{req("message", &T::message), req("baseBranch", &T::base_branch)};
};

}  // namespace korvane::codec
