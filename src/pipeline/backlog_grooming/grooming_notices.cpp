// Grooming's log lines and change announcements.
#include "pipeline/backlog_grooming/grooming_notices.h"

#include <string>

#include "pipeline/backlog/backlog_commit.h"
#include "platform/frontend_emit/frontend_emit.h"
#include "base/logging/log.h"

namespace korvane::backlog_grooming {

void grooming_line(std::string_view line) { logging::log_warn(kGroomingLogTarget, line); }

void announce_item_written(const platform::AppHandlePtr& app, state::AppState& state, std::string_view item_id) {
  backlog::request_backlog_commit(state, "update " + std::string(item_id));
  announce_backlog_changed(app);
}

// Straight to the shell's emitter, from whichever thread grooming runs on.
void announce_backlog_changed(const platform::AppHandlePtr& app) {
  if (app) emit_json_text_now(app, "korvane:backlog-changed", "null");
}

}  // namespace korvane::backlog_grooming
