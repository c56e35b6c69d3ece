// Routing a page's command call through the gate to its handler.
#include "platform/gtk/page_call.h"

#include <atomic>
#include <memory>

#include "base/codec/json_emit.h"
#include "base/logging/log.h"

namespace korvane::platform {
namespace {

constexpr std::string_view kPageCallLogTarget = "korvane_lib::shell";

std::string json_string(const std::string& text) { return codec::to_compact_json(nlohmann::json(text)); }

}  // namespace

void route_page_call(const AppHandlePtr& app, const PageCallGate& gate, const std::string& command,
                     const nlohmann::json& args, const InvokeHandler& invoke, InvokeReply reply,
                     const PluginCommandHandler& plugin) {
  // One answer per call, whoever answers first.
  auto answered = std::make_shared<std::atomic<bool>>(false);
  InvokeReply once = [reply = std::move(reply), answered](bool ok, std::string json) {
    if (answered->exchange(true)) return;
    reply(ok, std::move(json));
  };
  if (auto allowed = app_context::check_command(gate.permissions, command, gate.window_label, true); !allowed)
    return once(false, json_string(allowed.error()));
  if (auto call = bridge::split_plugin_command(command)) {
    if (!gate.plugin_modules.contains(call->module))
      return once(false, json_string("plugin " + call->module + " not found"));
    // Arguments of the wrong type must not end the process from the page.
    try {
      plugin(*call, args, once);
    } catch (const std::exception& error) {
      once(false, json_string("invalid args for command " + command + ": " + error.what()));
    }
    return;
  }
  // Application commands may wait on child processes: never on the caller's thread.
  auto request = std::make_shared<InvokeRequest>(InvokeRequest{command, codec::to_compact_json(args)});
  std::weak_ptr<AppHandle> weak = app;
  (void)app->run_on_worker([weak, request, invoke, once]() mutable {
    auto self = weak.lock();
    if (!self) return;
    bool handled = true;
    try {
      handled = invoke && invoke(self, *request, once);
    } catch (const std::exception& error) {
      // A command body that throws fails its call, not the whole program.
      logging::log_error(kPageCallLogTarget, "[shell] command threw",
                         {{"command", request->command}, {"error", error.what()}});
      once(false, json_string("Command " + request->command + " failed: " + error.what()));
    }
    if (!handled) once(false, json_string("Command " + request->command + " not found"));
  });
}

}  // namespace korvane::platform
