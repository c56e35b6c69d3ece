// The options the crash-report client is started with. The client library
// keeps its own defaults for everything not listed here.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace korvane::crash_reporting {

struct CrashEvent;  // crash_reporting/crash_event.h, for callers of the hook

// Runs on every event before it is sent and hands back what is sent.
using BeforeSendHook = std::function<CrashEvent(CrashEvent)>;

struct ClientOptions {
  std::string release;
  std::string environment;
  double sample_rate = 0.0;          // of error events
  double traces_sample_rate = 0.0;   // of performance transactions
  int max_breadcrumbs = 0;
  // Attach the current thread's stack trace when no exception or thread has one.
  bool attach_stacktrace = false;
  BeforeSendHook before_send;
  bool send_default_pii = false;
  bool debug = false;
  bool default_integrations = false;
  bool auto_session_tracking = false;
  bool enable_logs = false;
  std::chrono::milliseconds shutdown_timeout{0};
  std::optional<std::string> server_name;
};

// The options this program starts its crash-report client with; the
// before-send hook is scrub_event_paths. The service address is not part of
// them yet: it comes with the client.
ClientOptions init_sentry();

}  // namespace korvane::crash_reporting
