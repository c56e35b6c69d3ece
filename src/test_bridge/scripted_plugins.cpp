// The plug-in answers of the test transport. The link check, the updater's
// refusal and the path module are the window's own; only what needs a window
// or a new process is scripted or recorded.
#include "test_bridge/scripted_plugins.h"

#include <filesystem>

#include "platform/app_context/permission_set.h"
#include "base/codec/json_emit.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/path_commands.h"

namespace korvane::test_bridge {
namespace {

// Answers a page's plug-in call without a window: handle picks a branch by module, then by
// command, and replies with JSON text. Events go out through the hub, while dialogs, messages,
// opened links and restarts are written to records_. One mutex guards the scripted dialog answer,
// the records and the listener counter, which other calls may set or read meanwhile.
constexpr const char* kModules[] = {"app",     "event",  "image", "menu",   "path",    "resources", "tray",
                                    "webview", "window", "shell", "dialog", "updater", "process"};

std::string json_text(const nlohmann::json& value) { return codec::to_compact_json(value); }

// A missing key, a value of another type or args that is no object gives an empty string, not an
// exception.
std::string string_arg(const nlohmann::json& args, const char* key) {
  auto found = args.find(key);
  return found != args.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// The context is kept by reference and must outlive this object. Each record starts with its final
// JSON type, because handle calls push_back on the arrays and get<int> on the counter.
ScriptedPlugins::ScriptedPlugins(const app_context::AppContext& context, std::shared_ptr<EventHub> events)
    : context_(context),
      events_(std::move(events)),
      records_({{"shellOpened", nlohmann::json::array()},
                {"messages", nlohmann::json::array()},
                {"dialogs", nlohmann::json::array()},
                {"restarts", 0}}) {
  for (const char* module : kModules) modules_.insert(module);
}

void ScriptedPlugins::set_dialog_answer(nlohmann::json answer) {
  std::lock_guard held(mutex_);
  dialog_answer_ = std::move(answer);
}

nlohmann::json ScriptedPlugins::records() const {
  std::lock_guard held(mutex_);
  return records_;
}

// Each path replies exactly once: a matched command returns right after ok or reject, and whatever
// no branch takes falls through to the last line.
void ScriptedPlugins::handle(const platform::bridge::PluginCall& call, const nlohmann::json& args,
                             platform::InvokeReply& reply) {
  auto ok = [&](const nlohmann::json& value) { reply(true, json_text(value)); };
  auto reject = [&](const std::string& text) { reply(false, json_text(nlohmann::json(text))); };
  const std::string& module = call.module;
  const std::string& command = call.command;
  const std::string full = "plugin:" + module + "|" + command;

  if (module == "event") {
    std::string event = string_arg(args, "event");
    if (command == "listen" || command == "emit" || command == "emit_to") {
      if (!platform::is_valid_event_name(event)) return reject("invalid event name: " + event);
    }
    // Every event reaches the page's stream; the page keeps its own listeners.
    if (command == "listen") {
      std::lock_guard held(mutex_);
      // Ids run 1, 2, 3 and are not reused. They are kept nowhere, so unlisten has nothing to
      // remove.
      return ok(next_listener_++);
    }
    if (command == "unlisten") return ok(nullptr);
    if (command == "emit" || command == "emit_to") {
      auto payload = args.find("payload");
      // A call without a payload is published with null as its payload.
      events_->publish(platform::bridge::event_item(event, payload == args.end() ? "null" : json_text(*payload)));
      return ok(nullptr);
    }
  } else if (module == "app") {
    if (command == "version") return ok(context_.version);
    if (command == "name") return ok(context_.product_name);
    if (command == "identifier") return ok(context_.identifier);
    if (command == "supports_multiple_windows") return ok(false);
    if (command == "bundle_type") return ok(nullptr);
  } else if (module == "path") {
    std::error_code ignored;
    // The error-code overload gives an empty path instead of throwing when the working directory
    // cannot be read.
    auto cwd = std::filesystem::current_path(ignored);
    auto answer = platform::run_path_command(command, args, platform::desktop_standard_folders(), cwd.string());
    if (answer) return ok(*answer);
    return reject(answer.error());
  } else if (module == "window" || module == "webview") {
    return reject("window not found");
  } else if (module == "image" || module == "menu" || module == "tray") {
    return reject("Command " + full + " is not supported by this shell");
  } else if (module == "resources") {
    if (command == "close") return ok(nullptr);
  } else if (module == "dialog") {
    // Held through ok as well, so the reply must not call back into this object: the mutex is not
    // recursive.
    std::lock_guard held(mutex_);
    // Recorded before the command is examined, so a dialog command that ends up rejected still
    // shows in the records.
    records_["dialogs"].push_back({{"command", command}, {"args", args}});
    if (command == "open" || command == "save") {
      // The answer is copied, not used up: two dialogs in a row get the same one until the test
      // sets another.
      nlohmann::json answer = dialog_answer_;
      return ok(answer);
    }
    if (command == "message") {
      records_["messages"].push_back(string_arg(args, "message"));
      return ok(true);
    }
  } else if (module == "shell") {
    if (command == "open") {
      std::string target = string_arg(args, "path");
      // The contains test must come first, since operator[] on a const object requires the key to
      // exist. An explicit null counts as no program.
      if (args.contains("with") && !args["with"].is_null())
        return reject("Not allowed to open with a program: " + target);
      if (!app_context::shell_open_target_allowed(target)) return reject("Not allowed to open path " + target);
      std::lock_guard held(mutex_);
      // Reached only past both refusals, so a refused target leaves no record.
      records_["shellOpened"].push_back(target);
      return ok(nullptr);
    }
  } else if (module == "process") {
    if (command == "restart") {
      std::lock_guard held(mutex_);
      records_["restarts"] = records_["restarts"].get<int>() + 1;
      return ok(nullptr);
    }
  } else if (module == "updater") {
    if (context_.updater.endpoints.empty() || context_.updater.public_key.empty())
      return reject("Updates are not configured in this build");
    // The test transport never reaches an update server, configured or not.
    return reject("Updates are not offered through the test transport");
  }
  // For example, module "app" with command "foo" ends here as "Command plugin:app|foo not found".
  reject("Command " + full + " not found");
}

}  // namespace korvane::test_bridge
