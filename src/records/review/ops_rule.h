// One operational rule of .korvane/ops-rules/rules.json (`OpsRule`): a house rule of the
// project with the pipeline stages it applies to. Category and stage names are any text.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/codec/record.h"

namespace korvane::records {

struct OpsRule {
  std::string id;
  std::optional<std::string> category;
  std::string summary;
  std::string detail;
  std::vector<std::string> stages;
  bool operator==(const OpsRule&) const = default;
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::OpsRule> {
  using R = records::OpsRule;
  static constexpr std::string_view name = "OpsRule";
  static inline const auto fields = std::tuple{
      req("id", &R::id),         opt("category", &R::category), req("summary", &R::summary),
      req("detail", &R::detail), req("stages", &R::stages),
  };
};

}  // namespace korvane::codec
