// The web view's compositing policy and cache model, chosen for the machine it runs on.
#include "platform/gtk/webview_memory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "base/logging/log.h"

namespace korvane::platform {
namespace {

const char* policy_name(WebKitHardwareAccelerationPolicy policy) {
  switch (policy) {
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS: return "always";
    case WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER: return "never";
    default: return "on-demand";
  }
}

// The web process's own dirty memory sits near 60 MB with the workspace idle and near 190 MB
// after a task's whole road with two tabs open, most of it freed JavaScript objects and heap
// pages WebKit keeps until a release. Conservative release (caches, a collection, the heap's
// free pages) from about 100 MB, which measured no cost at idle even when held there; strict
// release, which also drops compiled code, from about 200 MB only: held there for a whole
// walk of tab openings it cost the web process some 12% more processor time.
constexpr unsigned kWebProcessMemoryLimitMb = 400;
constexpr double kConservativeShare = 0.25;
constexpr double kStrictShare = 0.5;
constexpr double kPressurePollSeconds = 5;

}  // namespace

WebKitHardwareAccelerationPolicy acceleration_policy(std::string_view chosen, bool has_gpu) {
  if (chosen == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
  if (chosen == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  if (chosen == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
  return has_gpu ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

bool machine_has_gpu() {
  std::error_code error;
  if (std::filesystem::exists("/dev/nvidia0", error)) return true;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error))
    if (entry.path().filename().string().starts_with("renderD")) return true;
  return false;
}

bool apply_webview_memory_settings(WebKitWebContext* context, WebKitSettings* settings) {
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const char* chosen = std::getenv("KORVANE_WEBVIEW_ACCELERATION");
  bool gpu = machine_has_gpu();
  WebKitHardwareAccelerationPolicy before = webkit_settings_get_hardware_acceleration_policy(settings);
  webkit_settings_set_hardware_acceleration_policy(settings, acceleration_policy(chosen ? chosen : "", gpu));
  logging::log_info("korvane_lib::shell", "[shell] web view compositing",
                    {{"policy", policy_name(webkit_settings_get_hardware_acceleration_policy(settings))},
                     {"default", policy_name(before)},
                     {"gpu", gpu ? "yes" : "no"}});
  // Going back and forward between pages never happens in the app: keep no page cache.
  webkit_settings_set_enable_page_cache(settings, FALSE);
  return webkit_settings_get_hardware_acceleration_policy(settings) != WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

WebKitMemoryPressureSettings* web_process_memory_pressure() {
  WebKitMemoryPressureSettings* settings = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(settings, kWebProcessMemoryLimitMb);
  webkit_memory_pressure_settings_set_conservative_threshold(settings, kConservativeShare);
  webkit_memory_pressure_settings_set_strict_threshold(settings, kStrictShare);
  webkit_memory_pressure_settings_set_poll_interval(settings, kPressurePollSeconds);
  return settings;
}

void tell_page_about_gpu(WebKitUserContentManager* content, bool gpu) {
  const char* source = gpu ? "window.__KORVANE_WEBVIEW_GPU__ = true;" : "window.__KORVANE_WEBVIEW_GPU__ = false;";
  WebKitUserScript* script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace korvane::platform
