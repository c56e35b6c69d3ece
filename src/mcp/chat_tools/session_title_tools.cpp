// korvane_set_chat_title, korvane_set_build_title and korvane_set_build_status:
// every argument is checked before the project is looked up; only a chat or
// build that has a record can be named or reported on; a stored title
// the builder chose stays, yet the call still answers and emits its event (the
// front end knows of the rename). The record service's error ends the call
// with nothing emitted.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/utf8.h"
#include "pipeline/chats/build_store.h"
#include "pipeline/chats/chat_store.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/chat_tools/chat_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

constexpr std::size_t kTitleChars = 80;
constexpr std::array<std::string_view, 3> kBuildStatuses = {"running", "needs-you", "idle"};

bool has_control_character(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

// The id as given, refused when it is blank ("<noun>_id must not be empty") or
// holds a control character ("invalid <noun>_id: <id>"): the id names a record
// file and shows in the session list, where a line feed has no place.
Result<std::string> session_id_arg(const json& arguments, std::string_view key) {
  std::string id = KORVANE_TRY(required_string_arg(arguments, key));
  if (trim_white_space(id).empty()) return fail(std::string(key) + " must not be empty");
  if (has_control_character(id)) return fail("invalid " + std::string(key) + ": " + id);
  return id;
}

// Trimmed, not empty, cut to its first 80 characters.
Result<std::string> title_arg(const json& arguments) {
  const std::string given = KORVANE_TRY(required_string_arg(arguments, "title"));
  const std::string_view title = trim_white_space(given);
  if (title.empty()) return fail("title must not be empty");
  return std::string(truncate_chars(title, kTitleChars));
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

ToolOutcome set_chat_title(const platform::AppHandlePtr& app, const json& arguments) {
  const auto chat_id = KORVANE_TRY(session_id_arg(arguments, "chat_id"));
  const auto title = KORVANE_TRY(title_arg(arguments));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  const bool applied = KORVANE_TRY(chats::apply_agent_chat_title(*state, root, chat_id, title));
  emit_to_frontend(app, "korvane:chat-title-changed", {{"chatId", chat_id}, {"title", title}});
  // The builder's own name for the chat stands: the agent is told its title was not taken.
  if (!applied)
    return tool_text_result("Chat title kept: the builder named this chat, so " + quoted(title) + " was not set.");
  return tool_text_result("Chat title set to: " + quoted(title));
}

ToolOutcome set_build_title(const platform::AppHandlePtr& app, const json& arguments) {
  const auto build_id = KORVANE_TRY(session_id_arg(arguments, "build_id"));
  const auto title = KORVANE_TRY(title_arg(arguments));
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  KORVANE_TRY(chats::apply_agent_build_title(*state, root, build_id, title));
  emit_to_frontend(app, "korvane:build-title-changed", {{"buildId", build_id}, {"title", title}});
  return tool_text_result("Build title set to: " + quoted(title));
}

ToolOutcome set_build_status(const platform::AppHandlePtr& app, const json& arguments) {
  const auto build_id = KORVANE_TRY(session_id_arg(arguments, "build_id"));
  const std::string given = KORVANE_TRY(required_string_arg(arguments, "status"));
  const std::string status(trim_white_space(given));
  if (std::find(kBuildStatuses.begin(), kBuildStatuses.end(), status) == kBuildStatuses.end())
    return fail("status must be one of running/needs-you/idle (got `" + status + "`)");
  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  KORVANE_TRY(chats::apply_agent_build_status(*state, root, build_id, status));
  emit_to_frontend(app, "korvane:build-status-changed", {{"buildId", build_id}, {"status", status}});
  return tool_text_result("Build status set to: " + status);
}

}  // namespace

void add_session_title_tools(ToolTable& table) {
  table["korvane_set_chat_title"].handler = set_chat_title;
  table["korvane_set_build_title"].handler = set_build_title;
  table["korvane_set_build_status"].handler = set_build_status;
}

}  // namespace korvane::mcp
