// The chat record (<root>/.korvane/chats/<chatId>.json) and the insights kept
// in it: plain values with their one declared JSON form, read from a file or a
// command argument and written pretty for the file, compact for listings.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "pipeline/chats/tab_record_fields.h"
#include "base/codec/record.h"

namespace korvane::chats {

struct ChatInsight {
  std::string id;
  std::string kind;  // free text here; the agent tool admits four words
  std::string title;
  std::string summary;
  std::vector<std::string> file_refs;
  std::string recorded_at;
  bool operator==(const ChatInsight&) const = default;
};

struct ChatRecord {
  std::string chat_id;
  std::string tab_id;
  std::string title;
  std::string created_at;  // kept as given, never parsed
  bool user_renamed = false;
  std::optional<std::string> last_session_id;
  std::optional<std::string> claude_session_id;
  std::vector<std::string> promoted_task_ids;
  std::vector<std::string> promoted_insight_ids;
  std::vector<ChatInsight> insights;
  bool operator==(const ChatRecord&) const = default;
};

}  // namespace korvane::chats

namespace korvane::codec {

template <>
struct Spec<chats::ChatInsight> {
  using S = chats::ChatInsight;
  static constexpr std::string_view name = "ChatInsight";
  static inline const auto fields = std::tuple{
      req("id", &S::id),           req("kind", &S::kind),           req("title", &S::title),
      req("summary", &S::summary), dflt("fileRefs", &S::file_refs), req("recordedAt", &S::recorded_at),
  };
};

template <>
struct Spec<chats::ChatRecord> {
  using S = chats::ChatRecord;
  static constexpr std::string_view name = "ChatRecord";
  static inline const auto fields =
      std::tuple_cat(std::tuple{req("chatId", &S::chat_id)}, chats::tab_record_fields<S>(),
                     std::tuple{
                         dflt("promotedTaskIds", &S::promoted_task_ids),
                         dflt("promotedInsightIds", &S::promoted_insight_ids),
                         dflt("insights", &S::insights),
                     });
};

}  // namespace korvane::codec
