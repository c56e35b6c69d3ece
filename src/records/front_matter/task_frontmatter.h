// The task front matter: the YAML header of task.md, one mapping under the key `korvane`.
// One field table per record serves the YAML reader and writer and, for LinkedIssue, the
// JSON forms of the task list item and detail too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "base/codec/record.h"

namespace korvane::records {

// An external issue linked to a task.
struct LinkedIssue {
  std::string system;
  std::string id;
  std::optional<std::string> url;
  std::optional<std::string> title;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const LinkedIssue&) const = default;
};

struct TaskFrontmatter {
  std::string id;
  std::optional<std::string> type;
  std::string status;
  std::string stage;
  std::uint32_t phase = 0;
  std::uint32_t total_phases = 0;
  std::optional<std::string> priority;
  std::optional<std::string> source;
  std::optional<std::string> source_system;
  std::optional<std::string> source_id;
  std::optional<std::string> source_url;
  std::optional<std::string> mode;  // readers take "manual" when absent
  std::optional<std::string> created_by;
  std::optional<std::string> assignee;
  std::optional<std::vector<LinkedIssue>> linked_issues;
  std::optional<std::string> follows_from;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const TaskFrontmatter&) const = default;
};

struct FrontmatterWrapper {
  TaskFrontmatter korvane;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const FrontmatterWrapper&) const = default;
};

// The header text (between the two "---" lines) as the wrapper; the failure is one line
// with the key path and place of the fault ("korvane.phase: invalid type: …, expected u32
// at line 6 column 10"). Callers put "Failed to parse frontmatter YAML: " before it.
Result<FrontmatterWrapper> parse_task_frontmatter_yaml(std::string_view header);

// The header text: "korvane:" and the fields two spaces in, ending with a line break.
// Texts that would read back as anything else (digit-only ids, true, null, leading
// indicators, ": ", " #", blanks at the ends, line breaks) are quoted.
std::string serialize_frontmatter_wrapper(const FrontmatterWrapper& wrapper);

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::LinkedIssue> {
  static constexpr std::string_view name = "LinkedIssue";
  static constexpr auto unknown = &records::LinkedIssue::unknown;
  static inline const auto fields = std::tuple{
      req("system", &records::LinkedIssue::system),
      req("id", &records::LinkedIssue::id),
      opt("url", &records::LinkedIssue::url),
      opt("title", &records::LinkedIssue::title),
  };
};

template <>
struct Spec<records::TaskFrontmatter> {
  using F = records::TaskFrontmatter;
  static constexpr std::string_view name = "TaskFrontmatter";
  static constexpr auto unknown = &records::TaskFrontmatter::unknown;
  static inline const auto fields = std::tuple{
      req("id", &F::id),
      opt("type", &F::type, Write::NullIfAbsent),
      req("status", &F::status),
      req("stage", &F::stage),
      req("phase", &F::phase),
      req("total_phases", &F::total_phases),
      opt("priority", &F::priority, Write::NullIfAbsent),
      opt("source", &F::source, Write::NullIfAbsent),
      opt("source_system", &F::source_system),
      opt("source_id", &F::source_id),
      opt("source_url", &F::source_url),
      opt("mode", &F::mode, Write::NullIfAbsent),
      opt("created_by", &F::created_by, Write::NullIfAbsent),
      opt("assignee", &F::assignee, Write::NullIfAbsent),
      opt("linked_issues", &F::linked_issues),
      opt("follows_from", &F::follows_from),
  };
};

template <>
struct Spec<records::FrontmatterWrapper> {
  static constexpr std::string_view name = "FrontmatterWrapper";
  static constexpr auto unknown = &records::FrontmatterWrapper::unknown;
  static inline const auto fields = std::tuple{
      req("korvane", &records::FrontmatterWrapper::korvane),
  };
};

}  // namespace korvane::codec
