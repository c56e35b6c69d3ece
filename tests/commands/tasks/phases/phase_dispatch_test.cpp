// The commands as the front end calls them: names, camelCase argument keys,
// the reply forms, and decode errors.
#include "commands/tasks/phases/phase_dispatch.h"

#include <gtest/gtest.h>

#include "pipeline/stage_pipeline/handoff/task_fixture.h"
#include "support/command_call.h"

namespace korvane::commands::tasks {
namespace {

using testing::kTaskId;

// Sends commands through dispatch_phase_command as JSON text and checks the decoded answer, so the
// argument names and reply shapes the front end relies on are pinned. The call helper turns the
// arguments into a string, passes them on with the application handle and returns the success flag
// with the parsed value. Names outside this group bypass the helper, because it expects the
// command to be handled.
class PhaseDispatch : public testing::TaskProject {
 protected:
  struct Answer {
    bool ok = false;
    nlohmann::json value;
  };
  Answer call(const std::string& command, const nlohmann::json& args) {
    auto answer = support::call_command(dispatch_phase_command, app_, command, args.dump());
    EXPECT_TRUE(answer.handled) << command;
    return {answer.ok, answer.value()};
  }
};

TEST_F(PhaseDispatch, EachCommandTakesItsArgumentKeys) {
  const std::string id(kTaskId);
  struct Case {
    const char* command;
    nlohmann::json args;
    bool task_reply;  // else null, or `value` when given
    // Used when task_reply is false. Rows that give no value expect a JSON null reply, and the
    // scope reclassification row expects an object instead.
    nlohmann::json value = nullptr;
  } cases[] = {
      {"set_gate_policies", {{"id", id}, {"policies", {{"review", "auto"}}}}, true},
      {"set_stage_models", {{"id", id}, {"models", {{"design", "opus"}}}}, true},
      {"advance_phase", {{"id", id}, {"notes", "n"}}, true},
      {"request_phase_changes", {{"id", id}, {"phase", 0}, {"feedback", "more"}}, true},
      {"approve_phase",
       {{"id", id}, {"phase", 1}, {"checkedIndices", nullptr}},
       true},  // the current phase after advance_phase
      {"record_architecture_decisions", {{"taskId", id}, {"answers", nullptr}}, false},
      {"reset_architecture_intel", {{"taskId", id}}, false},
      {"submit_scope_reclassifications",
       {{"taskId", id}, {"movedIn", {"SSO"}}, {"movedOut", nlohmann::json::array()}},
       false,
       {{"delivered", false}}},
  };
  // The rows share one task folder and run in order, so their sequence matters: approve_phase
  // names index 1, which is current because the advance_phase row has already run.
  for (const auto& c : cases) {
    auto answer = call(c.command, c.args);
    ASSERT_TRUE(answer.ok) << c.command << ": " << answer.value;
    if (c.task_reply) {
      EXPECT_EQ(answer.value["id"], id) << c.command;
    } else {
      EXPECT_EQ(answer.value, c.value) << c.command;
    }
  }
  // Read after the remaining commands have run, so this also shows that the later writes kept both
  // maps.
  EXPECT_EQ(state().gate_policies, (records::TextMap{{"review", "auto"}}));
  EXPECT_EQ(state().stage_models, (records::TextMap{{"design", "opus"}}));
}

TEST_F(PhaseDispatch, BadArgumentsAreRejectedWithTheirKey) {
  auto missing = call("advance_phase", {{"id", std::string(kTaskId)}});
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.value,
            "invalid args `notes` for command `advance_phase`: command advance_phase missing required key notes");
  // The phase is unsigned, so -1 already fails while the arguments are decoded and never reaches
  // the approval logic. Just the start of the message is compared, as the rest is the decoder's
  // own wording.
  auto negative = call("approve_phase", {{"id", std::string(kTaskId)}, {"phase", -1}});
  EXPECT_FALSE(negative.ok);
  EXPECT_TRUE(negative.value.get<std::string>().starts_with("invalid args `phase` for command `approve_phase`: "))
      << negative.value;
  // The offending value sits inside the map, but the error names the outer argument, policies.
  auto not_text = call("set_gate_policies", {{"id", std::string(kTaskId)}, {"policies", {{"review", 1}}}});
  EXPECT_FALSE(not_text.ok);
  EXPECT_TRUE(not_text.value.get<std::string>().starts_with("invalid args `policies`")) << not_text.value;
}

TEST_F(PhaseDispatch, OtherNamesAreNotOurs) {
  platform::InvokeRequest request{"approve_stage", "{}"};
  // Returning false leaves the request to another dispatcher, so the reply must stay unused.
  // Calling it here would record a failure.
  platform::InvokeReply reply = [](bool, std::string) { ADD_FAILURE() << "answered"; };
  EXPECT_FALSE(dispatch_phase_command(app_, request, reply));
}

}  // namespace
}  // namespace korvane::commands::tasks
