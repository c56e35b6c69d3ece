// The one message the shell sends the web process's extension (web_process/page_collector.cpp).
#pragma once

namespace korvane::platform {

// Asks for a full collection of the page's JavaScript heap now; no answer is sent.
inline constexpr const char* kCollectPageGarbageMessage = "korvane-collect-page-garbage";

}  // namespace korvane::platform
