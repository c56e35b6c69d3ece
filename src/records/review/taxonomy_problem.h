// What a review-scope preview finds wrong with a scope against the review taxonomy
// (`TaxonomyProblem`): an object tagged by `kind`, most kinds without further keys.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "base/codec/record.h"
#include "base/codec/tagged_union.h"

namespace korvane::records {

// Describes one problem with a review scope as a variant whose held alternative says which problem
// it is. The alternatives derived from UnitVariant carry no data, so the tag is all they have to
// say, while the two with members have a Spec that lists their keys. TaggedSpec supplies the value
// of `kind` for each alternative.
struct UnknownReleaseTag {
  std::string tag;
  std::vector<std::string> recent_tags;  // written also when empty
  bool operator==(const UnknownReleaseTag&) const = default;
};
struct UnknownArea : codec::UnitVariant {};
struct RetiredArea : codec::UnitVariant {};
struct ExcludedLens {
  std::string lens;
  std::string area;
  bool operator==(const ExcludedLens&) const = default;
};
struct MissingTaxonomy : codec::UnitVariant {};
struct CorruptTaxonomy : codec::UnitVariant {};
struct ResolvesToNothing : codec::UnitVariant {};

using TaxonomyProblem = std::variant<UnknownReleaseTag, UnknownArea, RetiredArea, ExcludedLens, MissingTaxonomy,
                                     CorruptTaxonomy, ResolvesToNothing>;

}  // namespace korvane::records

namespace korvane::codec {

// The tags pair with the alternatives of TaxonomyProblem by position: ExcludedLens has index 3,
// and so has "excludedLens". A new kind needs an entry at the same place in both lists; reordering
// only one would write problems under the wrong `kind`.
template <>
struct TaggedSpec<records::TaxonomyProblem> {
  static constexpr std::string_view name = "TaxonomyProblem";
  static constexpr std::array<std::string_view, 7> tags{"unknownReleaseTag", "unknownArea",     "retiredArea",
                                                        "excludedLens",      "missingTaxonomy", "corruptTaxonomy",
                                                        "resolvesToNothing"};
};

template <>
struct Spec<records::UnknownReleaseTag> {
  static constexpr std::string_view name = "variant TaxonomyProblem::UnknownReleaseTag";
  static inline const auto fields = std::tuple{
      req("tag", &records::UnknownReleaseTag::tag),
      req("recentTags", &records::UnknownReleaseTag::recent_tags),
  };
};

// Both keys stand beside the tag in one object, for example
// {"kind":"excludedLens","lens":"L","area":"A"}.
template <>
struct Spec<records::ExcludedLens> {
  static constexpr std::string_view name = "variant TaxonomyProblem::ExcludedLens";
  static inline const auto fields = std::tuple{
      req("lens", &records::ExcludedLens::lens),
      req("area", &records::ExcludedLens::area),
  };
};

}  // namespace korvane::codec
