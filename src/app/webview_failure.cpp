// Failed application build: the error is logged (a crash report), flushed,
// shown, and the process ends with exit code 1.
#include "app/webview_failure.h"

#include <chrono>
#include <cstdlib>

#include "base/logging/log.h"
#include "platform/message_box.h"

namespace korvane::app {

void report_webview_failure(const std::string& error, const crash_reporting::ErrorReportingGuard& reporting) {
  logging::log_error("korvane_lib::webview_failure", "failed to create the application window",
                     {{"category", "webview.creation_failed"}, {"error", error}});
  if (reporting.has_client()) reporting.flush(std::chrono::seconds(2));
  platform::show_error_message_box(kWebviewFailureCaption, webview_failure_text(error));
  std::exit(1);
}

}  // namespace korvane::app
