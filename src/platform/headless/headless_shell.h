// A shell without a window or display: the main thread is the thread that made
// it and runs queued tasks when asked; worker tasks run on real threads; emits,
// menu changes and window requests are recorded for inspection.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell.h"

namespace korvane::platform {

class HeadlessShell : public AppHandle {
 public:
  struct Emit {
    std::string event;
    std::string payload_json;
  };

  explicit HeadlessShell(std::shared_ptr<void> state = nullptr, bool with_main_window = true);
  ~HeadlessShell() override;

  bool is_main_thread() const override;
  Result<void> run_on_main_thread(std::function<void()> task) override;
  Result<void> run_on_worker(std::function<void()> task) override;
  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override;

  bool has_main_window() const override { return main_window_; }
  void focus_main_window() override;
  bool main_window_focused() const override { return main_window_ && focused_; }
  void close_main_window() override;

  Result<void> set_app_menu(const MenuBar& menu) override;
  bool has_app_menu() const override;
  std::optional<MenuBar> app_menu() const override;
  bool replace_submenu_items(std::string_view menu_id, std::string_view submenu_id,
                             std::vector<MenuItem> items) override;
  void set_menu_event_handler(MenuEventHandler handler) override;

  std::shared_ptr<void> managed_state() const override { return state_; }

  // ---- Test controls, main thread. ----
  // Runs queued main-thread tasks until none is left; gives how many ran.
  int run_pending();
  // Waits until every worker task started so far has finished.
  void wait_for_workers();
  // Ends the loop: later posts fail, as in the shell during shutdown.
  void end_loop();
  void set_focused(bool focused) { focused_ = focused; }
  void refuse_menu(std::string error) { menu_error_ = std::move(error); }
  // Clicks a menu item: calls the registered handler; false when there is none.
  bool click_menu(const std::string& item_id);

  std::vector<Emit> emits() const;
  int focus_requests() const { return focus_requests_; }
  int close_requests() const { return close_requests_; }

 private:
  std::shared_ptr<void> state_;
  std::thread::id main_thread_;
  bool main_window_;
  bool focused_ = false;
  int focus_requests_ = 0;
  int close_requests_ = 0;
  std::string menu_error_;
  std::optional<MenuBar> menu_;
  MenuEventHandler menu_handler_;

  mutable std::mutex mutex_;
  std::condition_variable workers_done_;
  std::deque<std::function<void()>> queue_;
  std::vector<Emit> emits_;
  bool ended_ = false;
  int running_workers_ = 0;
};

}  // namespace korvane::platform
