// The test transport's loopback HTTP server. It binds 127.0.0.1 on a port the
// system picks and serves:
//   GET  /…                      the embedded front end, as the app protocol serves it
//                                (or a built folder's, when the routes name one), its
//                                document carrying the routes' page reporting settings
//   POST /__ipc/invoke           {id?, cmd, args} -> {id, ok, value | error}
//   GET  /__ipc/events?token=…   every back-end event as server-sent events,
//                                each "data:" one bridge item {event, payload}
//   POST /__test/dialog-answer   {answer}: what file and folder dialogs answer
//   GET  /__test/records         links opened, message boxes, dialogs, restarts
// Every request must name 127.0.0.1 (or localhost) and the port in Host, and
// any Origin must be this server's; the /__ routes need the run's token
// ("Authorization: Bearer <token>", or the query for the event stream, since
// EventSource sends no headers). No CORS: cross-origin pages read nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/app_context/page_reporting.h"
#include "base/result.h"
#include "platform/shell.h"
#include "test_bridge/event_hub.h"

namespace korvane::test_bridge {

struct BridgeRoutes {
  std::string token;
  std::string content_security_policy;        // before the script hashes
  std::string asset_folder;                   // when set, the front end comes from this built folder
  app_context::PageReporting page_reporting;  // what the served document gives the page to report with
  std::shared_ptr<EventHub> events;
  // A page call by name and argument object, answered once through the reply.
  std::function<void(const std::string& command, const nlohmann::json& args, platform::InvokeReply reply)> invoke;
  std::function<void(nlohmann::json answer)> set_dialog_answer;
  std::function<nlohmann::json()> records;
};

class BridgeServer {
 public:
  static Result<std::shared_ptr<BridgeServer>> start(BridgeRoutes routes);
  ~BridgeServer();
  std::uint16_t port() const;
  // Stops accepting and ends the event streams; open connections end with the process.
  void stop();

  struct Impl;

 private:
  explicit BridgeServer(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvane::test_bridge
