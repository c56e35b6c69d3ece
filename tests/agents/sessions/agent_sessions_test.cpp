// The agent-launch seam (fails until agents exist, forwards once installed) and
// the owner stamp of new tasks.
#include <gtest/gtest.h>

#include <filesystem>

#include "agents/sessions/agent_launcher.h"
#include "agents/sessions/task_owner.h"
#include "platform/headless/headless_shell.h"
#include "records/task_state/state_json.h"
#include "store/state/state.h"
#include "support/temp_folder.h"
#include "support/test_services.h"
#include "support/text_files.h"

namespace korvane::agent_sessions {
namespace {

namespace fs = std::filesystem;

// Launches nothing. It hands the ids it was given back in its results, next to made-up session
// names, so a test can tell from a result that the call arrived here with its arguments intact.
class OneStageLauncher : public AgentLauncher {
 public:
  Result<SessionStartResult> start_stage_agent_core(const platform::AppHandlePtr&, state::AppState&,
                                                    std::string_view task_id, std::string_view stage,
                                                    std::optional<std::string> mode,
                                                    std::optional<std::string>) override {
    // The mode has no place in the result, so it is kept for the test to read.
    last_mode = mode;
    return SessionStartResult{std::string(stage) + "-session", std::string(task_id)};
  }
  Result<fs::path> sync_worktree_before_launch(const fs::path& root, std::string_view, const fs::path&,
                                               records::StateJson&, const platform::AppHandlePtr&) override {
    // Hands the root back unchanged; neither the worktree nor the task record is touched.
    return root;
  }
  Result<ChatStartResult> spawn_chat_session(const platform::AppHandlePtr&, state::AppState&, std::string_view chat_id,
                                             std::optional<std::string>) override {
    return ChatStartResult{"chat-session", std::string(chat_id)};
  }
  Result<BuildStartResult> start_build_agent_session(const platform::AppHandlePtr&, state::AppState&,
                                                     std::string_view build_id, std::optional<std::string>) override {
    return BuildStartResult{"build-session", std::string(build_id)};
  }
  std::optional<std::string> last_mode;
};

TEST(AgentLauncherSeam, FailsEveryCallWhileTheServicesHaveNoLauncher) {
  auto state = state::AppState::create();
  const platform::AppHandlePtr app = std::make_shared<platform::HeadlessShell>(state);
  records::StateJson task;
  const std::string expected(kNoAgentLauncher);
  // No launcher has been installed in this state yet. All four entry points must report the same
  // error text instead of reaching for a missing object.
  EXPECT_EQ(start_stage_agent_core(app, *state, "task-a", "scope", std::nullopt, std::nullopt).error(), expected);
  EXPECT_EQ(sync_worktree_before_launch("/r", "task-a", "/r/t", task, app).error(), expected);
  EXPECT_EQ(spawn_chat_session(app, *state, "chat-1", std::nullopt).error(), expected);
  EXPECT_EQ(start_build_agent_session(app, *state, "build-1", std::nullopt).error(), expected);

  // The test keeps its own pointer to the launcher so that it can read last_mode after the call.
  auto launcher = std::make_shared<OneStageLauncher>();
  support::use_launcher(*state, launcher);
  auto started = start_stage_agent_core(app, *state, "task-a", "review", "continue", std::nullopt);
  ASSERT_TRUE(started);
  // "review-session" is the stage that was passed in plus the launcher's suffix, so this answer
  // can only come from the installed launcher.
  EXPECT_EQ(*started, (SessionStartResult{"review-session", "task-a"}));
  EXPECT_EQ(launcher->last_mode, "continue");
  // The one call without the state in hand finds the launcher through the application.
  EXPECT_TRUE(sync_worktree_before_launch("/r", "task-a", "/r/t", task, app));
  // With no application there is no way to the services, so the call fails with the usual error
  // although a launcher is installed.
  EXPECT_EQ(sync_worktree_before_launch("/r", "task-a", "/r/t", task, nullptr).error(), expected);
  EXPECT_EQ(spawn_chat_session(app, *state, "chat-1", std::nullopt)->chat_id, "chat-1");

  // Another state keeps its own services: nothing is process-wide.
  auto other = state::AppState::create();
  // The state passed in decides which launcher is used. The first state still has its launcher at
  // this point, and this one fails all the same.
  EXPECT_EQ(start_stage_agent_core(nullptr, *other, "task-a", "scope", std::nullopt, std::nullopt).error(), expected);

  // Installing null takes the launcher out again, and calls go back to failing.
  support::use_launcher(*state, nullptr);
  EXPECT_FALSE(start_stage_agent_core(app, *state, "task-a", "scope", std::nullopt, std::nullopt));
}

// Each test gets a fresh folder and the path of an identity file in it. The file does not exist
// until write_identity is called, which lets a test cover the missing file too.
class OwnerStamp : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    identity_ = folder_.path() / "identity.json";
  }
  void write_identity(const std::string& text) { support::write_text(identity_, text); }

  support::TempFolder folder_;
  fs::path identity_;
};

TEST_F(OwnerStamp, StampsDeviceAndBuilderFromTheIdentityFile) {
  // The file says "git_config" while the stamped source below reads "git-config", so the spelling
  // is converted on the way. The file has no avatar, and that stays an empty optional.
  write_identity(R"({"source":"git_config","login":"octo","display_name":"Octo Cat",)"
                 R"("resolved_at":"2026-01-01T00:00:00Z"})");
  records::StateJson state;
  stamp_task_owner_with(state, std::string("device-1"), identity_);
  EXPECT_EQ(state.owner_device_id, "device-1");
  ASSERT_TRUE(state.owner_builder);
  EXPECT_EQ(*state.owner_builder,
            (records::OwnerBuilder{
                .source = "git-config", .login = "octo", .display_name = "Octo Cat", .avatar_url = std::nullopt}));
}

TEST_F(OwnerStamp, MissingOrMalformedIdentityLeavesOnlyTheDevice) {
  // The cases are a missing file, text that is not JSON, and valid JSON without the login and the
  // display name. The empty text has to come first: it writes nothing, and any later round would
  // find the file left by the round before.
  for (const char* text : {"", "{not json", R"({"source":"github"})"}) {
    if (*text) write_identity(text);
    records::StateJson state;
    stamp_task_owner_with(state, std::string("device-1"), identity_);
    EXPECT_EQ(state.owner_device_id, "device-1");
    EXPECT_FALSE(state.owner_builder.has_value()) << text;
  }
}

TEST_F(OwnerStamp, KeepsAnExistingOwnerAndNeedsADeviceId) {
  write_identity(R"({"source":"github","login":"octo","display_name":"Octo",)"
                 R"("avatar_url":"https://a/o.png","resolved_at":"2026-01-01T00:00:00Z"})");
  records::StateJson owned;
  // The id differs from the new one in case alone. It must stay exactly as it is, and so must the
  // older builder, although the identity file holds a complete one.
  owned.owner_device_id = "Device-1";
  owned.owner_builder = records::OwnerBuilder{.source = "device-id", .display_name = "Old"};
  const records::StateJson before = owned;
  stamp_task_owner_with(owned, std::string("device-1"), identity_);
  EXPECT_EQ(owned, before);

  records::StateJson unknown_device;
  // The identity file is good here, but without a device id the builder is not stamped either: a
  // task gets no builder without a device.
  stamp_task_owner_with(unknown_device, std::nullopt, identity_);
  EXPECT_FALSE(unknown_device.owner_device_id.has_value());
  EXPECT_FALSE(unknown_device.owner_builder.has_value());
}

}  // namespace
}  // namespace korvane::agent_sessions
