// Start-up of crash reporting: the guard keeps the client options, whose
// before-send hook scrubs events.
#include "services/crash_reporting/error_reporting.h"

#include <gtest/gtest.h>

#include "services/crash_reporting/crash_event.h"

namespace korvane::crash_reporting {
namespace {

TEST(InitErrorReporting, GuardCarriesTheOptionsAndTheScrubbingHook) {
  const ErrorReportingGuard guard = init_error_reporting();
  EXPECT_FALSE(guard.has_client());

  const ClientOptions& options = guard.options();
  EXPECT_EQ(options.release, "korvane@1.3.0");
  EXPECT_EQ(options.environment, "production");
  EXPECT_EQ(options.max_breadcrumbs, 20);
  EXPECT_EQ(options.shutdown_timeout, std::chrono::seconds(2));
  EXPECT_FALSE(options.server_name.has_value());
  EXPECT_FALSE(options.send_default_pii);

  ASSERT_TRUE(options.before_send);
  CrashEvent event;
  event.server_name = "ann-laptop";
  event.message = "kept";
  event.extra = {{"stack", "/home/ann/app.js"}, {"note", "kept"}};
  const CrashEvent sent = options.before_send(event);
  EXPECT_FALSE(sent.server_name.has_value());
  EXPECT_EQ(sent.message, "kept");
  EXPECT_FALSE(sent.extra.contains("stack"));
  EXPECT_TRUE(sent.extra.contains("note"));
}

}  // namespace
}  // namespace korvane::crash_reporting
