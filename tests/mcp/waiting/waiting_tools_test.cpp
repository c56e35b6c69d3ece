// The tools that wait on the builder: the answer reaches the agent whether the
// front end answers at once or later, the time limits end the bounded waits,
// a closed channel and a caller that went away end every wait, and nothing
// stays registered after a wait has ended on the tool's side.
#include "mcp/waiting/waiting_tools.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <thread>

#include "mcp/waiting/waiting_texts.h"
#include "waiting_fixture.h"

namespace korvane::mcp::testing {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The smallest accepted arguments of each tool, without the optional ones. Tests that need a
// variant copy a constant and change the copy.
const json kDeployApproval = {
    {"task_id", "t-1"}, {"action", "deploy"}, {"description", "ship it"}, {"risk_level", "high"}};
// Its two items are what the "2 item(s)" in the queued text below counts.
const json kProposal = {
    {"origin", "task"}, {"agent", "architect"}, {"items", json::array({{{"title", "a"}}, {{"title", "b"}}})}};
const json kDiagram = {{"source", "graph TD; A-->B"}};
// Two items wait for the builder's review; nothing was written.
const std::string kProposalQueued =
    "2 item(s) queued for builder review in korvane. The review surface is open over the builder's active view; "
    "kept items are added to the backlog when the builder commits. You don't need to wait for the outcome.";

// The default limits of ten minutes lie far beyond the 20 seconds that PendingCall waits. A test
// that uses them can therefore pass only if an answer, a closed channel or a departed caller ended
// the wait, not a time limit.
ToolTable waiting_table(WaitingLimits limits = {.proposal = 10min, .mermaid_validation = 10min}) {
  ToolTable table;
  add_waiting_tools(table, limits);
  return table;
}

// A ULID has 26 characters from an alphabet of 32: ten digits and the 26 capitals less I, L, O and
// U. Lower case is refused here.
bool is_upper_ulid(const std::string& id) {
  if (id.size() != 26) return false;
  for (char c : id)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'Z')) || c == 'I' || c == 'L' || c == 'O' ||
        c == 'U')
      return false;
  return true;
}

// The id the event of a waiting call carries.
std::string request_id_of(const std::string& event, const json& payload) {
  // The diagram event names its id "id", the other two "requestId". at() throws if the key is
  // missing, so a renamed key fails the test instead of giving an empty id.
  return event == "mcp:validate-mermaid" ? payload.at("id").get<std::string>()
                                         : payload.at("requestId").get<std::string>();
}

// Delivers the kind's answer to the request of an event through the state.
Result<void> answer_request(state::AppState& state, const std::string& event, const std::string& id) {
  // The answers match the answered_text of kinds(): the reason "fine", one item created and one
  // dismissed, and a diagram that rendered. A change here needs the same change there. The result
  // is an error when no request waits under the id.
  if (event == "mcp:approval-request") return state.resolve_pending_approval(id, {true, "fine"});
  if (event == "mcp:propose-backlog-items")
    return state.resolve_pending_proposal(id, {{"created", "bli-a-1"}, {"dismissed", std::nullopt}});
  return state.resolve_pending_mermaid_validation(id, {true, std::nullopt});
}

// One row for each kind of waiting tool: how to call it, which event it sends, and what the agent
// reads after answer_request() has answered.
struct KindCase {
  std::string tool;
  json arguments;
  std::string event;
  std::string answered_text;
};

// Builds a new list at each call, in the same order each time, so kinds()[i] names the same tool
// throughout a test.
std::vector<KindCase> kinds() {
  return {
      {"korvane_request_approval", kDeployApproval, "mcp:approval-request", "Approved: deploy \u2014 fine"},
      {"korvane_propose_backlog_items", kProposal, "mcp:propose-backlog-items",
       "Proposal resolved: 1 item(s) created (bli-a-1), 1 dismissed."},
      {"korvane_validate_mermaid_diagram", kDiagram, "mcp:validate-mermaid",
       "VALID: the diagram renders successfully. You can submit it."},
  };
}

