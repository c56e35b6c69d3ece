// Failed application build: the error is logged, then shown, then the process ends.
#include "app/webview_failure.h"

#include <cstdio>
#include <cstdlib>

#include "platform/message_box.h"

namespace korvane::app {

void report_webview_failure(const std::string& error) {
  std::fprintf(stderr, "failed to create the application window: %s\n", error.c_str());
  platform::show_error_message_box(kWebviewFailureCaption, webview_failure_text(error));
  std::exit(1);
}

}  // namespace korvane::app
