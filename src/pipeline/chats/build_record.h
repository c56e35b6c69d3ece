// The build record (<root>/.korvane/builds/<buildId>.json): a build session's
// title, status for the front end's navigation, worktree and changed files,
// with its one declared JSON form.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "pipeline/chats/tab_record_fields.h"
#include "base/codec/record.h"

namespace korvane::chats {

// The status of a record that has none.
inline constexpr std::string_view kDefaultBuildStatus = "idle";

struct BuildRecord {
  std::string build_id;
  std::string tab_id;
  std::string title;
  std::string created_at;  // kept as given, never parsed
  bool user_renamed = false;
  std::optional<std::string> last_session_id;
  std::optional<std::string> claude_session_id;
  std::string status{kDefaultBuildStatus};  // any text; "running", "needs-you" and "idle" in use
  std::optional<std::string> worktree_id;
  std::vector<std::string> files_modified;
  bool operator==(const BuildRecord&) const = default;
};

}  // namespace korvane::chats

namespace korvane::codec {

template <>
struct Spec<chats::BuildRecord> {
  using S = chats::BuildRecord;
  static constexpr std::string_view name = "BuildRecord";
  static inline const auto fields =
      std::tuple_cat(std::tuple{req("buildId", &S::build_id)}, chats::tab_record_fields<S>(),
                     std::tuple{
                         dflt("status", &S::status, std::string(chats::kDefaultBuildStatus)),
                         opt("worktreeId", &S::worktree_id).may_end_array(),
                         dflt("filesModified", &S::files_modified),
                     });
};

}  // namespace korvane::codec
