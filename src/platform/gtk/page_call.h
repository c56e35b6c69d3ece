// The road of one command call from the app's page, for every bridge that
// carries one (the window's message handler, the test transport): the
// permission check, then a shell plug-in command to the shell's own handler,
// or an application command to the invoke handler on a worker thread.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/app_context/permission_set.h"
#include "platform/gtk/bridge_protocol.h"
#include "platform/shell.h"

namespace korvane::platform {

struct PageCallGate {
  const app_context::PermissionSet& permissions;
  std::string_view window_label;
  const std::set<std::string>& plugin_modules;
};

// Answers a plug-in command, now or later, through `reply` (or through the
// shell's own queue). May throw on arguments of the wrong type.
using PluginCommandHandler =
    std::function<void(const bridge::PluginCall& plugin, const nlohmann::json& args, InvokeReply& reply)>;

// `reply` is called once: with the permission set's refusal, "plugin <module>
// not found", the plug-in's answer ("invalid args for command <name>: <what>"
// when it throws), or the application command's answer ("Command <name> not
// found" when no handler takes it, "Command <name> failed: <what>" when it throws).
void route_page_call(const AppHandlePtr& app, const PageCallGate& gate, const std::string& command,
                     const nlohmann::json& args, const InvokeHandler& invoke, InvokeReply reply,
                     const PluginCommandHandler& plugin);

}  // namespace korvane::platform