// What a call whose caller went away answers: a proposal stays with the
// builder's review (even with no project open), the others give up.
std::string abandoned_text(const std::string& tool) {
  if (tool == "korvane_propose_backlog_items") return kProposalQueued;
  return "error: " + std::string(kWaitAbandonedText);
}

// An answer given while the event is being delivered, before the tool's emit
// has returned, is the front end's auto-approval: it must find the request.
TEST_F(WaitingTest, AnAnswerGivenDuringTheEmitReachesTheAgent) {
  auto table = waiting_table();
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.tool);
    // Stays empty until the event is delivered, which keeps "no event" apart from "event
    // delivered, answer refused".
    std::optional<Result<void>> resolved;
    // Captures this round's locals by reference, so each round installs its own function before it
    // starts the call.
    front_end_->answer_with([&](const std::string& event, const json& payload) {
      if (event == kind.event) resolved = answer_request(*state_, event, request_id_of(event, payload));
    });
    PendingCall call;
    start(table, kind.tool, kind.arguments, call);
    // start() runs the tool on this thread and the event is delivered inside the emit, so the
    // answer has already been given when start() returns.
    ASSERT_TRUE(resolved.has_value()) << "no event was delivered";
    EXPECT_TRUE(*resolved) << resolved->error();
    EXPECT_EQ(outcome_text(call.wait()), kind.answered_text);
  }
}

TEST_F(WaitingTest, AnAnswerGivenLaterFromAnotherThreadReachesTheAgent) {
  auto table = waiting_table();
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.tool);
    PendingCall call;
    start(table, kind.tool, kind.arguments, call);
    // The front end keeps the events of the whole test, so the last one of this name belongs to
    // the call just started.
    auto sent = events(kind.event);
    ASSERT_FALSE(sent.empty());
    const std::string id = request_id_of(kind.event, sent.back());
    EXPECT_TRUE(is_upper_ulid(id)) << id;
    // Nobody has answered yet, so the call has to be pending still; an early answer would mean
    // that the tool didn't wait.
    EXPECT_FALSE(call.answered());
    Result<void> resolved;
    // Joined at once: the thread writes to a local variable, which is read on the next line.
    std::thread([&] { resolved = answer_request(*state_, kind.event, id); }).join();
    EXPECT_TRUE(resolved) << resolved.error();
    EXPECT_EQ(outcome_text(call.wait()), kind.answered_text);
    // Answered once: the entry is gone.
    EXPECT_FALSE(answer_request(*state_, kind.event, id));
  }
}

TEST_F(WaitingTest, ApprovalTexts) {
  struct Case {
    bool approved;
    // A plain pointer, so a row can tell "no reason" from an empty one.
    const char* reason;  // null: none given
    std::string text;
  };
  // An approval drops the dash for a missing and for an empty reason alike. A denial tells them
  // apart: a missing reason becomes "No reason provided", while an empty one is kept and leaves
  // the text ending in the dash and a space.
  const std::vector<Case> cases = {
      {true, "looks safe", "Approved: deploy \u2014 looks safe"},
      {true, "", "Approved: deploy"},
      {true, nullptr, "Approved: deploy"},
      {false, "not now", "Denied: deploy \u2014 not now"},
      {false, nullptr, "Denied: deploy \u2014 No reason provided"},
      {false, "", "Denied: deploy \u2014 "},
  };
  auto table = waiting_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PendingCall call;
    start(table, "korvane_request_approval", kDeployApproval, call);
    const std::string id = events("mcp:approval-request").back().at("requestId");
    // The null pointer is turned into nullopt by hand, because a std::string must not be built
    // from null.
    state::ApprovalAnswer answer{c.approved, c.reason ? std::optional<std::string>(c.reason) : std::nullopt};
    ASSERT_TRUE(state_->resolve_pending_approval(id, answer));
    auto outcome = call.wait();
    ASSERT_TRUE(outcome && *outcome) << outcome_text(outcome);  // denied is no error result
    EXPECT_EQ(outcome_text(outcome), c.text);
  }
}

