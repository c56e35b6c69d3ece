// Input for the window self-test, made as GDK events and handed to GTK's main dispatch as the
// display's own would be: the window passes keys to its focus widget, the view passes both on to
// the page as real input.
#include "platform/gtk/self_test_input.h"

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace korvane::platform {
namespace {

struct Key {
  guint keyval = 0;
  guint16 keycode = 0;
  guint8 group = 0;
  GdkModifierType state = static_cast<GdkModifierType>(0);
};

// The key that makes the keyval on this display's keymap, with Shift when it is the key's upper level.
bool key_for(GdkDisplay* display, guint keyval, Key& key) {
  GdkKeymapKey* entries = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count)) return false;
  key = {keyval, static_cast<guint16>(entries[0].keycode), static_cast<guint8>(entries[0].group),
         entries[0].level == 1 ? GDK_SHIFT_MASK : static_cast<GdkModifierType>(0)};
  g_free(entries);
  return true;
}

Result<std::vector<Key>> keys_for(GdkDisplay* display, const std::string& text) {
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return fail("the text is not UTF-8");
  std::vector<Key> keys;
  for (const char* at = text.data(); at < text.data() + text.size(); at = g_utf8_next_char(at)) {
    const gunichar character = g_utf8_get_char(at);
    Key key;
    if (!key_for(display, character == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(character), key))
      return fail("no key types U+" + std::to_string(character));
    keys.push_back(key);
  }
  return keys;
}

void dispatch(GdkEvent* event, GdkDevice* device) {
  gdk_event_set_device(event, device);
  gtk_main_do_event(event);
  gdk_event_free(event);  // drops the window reference each event holds
}

void press_and_release(GdkWindow* window, GdkDevice* keyboard, const Key& key) {
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(window));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = key.keyval;
    event->key.state = key.state;
    event->key.hardware_keycode = key.keycode;
    event->key.group = key.group;
    dispatch(event, keyboard);
  }
}

// A pointer event (motion or button) at the point of the window.
template <typename PointerEvent>
void place(PointerEvent& event, GdkWindow* window, double x, double y) {
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  event.window = GDK_WINDOW(g_object_ref(window));
  event.time = GDK_CURRENT_TIME;
  event.x = x;
  event.y = y;
  event.x_root = origin_x + x;
  event.y_root = origin_y + y;
}

// The pointer moved onto the point, then the left button pressed and released there.
void click(GdkWindow* window, GdkDevice* pointer, double x, double y) {
  GdkEvent* moved = gdk_event_new(GDK_MOTION_NOTIFY);
  place(moved->motion, window, x, y);
  dispatch(moved, pointer);
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    place(event->button, window, x, y);
    event->button.button = 1;
    event->button.state = type == GDK_BUTTON_RELEASE ? GDK_BUTTON1_MASK : static_cast<GdkModifierType>(0);
    dispatch(event, pointer);
  }
}

}  // namespace

Result<void> play_input_into_web_view(WebKitWebView* view, const nlohmann::json& args) {
  GtkWidget* widget = GTK_WIDGET(view);
  GdkWindow* window = view != nullptr ? gtk_widget_get_window(widget) : nullptr;
  if (window == nullptr) return fail("the view has no window");
  GdkDisplay* display = gdk_window_get_display(window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  // The window hands key events to its focus widget: the view, as after the builder clicked into it.
  gtk_widget_grab_focus(widget);
  if (const auto at = args.find("click"); at != args.end()) {
    const auto number = [&](const char* name) {
      return at->is_object() && at->value(name, nlohmann::json()).is_number();
    };
    if (!number("x") || !number("y")) return fail("a click needs a point {x, y}");
    // The page's pixels are the view's times its zoom.
    const double zoom = webkit_web_view_get_zoom_level(view);
    click(window, gdk_seat_get_pointer(seat), at->at("x").get<double>() * zoom, at->at("y").get<double>() * zoom);
    return {};
  }
  const auto text = args.find("text");
  if (text == args.end() || !text->is_string()) return fail("give a click or a text");
  auto keys = keys_for(display, text->get<std::string>());
  if (!keys) return fail(keys.error());
  GdkDevice* keyboard = gdk_seat_get_keyboard(seat);
  for (const Key& key : *keys) press_and_release(window, keyboard, key);
  return {};
}

}  // namespace korvane::platform
