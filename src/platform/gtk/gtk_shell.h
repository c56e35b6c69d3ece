// The GTK shell's one class, shared by its source files (window and bridge,
// plug-in commands, menu). Internal to platform/gtk.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app_context/app_context.h"
#include "platform/gtk/input_order.h"
#include "platform/gtk/quiet_spell.h"
#include "platform/gtk/worker_pool.h"
#include "platform/shell.h"
#include "platform/updater/updater_plugin.h"

namespace korvane::platform {

// The running executable's path, or /proc/self/exe when the system gives none.
std::filesystem::path running_executable_path();

class GtkShell : public AppHandle, public ShellApplication, public std::enable_shared_from_this<GtkShell> {
 public:
  GtkShell(ShellSetup setup, app_context::AppContext context);

  Result<void> build();

  // ---- AppHandle ----
  bool is_main_thread() const override;
  Result<void> run_on_main_thread(std::function<void()> task) override;
  Result<void> run_on_worker(std::function<void()> task) override;
  Result<void> emit_to_all(const std::string& event, const std::string& payload_json) override;
  bool has_main_window() const override { return window_ != nullptr; }
  void focus_main_window() override;
  bool main_window_focused() const override;
  void close_main_window() override;
  Result<void> set_app_menu(const MenuBar& menu) override;
  bool has_app_menu() const override { return menu_model_.has_value(); }
  std::optional<MenuBar> app_menu() const override { return menu_model_; }
  bool replace_submenu_items(std::string_view menu_id, std::string_view submenu_id,
                             std::vector<MenuItem> items) override;
  void set_menu_event_handler(MenuEventHandler handler) override { menu_handler_ = std::move(handler); }
  std::shared_ptr<void> managed_state() const override { return setup_.state; }

  // ---- ShellApplication ----
  AppHandlePtr handle() const override;
  int run(RunEventHandler on_run_event) override;

  // ---- Bridge (any thread) ----
  void queue_for_page(std::string item);
  void reply(const nlohmann::json& id, bool ok, std::string json_value);

 private:
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_window_destroyed(GtkWidget*, gpointer self);
  static void serve_asset(WebKitURISchemeRequest* request, gpointer self);

  void handle_page_message(const std::string& json_text);
  void handle_plugin_command(const std::string& module, const std::string& command, const nlohmann::json& args,
                             const nlohmann::json& id);
  // Read-only queries of the default command sets (window_commands.cpp); none
  // when the module has no such command.
  std::optional<Result<nlohmann::json>> window_query(const std::string& command, const nlohmann::json& args) const;
  std::optional<Result<nlohmann::json>> webview_query(const std::string& command, const nlohmann::json& args);
  void drain_page_queue();
  void open_in_browser(const std::string& uri);
  void run_self_test();
  // A measuring script of a benchmark, named by KORVANE_PAGE_SCRIPT: run once in the loaded page.
  void run_page_script();
  [[noreturn]] void restart();
  // Created on the first updater command (main thread); null while updates are off.
  std::shared_ptr<updater::UpdaterPlugin> updater_plugin();
  bool page_is_app_content() const;
  std::vector<std::string> app_origins() const;

  // What the window lets go of once its start-up is over and once its views stop changing
  // (page_collection.cpp).
  void load_page_collector(WebKitWebContext* context);
  void schedule_start_up_release();
  void note_view_change();
  void schedule_page_collection();
  void on_page_collection_timer();
  void release_unused_memory();

  // Menu (gtk_menu.cpp).
  GtkWidget* build_menu_item(const MenuItem& item, const std::string& top_id);
  void fill_gtk_menu(GtkWidget* menu, const std::vector<MenuItem>& items, const std::string& top_id);
  void activate_predefined(MenuItem::Kind kind);

  ShellSetup setup_;
  app_context::AppContext context_;
  std::thread::id main_thread_;
  std::atomic<bool> loop_ended_{false};
  WorkerPool workers_;
  RunEventHandler on_run_event_;
  std::set<std::string> plugin_modules_;
  // The program file as started: restart runs it by this path, so after an
  // update it runs the new file, not the replaced one still mapped in memory.
  std::filesystem::path executable_ = running_executable_path();
  std::shared_ptr<updater::UpdaterPlugin> updater_;

  GtkWidget* window_ = nullptr;
  GtkWidget* layout_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accelerators_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::string token_;
  bool booted_ = false;
  // A click waits for the keys typed before it to reach the page.
  InputOrder input_order_;

  std::optional<MenuBar> menu_model_;
  MenuEventHandler menu_handler_;
  std::map<std::string, GtkWidget*> submenus_;  // "<menu id>/<submenu id>" -> GtkMenu

  // The page's queue: replies, events and channel messages in order.
  std::mutex queue_mutex_;
  std::deque<std::string> queue_;
  bool drain_scheduled_ = false;
  std::map<std::string, std::set<long long>> page_listeners_;  // under queue_mutex_
  long long next_listener_id_ = 1;

  // A view's teardown drops its event subscriptions and its start-up takes new ones: the
  // page's views changed. Past the next few seconds of such changes (a tab opened and closed,
  // the next one), the web process collects what the closed ones left, once.
  static constexpr std::chrono::seconds kPageQuietSpell{5};
  bool page_collector_loaded_ = false;
  QuietSpell page_quiet_{kPageQuietSpell};
  bool page_collection_timer_pending_ = false;
};

struct StandardFolders;
// The standard folders of this desktop session (standard_folders_gtk.cpp).
StandardFolders desktop_standard_folders();

// Milliseconds since this process started, from the kernel's start time.
long long ms_since_process_start();

}  // namespace korvane::platform
