// The builder's pointer presses kept behind the keys typed before them. The web view hands
// each key to the page and waits for the page's answer before it hands the next, while a
// press goes to the page at once: a click on a dialog's Send, right after quick typing, would
// act before the last keys reached the field, and they would then land in whatever has the
// focus after it. The view's keys are counted as they reach it and the page counts the keys
// it receives; a press (and everything the builder does after it) waits until the page has
// received every key typed before it. A page that stops answering holds nothing for long.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <cstdint>
#include <deque>

namespace korvane::platform {

class InputOrder {
 public:
  // How long a held press waits with no key reaching the page before it goes all the same.
  static constexpr std::chrono::milliseconds kStallLimit{1500};

  InputOrder() = default;
  InputOrder(const InputOrder&) = delete;
  InputOrder& operator=(const InputOrder&) = delete;
  ~InputOrder();

  // Follows the view's keys and presses from now on; the order holds once the page counts.
  void attach(GtkWidget* view);

  // The page counts its keys from zero (a page loaded, or its bridge started).
  void page_counts_keys();
  // The page has received `count` keys since it began counting.
  void page_received_keys(std::uint64_t count);
  // A page is being replaced: nothing it would count is waited for, and what was held goes.
  void page_leaves();

 private:
  static gboolean on_key(GtkWidget* view, GdkEvent* event, gpointer self);
  static gboolean on_button(GtkWidget* view, GdkEvent* event, gpointer self);
  static gboolean on_stall_check(gpointer self);

  bool keys_outstanding() const { return counting_ && received_ < handed_; }
  void hold(GdkEvent* event);
  // Hands on what was held, in order, up to the next press that must wait for keys handed since.
  void hand_on_held();

  GtkWidget* view_ = nullptr;
  bool counting_ = false;
  bool handing_on_ = false;
  std::uint64_t handed_ = 0;    // keys the view was given since the page began counting
  std::uint64_t received_ = 0;  // of those, the keys the page says it received
  std::deque<GdkEvent*> held_;
  std::chrono::steady_clock::time_point last_progress_{};
  guint stall_check_ = 0;
};

}  // namespace korvane::platform
