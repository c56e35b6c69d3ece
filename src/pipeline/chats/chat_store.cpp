// Chat records on disk: each operation is the shared frame of record_file.h
// with the chat's own change.
#include "pipeline/chats/chat_store.h"

#include <algorithm>
#include <utility>

#include "pipeline/chats/record_file.h"

namespace korvane::chats {
namespace {

namespace fs = std::filesystem;

constexpr RecordKind kChat = RecordKind::chat;

// Appends `text` unless the list holds it already.
void add_once(std::vector<std::string>& list, const std::string& text) {
  if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
}

void add_insight_once(ChatRecord& record, ChatInsight insight) {
  const bool known = std::any_of(record.insights.begin(), record.insights.end(),
                                 [&](const ChatInsight& kept) { return kept.id == insight.id; });
  if (!known) record.insights.push_back(std::move(insight));
}

}  // namespace

fs::path chat_record_path(const fs::path& root, std::string_view chat_id) { return record_path(root, kChat, chat_id); }

Result<void> validate_chat_id(std::string_view chat_id) { return validate_record_id(kChat, chat_id); }

Result<ChatRecord> read_chat_record(const fs::path& path) { return read_record<ChatRecord>(path); }

Result<std::vector<ChatRecord>> list_chats(const fs::path& root) { return list_records<ChatRecord>(root, kChat); }

Result<void> create_chat(state::AppState& state, const fs::path& root, const ChatRecord& record) {
  return create_record(state, root, kChat, record.chat_id, record, WhenStored::keep);
}

Result<void> remove_chat(state::AppState& state, const fs::path& root, std::string_view chat_id) {
  return remove_record(state, root, kChat, chat_id);
}

Result<void> set_chat_session(state::AppState& state, const fs::path& root, std::string_view chat_id,
                              std::optional<std::string> session_id) {
  return set_record_session<ChatRecord>(state, root, kChat, chat_id, std::move(session_id));
}

Result<void> update_chat_title(state::AppState& state, const fs::path& root, std::string_view chat_id,
                               std::string title, bool user_renamed) {
  return retitle_record<ChatRecord>(state, root, kChat, chat_id, std::move(title), user_renamed);
}

Result<void> append_chat_insight(state::AppState& state, const fs::path& root, std::string_view chat_id,
                                 ChatInsight insight) {
  return change_record<ChatRecord>(state, root, kChat, chat_id,
                                   [&](ChatRecord& record) { add_insight_once(record, std::move(insight)); });
}

Result<void> annotate_chat_promoted(state::AppState& state, const fs::path& root, std::string_view chat_id,
                                    std::string task_id, const std::vector<std::string>& insight_ids) {
  return change_record<ChatRecord>(state, root, kChat, chat_id, [&](ChatRecord& record) {
    add_once(record.promoted_task_ids, task_id);
    for (const auto& id : insight_ids) add_once(record.promoted_insight_ids, id);
  });
}

Result<bool> apply_agent_chat_title(state::AppState& state, const fs::path& root, std::string_view chat_id,
                                    std::string title) {
  KORVANE_TRY(validate_chat_id(chat_id));
  const fs::path path = chat_record_path(root, chat_id);
  auto held = KORVANE_TRY(hold_record(state, kChat, chat_id, path));
  // Chats are created by the front end only: an agent naming an id it made up
  // would otherwise leave records (and file names) of its own choosing.
  if (!record_file_exists(path)) return fail(record_not_found(kChat, chat_id));
  ChatRecord record = KORVANE_TRY(read_chat_record(path));
  if (record.user_renamed) return false;
  record.title = std::move(title);
  KORVANE_TRY(write_record(path, record));
  return true;
}

Result<void> append_agent_chat_insight(state::AppState& state, const fs::path& root, std::string_view chat_id,
                                       ChatInsight insight) {
  return append_chat_insight(state, root, chat_id, std::move(insight));
}

}  // namespace korvane::chats
