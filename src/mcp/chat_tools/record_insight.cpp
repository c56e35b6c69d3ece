// korvane_record_insight: the chat agent keeps a decision, finding, proposed
// action or bug in its chat's record, under a fresh id, for the builder to
// promote later. Every argument is checked before any file is touched; a chat
// without a record is refused, never created.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/ids.h"
#include "base/time_text.h"
#include "base/utf8.h"
#include "pipeline/chats/chat_store.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "mcp/chat_tools/chat_tools.h"
#include "mcp/task_tools/tool_state.h"
#include "mcp/tools/tool_arguments.h"
#include "store/state/state.h"

namespace korvane::mcp {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 4> kInsightKinds = {"decision", "finding", "proposed_action", "bug"};
constexpr std::size_t kTitleLimit = 120;
constexpr std::size_t kSummaryLimit = 2000;

std::size_t char_count(std::string_view text) {
  auto decoded = decode_utf8(text);
  return decoded ? decoded->size() : text.size();
}

// Trimmed, not empty ("<key> must not be empty"), at most `limit` characters
// ("<key> exceeds <limit>-character limit (got <n>)").
Result<std::string> bounded_text_arg(const json& arguments, std::string_view key, std::size_t limit) {
  const std::string given = KORVANE_TRY(required_string_arg(arguments, key));
  const std::string_view text = trim_white_space(given);
  if (text.empty()) return fail(std::string(key) + " must not be empty");
  if (const std::size_t n = char_count(text); n > limit)
    return fail(std::string(key) + " exceeds " + std::to_string(limit) + "-character limit (got " + std::to_string(n) +
                ")");
  return std::string(text);
}

// The string elements trimmed, empty ones and other values dropped; none for a non-array.
std::vector<std::string> file_refs_arg(const json& arguments) {
  std::vector<std::string> refs;
  const json* value = find_argument(arguments, "file_refs");
  if (!value || !value->is_array()) return refs;
  for (const auto& element : *value) {
    if (!element.is_string()) continue;
    const std::string_view ref = trim_white_space(element.get_ref<const std::string&>());
    if (!ref.empty()) refs.emplace_back(ref);
  }
  return refs;
}

ToolOutcome record_insight(const platform::AppHandlePtr& app, const json& arguments) {
  const std::string chat_id = KORVANE_TRY(required_string_arg(arguments, "chat_id"));
  if (trim_white_space(chat_id).empty()) return fail("chat_id must not be empty");
  const std::string kind = KORVANE_TRY(required_string_arg(arguments, "kind"));
  if (std::find(kInsightKinds.begin(), kInsightKinds.end(), kind) == kInsightKinds.end())
    return fail("kind must be one of decision/finding/proposed_action/bug (got `" + kind + "`)");
  chats::ChatInsight insight;
  insight.kind = kind;
  insight.title = KORVANE_TRY(bounded_text_arg(arguments, "title", kTitleLimit));
  insight.summary = KORVANE_TRY(bounded_text_arg(arguments, "summary", kSummaryLimit));
  insight.file_refs = file_refs_arg(arguments);
  insight.id = new_ulid_lower();
  insight.recorded_at = now_iso8601();

  auto state = KORVANE_TRY(tool_app_state(app));
  const auto root = KORVANE_TRY(state->current_repo_path());
  KORVANE_TRY(chats::append_agent_chat_insight(*state, root, chat_id, insight));
  emit_to_frontend(app, "korvane:chat-insight-recorded", {{"chatId", chat_id}, {"insight", codec::to_value(insight)}});
  return tool_text_result("Recorded " + kind + " insight: \"" + insight.title + "\" (id: " + insight.id + ")");
}

}  // namespace

void add_record_insight_tool(ToolTable& table) { table["korvane_record_insight"].handler = record_insight; }

}  // namespace korvane::mcp
