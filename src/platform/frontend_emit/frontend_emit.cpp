// Packaging an event for the main thread and delivering it there.
#include "platform/frontend_emit/frontend_emit.h"

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/codec/json_emit.h"
#include "base/logging/log.h"

namespace korvane {

namespace {

// The queued emit holds the application weakly: the queue belongs to the
// application, and a task holding it would keep it and its state alive for good
// once its loop stopped running tasks. An emit for an application gone is dropped.
struct PendingEmit {
  std::weak_ptr<platform::AppHandle> app;
  std::string event;
  std::string payload_json;
};

void deliver(const PendingEmit& pending) {
  const platform::AppHandlePtr app = pending.app.lock();
  if (!app) return;
  auto sent = app->emit_to_all(pending.event, pending.payload_json);
  if (!sent) {
    logging::log_warn(kFrontendEmitTarget, "[emit] emit failed", {{"event", pending.event}, {"error", sent.error()}});
  }
}

}  // namespace

void emit_json_text_to_frontend(const platform::AppHandlePtr& app, std::string_view event, std::string payload_json) {
  if (!app) {
    logging::log_warn(kFrontendEmitTarget, "[emit] failed to schedule emit",
                      {{"event", event}, {"error", "no application handle"}});
    return;
  }
  // std::function needs a copyable task; the pending emit itself is made once.
  auto pending = std::make_shared<PendingEmit>(PendingEmit{app, std::string(event), std::move(payload_json)});
  if (app->is_main_thread()) {
    deliver(*pending);
    return;
  }
  auto posted = app->run_on_main_thread([pending] { deliver(*pending); });
  if (!posted) {
    logging::log_warn(kFrontendEmitTarget, "[emit] failed to schedule emit",
                      {{"event", event}, {"error", posted.error()}});
  }
}

void emit_to_frontend(const platform::AppHandlePtr& app, std::string_view event, nlohmann::json payload) {
  if (!app) {
    logging::log_warn(kFrontendEmitTarget, "[emit] failed to schedule emit",
                      {{"event", event}, {"error", "no application handle"}});
    return;
  }
  emit_json_text_to_frontend(app, event, codec::to_compact_json(payload));
}

void emit_json_text_now(const platform::AppHandlePtr& app, const std::string& event, const std::string& payload_json) {
  if (app) (void)app->emit_to_all(event, payload_json);
}

}  // namespace korvane
