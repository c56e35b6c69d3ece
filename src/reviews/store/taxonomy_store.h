// The review map as the curator and the planner change and use it: the stored
// taxonomy, a curator's proposal checked and merged under the stability rules
// (keys stay, areas are retired and never removed), and a review plan checked
// against the lens family and the map. The curator's status file, which a
// submission marks, is curator_status_file.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/codec/record.h"
#include "records/review/review_plan.h"
#include "records/review/taxonomy.h"
#include "reviews/store/curator_status_file.h"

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

// One proposed area as the merge report names it; the reason is echoed for
// the curator and never stored in the map.
struct AreaChange {
  std::string key;
  std::string name;
  std::optional<std::string> reason;
  bool operator==(const AreaChange&) const = default;
};

// What one merge did, the lists in proposal order. `unchanged` counts the
// areas left in their status without a listing: areas the proposal omits and
// retired areas proposed retired again. The tool's reply, its summary and the
// curator status's mergeSummary are all built from this one record.
struct TaxonomyMergeOutcome {
  std::vector<AreaChange> added, retired, reactivated, updated;
  std::uint64_t unchanged = 0;
};

// "added {}, retired {}, reactivated {}, updated {}, unchanged {}".
std::string taxonomy_merge_summary(const TaxonomyMergeOutcome& outcome);
// Pretty JSON, keys added, retired, reactivated, updated (lists of
// {key, name[, reason]}) and unchanged (a number).
std::string serialize_taxonomy_merge_outcome(const TaxonomyMergeOutcome& outcome);

// None when taxonomy.json does not exist or is reached through a link (a
// warning then); "Failed to read taxonomy.json: {}" or the corrupt-map text,
// which says not to regenerate it.
Result<std::optional<records::Taxonomy>> load_taxonomy(const std::filesystem::path& root);

// Rewrites taxonomy.json atomically, every path trimmed and with forward
// slashes (so that a scope's paths can match it); the caller's value stays as
// it is. The refusal of writable_review_file, "Failed to create reviews
// directory: {}".
Result<void> save_taxonomy(const std::filesystem::path& root, const records::Taxonomy& taxonomy);

// The texts begin "Invalid taxonomy proposal: ". A key of only white space is
// refused; keys are otherwise compared and stored exactly as given.
Result<void> validate_taxonomy_proposal(const TaxonomyProposal& proposal);

// Proposed keys are added, updated in place, retired or reactivated; areas the
// proposal omits stay as they are (and count as unchanged). An active area
// proposed active is reported updated even when nothing differs, and a new
// area proposed retired is reported retired. `now` stamps additions and
// retirements.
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
      req("key", &R::key),       req("name", &R::name),      dflt("description", &R::description),
      dflt("paths", &R::paths),  dflt("status", &R::status), dflt("excludedLenses", &R::excluded_lenses),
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
