// The app's web context and web view settings, applied the same way wherever a view is made.
#include "platform/gtk/webview_setup.h"

#include "platform/gtk/webview_memory.h"

namespace korvane::platform {

WebKitWebContext* new_app_web_context(const std::optional<std::filesystem::path>& data_root) {
  WebKitWebsiteDataManager* data_manager = nullptr;
  if (data_root) {
    std::string data = (*data_root / "webview" / "data").string();
    std::string cache = (*data_root / "webview" / "cache").string();
    data_manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                   cache.c_str(), nullptr);
  } else {
    data_manager = webkit_website_data_manager_new_ephemeral();
  }
  WebKitMemoryPressureSettings* pressure = web_process_memory_pressure();
  auto* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                                  "memory-pressure-settings", pressure, nullptr));
  webkit_memory_pressure_settings_free(pressure);
  g_object_unref(data_manager);
  return context;
}

WebKitWebView* new_app_web_view(WebKitWebContext* context, WebKitUserContentManager* content, bool developer_extras) {
  GtkWidget* widget =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  if (widget == nullptr) return nullptr;
  WebKitWebView* view = WEBKIT_WEB_VIEW(widget);
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, developer_extras);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  tell_page_about_gpu(content, apply_webview_memory_settings(context, settings));
  return view;
}

}  // namespace korvane::platform
