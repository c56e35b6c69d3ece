// The review map as the curator and the planner change and use it: the stored
// taxonomy, a curator's proposal checked and merged under the stability rules
// (keys stay, areas are retired and never removed), and a review plan checked
// against the lens family and the map. The curator's status file, which a
// submission marks, is curator_status_file.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/result.h"
#include "codec/record.h"
#include "records/review/review_plan.h"
#include "records/review/taxonomy.h"
#include "reviews/curator_status_file.h"

namespace korvane::reviews {

struct AreaProposal {
  std::string key;
  std::string name;
  std::string description;
  std::vector<std::string> paths;
  records::AreaStatus status = records::AreaStatus::active;
  std::vector<std::string> excluded_lenses;
  std::optional<std::string> reason;
};

struct TaxonomyProposal {
  std::vector<AreaProposal> areas;
};

// The area keys by what the merge did to them.
struct TaxonomyMergeOutcome {
  std::vector<std::string> added, retired, reactivated, updated, unchanged;
};

// None when taxonomy.json does not exist or is reached through a link (a
// warning then); "Failed to read taxonomy.json: {}" or the corrupt-map text,
// which says not to regenerate it.
Result<std::optional<records::Taxonomy>> load_taxonomy(const std::filesystem::path& root);

// Rewrites taxonomy.json atomically; the refusal of writable_review_file,
// "Failed to create reviews directory: {}".
Result<void> save_taxonomy(const std::filesystem::path& root, const records::Taxonomy& taxonomy);

// The texts begin "Invalid taxonomy proposal: ".
Result<void> validate_taxonomy_proposal(const TaxonomyProposal& proposal);

// Proposed keys are added, updated in place, retired or reactivated; areas the
// proposal omits stay as they are (and count as unchanged). `now` stamps additions and retirements.
std::pair<records::Taxonomy, TaxonomyMergeOutcome> apply_taxonomy_proposal(const records::Taxonomy& current,
                                                                           const TaxonomyProposal& proposal,
                                                                           const std::string& now);

// At least one lens, each of the family; a cell's area must be a key of the stored map.
Result<void> validate_review_plan(const std::filesystem::path& root, const records::ReviewPlan& plan);

}  // namespace korvane::reviews

namespace korvane::codec {

template <>
struct Spec<reviews::AreaProposal> {
  using R = reviews::AreaProposal;
  static constexpr std::string_view name = "AreaProposal";
  static inline const auto fields = std::tuple{
      req("key", &R::key),
      req("name", &R::name),
      dflt("description", &R::description),
      dflt("paths", &R::paths),
      dflt("status", &R::status),
      dflt("excludedLenses", &R::excluded_lenses),
      opt("reason", &R::reason),
  };
};

template <>
struct Spec<reviews::TaxonomyProposal> {
  using R = reviews::TaxonomyProposal;
  static constexpr std::string_view name = "TaxonomyProposal";
  static inline const auto fields = std::tuple{req("areas", &R::areas)};
};

}  // namespace korvane::codec
