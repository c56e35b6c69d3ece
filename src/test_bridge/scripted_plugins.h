// The shell's own commands as the test transport answers them. Those that
// only a window can answer become scriptable: a folder or file dialog answers
// what the test set last (null, as for a cancel, until then), and opening a
// link, a message box and a restart are recorded for the test to read.
#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app_context/app_context.h"
#include "platform/gtk/bridge_protocol.h"
#include "platform/shell.h"
#include "test_bridge/event_hub.h"

namespace korvane::test_bridge {

class ScriptedPlugins {
 public:
  ScriptedPlugins(const app_context::AppContext& context, std::shared_ptr<EventHub> events);

  // The modules this shell answers (the window's own and the plug-ins).
  const std::set<std::string>& modules() const { return modules_; }

  void handle(const platform::bridge::PluginCall& call, const nlohmann::json& args, platform::InvokeReply& reply);

  // What "plugin:dialog|open" and "plugin:dialog|save" answer from now on.
  void set_dialog_answer(nlohmann::json answer);
  // {"shellOpened": [..], "messages": [..], "dialogs": [..], "restarts": n}
  nlohmann::json records() const;

 private:
  const app_context::AppContext& context_;
  std::shared_ptr<EventHub> events_;
  std::set<std::string> modules_;
  mutable std::mutex mutex_;
  long long next_listener_ = 1;
  nlohmann::json dialog_answer_ = nullptr;
  nlohmann::json records_;
};

}  // namespace korvane::test_bridge
