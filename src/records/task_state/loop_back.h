// Loop-back entries: each return of a task to implementation (`loopBackHistory` of
// state.json) with its actor, the builder or a stage agent. The actor is an object tagged
// by `kind`, which may stand anywhere on reading and is always written first.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"

namespace korvane::records {

// The builder (through the user interface, or a step taken on the builder's behalf).
struct LoopBackUser : codec::UnitVariant {
  bool operator==(const LoopBackUser&) const = default;
};

// A running stage agent, by its agent type and its agent session id.
struct LoopBackAgent {
  std::string agent_type;
  std::string session_id;
  bool operator==(const LoopBackAgent&) const = default;
};

using LoopBackActor = std::variant<LoopBackUser, LoopBackAgent>;

struct LoopBackEntry {
  std::string from_stage;
  std::string reason;
  std::optional<std::string> detail;
  LoopBackActor actor;
  std::string occurred_at;
  bool operator==(const LoopBackEntry&) const = default;
};

// The reason the pull-request repair writes; the implementer treats it as a repair pass.
inline constexpr std::string_view kIntegrateBaseReason = "integrate_base";

// The actor as a value tree, as a loop-back event carries it.
nlohmann::json serialize_loop_back_actor(const LoopBackActor& actor);

CodecResult<LoopBackActor> deserialize_loop_back_actor(std::string_view text);

}  // namespace korvane::records

namespace korvane::codec {

// Tagged by `kind`: {"kind":"user"} or {"kind":"agent","agentType":…,"sessionId":…}.
template <>
struct TaggedSpec<records::LoopBackActor> {
  static constexpr std::string_view name = "LoopBackActor";
  static constexpr std::array<std::string_view, 2> tags{"user", "agent"};
};

template <>
struct Spec<records::LoopBackAgent> {
  static constexpr std::string_view name = "variant LoopBackActor::Agent";
  static inline const auto fields = std::tuple{
      req("agentType", &records::LoopBackAgent::agent_type),
      req("sessionId", &records::LoopBackAgent::session_id),
  };
};

template <>
struct Spec<records::LoopBackEntry> {
  static constexpr std::string_view name = "LoopBackEntry";
  static inline const auto fields = std::tuple{
      req("fromStage", &records::LoopBackEntry::from_stage),   req("reason", &records::LoopBackEntry::reason),
      opt("detail", &records::LoopBackEntry::detail),          req("actor", &records::LoopBackEntry::actor),
      req("occurredAt", &records::LoopBackEntry::occurred_at),
  };
};

}  // namespace korvane::codec
