// The items of the morning briefing (`BriefingItem`, under "findings" of the briefing
// reply). Unlike the review records, their absent values are written as null.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/codec/record.h"

namespace korvane::records {

enum class BriefingCategory { active_task, modified_file, dependency_change, git_activity };

// What an item points at: the briefing uses the types "task" and "file".
struct BriefingTarget {
  std::string type;
  std::optional<std::string> id;
  std::optional<std::string> path;
  bool operator==(const BriefingTarget&) const = default;
};

struct BriefingItem {
  std::string id;
  BriefingCategory category = BriefingCategory::active_task;
  std::string summary;
  std::optional<std::string> detail;
  // None for a commit and for the overflow item, which point at nothing.
  std::optional<BriefingTarget> target;
  bool operator==(const BriefingItem&) const = default;
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct EnumSpec<records::BriefingCategory> {
  static constexpr std::array<std::string_view, 4> names{"active-task", "modified-file", "dependency-change",
                                                         "git-activity"};
};

template <>
struct Spec<records::BriefingTarget> {
  using R = records::BriefingTarget;
  static constexpr std::string_view name = "BriefingTarget";
  static inline const auto fields = std::tuple{
      req("type", &R::type),
      opt("id", &R::id, Write::NullIfAbsent),
      opt("path", &R::path, Write::NullIfAbsent),
  };
};

template <>
struct Spec<records::BriefingItem> {
  using R = records::BriefingItem;
  static constexpr std::string_view name = "BriefingItem";
  static inline const auto fields = std::tuple{
      req("id", &R::id),
      req("category", &R::category),
      req("summary", &R::summary),
      opt("detail", &R::detail, Write::NullIfAbsent),
      opt("target", &R::target, Write::NullIfAbsent),
  };
};

}  // namespace korvane::codec
