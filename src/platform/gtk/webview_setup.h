// The app's web view as every window of it is set up: its context (website data, the web
// process's memory pressure levels) and its settings, shared by the shell and the window
// benchmark's empty-page floor so the two can never drift apart.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

namespace korvane::platform {

// A web context whose website data (the page's local storage) lives under `data_root`,
// ephemeral when there is none, with the web process's memory pressure levels. The caller
// owns the returned reference.
WebKitWebContext* new_app_web_context(const std::optional<std::filesystem::path>& data_root);

// A web view of `context` with `content`'s scripts, set up as the app's: scripts on, the
// clipboard, developer tools only when asked, the cache and compositing settings, and the
// page told whether a GPU draws it. The view is floating (a GTK widget not yet packed).
WebKitWebView* new_app_web_view(WebKitWebContext* context, WebKitUserContentManager* content, bool developer_extras);

}  // namespace korvane::platform
