// SyncOutcome: the result of one sync step of the project folder, a union tagged by `kind`
// with camelCase tags; and ConflictKind, where a conflict lies. Written in the sync status
// and the sync log, and read back from the log. The tag table is the one spelling of these
// tags, shared with the worktree sync reply.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"

namespace korvane::records {

enum class ConflictKind { source, workState };

namespace outcome {

struct Synced {
  std::uint32_t merged_commits = 0;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Synced&) const = default;
};
struct AlreadyUpToDate {
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const AlreadyUpToDate&) const = default;
};
struct Conflict {
  std::string message;
  std::string at;
  ConflictKind conflict_kind = ConflictKind::source;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Conflict&) const = default;
};
struct Pushed {
  std::uint32_t pushed_commits = 0;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Pushed&) const = default;
};
struct PushFailed {
  std::string reason;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const PushFailed&) const = default;
};
struct HookFailed {
  std::string hook;
  std::string output;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const HookFailed&) const = default;
};
struct Committed {
  std::string message;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Committed&) const = default;
};
struct SaveBlocked {
  std::string detail;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const SaveBlocked&) const = default;
};
struct SoftFailure {
  std::string message;
  std::string at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const SoftFailure&) const = default;
};
struct Diverged {
  std::string base_branch;
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::string at;
  // True when origin's history was rewritten under commits of the builder's
  // own that change source files; left out otherwise.
  std::optional<bool> origin_rewritten;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Diverged&) const = default;
};

}  // namespace outcome

using SyncOutcome = std::variant<outcome::Synced, outcome::AlreadyUpToDate, outcome::Conflict, outcome::Pushed,
                                 outcome::PushFailed, outcome::HookFailed, outcome::Committed, outcome::SaveBlocked,
                                 outcome::SoftFailure, outcome::Diverged>;

// The tag of each alternative, in the variant's order.
inline constexpr std::array<std::string_view, 10> kSyncOutcomeKinds{
    "synced",     "alreadyUpToDate", "conflict",    "pushed",      "pushFailed",
    "hookFailed", "committed",       "saveBlocked", "softFailure", "diverged"};

// The tag of alternative A of SyncOutcome.
template <class A>
constexpr std::string_view sync_outcome_kind() {
  return kSyncOutcomeKinds[codec::variant_index_v<A, SyncOutcome>];
}

// The variant a tag names, compared exactly; none for any other text.
std::optional<std::size_t> match_sync_outcome_kind(std::string_view tag);

// When the outcome was produced (every variant has it).
const std::string& sync_outcome_at(const SyncOutcome& outcome);

// One JSON object, `kind` first: compact, or the indented form of the sync log file.
std::string serialize_sync_outcome(const SyncOutcome& outcome, codec::Layout layout = codec::Layout::Compact);

// The whole text is one outcome; `kind` may stand anywhere, keys of other variants are
// dropped, a missing `conflictKind` is "source".
CodecResult<SyncOutcome> deserialize_sync_outcome(std::string_view text);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::ConflictKind> {
  static constexpr std::array<std::string_view, 2> names{"source", "workState"};
};

template <>
struct TaggedSpec<records::SyncOutcome> {
  static constexpr std::string_view name = "SyncOutcome";
  static constexpr auto tags = records::kSyncOutcomeKinds;
};

template <>
struct Spec<records::outcome::Synced> {
  using T = records::outcome::Synced;
  static constexpr std::string_view name = "SyncOutcome::Synced";
  static constexpr auto unknown = &records::outcome::Synced::unknown;
  static inline const auto fields = std::tuple{req("mergedCommits", &T::merged_commits), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::AlreadyUpToDate> {
  using T = records::outcome::AlreadyUpToDate;
  static constexpr std::string_view name = "SyncOutcome::AlreadyUpToDate";
  static constexpr auto unknown = &records::outcome::AlreadyUpToDate::unknown;
  static inline const auto fields = std::tuple{req("at", &T::at)};
};

template <>
struct Spec<records::outcome::Conflict> {
  using T = records::outcome::Conflict;
  static constexpr std::string_view name = "SyncOutcome::Conflict";
  static constexpr auto unknown = &records::outcome::Conflict::unknown;
  static inline const auto fields = std::tuple{
      req("message", &T::message),
      req("at", &T::at),
      dflt("conflictKind", &T::conflict_kind, records::ConflictKind::source),
  };
};

template <>
struct Spec<records::outcome::Pushed> {
  using T = records::outcome::Pushed;
  static constexpr std::string_view name = "SyncOutcome::Pushed";
  static constexpr auto unknown = &records::outcome::Pushed::unknown;
  static inline const auto fields = std::tuple{req("pushedCommits", &T::pushed_commits), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::PushFailed> {
  using T = records::outcome::PushFailed;
  static constexpr std::string_view name = "SyncOutcome::PushFailed";
  static constexpr auto unknown = &records::outcome::PushFailed::unknown;
  static inline const auto fields = std::tuple{req("reason", &T::reason), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::HookFailed> {
  using T = records::outcome::HookFailed;
  static constexpr std::string_view name = "SyncOutcome::HookFailed";
  static constexpr auto unknown = &records::outcome::HookFailed::unknown;
  static inline const auto fields = std::tuple{req("hook", &T::hook), req("output", &T::output), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::Committed> {
  using T = records::outcome::Committed;
  static constexpr std::string_view name = "SyncOutcome::Committed";
  static constexpr auto unknown = &records::outcome::Committed::unknown;
  static inline const auto fields = std::tuple{req("message", &T::message), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::SaveBlocked> {
  using T = records::outcome::SaveBlocked;
  static constexpr std::string_view name = "SyncOutcome::SaveBlocked";
  static constexpr auto unknown = &records::outcome::SaveBlocked::unknown;
  static inline const auto fields = std::tuple{req("detail", &T::detail), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::SoftFailure> {
  using T = records::outcome::SoftFailure;
  static constexpr std::string_view name = "SyncOutcome::SoftFailure";
  static constexpr auto unknown = &records::outcome::SoftFailure::unknown;
  static inline const auto fields = std::tuple{req("message", &T::message), req("at", &T::at)};
};

template <>
struct Spec<records::outcome::Diverged> {
  using T = records::outcome::Diverged;
  static constexpr std::string_view name = "SyncOutcome::Diverged";
  static constexpr auto unknown = &records::outcome::Diverged::unknown;
  static inline const auto fields = std::tuple{
      req("baseBranch", &T::base_branch),
      req("ahead", &T::ahead),
      req("behind", &T::behind),
      req("at", &T::at),
      opt("originRewritten", &T::origin_rewritten),
  };
};

}  // namespace korvane::codec
