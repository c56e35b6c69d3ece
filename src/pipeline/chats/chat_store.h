// The chat records of a project: the front end's operations on them and the
// agent side's title and insight updates, all on one record file under that
// chat's lock. `root` is the open project's folder; no operation emits events.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "pipeline/chats/chat_record.h"

namespace korvane::state {
class AppState;
}

namespace korvane::chats {

std::filesystem::path chat_record_path(const std::filesystem::path& root, std::string_view chat_id);
Result<void> validate_chat_id(std::string_view chat_id);
Result<ChatRecord> read_chat_record(const std::filesystem::path& path);

// Every readable chat record, in listing order; no folder gives an empty list.
Result<std::vector<ChatRecord>> list_chats(const std::filesystem::path& root);

// Writes the record unless its chat has a file already (then it is kept as it is).
Result<void> create_chat(state::AppState& state, const std::filesystem::path& root, const ChatRecord& record);

// Deletes the chat's file; none there is success. "Failed to remove <path>: <e>".
Result<void> remove_chat(state::AppState& state, const std::filesystem::path& root, std::string_view chat_id);

// The read-modify-write commands; each fails with "chat_id not found: <id>" without a file.
Result<void> set_chat_session(state::AppState& state, const std::filesystem::path& root, std::string_view chat_id,
                              std::optional<std::string> session_id);
// `title` stored as given; a true `user_renamed` turns the record's flag on, false leaves it.
Result<void> update_chat_title(state::AppState& state, const std::filesystem::path& root, std::string_view chat_id,
                               std::string title, bool user_renamed);
// Appends unless an insight of the same id is recorded (the file is rewritten either way).
Result<void> append_chat_insight(state::AppState& state, const std::filesystem::path& root, std::string_view chat_id,
                                 ChatInsight insight);
// Adds the task id and each insight id not listed yet, in the order given.
Result<void> annotate_chat_promoted(state::AppState& state, const std::filesystem::path& root, std::string_view chat_id,
                                    std::string task_id, const std::vector<std::string>& insight_ids);

// The chat agent names its chat: true when the title was stored, false when the
// builder renamed the chat by hand (nothing written). A chat without a file
// fails with "chat_id not found: <id>" and nothing is created.
Result<bool> apply_agent_chat_title(state::AppState& state, const std::filesystem::path& root, std::string_view chat_id,
                                    std::string title);

// The agent's insight, appended as append_chat_insight does; never creates a record.
Result<void> append_agent_chat_insight(state::AppState& state, const std::filesystem::path& root,
                                       std::string_view chat_id, ChatInsight insight);

}  // namespace korvane::chats