TEST_F(WaitingTest, EventsCarryTheCallsArguments) {
  auto table = waiting_table();
  // None of these four is answered. TearDown closes what is still waiting, and the callbacks share
  // ownership of their promise, so they may outlive these variables.
  PendingCall approval, proposal, full_proposal, diagram;
  start(table, "korvane_request_approval", kDeployApproval, approval);
  start(table, "korvane_propose_backlog_items", kProposal, proposal);
  // The same proposal with the optional fields filled in and the items replaced. The item's
  // "extra" field is unknown to the tool and must come through unchanged.
  json full = kProposal;
  full.update({{"task_id", "t-9"},
               {"chat_session_id", "c-1"},
               {"stage", "design"},
               {"reason", "found"},
               {"items", json::array({{{"title", "x"}, {"extra", 1}}})}});
  start(table, "korvane_propose_backlog_items", full, full_proposal);
  // The spaces in front and the newline at the end have to reach the window as they are: blank
  // source is recognised, but nothing is trimmed from the rest.
  start(table, "korvane_validate_mermaid_diagram", json{{"source", "  graph TD; A-->B\n"}}, diagram);

  auto approval_event = events("mcp:approval-request").at(0);
  // The id differs from run to run, so it is taken from the event itself. Comparing whole objects
  // also catches an extra or a missing key. The arguments' task_id and risk_level become taskId
  // and riskLevel, and a context that was not given is sent as an empty string.
  EXPECT_EQ(approval_event, (json{{"requestId", approval_event["requestId"]},
                                  {"taskId", "t-1"},
                                  {"action", "deploy"},
                                  {"description", "ship it"},
                                  {"riskLevel", "high"},
                                  {"context", ""}}));
  auto proposals = events("mcp:propose-backlog-items");
  ASSERT_EQ(proposals.size(), 2u);
  // Optional fields that are absent go out as null and are not left off, except for the reason,
  // which becomes an empty string.
  EXPECT_EQ(proposals[0], (json{{"requestId", proposals[0]["requestId"]},
                                {"origin", "task"},
                                {"taskId", nullptr},
                                {"chatSessionId", nullptr},
                                {"agent", "architect"},
                                {"stage", nullptr},
                                {"reason", ""},
                                {"items", kProposal["items"]}}));
  EXPECT_EQ(proposals[1]["taskId"], "t-9");
  EXPECT_EQ(proposals[1]["chatSessionId"], "c-1");
  EXPECT_EQ(proposals[1]["stage"], "design");
  EXPECT_EQ(proposals[1]["reason"], "found");
  EXPECT_EQ(proposals[1]["items"], full["items"]);
  auto diagram_event = events("mcp:validate-mermaid").at(0);
  EXPECT_EQ(diagram_event, (json{{"id", diagram_event["id"]}, {"source", "  graph TD; A-->B\n"}}));
  // Requests of different kinds get different ids as well.
  EXPECT_NE(approval_event["requestId"], proposals[0]["requestId"]);
}

