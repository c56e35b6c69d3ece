// The suggester's event payloads.
#include "pipeline/chat_launch/task_suggestions_event.h"

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "platform/frontend_emit/frontend_emit.h"

namespace korvane::chat_launch {
namespace {

void emit(const platform::AppHandlePtr& app, const std::string& payload) {
  if (app) emit_json_text_now(app, std::string(kTaskSuggestionsEvent), payload);
}

}  // namespace

std::string task_suggestions_payload(std::string_view status, const std::vector<records::SuggestedTaskSpec>& proposals,
                                     const std::optional<std::string>& error) {
  nlohmann::ordered_json payload = {{"status", status}};
  if (!proposals.empty()) {
    auto& list = payload["proposals"] = nlohmann::ordered_json::array();
    for (const auto& proposal : proposals) {
      nlohmann::ordered_json item = {
          {"title", proposal.title}, {"brief", proposal.brief}, {"type", proposal.type.value_or("task")}};
      if (proposal.area) item["area"] = *proposal.area;
      list.push_back(std::move(item));
    }
  }
  if (error) payload["error"] = *error;
  return codec::to_compact_json(payload);
}

void emit_task_suggestions_running(const platform::AppHandlePtr& app) {
  emit(app, task_suggestions_payload("running", {}, std::nullopt));
}

void emit_task_suggestions_changed(const platform::AppHandlePtr& app,
                                   const std::vector<records::SuggestedTaskSpec>& proposals) {
  emit(app, task_suggestions_payload("completed", proposals, std::nullopt));
}

void emit_task_suggestions_failed(const platform::AppHandlePtr& app, std::string_view message) {
  emit(app, task_suggestions_payload("failed", {}, std::string(message)));
}

}  // namespace korvane::chat_launch
