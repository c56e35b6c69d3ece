// Holding and handing on the view's input events; see input_order.h.
#include "platform/gtk/input_order.h"

namespace korvane::platform {
namespace {

constexpr guint kStallCheckMs = 50;

bool is_press_or_release(const GdkEvent* event) {
  switch (event->type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE: return true;
    default: return false;
  }
}

}  // namespace

InputOrder::~InputOrder() {
  if (stall_check_ != 0) g_source_remove(stall_check_);
  for (GdkEvent* event : held_) gdk_event_free(event);
}

void InputOrder::attach(GtkWidget* view) {
  view_ = view;
  // Connected before the view's own handlers run (they are the class's, run last).
  g_signal_connect(view, "key-press-event", G_CALLBACK(on_key), this);
  g_signal_connect(view, "key-release-event", G_CALLBACK(on_key), this);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(view, "button-release-event", G_CALLBACK(on_button), this);
}

void InputOrder::page_counts_keys() {
  counting_ = true;
  handed_ = 0;
  received_ = 0;
  hand_on_held();
}

void InputOrder::page_received_keys(std::uint64_t count) {
  if (!counting_ || count <= received_) return;
  received_ = count;
  last_progress_ = std::chrono::steady_clock::now();
  hand_on_held();
}

void InputOrder::page_leaves() {
  counting_ = false;
  hand_on_held();
}

gboolean InputOrder::on_key(GtkWidget*, GdkEvent* event, gpointer self_raw) {
  auto* self = static_cast<InputOrder*>(self_raw);
  if (!self->handing_on_ && !self->held_.empty()) {
    // A key typed after a held press stays after it.
    self->hold(event);
    return TRUE;
  }
  if (event->type == GDK_KEY_PRESS && self->counting_) ++self->handed_;
  return FALSE;
}

gboolean InputOrder::on_button(GtkWidget*, GdkEvent* event, gpointer self_raw) {
  auto* self = static_cast<InputOrder*>(self_raw);
  if (self->handing_on_) return FALSE;
  if (!self->held_.empty() || (event->type != GDK_BUTTON_RELEASE && self->keys_outstanding())) {
    self->hold(event);
    return TRUE;
  }
  return FALSE;
}

void InputOrder::hold(GdkEvent* event) {
  if (held_.empty()) last_progress_ = std::chrono::steady_clock::now();
  held_.push_back(gdk_event_copy(event));
  if (stall_check_ == 0) stall_check_ = g_timeout_add(kStallCheckMs, on_stall_check, this);
}

void InputOrder::hand_on_held() {
  handing_on_ = true;
  while (!held_.empty()) {
    GdkEvent* next = held_.front();
    if (is_press_or_release(next) && next->type != GDK_BUTTON_RELEASE && keys_outstanding()) break;
    held_.pop_front();
    // Straight to the view, as the window handed it the first time: the window's own
    // shortcuts have already had their look at it. A key is counted on its way in.
    gtk_widget_event(view_, next);
    gdk_event_free(next);
  }
  handing_on_ = false;
}

gboolean InputOrder::on_stall_check(gpointer self_raw) {
  auto* self = static_cast<InputOrder*>(self_raw);
  if (self->held_.empty()) {
    self->stall_check_ = 0;
    return G_SOURCE_REMOVE;
  }
  if (std::chrono::steady_clock::now() - self->last_progress_ >= kStallLimit) {
    // A key the page never counted (one the view kept to itself) must not hold every later
    // press: the count starts again from what was handed.
    self->received_ = self->handed_;
    self->last_progress_ = std::chrono::steady_clock::now();
    self->hand_on_held();
  }
  return G_SOURCE_CONTINUE;  // the next check ends it once nothing is held
}

}  // namespace korvane::platform
