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
void apply_webview_memory_settings(WebKitWebContext* context, WebKitSettings* settings);

}  // namespace korvane::platform