TEST_F(WaitingTest, RefusedArgumentsSendNoEvent) {
  struct Case {
    std::string tool;
    json arguments;
    std::string text;
  };
  // Each variant breaks one thing in otherwise valid arguments, so the expected text can come from
  // that one check alone.
  json no_risk = kDeployApproval;
  no_risk.erase("risk_level");
  json number_action = kDeployApproval;
  number_action["action"] = 3;
  json items_object = kProposal;
  items_object["items"] = json::object();
  json items_empty = kProposal;
  items_empty["items"] = json::array();
  json items_missing = kProposal;
  items_missing.erase("items");
  json no_agent = kProposal;
  no_agent.erase("agent");
  // An argument of the wrong type counts as missing, and arguments that form an array lack every
  // name, so the first one looked for is reported. Items must be a non-empty array, with a text of
  // its own for the empty one. Blank diagram source is no error but a VALID answer, and an empty
  // "source" is still text, so it wins over a filled "diagram".
  const std::vector<Case> cases = {
      {"korvane_request_approval", no_risk, "error: Missing required argument: risk_level"},
      {"korvane_request_approval", number_action, "error: Missing required argument: action"},
      {"korvane_request_approval", json::array({"t-1"}), "error: Missing required argument: task_id"},
      {"korvane_propose_backlog_items", no_agent, "error: Missing required argument: agent"},
      {"korvane_propose_backlog_items", items_object, "error: Missing required `items` array"},
      {"korvane_propose_backlog_items", items_missing, "error: Missing required `items` array"},
      {"korvane_propose_backlog_items", items_empty,
       "error: Cannot propose an empty batch: `items` must contain at least one item"},
      {"korvane_validate_mermaid_diagram", json{{"source", 1}},
       "error: Missing required argument: provide the Mermaid diagram source as `source` (canonical) or "
       "`diagram` (accepted alias for `source`)."},
      {"korvane_validate_mermaid_diagram", json{{"source", " \n\t "}},
       "VALID: empty or whitespace-only source is treated as no diagram (no-op)."},
      {"korvane_validate_mermaid_diagram", json{{"source", ""}, {"diagram", "graph TD; A-->B"}},
       "VALID: empty or whitespace-only source is treated as no diagram (no-op)."},
  };
  auto table = waiting_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.arguments.dump());
    PendingCall call;
    start(table, c.tool, c.arguments, call);
    // The answer must be there when start() returns, which shows that these calls are settled
    // before any waiting begins.
    ASSERT_TRUE(call.answered()) << "answered at once";
    EXPECT_EQ(outcome_text(call.wait()), c.text);
  }
  // Delivers whatever is still queued first, so that an event sent but not yet delivered would be
  // seen by the check below.
  front_end_->run_pending();
  EXPECT_TRUE(front_end_->emits().empty());
}

TEST_F(WaitingTest, TheDiagramAliasIsRenderedWhenSourceIsNoText) {
  auto table = waiting_table();
  PendingCall alias, both;
  // The number 7 is no text, so "diagram" takes its place. The second call gives both as text, and
  // there "source" wins.
  start(table, "korvane_validate_mermaid_diagram", json{{"source", 7}, {"diagram", "graph LR; X-->Y"}}, alias);
  start(table, "korvane_validate_mermaid_diagram", json{{"source", "graph TD; S"}, {"diagram", "graph TD; D"}}, both);
  auto sent = events("mcp:validate-mermaid");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["source"], "graph LR; X-->Y");
  EXPECT_EQ(sent[1]["source"], "graph TD; S");
}

TEST_F(WaitingTest, DiagramVerdicts) {
  struct Case {
    bool ok;
    // As with the approval's reason, null stands for an answer without a message.
    const char* error;  // null: none given
    std::string text;
  };
  const std::string invalid =
      "error: INVALID: the Mermaid diagram failed to render. Fix the diagram and resubmit. "
      "Mermaid error: ";
  // A message that is missing or only blank is replaced by "Mermaid render failed", so the agent
  // never gets an empty explanation. A failed diagram is an error result, and outcome_text() puts
  // the "error: " in front.
  const std::vector<Case> cases = {
      {true, nullptr, "VALID: the diagram renders successfully. You can submit it."},
      {false, "Parse error on line 2", invalid + "Parse error on line 2"},
      {false, "   ", invalid + "Mermaid render failed"},
      {false, nullptr, invalid + "Mermaid render failed"},
  };
  auto table = waiting_table();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PendingCall call;
    start(table, "korvane_validate_mermaid_diagram", kDiagram, call);
    const std::string id = events("mcp:validate-mermaid").back().at("id");
    state::MermaidValidationAnswer answer{c.ok, c.error ? std::optional<std::string>(c.error) : std::nullopt};
    ASSERT_TRUE(state_->resolve_pending_mermaid_validation(id, answer));
    // The wait ends through the answer given just above; the ten minute limit plays no part.
    EXPECT_EQ(outcome_text(call.wait()), c.text);
  }
}

