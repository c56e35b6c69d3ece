// The one road of a loop-back: where the stop of the task's sessions falls
// around the record and the answer, what a record with nothing to do or a
// failed step leaves out, what the front end and the analytics hear of the
// actor, and that a failed stop after the answer or a failed start is logged.
#include "pipeline/stage_pipeline/stages/loop_back_restart.h"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/logging/log_capture.h"
#include "base/logging/pipeline.h"
#include "agents/pty/pty_session.h"
#include "stage_fixture.h"
#include "store/state/poison_lock.h"

namespace korvane::stages::testing {
namespace {

using nlohmann::json;

// The road takes its log target and both warnings from the caller. The tests find its warnings by
// this target, so log lines from other code don't disturb the counts.
constexpr std::string_view kTarget = "korvane_lib::test::loop_back";
constexpr std::string_view kStopFailed = "[test] failed to stop the task's agent sessions";
constexpr std::string_view kStartFailed = "[test] failed to auto-start implementer session";

// Runs the road against a registered terminal session with an idle process. A test sees the order
// of things through steps_, which the record and answer callbacks fill, and through the session's
// state at each of them.
class LoopBackRestartTest : public StageTaskTest {
 protected:
  void SetUp() override {
    StageTaskTest::SetUp();
    // Carries the task's id, which ties it to the task whose sessions the road is to stop.
    session_ =
        std::make_shared<pty::PtySession>("s-review", std::string(kTaskId), "review", std::make_unique<IdleProcess>());
    // Registered while the manager's lock still works; the poisoned cases break that lock later,
    // in the test body.
    ASSERT_TRUE(state_->pty_manager.lock()->insert_session_with_limit(session_));
  }

  // Whatever is not yet stopped reads as "live".
  std::string session_state() const { return session_->state() == pty::SessionState::stopped ? "stopped" : "live"; }

  // The road with the given stop and record; each step the caller sees is
  // noted with the session's state then and, at the answer, how many
  // loop-backs the front end had been told of.
  Result<void> run(SessionsStop stop, Result<std::optional<std::string>> recorded,
                   records::LoopBackActor actor = records::LoopBackUser{}, bool tracked = false) {
    // `recorded` decides how the record step ends: a stage name is a loop-back made from that
    // stage, an empty optional means there was nothing to do, and an error is a failed write. No
    // state file is touched by the callback itself.
    return loop_back_and_restart(app_, *state_,
                                 {.task_id = kTaskId,
                                  .actor = std::move(actor),
                                  .reason = "tests fail",
                                  .stop = stop,
                                  .record = [this, recorded]() -> Result<std::optional<std::string>> {
                                    steps_.push_back("record: " + session_state());
                                    return recorded;
                                  },
                                  .tracked = tracked,
                                  .answer =
                                      [this](std::string_view from_stage) {
                                        // Counting the events at this moment shows the order:
                                        // "told 1" means the front end had heard of the loop-back
                                        // before the caller was answered.
                                        steps_.push_back("answer from " + std::string(from_stage) + ": " +
                                                         session_state() + ", told " +
                                                         std::to_string(emitted("korvane:looped-back").size()));
                                      },
                                  .log_target = kTarget,
                                  .stop_failed_warning = kStopFailed,
                                  .start_failed_warning = kStartFailed});
  }

