// The empty-page window: the app's web context, view settings and window geometry, no front end.
#include "platform/gtk/empty_page_window.h"

#include <glib-unix.h>
#include <malloc.h>

#include <cstdio>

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

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int run_empty_page_window() {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "cannot open a display for the window\n");
    return 1;
  }
  WebKitWebContext* context = new_app_web_context(app_data_dir());
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitWebView* view = new_app_web_view(context, content, false);
  g_object_unref(content);
  g_object_unref(context);
  if (view == nullptr) {
    std::fprintf(stderr, "the web runtime could not create a web view\n");
    return 1;
  }
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);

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

  webkit_web_view_load_html(view, "<!doctype html><html><head><title>floor</title></head><body></body></html>",
                            nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}

}  // namespace korvane::platform
