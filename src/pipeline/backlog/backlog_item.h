// BacklogItem: one backlog item's record, the front matter of its file
// .korvane/backlog/<id>.md, with its YAML reader and writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/result.h"
#include "base/codec/record.h"

namespace korvane::backlog {

struct GroomingEvent {
  std::string type;
  std::string timestamp;
  std::optional<std::string> summary;
  std::optional<std::string> error;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const GroomingEvent&) const = default;
};

struct BacklogItem {
  std::string id;
  std::string raw_text;  // the file's body; the front matter holds it empty
  std::string title;
  std::string type;
  std::optional<std::string> epic;
  std::optional<std::string> module;
  std::optional<std::string> size;
  std::vector<std::string> labels;
  std::optional<std::string> duplicate_of;
  std::vector<std::string> depends_on;
  std::string grooming_status;
  std::optional<std::string> grooming_error;
  std::string created_at;
  std::optional<std::string> groomed_at;
  std::optional<std::string> promoted_task_id;
  std::vector<GroomingEvent> events;
  codec::UnknownMembers unknown;  // members a newer version wrote, given back on rewriting
  bool operator==(const BacklogItem&) const = default;
};

// The YAML form, ending with a line break, without a document marker.
std::string backlog_item_yaml_string(const BacklogItem& item);

// The front-matter text of an item file (without its "---" lines); the reader's message on failure.
Result<BacklogItem> backlog_item_from_yaml(std::string_view text);

}  // namespace korvane::backlog

namespace korvane::codec {

template <>
struct Spec<backlog::GroomingEvent> {
  using R = backlog::GroomingEvent;
  static constexpr std::string_view name = "GroomingEvent";
  static constexpr auto unknown = &backlog::GroomingEvent::unknown;
  static inline const auto fields = std::tuple{
      req("type", &R::type),
      req("timestamp", &R::timestamp),
      opt("summary", &R::summary),
      opt("error", &R::error),
  };
};

template <>
struct Spec<backlog::BacklogItem> {
  using R = backlog::BacklogItem;
  static constexpr std::string_view name = "BacklogItem";
  static constexpr auto unknown = &backlog::BacklogItem::unknown;
  static inline const auto fields = std::tuple{
      req("id", &R::id),
      nullable_dflt("rawText", &R::raw_text, ""),
      req("title", &R::title),
      req("type", &R::type),
      opt("epic", &R::epic),
      opt("module", &R::module),
      opt("size", &R::size),
      nullable_dflt("labels", &R::labels),
      opt("duplicateOf", &R::duplicate_of),
      nullable_dflt("dependsOn", &R::depends_on, {}, Write::OmitIfEmpty),
      req("groomingStatus", &R::grooming_status),
      opt("groomingError", &R::grooming_error),
      req("createdAt", &R::created_at),
      opt("groomedAt", &R::groomed_at),
      opt("promotedTaskId", &R::promoted_task_id),
      nullable_dflt("events", &R::events, {}, Write::OmitIfEmpty),
  };
};

}  // namespace korvane::codec
