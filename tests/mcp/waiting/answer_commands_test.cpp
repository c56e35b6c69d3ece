// The builder's answers through the front-end commands, end to end: a waiting
// tool call gets the answer of mcp_respond_approval, report_mermaid_validation
// or mcp_respond_proposal, a repeated or late answer finds nobody waiting, a
// proposal's kept items are written to the backlog whether or not the agent
// still waits, and an unanswered proposal writes and grooms nothing.
#include "commands/answers/answer_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "pipeline/backlog/backlog_grooming.h"
#include "pipeline/backlog/backlog_proposal.h"
#include "pipeline/backlog/backlog_store.h"
#include "commands/answers/answered_proposals.h"
#include "commands/table/command_table.h"
#include "mcp/waiting/waiting_tools.h"
#include "support/command_call.h"
#include "support/session_processes.h"
#include "support/temp_folder.h"
#include "support/text_files.h"
#include "waiting_fixture.h"
#include "support/test_services.h"

namespace korvane::mcp::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

// Plays both sides of a waiting tool call: a test starts the tool, takes the request id from the
// event sent to the front end, answers through a command and reads the outcome the agent gets.
// Approvals and diagram verdicts only wake the waiting call, so they fail once it is gone. A
// proposal's answer also writes backlog items and queues their grooming, and does so without a
// waiting call. Tool calls and commands meet in the shared state_, whose repository is the
// temporary project folder.
class AnswerCommandsTest : public WaitingTest {
 protected:
  void SetUp() override {
    WaitingTest::SetUp();
    ASSERT_TRUE(state_->set_repo_path(project_.path()));
    // Ten minutes is far longer than a test takes, so calls on this table end by an answer. Tests
    // that need a wait to run out build their own table with a limit of 30ms.
    add_waiting_tools(table_, {.proposal = 10min, .mermaid_validation = 10min});
  }

  // The arguments travel as JSON text, so a wrong type or a missing field is refused by the
  // dispatcher itself and comes back as an answer with ok false.
  support::CommandAnswer command(const std::string& name, const json& args) {
    return support::call_command(commands::dispatch_answer_command, front_end_, name, args.dump());
  }

  // Takes the last event of that name, since a test may have started the same tool before.
  // Proposal events carry the id as requestId and diagram events as id, so both keys are tried.
  // The early return keeps back() off an empty vector.
  std::string started(std::string_view tool, const json& arguments, PendingCall& call, std::string_view event) {
    start(table_, tool, arguments, call);
    auto sent = events(event);
    EXPECT_FALSE(sent.empty());
    if (sent.empty()) return {};
    return sent.back().contains("requestId") ? sent.back()["requestId"].get<std::string>()
                                             : sent.back()["id"].get<std::string>();
  }

