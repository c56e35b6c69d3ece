// Sending an extraction status event.
#include "knowledge/extraction_runs/extraction_events.h"

#include "platform/frontend_emit/frontend_emit.h"
#include "records/review/extraction_status_event.h"

namespace korvane::extraction_runs {

void emit_extraction_status(const platform::AppHandlePtr& app, std::string_view event, std::string_view status,
                            const std::optional<std::string>& error, const std::optional<std::string>& session_id) {
  if (!app) return;
  const records::ExtractionStatusEvent payload{std::string(status), error, session_id};
  emit_json_text_now(app, std::string(event), codec::to_compact(payload));
}

}  // namespace korvane::extraction_runs
