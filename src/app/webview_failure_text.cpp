// Wording of the start-up failure box; names this platform's web runtime.
#include "app/webview_failure.h"

namespace korvane::app {

std::string webview_failure_text(const std::string& error) {
  return "korvane could not open its window because the web runtime (WebKitGTK) failed to start.\n\n"
         "Repair or reinstall the WebKitGTK runtime (libwebkit2gtk-4.1), then start korvane again. "
         "If the problem continues, restart the computer and try once more.\n\n"
         "Technical detail: " +
         error;
}

}  // namespace korvane::app
