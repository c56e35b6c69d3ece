// The consent commands record their analytics events on the real client, each
// with "surface" = "mcp" and the default properties, and only after a save.
#include "commands/dispatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/headless/headless_shell.h"
#include "store/state/state.h"
#include "support/command_call.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "services/telemetry/analytics_client.h"

namespace korvane::commands {
namespace {

namespace fs = std::filesystem;

TEST(ConsentEvents, EachChangeOfConsentIsTrackedOnceItIsSaved) {
  support::TempFolder home;
  support::ScopedEnv home_env{"HOME", home.path().string()};
  auto state = state::AppState::create();
  auto shell = std::make_shared<platform::HeadlessShell>(state);
  auto client = telemetry::AnalyticsClient::create(home.path() / ".korvane", {});  // sends nowhere
  ASSERT_TRUE(client) << client.error();
  *state->telemetry.lock() = *client;

  for (const char* command : {"grant_mcp_consent", "revoke_mcp_consent", "decline_mcp_consent"}) {
    auto answer = support::call_command(dispatch_command, shell, command);
    ASSERT_TRUE(answer.ok) << command << ": " << answer.json;
  }
  const auto events = (*client)->queued_events();
  ASSERT_EQ(events.size(), 3u);
  const char* expected[] = {"mcp.consent_granted", "mcp.consent_revoked", "mcp.consent_declined"};
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].event, expected[i]);
    EXPECT_EQ(events[i].properties.at("surface"), "mcp");
    EXPECT_EQ(events[i].properties.at("tier"), "solo") << "the road of track";
  }

  // The record cannot be saved: the call fails and nothing is tracked.
  support::TempFolder broken;
  support::ScopedEnv broken_env{"HOME", broken.path().string()};
  std::ofstream(broken.path() / ".korvane") << "not a folder";
  EXPECT_FALSE(support::call_command(dispatch_command, shell, "decline_mcp_consent").ok);
  EXPECT_EQ((*client)->queued_events().size(), 3u);
}

}  // namespace
}  // namespace korvane::commands
