// The empty-page window: the app's web context, view settings and window geometry, no front end.
#include "platform/gtk/empty_page_window.h"

#include <glib-unix.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/app_context/app_context.h"
#include "platform/dirs.h"
#include "platform/gtk/webview_setup.h"

namespace korvane::platform {
namespace {

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // As the shell does once its page has loaded, so both hand start-up's free pages back.
  malloc_trim(0);
  std::printf("[floor] empty page loaded\n");
  std::fflush(stdout);
}

// The page's title as it changes, a line each: how a bench page run in this view reports its
// figures (its console goes to the web process's own output, held in a buffer while piped).
void on_title_changed(WebKitWebView* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(view);
  std::printf("[title] %s\n", title != nullptr ? title : "");
  std::fflush(stdout);
}

const char* mime_type_of(const std::string& path) {
  if (path.ends_with(".html")) return "text/html";
  if (path.ends_with(".js")) return "text/javascript";
  if (path.ends_with(".css")) return "text/css";
  if (path.ends_with(".svg")) return "image/svg+xml";
  if (path.ends_with(".woff2")) return "font/woff2";
  if (path.ends_with(".wasm")) return "application/wasm";
  return "application/octet-stream";
}

// The page's files from the folder, as the shell serves its embedded copy of them.
void serve_page_file(WebKitURISchemeRequest* request, gpointer folder_raw) {
  const auto* folder = static_cast<const std::string*>(folder_raw);
  std::string path = webkit_uri_scheme_request_get_path(request);
  if (path.empty() || path == "/") path = "/index.html";
  std::ifstream file;
  if (path.find("..") == std::string::npos) file.open(*folder + path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* data = g_bytes_new(bytes.data(), bytes.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(bytes.size()), mime_type_of(path));
  g_object_unref(stream);
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_empty_page_window(const std::string& page_folder, bool console_to_output) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open a display for the window\n");
    return 1;
  }
  WebKitWebContext* context = new_app_web_context(app_data_dir());
  if (!page_folder.empty()) {
    webkit_web_context_register_uri_scheme(context, "korvane", serve_page_file, new std::string(page_folder),
                                           [](gpointer folder) { delete static_cast<std::string*>(folder); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "korvane");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "korvane");
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = new_app_web_view(context, content, false);
  g_object_unref(content);
  g_object_unref(context);
  if (view == nullptr) {
    std::fprintf(stderr, "the web runtime could not create a web view\n");
    return 1;
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  if (console_to_output) g_signal_connect(view, "notify::title", G_CALLBACK(on_title_changed), nullptr);

  // The main window's own geometry: the page's drawing buffers follow its size.
  const app_context::WindowConfig config;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "korvane floor");
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry limits{};
  limits.min_width = config.min_width;
  limits.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_end(GTK_BOX(layout), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), layout);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  if (config.maximized) gtk_window_maximize(GTK_WINDOW(window));
  g_unix_signal_add(SIGTERM, quit, nullptr);
  g_unix_signal_add(SIGINT, quit, nullptr);

  if (page_folder.empty())
    webkit_web_view_load_html(view, "<!doctype html><html><head><title>floor</title></head><body></body></html>",
                              nullptr);
  else
    webkit_web_view_load_uri(view, app_context::kAppDocument);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace korvane::platform
