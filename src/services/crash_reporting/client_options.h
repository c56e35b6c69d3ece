// The options the crash-report client is started with. The client keeps its
// own defaults for everything not listed here.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace korvane::crash_reporting {

struct CrashEvent;  // services/crash_reporting/crash_event.h, for callers of the hook

// Runs on every event before it is sent and hands back what is sent.
using BeforeSendHook = std::function<CrashEvent(CrashEvent)>;

struct ClientOptions {
  // Where reports go; one that does not parse (the empty text of a build
  // without one) leaves the client off, and nothing is sent.
  std::string dsn;
  std::string release;
  std::string environment;
  double sample_rate = 0.0;         // of error events
  double traces_sample_rate = 0.0;  // of performance transactions
  int max_breadcrumbs = 0;
  // Attach the current thread's stack trace when no exception or thread has one.
  bool attach_stacktrace = false;
  BeforeSendHook before_send;
  bool send_default_pii = false;
  bool debug = false;
  // Crash handlers, stack trace processing, OS and device contexts.
  bool default_integrations = false;
  bool auto_session_tracking = false;
  bool enable_logs = false;
  std::chrono::milliseconds shutdown_timeout{0};
  std::optional<std::string> server_name;

  // Where crash records wait for the next start; none: crashes leave nothing.
  std::optional<std::filesystem::path> crash_folder;
  // Install the signal and terminate handlers that write those records (with
  // the default integrations); off for a client inside a test process.
  bool install_crash_handlers = false;
  // Per request to the service: to connect, and for the whole request.
  std::chrono::milliseconds connect_timeout{5'000};
  std::chrono::milliseconds request_timeout{15'000};
};

// The options this program starts its crash-report client with: the DSN is
// the build's, the before-send hook is scrub_event_paths, crash handlers are
// on. The crash folder is left to the start-up, which knows the user's folder.
ClientOptions init_sentry();

}  // namespace korvane::crash_reporting
