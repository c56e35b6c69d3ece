// How the current stage's last run ended, over logs as the agents' ends and the
// quit leave them, read with the stage status the list derives from the same log.
#include "store/task_store/stage_run_end.h"

#include <gtest/gtest.h>

#include "store/task_store/derived_status.h"
#include "store/task_store/task_files.h"

namespace korvane::task_store {
namespace {

using records::StageRunEnd;
using records::StageStatus;
using testing::event;
using J = nlohmann::json;

J started(const std::string& stage, const std::string& session) {
  // The session id ties a start to its end in the log. The timestamps are plain markers, t1 for
  // starts and t2 for ends.
  return event("stage_agent_started", {{"stage", stage}, {"session_id", session}, {"timestamp", "t1"}});
}
// Takes the fields by value and adds the stage, session and time to its own copy. The shared crash
// value below can therefore be passed several times and stays as it was.
J exited(const std::string& stage, const std::string& session, J fields) {
  fields["stage"] = stage;
  fields["session_id"] = session;
  fields["timestamp"] = "t2";
  return event("agent_exited", std::move(fields));
}

TEST(StageRunEnd, TheNewestAgentEventOfTheCurrentStageDecides) {
  struct Case {
    const char* name;
    std::vector<J> events;
    std::optional<StageRunEnd> expected;
    // The stored status of the release stage. It matters where a record has no reason, because the
    // same kind of exit then counts as a failure or not depending on this status.
    StageStatus entry = StageStatus::in_progress;
  };
  const J crash = {{"reason", "crashed"}, {"exit_code", 137}, {"retry_count", 2}};
  // Two things count as ended with the application: an aborted exit carrying the ended_with_app
  // flag, and a stage_agent_crashed event. A crashed or timedOut reason counts as failed. The
  // result is empty once a newer start or work_resumed follows, and also when the exit belongs to
  // another stage. Handed-in work gives an empty result too, even though its exit carries the
  // flag.
  const std::vector<Case> cases = {
      {"an agent at work, or gone without a word yet", {started("release", "s1")}, std::nullopt},
      {"stopped by the quit",
       {started("release", "s1"), exited("release", "s1", {{"reason", "aborted"}, {"ended_with_app", true}})},
       StageRunEnd::ended_with_app},
      {"gone with the application, as the next opening marks it",
       {started("release", "s1"), event("stage_agent_crashed", {{"stage", "release"}, {"session_id", "s1"}})},
       StageRunEnd::ended_with_app},
      {"failed after its retries, the last one's end of another session",
       {started("release", "s1"), event("agent_retry", {{"new_session_id", "s2"}}), exited("release", "s2", crash)},
       StageRunEnd::failed,
       StageStatus::failed},
      {"timed out", {started("release", "s1"), exited("release", "s1", {{"reason", "timedOut"}})}, StageRunEnd::failed},
      {"an older record without the reason, on a stage marked failed",
       {started("release", "s1"), exited("release", "s1", {{"exit_code", 1}})},
       StageRunEnd::failed,
       StageStatus::failed},
      {"an older record without the reason, the stage still in progress",
       {started("release", "s1"), exited("release", "s1", {{"exit_code", 143}})},
       std::nullopt},
      {"stopped by the builder",
       {started("release", "s1"), exited("release", "s1", {{"reason", "aborted"}})},
       std::nullopt},
      {"ended on its own",
       {started("release", "s1"), exited("release", "s1", {{"reason", "completed"}})},
       std::nullopt},
      {"restarted after the failure",
       {started("release", "s1"), exited("release", "s1", crash), started("release", "s3")},
       std::nullopt,
       StageStatus::failed},
      {"resumed after the quit",
       {started("release", "s1"), exited("release", "s1", {{"reason", "aborted"}, {"ended_with_app", true}}),
        event("work_resumed", {{"stage", "release"}})},
       std::nullopt},
      {"an earlier stage's agent ending after this one started",
       {started("release", "s1"), exited("review", "s0", crash)},
       std::nullopt},
      {"work handed in before the quit: the stage waits for approval, not a restart",
       {started("release", "s1"), event("stage_work_complete", {{"stage", "release"}, {"timestamp", "t2"}}),
        exited("release", "s1", {{"reason", "completed"}, {"ended_with_app", true}})},
       std::nullopt},
  };
  for (const auto& c : cases) {
    records::StateJson state;
    state.stage = "release";
    state.events = c.events;
    // The status is derived from this entry together with the events, so the map must hold the
    // current stage. Just the status is given; the entry's other fields keep their defaults.
    state.stages = codec::Map<records::StageState>{{"release", {c.entry}}};
    // The status passed in is derived from the same state in manual mode, so a case can't pair a
    // log with a status that the log would not produce.
    EXPECT_EQ(stage_run_end(state, derive_stage_status(state, state.stage, "manual")), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace korvane::task_store
