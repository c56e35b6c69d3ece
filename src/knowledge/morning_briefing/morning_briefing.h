// The morning briefing: which tasks are in their implementation or review
// stage, which files and dependency lock files changed, and which commits
// landed since a given time. Everything is read from the task store and git;
// nothing is written.
//
//   auto briefing = gather_morning_briefing(root, root / ".korvane/tasks", "2026-12-16T07:00:00Z",
//                                           state.services()->git_time_limits);
//   reply(codec::to_compact(briefing));
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/codec/record.h"
#include "git/worktree/git_time_limits.h"
#include "records/review/briefing_item.h"

namespace korvane::morning_briefing {

// The reply of `get_morning_briefing`.
struct MorningBriefing {
  std::vector<records::BriefingItem> findings;
  std::string generated_at;  // RFC 3339 UTC with "+00:00", taken when the list is complete
};

// The items in reply order: active tasks, changed files (the overflow item
// last), dependency lock files, commits. `tasks_dir` none: no active-task
// items. A store or git that cannot be read only leaves its items out.
MorningBriefing gather_morning_briefing(const std::filesystem::path& root,
                                        const std::optional<std::filesystem::path>& tasks_dir,
                                        std::string_view since_timestamp, const worktree::GitTimeLimits& limits);

}  // namespace korvane::morning_briefing

namespace korvane::codec {

template <>
struct Spec<morning_briefing::MorningBriefing> {
  using R = morning_briefing::MorningBriefing;
  static constexpr std::string_view name = "MorningBriefing";
  static inline const auto fields = std::tuple{
      req("findings", &R::findings),
      req("generatedAt", &R::generated_at),
  };
};

}  // namespace korvane::codec
