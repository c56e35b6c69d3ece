// The crash-report client's start-up options.
#include "services/crash_reporting/client_options.h"

#include "services/crash_reporting/built_in_dsn.h"
#include "services/crash_reporting/scrub_event_paths.h"

namespace korvane::crash_reporting {

ClientOptions init_sentry() {
  ClientOptions options;
  options.dsn = std::string(built_in_dsn());
  options.release = "korvane@1.3.0";
  options.environment = "production";
  options.sample_rate = 1.0;
  options.traces_sample_rate = 0.1;
  options.max_breadcrumbs = 20;
  options.attach_stacktrace = true;
  options.before_send = scrub_event_paths;
  options.send_default_pii = false;
  options.debug = false;
  options.default_integrations = true;
  options.auto_session_tracking = false;
  options.enable_logs = true;
  options.shutdown_timeout = std::chrono::seconds(2);
  // Left unset so the host name is never sent; the hook also removes any.
  options.server_name.reset();
  options.install_crash_handlers = true;
  return options;
}

}  // namespace korvane::crash_reporting