  // Also held here, so its state can be read after the stop whatever the manager does with its own
  // pointer.
  std::shared_ptr<pty::PtySession> session_;
  std::vector<std::string> steps_;
};

// One trip down the road: the first fields set it up, the rest say what must be seen along the way
// and at the end.
struct RoadCase {
  const char* name;
  SessionsStop stop;
  bool poisoned;  // the terminal manager's lock, so the stop fails
  Result<std::optional<std::string>> recorded;
  std::vector<std::string> steps;
  // Compared as a prefix, since the text after it may come from the lock.
  std::optional<std::string> error_start;  // none: the road succeeds
  const char* session_at_end;
  std::size_t announced;
  std::size_t started;
  std::vector<std::string> warnings;
};

// Found by GoogleTest through the namespace of the type; without it a failing case would be shown
// as raw bytes.
void PrintTo(const RoadCase& c, std::ostream* out) { *out << c.name; }

// Must stand above kRoadCases, whose initialiser copies it: such objects in one file are
// initialised in order of definition.
const std::string kLockFailure = "Failed to lock PTY manager: ";

// The first three rows differ mainly in where the stop falls. With after_answer, for example,
// record and answer both see "live", yet the session ends "stopped" and one implementer is
// started. The other rows end early: an empty record announces and starts nothing, a failed stop
// before or right after the record is returned as the error, and a failed stop after the answer is
// too late for that, so the road succeeds with a warning but without a start.
const RoadCase kRoadCases[] = {
    {"stop before the record",
     SessionsStop::before_record,
     false,
     std::optional<std::string>("review"),
     {"record: stopped", "answer from review: stopped, told 1"},
     std::nullopt,
     "stopped",
     1,
     1,
     {}},
    {"stop after the record",
     SessionsStop::after_record,
     false,
     std::optional<std::string>("review"),
     {"record: live", "answer from review: stopped, told 1"},
     std::nullopt,
     "stopped",
     1,
     1,
     {}},
    {"stop after the answer",
     SessionsStop::after_answer,
     false,
     std::optional<std::string>("release"),
     {"record: live", "answer from release: live, told 1"},
     std::nullopt,
     "stopped",
     1,
     1,
     {}},
    {"nothing recorded stops nothing after",
     SessionsStop::after_answer,
     false,
     std::optional<std::string>(),
     {"record: live"},
     std::nullopt,
     "live",
     0,
     0,
     {}},
    {"nothing recorded after a stop before",
     SessionsStop::before_record,
     false,
     std::optional<std::string>(),
     {"record: stopped"},
     std::nullopt,
     "stopped",
     0,
     0,
     {}},
    {"a failed record is the error",
     SessionsStop::after_record,
     false,
     Result<std::optional<std::string>>(fail("Failed to write state.json: disk full")),
     {"record: live"},
     "Failed to write state.json: disk full",
     "live",
     0,
     0,
     {}},
    {"a failed stop before the record records nothing",
     SessionsStop::before_record,
     true,
     std::optional<std::string>("review"),
     {},
     kLockFailure,
     "live",
     0,
     0,
     {}},
    {"a failed stop after the record tells no one",
     SessionsStop::after_record,
     true,
     std::optional<std::string>("review"),
     {"record: live"},
     kLockFailure,
     "live",
     0,
     0,
     {}},
    {"a failed stop after the answer is logged and starts no one",
     SessionsStop::after_answer,
     true,
     std::optional<std::string>("review"),
     {"record: live", "answer from review: live, told 1"},
     std::nullopt,
     "live",
     1,
     0,
     {std::string(kStopFailed)}},
};

// The fixture already derives from the GoogleTest base class, so the parameter comes in through
// the interface; TestWithParam would bring that base in a second time.
class RoadTest : public LoopBackRestartTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(RoadTest, TheStopFallsWhereTheCallerSaysAndFailuresEndTheRoadEarly) {
  const RoadCase& c = GetParam();
  // After SetUp, which needs the lock to register the session, and before the road, whose stop
  // must meet the broken lock.
  if (c.poisoned) korvane::testing::poison_lock(state_->pty_manager);
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scope(pipeline);

  auto road = run(c.stop, c.recorded);

  if (c.error_start) {
    ASSERT_FALSE(road);
    EXPECT_TRUE(road.error().starts_with(*c.error_start)) << road.error();
  } else {
    EXPECT_TRUE(road) << road.error();
  }
  EXPECT_EQ(steps_, c.steps);
  EXPECT_EQ(session_state(), c.session_at_end);
  EXPECT_EQ(emitted("korvane:looped-back").size(), c.announced);
  std::vector<std::string> starts;
  // Builds as many copies of the expected start as the case names. With 0 the list is empty, so an
  // unwanted launch fails the test as surely as a missing one.
  for (std::size_t i = 0; i < c.started; ++i) starts.push_back(std::string(kTaskId) + "/implementation");
  EXPECT_EQ(launcher_->start_texts(), starts);
  std::vector<std::string> warnings;
  for (const auto& event : capture->events())
    if (event.target == kTarget) warnings.push_back(event.message);
  EXPECT_EQ(warnings, c.warnings);
}

// A case's words as a test name: "stop after the record" is StopAfterTheRecord.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
  // GoogleTest wants parameter names that are unique and made of letters, digits or underscores.
  // Spaces are removed here and other characters pass through, so the case names must keep to
  // words and differ by more than spacing or the case of a word's first letter.
  std::string name;
  bool upper = true;
  for (const char* at = info.param.name; *at; ++at) {
    if (*at == ' ') {
      upper = true;
      continue;
    }
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*at))) : *at;
    upper = false;
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RoadTest, ::testing::ValuesIn(kRoadCases), case_name<RoadCase>);

