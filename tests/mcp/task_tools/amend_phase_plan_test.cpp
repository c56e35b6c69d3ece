// Amendments of the phase plan through the application's dispatcher: the plan
// renumbered with its outcomes and introduction, the refusals that change
// nothing, the phase pointer and its pending approval, and ownership first.
#include "task_tools_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Sends amendments through korvane_amend_phase_plan and checks the places they reach: the plan and
// outcomes in task.md, the counts and events in the stored state, and the update sent to the
// interface. Each test starts from a three-phase implementation task written by the fixture, and
// some then change the pointer, events or owner before the call. Two numberings meet here:
// phase_number in the arguments counts from 1, while the state's phase counts from 0. Refused
// calls are checked by comparing the files with copies taken before.
constexpr std::string_view kFraming =
    "# Fix the login\n\n## What We're Building\nA login.\n\n## Expected Outcome\nIt works.\n\n"
    "## Out of Scope\nNothing.\n\n";

// The headings are numbered 1, 3, 4 and the outcomes 1, 2, 3, so the phases pair up by position
// and not by number. The Server heading is also indented and has dashes in place of a colon, and
// its bullet is not bold. The tests below rely on each of these quirks.
std::string plan_body() {
  return std::string(kFraming) +
         "## Implementation Phases\n\nThe plan, in three steps.\n\n"
         "### Phase 1: Form\n**Scope:** the form\n\n"
         "  ### Phase 3 -- Server\n**Scope:** the server\n\n"
         "### Phase 4: Tests\n**Scope:** tests\n\n"
         "## Phase Outcomes\n\n"
         "- **Phase 1: Form** \u2014 users see a form\n"
         "- Phase 2: Server \u2014 the server answers\n"
         "- **Phase 3: Tests** \u2014 it stays working\n\n"
         "## Notes\nKeep me.\n";
}

const std::string kAddedBlock = "### Phase 2: Audit\n**Scope:** audit log\n";

class AmendPhasePlan : public TaskToolsTest {
 protected:
  void SetUp() override {
    TaskToolsTest::SetUp();
    write_task_with("implementation", plan_body());
  }
  json add_at(int n) const {
    std::string block = kAddedBlock;
    // Replaces the first '2' in the block, which is the one in its heading, so add_at(5) carries
    // "### Phase 5: Audit". Text with an earlier '2' in kAddedBlock would break this.
    block.replace(block.find('2'), 1, std::to_string(n));
    return {{"task_id", kTask},
            {"operation", "add"},
            {"phase_number", n},
            {"phase_content", block},
            {"rationale", "Needed"},
            {"builder_request_quote", "Please add an audit"},
            {"phase_outcome", " admins can see who changed what "}};
  }
  // No content and no outcome are passed, as a removal needs neither.
  json remove_at(int n) const {
    return {{"task_id", kTask},
            {"operation", "remove"},
            {"phase_number", n},
            {"rationale", "Not needed"},
            {"builder_request_quote", "Drop it"}};
  }
  std::string body() const { return read_text(folder() / "task.md"); }
};

