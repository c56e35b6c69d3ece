// The read-only window and webview queries of the shell's default command set,
// answered from GTK: sizes and positions in physical pixels, states, monitors,
// the theme. Commands with no meaning on a GTK desktop answer an error.
#include <gtk/gtk.h>

#include <cctype>

#include "platform/gtk/gtk_shell.h"

namespace korvane::platform {
namespace {

// Answers window and webview commands by name: each command is matched in a chain of comparisons,
// read from the live GTK widgets and returned as JSON. Both query methods give three kinds of
// result: a value, a failure, or nullopt when the name is not theirs. Commands that need no widget
// come first, then the null checks, then everything that touches the window or view, so that order
// matters. GTK reports logical pixels, and the small helpers multiply them by a scale factor, so
// 800 by 600 at scale 2 becomes 1600 by 1200.
nlohmann::json size_json(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}

nlohmann::json position_json(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// A null monitor becomes JSON null, so callers can pass on whatever GDK returned without checking.
// Geometry and work area are both scaled by this monitor's own factor, which may differ from the
// window's.
nlohmann::json monitor_json(GdkMonitor* monitor) {
  if (monitor == nullptr) return nullptr;
  GdkRectangle geometry{};
  GdkRectangle work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // A model name may be missing; it is then sent as null rather than building a string from a null
  // pointer.
  return {{"name", model ? nlohmann::json(model) : nlohmann::json(nullptr)},
          {"size", size_json(geometry.width, geometry.height, scale)},
          {"position", position_json(geometry.x, geometry.y, scale)},
          {"workArea",
           {{"position", position_json(work.x, work.y, scale)}, {"size", size_json(work.width, work.height, scale)}}},
          {"scaleFactor", scale}};
}

// Works on its own copy of the name, lowered first, so Adwaita-dark and Adwaita-Dark both match
// while a name with dark elsewhere, such as Darkly, does not.
bool ends_with_dark(std::string name) {
  // The cast matters: std::tolower is undefined for most negative values, which a plain char can
  // hold for non-ASCII bytes.
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name.ends_with("-dark") || name.ends_with(":dark");
}

}  // namespace

std::optional<Result<nlohmann::json>> GtkShell::window_query(const std::string& command,
                                                             const nlohmann::json& args) const {
  using Answer = std::optional<Result<nlohmann::json>>;
  // Answered before the window check, so the label is listed even when window_ is null.
  if (command == "get_all_windows") return Answer(nlohmann::json::array({context_.main_window.label}));
  if (command == "activity_name" || command == "scene_identifier")
    return Answer(fail("Command plugin:window|" + command + " is not supported on this platform"));

  // When args is not an object, label equals args.end() and counts as absent. An absent or
  // non-string label means the main window; only a string naming another window fails.
  auto label = args.is_object() ? args.find("label") : args.end();
  if (label != args.end() && label->is_string() && label->get<std::string>() != context_.main_window.label)
    return Answer(fail("window not found"));
  if (window_ == nullptr) return Answer(fail("window not found"));

  GtkWindow* window = GTK_WINDOW(window_);
  // Null until the widget is realized, so each use below is guarded; without it the state flags
  // read as clear and positions as 0, 0.
  GdkWindow* surface = gtk_widget_get_window(window_);
  const int scale = gtk_widget_get_scale_factor(window_);
  const GdkWindowState state = surface ? gdk_window_get_state(surface) : GdkWindowState{};
  GdkDisplay* display = gtk_widget_get_display(window_);

  if (command == "scale_factor") return Answer(scale);
  if (command == "inner_size") {
    int width = 0, height = 0;
    gtk_window_get_size(window, &width, &height);
    return Answer(size_json(width, height, scale));
  }
  // Frame extents take in the window manager's decorations, unlike the inner size and position.
  if (command == "outer_size" || command == "outer_position") {
    GdkRectangle frame{};
    if (surface) gdk_window_get_frame_extents(surface, &frame);
    if (command == "outer_size") return Answer(size_json(frame.width, frame.height, scale));
    return Answer(position_json(frame.x, frame.y, scale));
  }
  if (command == "inner_position") {
    int x = 0, y = 0;
    if (surface) gdk_window_get_origin(surface, &x, &y);
    return Answer(position_json(x, y, scale));
  }
  if (command == "is_fullscreen") return Answer((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (command == "is_minimized") return Answer((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (command == "is_maximized") return Answer(gtk_window_is_maximized(window) != FALSE);
  if (command == "is_focused") return Answer(main_window_focused());
  if (command == "is_decorated") return Answer(gtk_window_get_decorated(window) != FALSE);
  if (command == "is_resizable" || command == "is_maximizable")
    return Answer(gtk_window_get_resizable(window) != FALSE);
  if (command == "is_minimizable") return Answer(true);
  if (command == "is_closable") return Answer(gtk_window_get_deletable(window) != FALSE);
  if (command == "is_visible") return Answer(gtk_widget_is_visible(window_) != FALSE);
  if (command == "is_enabled") return Answer(gtk_widget_get_sensitive(window_) != FALSE);
  if (command == "is_always_on_top") return Answer((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (command == "title") {
    const char* title = gtk_window_get_title(window);
    return Answer(title ? title : "");
  }
  if (command == "current_monitor")
    return Answer(monitor_json(surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr));
  if (command == "primary_monitor") return Answer(monitor_json(gdk_display_get_primary_monitor(display)));
  if (command == "available_monitors") {
    nlohmann::json monitors = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    return Answer(std::move(monitors));
  }
  if (command == "monitor_from_point") {
    // A missing or non-numeric coordinate counts as 0, so a call without arguments looks up the
    // point 0, 0.
    auto coordinate = [&](const char* key) {
      auto found = args.is_object() ? args.find(key) : args.end();
      return found != args.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    double x = coordinate("x");
    double y = coordinate("y");
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle geometry{};
      gdk_monitor_get_geometry(monitor, &geometry);
      int s = gdk_monitor_get_scale_factor(monitor);
      // Left and top edges belong to the monitor, right and bottom do not, so two monitors side by
      // side do not both claim their shared edge: with two 1920 wide ones at scale 1, x = 1920
      // falls on the second.
      if (x >= geometry.x * s && x < (geometry.x + geometry.width) * s && y >= geometry.y * s &&
          y < (geometry.y + geometry.height) * s)
        return Answer(monitor_json(monitor));
    }
    return Answer(nlohmann::json(nullptr));
  }
  if (command == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (pointer == nullptr) return Answer(fail("No pointer device"));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    return Answer(position_json(x, y, scale));
  }
  if (command == "theme") {
    gboolean prefer_dark = FALSE;
    gchar* theme_name = nullptr;
    // g_object_get hands back a copy of the theme name, which must be freed after its last use
    // below.
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
                 &theme_name, nullptr);
    bool dark = prefer_dark || (theme_name && ends_with_dark(theme_name));
    g_free(theme_name);
    return Answer(dark ? "dark" : "light");
  }
  // The one command in this method that changes the window. A window that cannot be resized is
  // left alone, and the answer is still a null success.
  if (command == "internal_toggle_maximize") {
    if (gtk_window_get_resizable(window)) {
      if (gtk_window_is_maximized(window))
        gtk_window_unmaximize(window);
      else
        gtk_window_maximize(window);
    }
    return Answer(nlohmann::json(nullptr));
  }
  return std::nullopt;
}

std::optional<Result<nlohmann::json>> GtkShell::webview_query(const std::string& command,
                                                              const nlohmann::json& /*args*/) {
  using Answer = std::optional<Result<nlohmann::json>>;
  if (command == "get_all_webviews") {
    return Answer(
        nlohmann::json::array({{{"label", context_.main_window.label}, {"windowLabel", context_.main_window.label}}}));
  }
  // Everything below reads view_, so a new command that needs the view belongs after this check.
  if (view_ == nullptr) return Answer(fail("webview not found"));
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
  GtkAllocation area{};
  gtk_widget_get_allocation(GTK_WIDGET(view_), &area);
  if (command == "webview_position") return Answer(position_json(area.x, area.y, scale));
  if (command == "webview_size") return Answer(size_json(area.width, area.height, scale));
  if (command == "internal_toggle_devtools") {
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    if (!webkit_settings_get_enable_developer_extras(settings))
      return Answer(fail("Developer tools are not available in this build"));
    // WebKitGTK tells no "open" state; showing an open inspector just raises it.
    webkit_web_inspector_show(webkit_web_view_get_inspector(view_));
    return Answer(nlohmann::json(nullptr));
  }
  return std::nullopt;
}

}  // namespace korvane::platform
