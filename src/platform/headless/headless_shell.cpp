// The headless shell: a queue drained on request, real worker threads, records.
#include "platform/headless/headless_shell.h"

namespace korvane::platform {

// Stands in for a windowed shell: main-thread tasks wait in a queue until run_pending is called,
// while each worker task gets a thread of its own. mutex_ guards the queue, the emits, the ended
// flag and the worker count, and tasks run outside it so they can call back in.
HeadlessShell::HeadlessShell(std::shared_ptr<void> state, bool with_main_window)
    : state_(std::move(state)), main_thread_(std::this_thread::get_id()), main_window_(with_main_window) {}

// Worker threads hold a bare pointer to this shell, so destruction first waits for their count to
// reach zero.
HeadlessShell::~HeadlessShell() {
  wait_for_workers();
  // Queued tasks are destroyed after the lock is released, so a destructor of something they
  // captured can call the shell without deadlock.
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard held(mutex_);
    dropped.swap(queue_);
  }
}

bool HeadlessShell::is_main_thread() const { return std::this_thread::get_id() == main_thread_; }

Result<void> HeadlessShell::run_on_main_thread(std::function<void()> task) {
  std::lock_guard held(mutex_);
  if (ended_) return fail("the event loop has ended");
  queue_.push_back(std::move(task));
  return {};
}

Result<void> HeadlessShell::run_on_worker(std::function<void()> task) {
  {
    // Counted before the thread starts, so a wait_for_workers call right afterwards already sees
    // it.
    std::lock_guard held(mutex_);
    ++running_workers_;
  }
  std::thread([this, task = std::move(task)]() mutable {
    task();
    // Frees what the task captured before the count drops, so a finished wait also means the
    // captures are gone.
    task = nullptr;
    std::lock_guard held(mutex_);
    --running_workers_;
    // Notified under the lock, so the waiting destructor cannot go on and destroy the condition
    // variable during this call.
    workers_done_.notify_all();
  }).detach();
  return {};
}

Result<void> HeadlessShell::emit_to_all(const std::string& event, const std::string& payload_json) {
  if (!is_valid_event_name(event)) return fail("invalid event name: " + event);
  std::lock_guard held(mutex_);
  emits_.push_back({event, payload_json});
  return {};
}

void HeadlessShell::focus_main_window() {
  ++focus_requests_;
  if (main_window_) focused_ = true;
}

void HeadlessShell::close_main_window() {
  ++close_requests_;
  main_window_ = false;
}

Result<void> HeadlessShell::set_app_menu(const MenuBar& menu) {
  if (!menu_error_.empty()) return fail(menu_error_);
  menu_ = menu;
  return {};
}

bool HeadlessShell::has_app_menu() const { return menu_.has_value(); }

std::optional<MenuBar> HeadlessShell::app_menu() const { return menu_; }

bool HeadlessShell::replace_submenu_items(std::string_view menu_id, std::string_view submenu_id,
                                          std::vector<MenuItem> items) {
  if (!menu_) return false;
  return replace_items_in_menu_bar(*menu_, menu_id, submenu_id, std::move(items));
}

void HeadlessShell::set_menu_event_handler(MenuEventHandler handler) { menu_handler_ = std::move(handler); }

int HeadlessShell::run_pending() {
  int ran = 0;
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard held(mutex_);
      if (queue_.empty()) return ran;
      task = std::move(queue_.front());
      queue_.pop_front();
    }
    task();
    ++ran;
  }
}

void HeadlessShell::wait_for_workers() {
  std::unique_lock held(mutex_);
  workers_done_.wait(held, [&] { return running_workers_ == 0; });
}

void HeadlessShell::end_loop() {
  std::lock_guard held(mutex_);
  // Only new posts are refused; tasks already queued still run in run_pending.
  ended_ = true;
}

bool HeadlessShell::click_menu(const std::string& item_id) {
  if (!menu_handler_) return false;
  menu_handler_(item_id);
  return true;
}

std::vector<HeadlessShell::Emit> HeadlessShell::emits() const {
  std::lock_guard held(mutex_);
  return emits_;
}

}  // namespace korvane::platform
