// The review taxonomy (taxonomy.json): the lens family and the areas of the codebase worth
// reviewing, each with a stable key. Areas are never deleted, only retired.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/codec/record.h"
#include "records/task_state/enumerated_values.h"

namespace korvane::records {

struct Area {
  std::string key;
  std::string name;
  std::string description;
  std::vector<std::string> paths;
  AreaStatus status = AreaStatus::active;
  std::string added_at;
  std::optional<std::string> retired_at;
  std::vector<std::string> excluded_lenses;
  bool operator==(const Area&) const = default;
};

struct Taxonomy {
  std::vector<std::string> lenses;
  std::vector<Area> areas;
  bool operator==(const Taxonomy&) const = default;
};

// The four lens names and no areas: the map wherever none exists yet.
Taxonomy empty_taxonomy();

// The whole content of taxonomy.json.
CodecResult<Taxonomy> parse_taxonomy(std::string_view text);

// Pretty (the file, the curator's context) and compact (the command reply).
std::string serialize_taxonomy(const Taxonomy& taxonomy);
std::string serialize_taxonomy_response(const Taxonomy& taxonomy);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::Area> {
  using R = records::Area;
  static constexpr std::string_view name = "Area";
  static inline const auto fields = std::tuple{
      req("key", &R::key),
      req("name", &R::name),
      dflt("description", &R::description),
      req("paths", &R::paths),
      req("status", &R::status),
      req("addedAt", &R::added_at),
      opt("retiredAt", &R::retired_at),
      dflt("excludedLenses", &R::excluded_lenses).written(Write::OmitIfEmpty),
  };
};

template <>
struct Spec<records::Taxonomy> {
  using R = records::Taxonomy;
  static constexpr std::string_view name = "Taxonomy";
  static inline const auto fields = std::tuple{
      req("lenses", &R::lenses),
      req("areas", &R::areas),
  };
};

}  // namespace korvane::codec
