// The agent start after a hand-off: no launch mode, nothing resumed, failures passed on.
#include "pipeline/stage_pipeline/handoff/handoff_start.h"

#include <gtest/gtest.h>

#include "agents/sessions/agent_launcher.h"
#include "store/state/state.h"
#include "support/recording_launcher.h"
#include "support/test_services.h"

namespace korvane::stage_pipeline {
namespace {

// Starts a stage agent through the launcher held in the application state and checks the request
// as well as the errors that come back. One recording launcher serves a success and then a forced
// failure, and removing it shows the third result. The order matters, since the recorded starts
// are counted before the failing calls.
TEST(HandoffAutoStartImplementer, StartsTheStageAgentWithNoModeAndPassesFailuresOn) {
  auto recorder = std::make_shared<support::RecordingLauncher>();
  auto app = state::AppState::create();
  support::use_launcher(*app, recorder);
  EXPECT_TRUE(handoff_auto_start_implementer(nullptr, *app, "task-a", "implementation"));
  EXPECT_EQ(recorder->start_texts(), std::vector<std::string>{"task-a/implementation"});
  ASSERT_EQ(recorder->starts.size(), 1u);
  EXPECT_EQ(recorder->starts[0].mode, std::nullopt);
  EXPECT_EQ(recorder->starts[0].resume, std::nullopt);
  // The launcher's own text must come back unaltered, with no prefix added.
  recorder->next_error = "All agent slots busy (3/3). Retry later.";
  EXPECT_EQ(handoff_auto_start_implementer(nullptr, *app, "task-a", "review").error(),
            "All agent slots busy (3/3). Retry later.");
  // Without a launcher the call returns a fixed error instead of using the null pointer.
  support::use_launcher(*app, nullptr);
  EXPECT_EQ(handoff_auto_start_implementer(nullptr, *app, "task-a", "review").error(),
            agent_sessions::kNoAgentLauncher);
}

}  // namespace
}  // namespace korvane::stage_pipeline
