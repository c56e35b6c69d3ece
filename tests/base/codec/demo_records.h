// Small records that exercise every kind of field of the record tables.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"

namespace korvane::codec::demo {

// Defines an owner, a ticket and a node that nests itself, with the tables that tie them to JSON.
// The structs are plain data with memberwise equality, and the specialisations further down supply
// the enum names, the keys and what happens to an absent field. The command argument and compact
// form tests both use these records, so a changed key, default or field order reaches their
// expectations.
enum class Severity { critical, high, medium, low };
enum class Lane { fast, slow };

struct Owner {
  std::string login;
  std::optional<std::string> display_name;
  bool operator==(const Owner&) const = default;
};

// The initial values differ from the table's defaults for status, severity and delta: empty
// against "open", critical against high, 0 against 7. A ticket built in code is therefore not the
// one read from text with those keys left out.
struct Ticket {
  std::string id;
  std::uint32_t phase = 0;
  std::optional<bool> urgent;
  std::string status;
  Severity severity = Severity::critical;
  std::vector<std::string> tags;
  std::optional<Map<std::string>> approvals;
  std::optional<Owner> owner;
  std::optional<nlohmann::json> intel;
  std::int64_t delta = 0;
  double score = 0;
  std::optional<std::string> note;
  bool operator==(const Ticket&) const = default;
};

// A record whose lists nest records of its own kind.
struct Node {
  std::string name;
  std::vector<Node> children;
  std::optional<Lane> lane;
  bool operator==(const Node&) const = default;
};

}  // namespace korvane::codec::demo

namespace korvane::codec {

// Names are matched to enumerators by position, so both lists must keep the same order.
template <>
struct EnumSpec<demo::Severity> {
  static constexpr std::array<std::string_view, 4> names{"critical", "high", "medium", "low"};
};

template <>
struct EnumSpec<demo::Lane> {
  static constexpr std::array<std::string_view, 2> names{"fast", "slow"};
};

template <>
struct Spec<demo::Owner> {
  static constexpr std::string_view name = "Owner";
  // The order matters beyond writing, since a record can also be read from an array, one element
  // per field.
  static inline const auto fields = std::tuple{
      req("login", &demo::Owner::login),
      opt("displayName", &demo::Owner::display_name),
  };
};

template <>
struct Spec<demo::Ticket> {
  static constexpr std::string_view name = "Ticket";
  // Absent fields differ by row: id and phase must be present, empty tags are left out when
  // written, and an absent note is written as null. The score is also read under the key "points".
  static inline const auto fields = std::tuple{
      req("id", &demo::Ticket::id),
      req("phase", &demo::Ticket::phase),
      opt("urgent", &demo::Ticket::urgent),
      dflt("status", &demo::Ticket::status, "open"),
      dflt("severity", &demo::Ticket::severity, demo::Severity::high),
      nullable_dflt("tags", &demo::Ticket::tags).written(Write::OmitIfEmpty),
      opt("approvals", &demo::Ticket::approvals),
      opt("owner", &demo::Ticket::owner),
      opt("intel", &demo::Ticket::intel),
      dflt("delta", &demo::Ticket::delta, [] { return std::int64_t{7}; }),
      dflt("score", &demo::Ticket::score, 0.0).alias("points"),
      opt("note", &demo::Ticket::note, Write::NullIfAbsent).may_end_array(),
  };
};

template <>
struct Spec<demo::Node> {
  static constexpr std::string_view name = "Node";
  // Only the name is required, so a leaf can be given without children or lane.
  static inline const auto fields = std::tuple{
      req("name", &demo::Node::name),
      dflt("children", &demo::Node::children),
      opt("lane", &demo::Node::lane),
  };
};

}  // namespace korvane::codec
