// What the web view spends memory on: whether it composites on the GPU, and what it caches.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace korvane::platform {

// Accelerated compositing only where a GPU draws it: without one WebKit composites through
// software GL, which costs the web process some 80-100 MB and draws the page no faster.
// `chosen` is KORVANE_WEBVIEW_ACCELERATION ("always", "never", "on-demand"), empty when unset.
WebKitHardwareAccelerationPolicy acceleration_policy(std::string_view chosen, bool has_gpu);

// A render node or the proprietary driver's device: what a GPU-drawn web view needs.
bool machine_has_gpu();

// The page comes from the app's own origin and is loaded once: no cache of other pages.
// Returns whether the page is drawn on a GPU (the policy is not "never").
bool apply_webview_memory_settings(WebKitWebContext* context, WebKitSettings* settings);

// The web process's memory pressure levels: past them WebKit drops its caches and hands
// the freed pages of its heap back to the system, which it otherwise keeps for the
// process's life (the heap grows by some MB each time a view is built and torn down).
// No kill level: the window is never torn down for its size. The caller frees it.
WebKitMemoryPressureSettings* web_process_memory_pressure();

// Tells the page whether a GPU draws it, as `window.__KORVANE_WEBVIEW_GPU__`: the
// terminal's WebGL renderer pays only there (the page cannot ask: WebKit masks the
// GL renderer's name).
void tell_page_about_gpu(WebKitUserContentManager* content, bool gpu);

}  // namespace korvane::platform
