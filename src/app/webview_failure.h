// The one handler of a failed application build: log, flush, message box, exit 1.
#pragma once

#include <string>

#include "services/crash_reporting/error_reporting.h"

namespace korvane::app {

[[noreturn]] void report_webview_failure(const std::string& error,
                                         const crash_reporting::ErrorReportingGuard& reporting);

// The message box text for a build error (three paragraphs).
std::string webview_failure_text(const std::string& error);

inline constexpr const char* kWebviewFailureCaption = "korvane cannot start";

}  // namespace korvane::app