TEST_F(WaitingTest, ProposalOutcomeTexts) {
  auto table = waiting_table();
  struct Case {
    state::ProposalAnswer answer;
    std::string text;
  };
  // The numbers come from the outcomes in the answer and not from the two items proposed, so the
  // first row may report 2 + 1 = 3. Ids are listed in the order given. With nothing created the
  // text changes form, and the last row says "all 1 item(s)" because one of its two outcomes is
  // not counted.
  const std::vector<Case> cases = {
      {{{"created", "bli-a-1"}, {"dismissed", std::nullopt}, {"created", "bli-b-2"}},
       "Proposal resolved: 2 item(s) created (bli-a-1, bli-b-2), 1 dismissed."},
      {{{"dismissed", std::nullopt}, {"dismissed", std::nullopt}},
       "Proposal resolved: all 2 item(s) dismissed; nothing was added to the backlog."},
      // A created outcome without an id counts as neither.
      {{{"created", std::nullopt}, {"dismissed", std::nullopt}},
       "Proposal resolved: all 1 item(s) dismissed; nothing was added to the backlog."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PendingCall call;
    start(table, "korvane_propose_backlog_items", kProposal, call);
    // Each round sends one more event, and the newest carries the id of this round's request.
    const std::string id = events("mcp:propose-backlog-items").back().at("requestId");
    ASSERT_TRUE(state_->resolve_pending_proposal(id, c.answer));
    EXPECT_EQ(outcome_text(call.wait()), c.text);
  }
}

// The bounded waits end on their own and take their request out of the map,
// so the builder's late answer finds nobody waiting.
TEST_F(WaitingTest, TimeLimitsEndTheBoundedWaits) {
  // Two different limits, both short enough to run out during the test. The second one also
  // appears in the diagram's text as "1s".
  auto table = waiting_table({.proposal = 30ms, .mermaid_validation = 1s});
  PendingCall proposal, diagram;
  start(table, "korvane_propose_backlog_items", kProposal, proposal);
  start(table, "korvane_validate_mermaid_diagram", kDiagram, diagram);
  // Running out of time is no error for a proposal: the agent is told that the items are queued
  // and that it need not wait.
  EXPECT_EQ(outcome_text(proposal.wait()), kProposalQueued);
  EXPECT_EQ(outcome_text(diagram.wait()),
            "COULD-NOT-VALIDATE: no app window responded within 1s. This is not a failure \u2014 the validator "
            "could not run, so go ahead and submit your diagram.");
  const std::string proposal_id = events("mcp:propose-backlog-items").at(0).at("requestId");
  const std::string diagram_id = events("mcp:validate-mermaid").at(0).at("id");
  // The ids are read from the events after both waits have ended. An answer to either must fail,
  // with a text that names the id.
  EXPECT_EQ(state_->resolve_pending_proposal(proposal_id, {}).error(),
            "No pending proposal for request_id: " + proposal_id);
  EXPECT_EQ(state_->resolve_pending_mermaid_validation(diagram_id, {true, {}}).error(),
            "No pending mermaid validation for request_id: " + diagram_id);
}

TEST(WaitingTexts, ExactForms) {
  EXPECT_EQ(proposal_queued_text(2), kProposalQueued);
  // The reason is built from the limit, so 20s here reads "within 20s", where the test above gets
  // "within 1s" from the same function.
  auto not_validated = mermaid_validation_text({MermaidVerdict::could_not_validate, mermaid_no_window_reason(20s)});
  // A diagram that could not be validated is an ordinary result and not an error, so that the
  // agent goes on and submits it.
  ASSERT_TRUE(not_validated);
  EXPECT_EQ(not_validated->at(0).text,
            "COULD-NOT-VALIDATE: no app window responded within 20s. This is not a failure \u2014 the validator "
            "could not run, so go ahead and submit your diagram.");
}

// What each kind answers when its request's channel closes unanswered.
const std::map<std::string, std::string>& closed_texts() {
  // Keyed by tool name and read with at(), so a kind added to kinds() without a text here throws
  // instead of comparing with an empty string.
  static const std::map<std::string, std::string> texts = {
      {"korvane_request_approval", "error: Approval request was cancelled"},
      {"korvane_propose_backlog_items", "error: Proposal was cancelled"},
      {"korvane_validate_mermaid_diagram",
       "COULD-NOT-VALIDATE: the render channel closed before a result was returned. This is not a failure \u2014 "
       "the validator could not run, so go ahead and submit your diagram."},
  };
  return texts;
}

TEST_F(WaitingTest, AClosedChannelEndsEveryWait) {
  auto table = waiting_table();
  const auto& texts = closed_texts();
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.tool);
    // A second registration under the id destroys the parked sender unsent.
    front_end_->answer_with([&](const std::string& event, const json& payload) {
      const std::string id = request_id_of(event, payload);
      if (event == "mcp:approval-request") (void)state_->register_pending_approval(id);
      if (event == "mcp:propose-backlog-items") (void)state_->register_pending_proposal(id);
      if (event == "mcp:validate-mermaid") (void)state_->register_pending_mermaid_validation(id);
    });
    PendingCall call;
    start(table, kind.tool, kind.arguments, call);
    // For the approval and the proposal a closed channel is an error; for the diagram it is a
    // plain result that tells the agent to go ahead.
    EXPECT_EQ(outcome_text(call.wait()), texts.at(kind.tool));
  }
}