TEST_F(AmendPhasePlan, AnAddRenumbersThePlanAndItsOutcomesAndKeepsTheRest) {
  // The plan has three phases by position, whatever its headings say, so one more makes 4.
  EXPECT_EQ(call_text("korvane_amend_phase_plan", add_at(2)), "Phase plan amended (add phase 2); total_phases now 4.");
  const std::string text = body();
  EXPECT_NE(text.find("  total_phases: 4\n"), std::string::npos) << text;
  // Server is second by position and moves to 3; Tests moves from third to 4, the number it
  // already bore. The indent is kept, and what followed the number, "-- Server", becomes the title
  // after the new colon. The introduction above the first heading stays in place.
  EXPECT_NE(text.find("## Implementation Phases\n\nThe plan, in three steps.\n\n### Phase 1: Form\n**Scope:** the "
                      "form\n\n### Phase 2: Audit\n**Scope:** audit log\n\n  ### Phase 3: -- Server\n**Scope:** the "
                      "server\n\n### Phase 4: Tests\n**Scope:** tests\n\n## Phase Outcomes\n"),
            std::string::npos)
      << text;
  // The section is written anew: bold bullets with blank lines between them and titles taken from
  // the plan's headings. The texts stay with their phases, so the outcome that was number 2 is now
  // number 3. The new outcome was passed with spaces at both ends and appears without them.
  EXPECT_NE(text.find("- **Phase 1: Form** \u2014 users see a form\n\n"
                      "- **Phase 2: Audit** \u2014 admins can see who changed what\n\n"
                      "- **Phase 3: -- Server** \u2014 the server answers\n\n"
                      "- **Phase 4: Tests** \u2014 it stays working\n\n## Notes\nKeep me.\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(state().total_phases, 4u);
  const json amended = last_event("phase_plan_amended");
  EXPECT_EQ(amended["new_total_phases"], 4);
  EXPECT_EQ(amended["builder_request_quote"], "Please add an audit");
  EXPECT_EQ(last_event("decision")["decision"], "Phase plan amended (add phase 2)");
  EXPECT_EQ(last_event("decision")["phase"], 2);
  const auto updates = emitted("mcp:scope-updated");
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0]["newTotalPhases"], 4);
  EXPECT_EQ(updates[0]["operation"], "add");
  // The live scope view gets the amended plan, never an empty document.
  EXPECT_NE(updates[0]["content"].get<std::string>().find("### Phase 2: Audit"), std::string::npos);
}

TEST_F(AmendPhasePlan, RefusalsChangeNeitherFile) {
  const std::string before = body();
  const auto state_before = state();
  // Takes the arguments by value and returns the changed copy, so calls can be nested to alter two
  // fields, as the replace cases do.
  auto with = [&](json arguments, const char* key, json value) {
    arguments[key] = std::move(value);
    return arguments;
  };
  auto without = [&](json arguments, const char* key) {
    arguments.erase(key);
    return arguments;
  };
  struct Case {
    json arguments;
    std::string expected;
  };
  // Each case breaks one rule of an otherwise usable call. With three phases, an add may name 1 to
  // 4, the last meaning the end of the plan, while replace and remove stop at 3. 4294967296 is one
  // more than 32 unsigned bits can hold, and cut down to that width it would be 0. The heading
  // inside the block must bear the same number as phase_number.
  const std::vector<Case> cases{
      {with(add_at(2), "operation", "Add"), "Invalid operation 'Add': must be one of 'add', 'replace', 'remove'"},
      {with(add_at(2), "phase_number", 0), "Invalid phase_number: must be >= 1 (phase numbers are 1-indexed)."},
      {with(add_at(2), "phase_number", 4294967296LL), "Invalid phase_number: value out of range for a phase number."},
      {with(add_at(2), "rationale", "  "),
       "Missing required argument: rationale. Pass a non-empty explanation of why the amendment is sound."},
      {without(add_at(2), "phase_outcome"),
       "Missing required argument: phase_outcome (required for operation 'add'). Pass 1-2 sentences in plain "
       "language describing who benefits and what changes for the user \u2014 no file paths, no jargon."},
      {add_at(5),
       "Invalid phase_number 5 for add: must be between 1 and 4 (existing total + 1). Inserting past "
       "that leaves a numbering gap."},
      {without(add_at(2), "phase_content"), "Missing required argument: phase_content (required for operation 'add')."},
      {with(add_at(2), "phase_content", "### Phase 3: Audit\n**Scope:** x\n"),
       "phase_content heading '### Phase 3:' does not match phase_number=2. The provided block must start with "
       "'### Phase 2:' to keep renumbering deterministic."},
      {with(add_at(2), "phase_content", "\n\nPhase 2: Audit"),
       "phase_content must start with `### Phase N: TITLE` (heading line missing)."},
      {with(with(add_at(4), "operation", "replace"), "phase_content", "### Phase 4: x\n**Scope:** y\n"),
       "Invalid phase_number 4 for replace: only 3 phase(s) currently exist."},
      {remove_at(4), "Invalid phase_number 4 for remove: only 3 phase(s) currently exist."},
  };
  for (const auto& c : cases) EXPECT_EQ(call_text("korvane_amend_phase_plan", c.arguments), "error: " + c.expected);

  // A block the scope rules refuse is reported with their codes, before anything is written.
  const std::string refused = call_text(
      "korvane_amend_phase_plan",
      with(with(add_at(2), "operation", "replace"), "phase_content", "### Phase 2: Server\nNo scope line.\n"));
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(refused.rfind("error: ERR_TASKMD_STRUCTURE:", 0), 0u) << refused;
  EXPECT_NE(refused.find("phase_missing_scope_block"), std::string::npos);

  // One comparison after the loop is enough, since no call in between restores the files: a write
  // by any refused call would still show.
  EXPECT_EQ(body(), before);
  EXPECT_EQ(state(), state_before);
  EXPECT_TRUE(emitted("mcp:scope-updated").empty());
}