// The actor is told in two forms: in full to the front end (actor_value) and by its kind alone to
// the analytics. An empty analytics list means that no event may be sent.
struct ActorCase {
  const char* name;
  records::LoopBackActor actor;
  bool tracked;
  json actor_value;
  std::vector<json> analytics;
};

void PrintTo(const ActorCase& c, std::ostream* out) { *out << c.name; }

// In the analytics column the outermost braces are the vector, the next pair is one JSON object
// and the innermost are its key and value pairs.
const ActorCase kActorCases[] = {
    {"the builder not counted", records::LoopBackUser{}, false, {{"kind", "user"}}, {}},
    {"the builder counted",
     records::LoopBackUser{},
     true,
     {{"kind", "user"}},
     {{{"task_id", kTaskId}, {"from_stage", "review"}, {"actor_kind", "user"}}}},
    {"an agent counted",
     records::LoopBackAgent{"reviewer", "s-review"},
     true,
     {{"kind", "agent"}, {"agentType", "reviewer"}, {"sessionId", "s-review"}},
     {{{"task_id", kTaskId}, {"from_stage", "review"}, {"actor_kind", "agent"}}}},
};

class ActorTest : public LoopBackRestartTest, public ::testing::WithParamInterface<ActorCase> {};

TEST_P(ActorTest, TheFrontEndAndTheAnalyticsHearTheActor) {
  const ActorCase& c = GetParam();
  ASSERT_TRUE(run(SessionsStop::after_record, std::optional<std::string>("review"), c.actor, c.tracked));
  const auto told = emitted("korvane:looped-back");
  ASSERT_EQ(told.size(), 1u);
  ASSERT_TRUE(told[0]["occurredAt"].is_string());
  // The time comes from the clock, so it is first checked to be a string and then copied into the
  // expected value. Comparing whole objects still catches a missing, extra or misspelt key.
  const json expected{{"taskId", kTaskId},      {"fromStage", "review"},  {"toStage", "implementation"},
                      {"actor", c.actor_value}, {"reason", "tests fail"}, {"occurredAt", told[0]["occurredAt"]}};
  EXPECT_EQ(told[0], expected);
  // For the uncounted case this list is empty although the front end was told above: `tracked`
  // governs the analytics, not the announcement.
  EXPECT_EQ(telemetry_->of("task.looped_back"), c.analytics);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActorTest, ::testing::ValuesIn(kActorCases), case_name<ActorCase>);

TEST_F(LoopBackRestartTest, AFailedStartIsLoggedAndTheRoadStillSucceeds) {
  // Makes the launcher refuse the start; the attempt still shows up in start_texts below.
  launcher_->next_error = "Concurrency limit reached: 1/1 PTY sessions active";
  auto [pipeline, capture] = logging::LogCapture::pipeline();
  logging::ScopedThreadPipeline scope(pipeline);

  // By then the loop-back is recorded and answered, so a failed start must not turn it into an
  // error for the caller.
  EXPECT_TRUE(run(SessionsStop::after_answer, std::optional<std::string>("review")));

  EXPECT_EQ(launcher_->start_texts(), std::vector<std::string>{std::string(kTaskId) + "/implementation"});
  std::vector<logging::CapturedEvent> warnings;
  for (const auto& event : capture->events())
    if (event.target == kTarget) warnings.push_back(event);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, logging::Level::Warn);
  EXPECT_EQ(warnings[0].message, kStartFailed);
  // The message is the caller's fixed text; the cause travels in a field of its own.
  EXPECT_EQ(warnings[0].field("error"), "Concurrency limit reached: 1/1 PTY sessions active");
}

TEST_F(LoopBackRestartTest, AnAlreadyRecordedStepGivesTheStageItWasGiven) {
  // already_recorded returns a callable, hence the second pair of parentheses. Its result has the
  // shape the road expects of a record step, for a caller whose loop-back is made beforehand.
  auto recorded = already_recorded("release")();
  ASSERT_TRUE(recorded);
  EXPECT_EQ(*recorded, std::optional<std::string>("release"));
}

}  // namespace
}  // namespace korvane::stages::testing