// The state's shutdown ends every wait still pending with its closed answer,
// refuses a new one before its event goes out, and leaves nothing holding the
// state: each call here holds it, as the server's record of a call does, so a
// sender still parked would keep it alive through its wait.
TEST_F(WaitingTest, TheStatesShutdownAnswersEveryPendingWaitAndLetsGoOfTheState) {
  auto table = waiting_table();
  // Sized once and never grown, because start() takes each call by reference.
  std::vector<PendingCall> calls(kinds().size());
  for (std::size_t i = 0; i < calls.size(); ++i)
    start(table, kinds()[i].tool, kinds()[i].arguments, calls[i], {}, state_);
  // All of them must be waiting before the shutdown, or it would have nothing to end.
  for (const auto& call : calls) EXPECT_FALSE(call.answered());

  // Called directly here; TearDown skips its own call later because the state has been released by
  // then.
  state_->close_pending_requests();
  // Each callback lets go of the state before it sets its promise. Once every wait() has returned,
  // these calls therefore hold the state no longer, which the last check depends on.
  for (std::size_t i = 0; i < calls.size(); ++i)
    EXPECT_EQ(outcome_text(calls[i].wait()), closed_texts().at(kinds()[i].tool)) << kinds()[i].tool;

  // The approval from the first part has already sent an event, so the count is compared with its
  // earlier value and not with zero.
  const std::size_t events_before = events("mcp:approval-request").size();
  PendingCall late;
  start(table, "korvane_request_approval", kDeployApproval, late);
  // Checked without waiting: the refusal has to be there when start() returns.
  ASSERT_TRUE(late.answered()) << "a wait was parked after the shutdown";
  EXPECT_EQ(outcome_text(late.wait()), "error: " + std::string(state::kPendingRequestsClosed));
  EXPECT_EQ(events("mcp:approval-request").size(), events_before);

  // A weak pointer watches the state without keeping it alive.
  std::weak_ptr<state::AppState> weak = state_;
  state_.reset();
  // The front end was built with the state and goes as well, so the fixture has given up both of
  // its own holds before the check.
  front_end_.reset();
  EXPECT_TRUE(weak.expired()) << "something still holds the state after its shutdown";
}

