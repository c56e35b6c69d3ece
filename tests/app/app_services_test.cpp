// The services value the desktop window and the test bridge both start with.
#include <gtest/gtest.h>

#include "agents/sessions/agent_launcher.h"
#include "app/app_services.h"

namespace korvane::app {
namespace {

// A hook left out here would never run in the product nor in the browser
// scenarios, which is how the bridge once lost grooming, the curator's refresh
// and the consolidation.
TEST(AppServices, CarryTheRealLauncherAndEveryHook) {
  const app_services::Services services = build_app_services();
  EXPECT_NE(services.launcher, nullptr);
  EXPECT_TRUE(services.grooming.enqueue);
  EXPECT_TRUE(services.grooming.resume_after_open);
  EXPECT_TRUE(services.curator_open_refresh);
  EXPECT_TRUE(services.consolidation_trigger);
  EXPECT_TRUE(services.clock.steady);
  EXPECT_TRUE(services.clock.system);
}

}  // namespace
}  // namespace korvane::app