TEST_F(AmendPhasePlan, AnAddOnABodyWithoutAPlanIsRefused) {
  write_task_with("implementation", std::string(kFraming));
  const std::string before = body();
  EXPECT_EQ(call_text("korvane_amend_phase_plan", add_at(1)),
            "error: Cannot add a phase: task.md has no \"## Implementation Phases\" section. Write the scope's "
            "phase plan with korvane_update_scope first.");
  EXPECT_EQ(body(), before);
  // The stored count keeps its value even though the body no longer has a plan; a refused add does
  // not recount.
  EXPECT_EQ(state().total_phases, 3u);
}

TEST_F(AmendPhasePlan, ATaskOfAnotherDesktopIsRefusedBeforeTaskMdIsTouched) {
  auto task = state();
  task.owner_device_id = "another-desktop";
  write_state(task);
  const std::string before = body();
  // The arguments are the ones that succeed in the first test, so the owner is the sole reason for
  // this refusal.
  EXPECT_EQ(call_text("korvane_amend_phase_plan", add_at(2)),
            "error: This task is currently active in another desktop");
  EXPECT_EQ(body(), before);
}

TEST_F(AmendPhasePlan, ThePhasePointerNeverCountsAPhaseAsApprovedThatWasNot) {
  struct Case {
    std::string name;
    json arguments;
    bool awaiting;
    // The pointer is both the number of phases approved and the zero-based index of the current
    // one.
    std::uint32_t phase_after;
    std::optional<std::uint32_t> awaiting_event_phase;  // the newest awaiting event's phase after
    bool work_resumed;
  };
  // Pointer 2 stands for two phases approved and Tests, the third, current. While it awaits
  // approval, an add at 1 or 3 pushes Tests to fourth place, so the pointer becomes 3 and a new
  // awaiting event carries 3. An add at 4 lies behind it and changes nothing. Removing phase 1
  // takes the pointer to 1. Removing Tests itself leaves 2 of 2 with nothing left to approve,
  // which is recorded as work_resumed.
  const std::vector<Case> cases{
      {"add before, awaiting", add_at(1), true, 3, 3, false},
      {"add at, awaiting", add_at(3), true, 3, 3, false},
      {"add after, awaiting", add_at(4), true, 2, 2, false},
      {"remove at, awaiting", remove_at(3), true, 2, 2, true},
      {"remove before, awaiting", remove_at(1), true, 1, 1, false},
      // Two phases approved, the third running: removing an approved one
      // leaves one approved, not two.
      {"remove before, running", remove_at(2), false, 1, std::nullopt, false},
      {"add before, running", add_at(1), false, 3, std::nullopt, false},
      {"remove at, running", remove_at(3), false, 2, std::nullopt, false},
  };
  for (const auto& c : cases) {
    // Starts each case from a fresh task, before state() is read, so events and numbering left by
    // the previous case cannot satisfy or spoil this one.
    write_task_with("implementation", plan_body());
    auto task = state();
    task.phase = 2;
    if (c.awaiting)
      task.events.push_back({{"type", "phase_awaiting_approval"}, {"phase", 2}, {"phase_title", "Tests"}});
    write_state(task);
    const std::string answer = call_text("korvane_amend_phase_plan", c.arguments);
    ASSERT_EQ(answer.rfind("Phase plan amended", 0), 0u) << c.name << ": " << answer;
    const auto after = state();
    EXPECT_EQ(after.phase, c.phase_after) << c.name;
    // Equality is allowed: it means that no phase is left, as after removing the third of three.
    EXPECT_LE(after.phase, after.total_phases) << c.name;
    const json awaiting = last_event("phase_awaiting_approval");
    if (c.awaiting_event_phase) {
      EXPECT_EQ(awaiting["phase"], *c.awaiting_event_phase) << c.name;
    }
    // A missing event reads as null, so this one line checks both that the event exists where
    // expected and that it is absent elsewhere.
    EXPECT_EQ(last_event("work_resumed").is_null(), !c.work_resumed) << c.name;
  }
}

