// What a review scope would cover, shown by the review wizard before a run
// starts: the resolution's summary, or the one problem the builder can act on
// (an unknown release tag with the recent ones, an area that is unknown,
// retired or excludes the lens, a missing or corrupt taxonomy, or nothing to
// review). Reads only; takes no lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

#include "base/result.h"
#include "base/codec/record.h"
#include "git/worktree/git_time_limits.h"
#include "records/review/review_scope.h"
#include "records/review/taxonomy_problem.h"

namespace korvane::reviews {

using ScopeProblem = records::TaxonomyProblem;

struct ScopePreview {
  std::uint64_t paths_count = 0;  // 0 when a problem is set
  bool whole_repo = false;        // false when a problem is set
  std::string description;        // empty when a problem is set
  std::optional<ScopeProblem> problem;
  bool operator==(const ScopePreview&) const = default;
};

// Resolves `scope` as a run would, against the review checkout when there is
// one (the base branch as last pinned), else the project root. Only an error of
// the resolution itself is an error; every other difficulty is a problem.
Result<ScopePreview> compute_scope_preview(const std::filesystem::path& root, const records::ReviewScope& scope,
                                           const worktree::GitTimeLimits& limits);

}  // namespace korvane::reviews

namespace korvane::codec {

template <>
struct Spec<reviews::ScopePreview> {
  using R = reviews::ScopePreview;
  static constexpr std::string_view name = "ScopePreview";
  static inline const auto fields = std::tuple{
      req("pathsCount", &R::paths_count),
      req("wholeRepo", &R::whole_repo),
      req("description", &R::description),
      opt("problem", &R::problem),
  };
};

}  // namespace korvane::codec
