// Event payloads in their declared member order, and the log lines.
#include "knowledge/memory_consolidation/consolidation_events.h"

#include <string>

#include <nlohmann/json.hpp>

#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"

namespace korvane::memory_consolidation {
namespace {

// Turns a step of a consolidation into a small JSON payload, the task id plus one more member, and
// passes it to the front end's emitter. The three emit functions differ only in the event name and
// that second member. The two line functions write to the log under one shared target and send no
// event.
void emit_pair(const platform::AppHandlePtr& app, std::string_view event, std::string_view task_id,
               std::string_view key, std::string_view value) {
  // Without an app handle the event is dropped silently, so callers need no check of their own.
  if (!app) return;
  // The ordered type keeps members as inserted; the plain one sorts its keys and would put "error"
  // and "sessionId" before "taskId".
  nlohmann::ordered_json payload;
  payload["taskId"] = std::string(task_id);
  payload[std::string(key)] = std::string(value);
  // Texts from an agent or a file may hold any bytes: replaced, never thrown on.
  emit_json_text_now(app, std::string(event), payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

void emit_consolidation_started(const platform::AppHandlePtr& app, std::string_view task_id,
                                std::string_view session_id) {
  emit_pair(app, "korvane:consolidation-started", task_id, "sessionId", session_id);
}

void emit_consolidation_finished(const platform::AppHandlePtr& app, std::string_view task_id,
                                 std::string_view session_id) {
  emit_pair(app, "korvane:consolidation-finished", task_id, "sessionId", session_id);
}

// This event's name starts with "memory:", not with "korvane:" like the two above; a listener has
// to use the exact name.
void emit_consolidation_failed(const platform::AppHandlePtr& app, std::string_view task_id, std::string_view error) {
  emit_pair(app, "memory:consolidation-failed", task_id, "error", error);
}

void consolidation_note(std::string_view line) { logging::log_info(kConsolidationLogTarget, line); }

void consolidation_warning(std::string_view line) { logging::log_warn(kConsolidationLogTarget, line); }

}  // namespace korvane::memory_consolidation