TEST_F(AmendPhasePlan, OutcomesThatNoLongerMatchThePlanBecomePlaceholders) {
  std::string body = plan_body();
  // The length is taken from the same text because the dash occupies several bytes in UTF-8. Two
  // outcomes then remain for three phases.
  body.erase(body.find("- Phase 2: Server"), std::string("- Phase 2: Server \u2014 the server answers\n").size());
  write_task_with("implementation", body);
  ASSERT_EQ(call_text("korvane_amend_phase_plan", add_at(4)).rfind("Phase plan amended", 0), 0u);
  const std::string text = read_text(folder() / "task.md");
  // Once the counts differ, pairing by position could give a phase another one's text, so all
  // outcomes are replaced. This includes those whose titles still match and the added phase,
  // although the call passed an outcome for it.
  for (const char* bullet :
       {"- **Phase 1: Form** \u2014 outcome to be defined.\n",
        "- **Phase 2: -- Server** \u2014 outcome to be defined.\n",
        "- **Phase 3: Tests** \u2014 outcome to be defined.\n", "- **Phase 4: Audit** \u2014 outcome to be defined.\n"})
    EXPECT_NE(text.find(bullet), std::string::npos) << bullet << "\n" << text;
}

TEST_F(AmendPhasePlan, ReplacingThePhaseAwaitingApprovalAsksForItsApprovalAgain) {
  auto task = state();
  // Zero-based, so the phase awaiting approval is the one the arguments below call number 2.
  task.phase = 1;
  task.events.push_back({{"type", "phase_awaiting_approval"}, {"phase", 1}, {"phase_title", "Server"}});
  write_state(task);
  json replace{{"task_id", kTask},       {"operation", "replace"},
               {"phase_number", 2},      {"phase_content", "### Phase 2: Backend\n**Scope:** the backend\n"},
               {"rationale", "Renamed"}, {"builder_request_quote", "Call it backend"}};
  ASSERT_EQ(call_text("korvane_amend_phase_plan", replace).rfind("Phase plan amended", 0), 0u);
  const auto after = state();
  EXPECT_EQ(after.phase, 1u);
  std::size_t awaiting = 0;
  for (const auto& event : after.events) awaiting += event.value("type", "") == "phase_awaiting_approval";
  // The earlier request stays in the history and a second is appended; the newest bears the title
  // from the replacement block.
  EXPECT_EQ(awaiting, 2u);
  EXPECT_EQ(last_event("phase_awaiting_approval")["phase_title"], "Backend");
  // Its outcome text stays, under the new title.
  EXPECT_NE(read_text(folder() / "task.md").find("- **Phase 2: Backend** \u2014 the server answers\n"),
            std::string::npos);
}

TEST_F(AmendPhasePlan, RemovingTheOnlyPhaseLeavesTheDecisionWithoutAPhase) {
  write_task_with("implementation", std::string(kFraming) +
                                        "## Implementation Phases\n\n### Phase 1: Only\n**Scope:** all\n\n"
                                        "## Phase Outcomes\n\n- **Phase 1: Only** \u2014 done\n");
  EXPECT_EQ(call_text("korvane_amend_phase_plan", remove_at(1)),
            "Phase plan amended (remove phase 1); total_phases now 0.");
  // The field must be absent, not null, because no phase remains for the decision to refer to.
  EXPECT_FALSE(last_event("decision").contains("phase"));
}

}  // namespace
}  // namespace korvane::mcp::testing
