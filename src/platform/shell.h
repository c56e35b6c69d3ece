// The desktop shell as the rest of the program sees it: the application handle
// (events, main-thread tasks, worker tasks, the window, the menu, managed state)
// and the set-up handed to the shell before it builds the window. The GTK
// implementation lives in platform/gtk, a headless one for tests in platform/headless.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

// One entry of a native menu. Predefined items act by themselves (quit, the edit
// operations, the about box); the others report their id to the menu handler.
struct MenuItem {
  enum class Kind { Normal, Separator, Submenu, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll, About };
  Kind kind = Kind::Normal;
  std::string id;
  std::string label;
  std::string accelerator;  // "CmdOrCtrl+Shift+O"; empty for none
  bool enabled = true;
  std::vector<MenuItem> children;  // submenus only

  static MenuItem item(std::string id, std::string label, std::string accelerator = {}) {
    return {Kind::Normal, std::move(id), std::move(label), std::move(accelerator), true, {}};
  }
  static MenuItem separator() { return {Kind::Separator, {}, {}, {}, true, {}}; }
  static MenuItem submenu(std::string id, std::string label, std::vector<MenuItem> children) {
    return {Kind::Submenu, std::move(id), std::move(label), {}, true, std::move(children)};
  }
  static MenuItem predefined(Kind kind, std::string label = {}) { return {kind, {}, std::move(label), {}, true, {}}; }
};

// The menu bar: its top-level entries are submenus.
struct MenuBar {
  std::vector<MenuItem> menus;
  // The about box's fields.
  std::string about_name;
  std::string about_version;
};

using MenuEventHandler = std::function<void(const std::string& item_id)>;

// Shells without a window or menu (test loops) keep the defaults: no window,
// no menu, no workers.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // True on the thread that runs the event loop.
  virtual bool is_main_thread() const = 0;

  // Queues a task for the event loop; tasks run in the order they were queued.
  // Fails once the loop no longer accepts work (during and after shutdown).
  virtual Result<void> run_on_main_thread(std::function<void()> task) = 0;

  // Runs a task on the shell's worker threads (created on first use), for work
  // that may block: child processes, network, large files. Never the main thread.
  virtual Result<void> run_on_worker(std::function<void()> task);

  // Delivers an event to every window. Refuses names outside letters, digits,
  // '-', '/', ':' and '_'. Events, command replies and channel messages of a
  // window reach its page in the order they were queued.
  virtual Result<void> emit_to_all(const std::string& event, const std::string& payload_json) = 0;

  // The window labelled "main", when it exists. Main thread only.
  virtual bool has_main_window() const { return false; }
  virtual void focus_main_window() {}
  // True when the (one) window of this process has the input focus.
  virtual bool main_window_focused() const { return false; }
  virtual void close_main_window() {}

  // The application menu. Main thread only.
  virtual Result<void> set_app_menu(const MenuBar& menu);
  virtual bool has_app_menu() const { return false; }
  // The menu bar as last set and changed (for callers that rebuild a submenu).
  virtual std::optional<MenuBar> app_menu() const { return std::nullopt; }
  // Replaces the items of submenu `submenu_id` inside top-level menu `menu_id`;
  // false when either is missing.
  virtual bool replace_submenu_items(std::string_view menu_id, std::string_view submenu_id,
                                     std::vector<MenuItem> items);
  virtual void set_menu_event_handler(MenuEventHandler) {}

  // The state registered with the shell before the build (one instance).
  virtual std::shared_ptr<void> managed_state() const { return nullptr; }

  template <typename T>
  std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(managed_state());
  }
};

using AppHandlePtr = std::shared_ptr<AppHandle>;

// True for event names the shell delivers.
bool is_valid_event_name(std::string_view name);

// Replaces the items of a submenu in a menu tree: the first top-level menu with
// `menu_id`, in it the first submenu with `submenu_id`. False when either is missing.
bool replace_items_in_menu_bar(MenuBar& bar, std::string_view menu_id, std::string_view submenu_id,
                               std::vector<MenuItem> items);

// A command call from the front end: its name and its arguments as JSON text.
struct InvokeRequest {
  std::string command;
  std::string args_json;
};

// Answers one command call, once, from any thread: `ok` resolves the call with
// the JSON value `json`; otherwise the call is rejected with the JSON value `json`.
using InvokeReply = std::function<void(bool ok, std::string json)>;

// Takes a call and answers it (now or later through the reply), or gives false
// without answering; the shell then rejects the call with "Command <name> not found".
// The shell calls it on a worker thread, never on the main thread.
using InvokeHandler = std::function<bool(const AppHandlePtr&, InvokeRequest&, InvokeReply&)>;

// Run events handed to the run-event handler; `Exit` is delivered once, after
// the last window has closed and the loop has decided to end (or before a restart).
enum class RunEvent { Ready, ExitRequested, Exit };
using RunEventHandler = std::function<void(const AppHandlePtr&, RunEvent)>;

// Runs once on the main thread when the event loop starts.
using SetupHook = std::function<Result<void>(const AppHandlePtr&)>;

// Everything the shell is given before it builds the application.
struct ShellSetup {
  std::vector<std::string> plugins;  // in registration order
  std::shared_ptr<void> state;
  std::string state_type_name;
  InvokeHandler invoke_handler;
  SetupHook setup_hook;
  // The process's own arguments, executable first: the process plug-in's restart
  // runs the same executable with them.
  std::vector<std::string> arguments;
};

// The built application: its windows exist; `run` runs the event loop.
class ShellApplication {
 public:
  virtual ~ShellApplication() = default;
  virtual AppHandlePtr handle() const = 0;
  // Runs until the application exits and gives the loop's exit code.
  virtual int run(RunEventHandler on_run_event) = 0;
};

}  // namespace korvane::platform
