// WorkState: whether background sync runs (online), is held back for a reason (offline,
// with the queued artifact commits) or does nothing (paused); written as an object tagged
// by `kind`. OfflineReason is always the object {"kind":…}, never a bare string.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"

namespace korvane::records {

enum class OfflineReason { userOverride, gitMissing, remoteMissing, authMissing, pushDenied, networkUnreachable };

namespace work_state {

struct Online : codec::UnitVariant {};
struct Offline {
  OfflineReason reason = OfflineReason::userOverride;
  std::uint32_t queued = 0;  // queued artifact commits when sync went offline
  bool operator==(const Offline&) const = default;
};
struct Paused : codec::UnitVariant {};

}  // namespace work_state

using WorkState = std::variant<work_state::Online, work_state::Offline, work_state::Paused>;

std::string serialize_work_state(const WorkState& state);

namespace work_state {
// Online: pulls and pushes run. Offline (any reason) and paused are not. Kept
// beside the alternatives so that generic code finds it by argument lookup.
inline bool is_online(const WorkState& state) { return std::holds_alternative<Online>(state); }
}  // namespace work_state
using work_state::is_online;

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::OfflineReason> {
  static constexpr std::string_view name = "OfflineReason";
  static constexpr std::array<std::string_view, 6> names{"userOverride", "gitMissing", "remoteMissing",
                                                         "authMissing",  "pushDenied", "networkUnreachable"};
};

template <>
struct Codec<records::OfflineReason> : KindTaggedEnum<records::OfflineReason> {};

template <>
struct TaggedSpec<records::WorkState> {
  static constexpr std::string_view name = "WorkState";
  static constexpr std::array<std::string_view, 3> tags{"online", "offline", "paused"};
};

template <>
struct Spec<records::work_state::Offline> {
  using T = records::work_state::Offline;
  static constexpr std::string_view name = "WorkState::Offline";
  static inline const auto fields = std::tuple{req("reason", &T::reason), req("queued", &T::queued)};
};

}  // namespace korvane::codec
