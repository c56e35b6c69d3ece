// Discussion: one note on a section of a task's stage document, threaded one level deep;
// ScopeQuestion: one open question of the scope stage with its answers. Both are written
// with every key, absent optional values as null.
#pragma once

#include <optional>
#include <string>

#include "base/codec/record.h"

namespace korvane::records {

struct Discussion {
  std::string id;  // lower-case ULID
  std::string task_id;
  std::string artifact_path;
  std::string section_id;
  std::optional<std::string> parent_id;  // a top-level note's id for a reply
  std::string author_id;
  std::string author_name;
  std::string body;
  std::string status;  // "open" or "resolved"; other texts kept as read
  std::string created_at;
  std::string updated_at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const Discussion&) const = default;
};

struct ScopeQuestion {
  std::string id;  // lower-case ULID
  std::string task_id;
  std::string question;
  std::optional<std::string> suggested_answer;
  std::optional<std::string> answer;
  std::string status;  // "open" or "answered"; other texts kept as read
  std::string created_at;
  std::string updated_at;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const ScopeQuestion&) const = default;
};

}  // namespace korvane::records

namespace korvane::codec {

template <>
struct Spec<records::Discussion> {
  static constexpr std::string_view name = "Discussion";
  static constexpr auto unknown = &records::Discussion::unknown;
  static inline const auto fields = std::tuple{
      req("id", &records::Discussion::id),
      req("taskId", &records::Discussion::task_id),
      req("artifactPath", &records::Discussion::artifact_path),
      req("sectionId", &records::Discussion::section_id),
      opt("parentId", &records::Discussion::parent_id, Write::NullIfAbsent).required_in_array(),
      req("authorId", &records::Discussion::author_id),
      req("authorName", &records::Discussion::author_name),
      req("body", &records::Discussion::body),
      req("status", &records::Discussion::status),
      req("createdAt", &records::Discussion::created_at),
      req("updatedAt", &records::Discussion::updated_at),
  };
};

template <>
struct Spec<records::ScopeQuestion> {
  static constexpr std::string_view name = "ScopeQuestion";
  static constexpr auto unknown = &records::ScopeQuestion::unknown;
  static inline const auto fields = std::tuple{
      req("id", &records::ScopeQuestion::id),
      req("taskId", &records::ScopeQuestion::task_id),
      req("question", &records::ScopeQuestion::question),
      opt("suggestedAnswer", &records::ScopeQuestion::suggested_answer, Write::NullIfAbsent).required_in_array(),
      opt("answer", &records::ScopeQuestion::answer, Write::NullIfAbsent).required_in_array(),
      req("status", &records::ScopeQuestion::status),
      req("createdAt", &records::ScopeQuestion::created_at),
      req("updatedAt", &records::ScopeQuestion::updated_at),
  };
};

}  // namespace korvane::codec