// A caller whose stream ended gives up at once, before any answer, and its
// request leaves the map: the builder's answer then reports nobody waiting.
TEST_F(WaitingTest, AnAbandonedCallReleasesAndUnregisters) {
  auto table = waiting_table();
  // By event and without the id, which is appended to it for the comparison.
  const std::map<std::string, std::string> no_entry = {
      {"mcp:approval-request", "No pending approval for request_id: "},
      {"mcp:propose-backlog-items", "No pending proposal for request_id: "},
      {"mcp:validate-mermaid", "No pending mermaid validation for request_id: "},
  };
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.tool);
    // A new caller in each round, since a signal once fired would end the next call immediately.
    Caller caller;
    PendingCall call;
    start(table, kind.tool, kind.arguments, call, caller);
    const std::string id = request_id_of(kind.event, events(kind.event).back());
    EXPECT_FALSE(call.answered());
    // Fired from another thread, as a stream can end while the tool waits. The thread takes its
    // own copy of the pointer to the signal.
    std::thread([signal = caller.abandoned] { signal->fire(); }).join();
    EXPECT_EQ(outcome_text(call.wait()), abandoned_text(kind.tool));
    // Asked directly after the answer arrived, so the request must have left the map before the
    // tool answered and not some time later.
    auto late = answer_request(*state_, kind.event, id);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), no_entry.at(kind.event) + id);
  }
}

TEST_F(WaitingTest, ACallerGoneBeforeTheWaitGivesUpAtOnce) {
  auto table = waiting_table();
  for (const auto& kind : kinds()) {
    SCOPED_TRACE(kind.tool);
    Caller caller;
    // The signal has fired before the tool can begin to listen, so it has to notice a state that
    // already holds, not only a change.
    caller.abandoned->fire();
    PendingCall call;
    start(table, kind.tool, kind.arguments, call, caller);
    EXPECT_EQ(outcome_text(call.wait()), abandoned_text(kind.tool));
    // The event still goes out for a caller that has left, unlike after a shutdown, and its id
    // shows that the request is not left registered.
    const std::string id = request_id_of(kind.event, events(kind.event).back());
    EXPECT_FALSE(answer_request(*state_, kind.event, id));
  }
}

// Many waits at once on a two-thread runtime: every one gets its own answer.
TEST_F(WaitingTest, ManyPendingRequestsKeepApart) {
  auto table = waiting_table();
  // Twenty times the number of worker threads, so the pending calls far outnumber the threads that
  // could serve them.
  constexpr int kCalls = 40;
  std::vector<PendingCall> calls(kCalls);
  for (int i = 0; i < kCalls; ++i) {
    json arguments = kDeployApproval;
    // A different action for each call, which appears in the answer and so exposes one that
    // reached the wrong call.
    arguments["action"] = "act-" + std::to_string(i);
    start(table, "korvane_request_approval", arguments, calls[i]);
  }
  auto sent = events("mcp:approval-request");
  // The calls were started one after another on this thread, so sent[i] is the event of calls[i];
  // the exact count makes that pairing hold.
  ASSERT_EQ(sent.size(), static_cast<std::size_t>(kCalls));
  std::vector<std::thread> answering;
  // Four threads share the requests by stride: thread 1 answers 1, 5, 9 and so on up to 37, ten
  // each. No request is answered twice, and the state gets answers from several threads at once.
  for (int part = 0; part < 4; ++part) {
    answering.emplace_back([&, part] {
      for (int i = part; i < kCalls; i += 4)
        EXPECT_TRUE(state_->resolve_pending_approval(sent[i]["requestId"].get<std::string>(), {i % 2 == 0, {}}));
    });
  }
  // The threads use the fixture and the local list by reference, so they have to end before the
  // test does.
  for (auto& thread : answering) thread.join();
  // Even numbers were approved and odd ones denied without a reason, so call 6 reads "Approved:
  // act-6" and call 7 "Denied: act-7" with the stock reason after the dash.
  for (int i = 0; i < kCalls; ++i) {
    const std::string action = "act-" + std::to_string(i);
    EXPECT_EQ(outcome_text(calls[i].wait()),
              i % 2 == 0 ? "Approved: " + action : "Denied: " + action + " \u2014 No reason provided");
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
