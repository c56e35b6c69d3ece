// The desktop shell as the rest of the program sees it: the application handle
// (events, main-thread tasks, managed state) and the set-up handed to the shell
// before it builds the window. The GTK implementation lives in platform/gtk.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace korvane::platform {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // True on the thread that runs the event loop.
  virtual bool is_main_thread() const = 0;

  // Queues a task for the event loop; tasks run in the order they were queued.
  // Fails once the loop no longer accepts work (during and after shutdown).
  virtual Result<void> run_on_main_thread(std::function<void()> task) = 0;

  // Delivers an event to every window. Main thread only. Refuses names outside
  // letters, digits, '-', '/', ':' and '_'.
  virtual Result<void> emit_to_all(const std::string& event, const std::string& payload_json) = 0;

  // Gives the main window the input focus, when it exists.
  virtual void focus_main_window() {}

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

// A command call from the front end: its name and its arguments as JSON text.
struct InvokeRequest {
  std::string command;
  std::string args_json;
};

// Answers one command call, from any thread: `ok` resolves the call with the
// JSON value `json`; otherwise the call is rejected with the JSON value `json`.
using InvokeReply = std::function<void(bool ok, std::string json)>;

// Takes a call and answers it (now or later through the reply), or gives false
// without answering; the shell then rejects the call with "Command <name> not found".
using InvokeHandler = std::function<bool(const AppHandlePtr&, InvokeRequest&, InvokeReply&)>;

// Run events handed to the run-event handler; `Exit` is delivered once, after
// the last window has closed and the loop has decided to end.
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
