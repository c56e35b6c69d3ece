// The event `korvane:task-suggestions-changed`: a suggester run started,
// produced proposals, or failed. Sent straight through the shell's emitter.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "records/suggested_tasks/suggested_tasks.h"

namespace korvane::chat_launch {

inline constexpr std::string_view kTaskSuggestionsEvent = "korvane:task-suggestions-changed";

// The compact payload: "status", then "proposals" only when there are any
// (each "title", "brief", "type", and "area" when present), then "error" only
// when given.
std::string task_suggestions_payload(std::string_view status, const std::vector<records::SuggestedTaskSpec>& proposals,
                                     const std::optional<std::string>& error);

void emit_task_suggestions_running(const platform::AppHandlePtr& app);
void emit_task_suggestions_changed(const platform::AppHandlePtr& app,
                                   const std::vector<records::SuggestedTaskSpec>& proposals);
void emit_task_suggestions_failed(const platform::AppHandlePtr& app, std::string_view message);

}  // namespace korvane::chat_launch