  fs::path backlog() const { return project_.path() / ".korvane" / "backlog"; }
  // The item files of the backlog folder, sorted.
  std::vector<std::string> backlog_files() const {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error code, a backlog folder that doesn't exist yet gives an empty list instead of
    // an exception.
    for (const auto& entry : fs::directory_iterator(backlog(), ignored))
      if (entry.path().extension() == ".md") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // A failed load fails the test but returns a default item, so the checks that follow still run
  // and report their own mismatches.
  backlog::BacklogItem item(const std::string& id) const {
    auto loaded = backlog::load_backlog_item(backlog(), id);
    EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
    return loaded.value_or(backlog::BacklogItem{});
  }

  support::TempFolder project_;
  ToolTable table_;
};

const json kPushApproval = {{"task_id", "t-1"}, {"action", "push"}, {"description", "d"}, {"risk_level", "low"}};
// The blanks around both values are deliberate: the captured text must read "Captured by architect
// during task t-1", which shows that they are trimmed.
const json kProvenance = {{"agent", " architect "}, {"originDescriptor", " task t-1 "}};

TEST_F(AnswerCommandsTest, ApprovalAnsweredOnceThroughTheCommand) {
  PendingCall call;
  const std::string id = started("korvane_request_approval", kPushApproval, call, "mcp:approval-request");
  auto answered = command("mcp_respond_approval", {{"requestId", id}, {"approved", true}, {"reason", "ok"}});
  ASSERT_TRUE(answered.handled);
  EXPECT_TRUE(answered.ok) << answered.json;
  EXPECT_EQ(answered.json, "null");
  EXPECT_EQ(outcome_text(call.wait()), "Approved: push \u2014 ok");
  // The first answer used up the pending entry, so even a contradicting second one can't change
  // the outcome; it only gets an error.
  auto again = command("mcp_respond_approval", {{"requestId", id}, {"approved", false}});
  EXPECT_FALSE(again.ok);
  EXPECT_EQ(again.value(), "No pending approval for request_id: " + id);
}

TEST_F(AnswerCommandsTest, ApprovalReasonForms) {
  struct Case {
    json reason;  // null here: the key is left out
    bool leave_out;
    std::string text;
  };
  // A missing reason and a null one are the same, and a denial then gets a filler text. An
  // approval without a reason just ends after the action, as the last check of this test shows.
  const std::vector<Case> cases = {
      {nullptr, true, "Denied: push \u2014 No reason provided"},
      {nullptr, false, "Denied: push \u2014 No reason provided"},
      {"later", false, "Denied: push \u2014 later"},
  };
  for (const auto& c : cases) {
    PendingCall call;
    const std::string id = started("korvane_request_approval", kPushApproval, call, "mcp:approval-request");
    json args = {{"requestId", id}, {"approved", false}};
    if (!c.leave_out) args["reason"] = c.reason;
    EXPECT_TRUE(command("mcp_respond_approval", args).ok);
    EXPECT_EQ(outcome_text(call.wait()), c.text);
  }
  PendingCall call;
  const std::string id = started("korvane_request_approval", kPushApproval, call, "mcp:approval-request");
  // A reason of the wrong type is refused while the arguments are read, before the pending entry
  // is touched. The call therefore keeps waiting and the same id can still be answered properly.
  auto refused = command("mcp_respond_approval", {{"requestId", id}, {"approved", false}, {"reason", 3}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(
      refused.value().get<std::string>().starts_with("invalid args `reason` for command `mcp_respond_approval`"))
      << refused.json;
  EXPECT_FALSE(call.answered());
  EXPECT_TRUE(command("mcp_respond_approval", {{"requestId", id}, {"approved", true}}).ok);
  EXPECT_EQ(outcome_text(call.wait()), "Approved: push");
}

TEST_F(AnswerCommandsTest, DiagramVerdictThroughTheCommandAndTooLate) {
  PendingCall call;
  const std::string id =
      started("korvane_validate_mermaid_diagram", json{{"source", "graph TD; A"}}, call, "mcp:validate-mermaid");
  EXPECT_TRUE(command("report_mermaid_validation", {{"id", id}, {"ok", false}, {"error", "bad arrow"}}).ok);
  EXPECT_EQ(outcome_text(call.wait()),
            "error: INVALID: the Mermaid diagram failed to render. Fix the diagram and resubmit. Mermaid error: "
            "bad arrow");

  ToolTable short_table;
  add_waiting_tools(short_table, {.proposal = 10min, .mermaid_validation = 30ms});
  PendingCall late;
  start(short_table, "korvane_validate_mermaid_diagram", json{{"source", "graph TD; B"}}, late);
  // The id has to come from the event, because this call was started without the started() helper.
  const std::string late_id = events("mcp:validate-mermaid").back()["id"];
  EXPECT_TRUE(outcome_text(late.wait()).starts_with("COULD-NOT-VALIDATE: "));
  // Sent only after wait() has returned, so the request has certainly expired and the refusal
  // doesn't hang on timing.
  auto refused = command("report_mermaid_validation", {{"id", late_id}, {"ok", true}, {"error", nullptr}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value(), "No pending mermaid validation for request_id: " + late_id);
}

TEST_F(AnswerCommandsTest, TheCommandTableRoutesTheAnswers) {
  PendingCall call;
  const std::string id = started("korvane_request_approval", kPushApproval, call, "mcp:approval-request");
  // Goes through dispatch_any_command, where the other tests call dispatch_answer_command
  // directly; an answer command left out of the general routing would fail only here.
  auto answered = support::call_command(commands::dispatch_any_command, front_end_, "mcp_respond_approval",
                                        json{{"requestId", id}, {"approved", true}}.dump());
  EXPECT_TRUE(answered.handled && answered.ok) << answered.json;
  EXPECT_EQ(outcome_text(call.wait()), "Approved: push");
}

TEST_F(AnswerCommandsTest, AProposalAnsweredInTimeCreatesItemsAndTellsTheAgent) {
  PendingCall call;
  const json proposal = {{"origin", "task"},
                         {"agent", "architect"},
                         {"items", json::array({{{"title", "Cache"}}, {{"title", "Drop"}}, {{"title", "Log"}}})}};
  const std::string id = started("korvane_propose_backlog_items", proposal, call, "mcp:propose-backlog-items");
  // The builder's version of the items is what gets written, not the agent's proposal. In the
  // first item's dependsOn, "log" becomes the id created for that key, " bli-existing-9 " is
  // trimmed and kept as an id although no such item exists here, and "nonsense", the empty text
  // and the dismissed "drop" fall away. The first item refers forward to the third, so
  // dependencies can be settled only once the ids of all kept items are known. The third also
  // names itself, and that entry is dropped.
  const json items = json::array({
      {{"keep", true},
       {"title", "  Cache the listing  "},
       {"type", " Bug "},
       {"size", " M "},
       {"epic", "  "},
       {"module", " store "},
       {"labels", {"perf", " x "}},
       {"reason", " slow "},
       {"description", " it is slow "},
       {"key", "cache"},
       {"dependsOn", {"log", " bli-existing-9 ", "nonsense", "", "drop"}}},
      {{"keep", false}, {"title", "Drop"}, {"key", "drop"}},
      {{"keep", true}, {"title", "Log misses"}, {"type", "feature"}, {"key", "log"}, {"dependsOn", {"cache", "log"}}},
  });
  auto answered = command("mcp_respond_proposal", {{"requestId", id}, {"provenance", kProvenance}, {"items", items}});
  ASSERT_TRUE(answered.ok) << answered.json;
  auto created = answered.value();
  ASSERT_EQ(created.size(), 2u);
  const std::string cache_id = created[0]["id"], log_id = created[1]["id"];
  // An id is "bli-", the title in lower case with hyphens, and a running number. The dismissed
  // item takes no number, so the third item of the answer gets 2.
  EXPECT_EQ(cache_id, "bli-cache-the-listing-1");
  EXPECT_EQ(log_id, "bli-log-misses-2");
  EXPECT_EQ(outcome_text(call.wait()),
            "Proposal resolved: 2 item(s) created (" + cache_id + ", " + log_id + "), 1 dismissed.");

  // Title, type, size and module are trimmed, and type and size also lowercased. A blank epic
  // counts as none, while labels stay exactly as sent, blanks included.
  auto cache = item(cache_id);
  EXPECT_EQ(cache.title, "Cache the listing");
  EXPECT_EQ(cache.type, "bug");
  EXPECT_EQ(cache.size, "m");
  EXPECT_EQ(cache.epic, std::nullopt);
  EXPECT_EQ(cache.module, "store");
  EXPECT_EQ(cache.labels, (std::vector<std::string>{"perf", " x "}));
  // Built from agent, origin, reason and description: the reason follows a colon and the
  // description a blank line. Without them the text ends after the origin, as the second item
  // shows.
  EXPECT_EQ(cache.raw_text, "Captured by architect during task t-1: slow\n\nit is slow");
  EXPECT_EQ(cache.grooming_status, "pending");
  EXPECT_EQ(cache.depends_on, (std::vector<std::string>{log_id, "bli-existing-9"}));
  auto log = item(log_id);
  // "feature" was sent, but a type that isn't accepted falls back to "task" without an error. An
  // unknown size, in contrast, makes the whole answer fail.
  EXPECT_EQ(log.type, "task");
  EXPECT_EQ(log.raw_text, "Captured by architect during task t-1");
  EXPECT_EQ(log.depends_on, (std::vector<std::string>{cache_id}));
  EXPECT_EQ(created[0]["dependsOn"], json({log_id, "bli-existing-9"}));
  // One event covers the whole answer, however many items it created.
  EXPECT_EQ(events("korvane:backlog-changed").size(), 1u);
}

// Grooming launches agents, so the answer queues it only once the proposal
// ledger and the memory of answers are free again: a second answer racing in
// from another thread gets through while the first one's grooming is queued.
struct GroomingProbe {
  // Static because the grooming service is replaced by a plain function, which has no object to
  // keep its findings in.
  static inline std::vector<std::string> queued;
  static inline state::AppState* state = nullptr;
  static inline bool locks_free = true;
  // Runs in place of the real enqueue and tries the answer memory from a second thread while the
  // caller stands still in here. If the caller still held the locks, that thread couldn't finish
  // until this function returned.
  static void enqueue(const platform::AppHandlePtr&, std::string_view item_id) {
    queued.emplace_back(item_id);
    // Shared ownership, because the detached thread may still be blocked, and write the flag
    // later, when this function has given up and returned.
    auto through = std::make_shared<std::atomic<bool>>(false);
    // Detached, not joined: joining a thread that waits for the caller's own locks would hang the
    // test instead of failing it.
    std::thread([through, probed = state] {
      (void)commands::answered_proposals(*probed).answer_once("lock-probe", [] {
        return Result<std::pair<std::string, bool>>(std::pair{std::string(), false});
      });
      through->store(true);
    }).detach();
    // Five seconds bound the wait; after that the probe reports the locks as held and lets the
    // answer go on.
    if (!support::eventually([&] { return through->load(); }, 5s)) locks_free = false;
  }
};

TEST_F(AnswerCommandsTest, TheAnswersGroomingIsQueuedOnlyOnceItsLocksAreLetGo) {
  GroomingProbe::queued.clear();
  GroomingProbe::state = state_.get();
  support::change_services(
      *state_, [](app_services::Services& services) { services.grooming.enqueue = &GroomingProbe::enqueue; });
  PendingCall call;
  const std::string id = started("korvane_propose_backlog_items",
                                 {{"origin", "task"},
                                  {"task_id", "t-1"},
                                  {"stage", "design"},
                                  {"agent", "architect"},
                                  {"items", json::array({{{"title", "Probe the locks"}}})}},
                                 call, "mcp:propose-backlog-items");
  const json items = json::array({{{"keep", true}, {"title", "Probe the locks"}}});
  auto answered = command("mcp_respond_proposal", {{"requestId", id}, {"provenance", kProvenance}, {"items", items}});
  // Put back before the first ASSERT, which would leave the test early and skip it.
  support::change_services(*state_, [](app_services::Services& services) { services.grooming = {}; });
  ASSERT_TRUE(answered.ok) << answered.json;
  (void)call.wait();
  ASSERT_EQ(answered.value().size(), 1u);
  // Read without waiting: the item has been queued by the time the command returns.
  EXPECT_EQ(GroomingProbe::queued, std::vector<std::string>{answered.value()[0]["id"].get<std::string>()});
  EXPECT_TRUE(GroomingProbe::locks_free) << "grooming was queued under the answer's locks";
}

// Records which items were queued for grooming, for the tests that must see
// none queued before the builder saves.
struct GroomingLog {
  // Outlives a single test, so each test that installs this log clears it first.
  static inline std::vector<std::string> queued;
  static void enqueue(const platform::AppHandlePtr&, std::string_view item_id) { queued.emplace_back(item_id); }
};

// The second item has no title, yet it counts towards the three that are reported as queued for
// review. The agent's side spells the key depends_on, the builder's answer dependsOn.
const json kUnansweredProposal = {
    {"origin", "chat"},
    {"chat_session_id", "c-1"},
    {"agent", "chat agent"},
    {"items", json::array({{{"title", "Cache the listing"}, {"key", "cache"}, {"depends_on", {"log"}}},
                           {{"description", "no title at all"}},
                           {{"title", "Log misses"}, {"key", "log"}}})}};

// A wait that ends without the builder's answer, by its time limit or because
// the agent's session went away, leaves the proposal to the review surface:
// no backlog file, no commit, no change event, no groomer; the agent is told
// its items wait for the builder.
TEST_F(AnswerCommandsTest, AnUnansweredProposalWritesAndGroomsNothing) {
  GroomingLog::queued.clear();
  support::change_services(*state_,
                           [](app_services::Services& services) { services.grooming.enqueue = &GroomingLog::enqueue; });
  struct Case {
    std::string name;
    std::chrono::milliseconds limit;
    bool session_gone;
  };
  // The second row keeps the ten minute limit, so only the abandoned session can end its wait
  // within the test's time.
  const std::vector<Case> cases = {{"time limit", 30ms, false}, {"session gone", 10min, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolTable table;
    add_waiting_tools(table, {.proposal = c.limit, .mermaid_validation = 10min});
    Caller caller;
    PendingCall call;
    start(table, "korvane_propose_backlog_items", kUnansweredProposal, call, caller);
    const std::string id = events("mcp:propose-backlog-items").back()["requestId"];
    // Fired from another thread, as the call's own thread is the one waiting. The join makes sure
    // the signal is out before the outcome is read.
    if (c.session_gone) std::thread([signal = caller.abandoned] { signal->fire(); }).join();

    EXPECT_EQ(outcome_text(call.wait()),
              "3 item(s) queued for builder review in korvane. The review surface is open over the builder's active "
              "view; kept items are added to the backlog when the builder commits. You don't need to wait for the "
              "outcome.");
    EXPECT_FALSE(fs::exists(backlog()));
    EXPECT_TRUE(events("korvane:backlog-changed").empty());
    // The ended wait must also have removed its pending entry, otherwise a later answer would be
    // handed to a call that is no longer there.
    EXPECT_EQ(state_->resolve_pending_proposal(id, {}).error(), "No pending proposal for request_id: " + id);
  }
  EXPECT_TRUE(GroomingLog::queued.empty());
  support::change_services(*state_, [](app_services::Services& services) { services.grooming = {}; });
}

// The builder's save after the wait ended writes what the builder kept, with
// the builder's edits and grooms those items only; that nobody waits any more
// is only noted. A repeat of the same save writes nothing more.
TEST_F(AnswerCommandsTest, TheBuildersSaveAfterTheWaitAddsWhatWasKept) {
  GroomingLog::queued.clear();
  support::change_services(*state_,
                           [](app_services::Services& services) { services.grooming.enqueue = &GroomingLog::enqueue; });
  ToolTable short_table;
  add_waiting_tools(short_table, {.proposal = 30ms, .mermaid_validation = 10min});
  PendingCall call;
  start(short_table, "korvane_propose_backlog_items", kUnansweredProposal, call);
  const std::string id = events("mcp:propose-backlog-items").back()["requestId"];
  ASSERT_TRUE(outcome_text(call.wait()).starts_with("3 item(s) queued for builder review"));
  ASSERT_FALSE(fs::exists(backlog()));

  // The title of the third item is edited but its key stays "log", so the first item's dependency
  // still resolves, now to bli-log-cache-misses-2. A dismissed item needs nothing but keep.
  const json decisions = json::array(
      {{{"keep", true}, {"title", "Cache the listing"}, {"size", "s"}, {"key", "cache"}, {"dependsOn", {"log"}}},
       {{"keep", false}},
       {{"keep", true}, {"title", "Log cache misses"}, {"key", "log"}}});
  ::testing::internal::CaptureStderr();
  auto answered =
      command("mcp_respond_proposal", {{"requestId", id}, {"provenance", kProvenance}, {"items", decisions}});
  const std::string stderr_text = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(answered.ok) << answered.json;
  ASSERT_EQ(answered.value().size(), 2u);
  EXPECT_EQ(backlog_files(), (std::vector<std::string>{"bli-cache-the-listing-1.md", "bli-log-cache-misses-2.md"}));
  auto cache = item("bli-cache-the-listing-1");
  EXPECT_EQ(cache.size, "s");
  EXPECT_EQ(cache.grooming_status, "pending");
  EXPECT_EQ(cache.depends_on, (std::vector<std::string>{"bli-log-cache-misses-2"}));
  EXPECT_EQ(GroomingLog::queued, (std::vector<std::string>{"bli-cache-the-listing-1", "bli-log-cache-misses-2"}));
  // That nobody waits any more goes to stderr only; the command still succeeds and returns the
  // created items.
  EXPECT_NE(stderr_text.find("could not resolve " + id + ": No pending proposal"), std::string::npos) << stderr_text;
  EXPECT_EQ(events("korvane:backlog-changed").size(), 1u);

  // Sends the same request id and decisions again. The first answer is remembered under that id,
  // so the command succeeds without new files or a second round of grooming, which a repeated
  // click would otherwise cause.
  auto again = command("mcp_respond_proposal", {{"requestId", id}, {"provenance", kProvenance}, {"items", decisions}});
  ASSERT_TRUE(again.ok) << again.json;
  EXPECT_EQ(backlog_files(), (std::vector<std::string>{"bli-cache-the-listing-1.md", "bli-log-cache-misses-2.md"}));
  EXPECT_EQ(GroomingLog::queued.size(), 2u);
  support::change_services(*state_, [](app_services::Services& services) { services.grooming = {}; });
}

TEST_F(AnswerCommandsTest, ProposalAnswersThatCreateNothingOrFail) {
  // No call ever waited under this id, which is no error for a proposal. With nothing kept, even
  // the backlog folder isn't created.
  auto dismissed = command("mcp_respond_proposal",
                           {{"requestId", "UNKNOWN"}, {"provenance", kProvenance}, {"items", {{{"keep", false}}}}});
  ASSERT_TRUE(dismissed.ok) << dismissed.json;
  EXPECT_EQ(dismissed.value(), json::array());
  EXPECT_FALSE(fs::exists(backlog()));
  EXPECT_TRUE(events("korvane:backlog-changed").empty());

  struct Case {
    json items;
    std::string error;
  };
  // Items are written in order and nothing is rolled back: in the first row "First" is already on
  // disk when the blank title fails. The size error quotes the value as it was sent.
  const std::vector<Case> cases = {
      {json::array({{{"keep", true}, {"title", "First"}}, {{"keep", true}, {"title", "  "}}}),
       "Backlog item title cannot be empty"},
      {json::array({{{"keep", true}, {"title", "Sized"}, {"size", "Medium"}}}),
       "Invalid backlog item size `Medium`. Must be one of: xs, s, m, l, xl"},
  };
  for (const auto& c : cases) {
    auto refused =
        command("mcp_respond_proposal", {{"requestId", "UNKNOWN"}, {"provenance", kProvenance}, {"items", c.items}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.value(), c.error);
  }
  // The item written before the blank title stays, with no event.
  EXPECT_TRUE(fs::exists(backlog() / "bli-first-1.md"));
  // The change event belongs to an answer that succeeds as a whole, so a partial write stays
  // unannounced.
  EXPECT_TRUE(events("korvane:backlog-changed").empty());

  // keep has no default: leaving it out is refused rather than taken as a dismissal, so an item
  // can't be lost through an incomplete answer.
  auto no_keep = command("mcp_respond_proposal",
                         {{"requestId", "UNKNOWN"}, {"provenance", kProvenance}, {"items", {{{"title", "x"}}}}});
  EXPECT_FALSE(no_keep.ok);
  EXPECT_NE(no_keep.value().get<std::string>().find("missing field `keep`"), std::string::npos) << no_keep.json;
}

}  // namespace
}  // namespace korvane::mcp::testing
