// Coverage cells (coverage.json): when one taxonomy area was last reviewed under one lens,
// and by which run. The file holds one pretty JSON array of cells.
#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/codec/record.h"

namespace korvane::records {

struct CoverageCell {
  std::string lens;
  std::string area;  // the area's key
  std::string last_reviewed_at;
  std::string last_review_id;
  nlohmann::json cadence_state = nlohmann::json::object();  // free, null included
  bool operator==(const CoverageCell&) const = default;
};

// The whole content of coverage.json.
CodecResult<std::vector<CoverageCell>> parse_coverage_cells(std::string_view text);

// Pretty (the file) and compact (the command reply) arrays of cells.
std::string serialize_coverage_cells(const std::vector<CoverageCell>& cells);
std::string serialize_coverage_cells_compact(const std::vector<CoverageCell>& cells);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::CoverageCell> {
  using R = records::CoverageCell;
  static constexpr std::string_view name = "CoverageCell";
  static inline const auto fields = std::tuple{
      req("lens", &R::lens),
      req("area", &R::area),
      req("lastReviewedAt", &R::last_reviewed_at),
      req("lastReviewId", &R::last_review_id),
      // Any value, null included, is kept as it stands.
      dflt("cadenceState", &R::cadence_state, [] { return nlohmann::json::object(); }),
  };
};

}  // namespace korvane::codec
