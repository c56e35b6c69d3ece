// Grooming runs with the stand-in groomer against the application's own tools:
// an item created through the command is groomed and then promoted; agents
// that end without completing leave their item failed, and a re-groom starts
// a new one; the command line the groomer gets; launches refused for want of a
// slot or a registration put the item back to wait.
#include <gmock/gmock.h>

#include "grooming_fixture.h"
#include "store/pty_manager/pty_manager.h"

namespace korvane::backlog_grooming::testing {
namespace {

using ::testing::HasSubstr;

// The script plays four tool calls and then exits, so the item is completed by the agent's own
// calls and the monitor only releases the slot. The assertions follow the stored item, the agent's
// recorded tool results, the change events and lastly the promotion.
TEST_F(GroomingTest, ACreatedItemIsGroomedByItsAgentAndCanThenBePromoted) {
  make_repository();
  serve_real_tools();
  // Blank lines at both ends let the context answer further down show that the facts are trimmed.
  support::write_text(root_ / ".korvane" / "memory" / "project-facts.md",
                      "\n# Project Facts\n\n## Tech Stack\n\n- settings screen in src/settings\n\n");
  // The script has to name the item before it exists, so the id is predicted: the first three
  // words of the paste in lower case, then 1 for the first item of a fresh project. The assertion
  // on `create` checks the prediction.
  const std::string id = "bli-add-a-dark-1";
  // The outer array holds one entry per launch and the inner one the steps of that launch. It is
  // written before `create`, which is what launches the groomer.
  groomer_runs(json::array({json::array({
      tool("korvane_get_backlog_context", {{"grooming_id", id}}),
      tool("korvane_list_backlog_candidates"),
      tool("korvane_update_backlog_item", {{"item_id", id},
                                           {"title", "Add a dark mode toggle"},
                                           {"type", "improvement"},
                                           {"epic", "theming"},
                                           {"module", "settings"},
                                           {"size", "S"},
                                           {"labels", {"ui"}},
                                           {"duplicate_of", nullptr}}),
      tool("korvane_complete_grooming", {{"item_id", id}, {"summary", "Titled, typed and sized the dark mode idea."}}),
      exit_with(0),
  })}));

  ASSERT_EQ(create("Add a dark mode toggle to settings"), id);
  ASSERT_TRUE(settles_as(id, "completed")) << grooming_log();
  // "completed" is stored by a tool call while the agent still has its exit step to play. Waiting
  // for the session and its slot to go as well means that the agent's record is read after its
  // last step.
  ASSERT_TRUE(support::eventually([&] { return running() == 0 && live_groomers().empty(); }))
      << "the monitor gave the slot back";

  const backlog::BacklogItem groomed = item(id);
  EXPECT_EQ(groomed.title, "Add a dark mode toggle");
  EXPECT_EQ(groomed.type, "improvement");
  EXPECT_EQ(groomed.epic, "theming");
  EXPECT_EQ(groomed.module, "settings");
  // The script sends "S"; the size is stored in lower case.
  EXPECT_EQ(groomed.size, "s");
  EXPECT_EQ(groomed.labels, std::vector<std::string>{"ui"});
  EXPECT_TRUE(groomed.groomed_at);
  EXPECT_FALSE(groomed.grooming_error);
  // The update in between adds no event of its own; just the start and the completion are kept in
  // the history.
  EXPECT_EQ(event_types(groomed), (std::vector<std::string>{"grooming_started", "grooming_completed"}));
  EXPECT_EQ(groomed.events.back().summary, "Titled, typed and sized the dark mode idea.");

  // The context tool answered the paste as stored and the trimmed project facts.
  const json results = record()["toolResults"];
  // One result for each tool step, in script order, so index 0 is the context answer; the exit
  // step yields none.
  ASSERT_EQ(results.size(), 4u) << results.dump(2);
  EXPECT_EQ(results[0]["result"]["content"][0]["text"],
            "## Raw paste from the builder (verbatim)\n---\nAdd a dark mode toggle to settings\n---\n\n"
            "## Project facts\n\nUse this to pick a `module` that matches the codebase:\n\n"
            "# Project Facts\n\n## Tech Stack\n\n- settings screen in src/settings");
  for (const auto& result : results) EXPECT_FALSE(result["result"].value("isError", false)) << result.dump(2);
  // Create, the running mark, the update and the completion; the monitor only kicked.
  EXPECT_EQ(emitted("korvane:backlog-changed").size(), 4u);

  auto promoted = call("promote_backlog_item", {{"itemId", id}});
  ASSERT_TRUE(promoted.ok) << promoted.json;
  EXPECT_EQ(promoted.value()["title"], "Add a dark mode toggle");
  // The item stays in the backlog after promotion and carries the new task's id. A resumption
  // passes over items that have this field set, even pending ones.
  EXPECT_EQ(item(id).promoted_task_id, promoted.value()["id"].get<std::string>());
}

// Each case settles before the next item is created. That keeps the runs matched to their cases,
// since runs are handed out in launch order, and it gives the ids their endings 1, 2 and 3.
TEST_F(GroomingTest, AnAgentThatEndsWithoutCompletingLeavesItsItemFailed) {
  serve_real_tools();
  struct Case {
    const char* what;
    const char* raw_text;
    const char* id;
    json steps;
    const char* title;  // as the item ends up
  };
  // The first agent changes the title and then exits with 0, which still counts as failed because
  // grooming was never completed. The other two never touch the item, so their titles remain the
  // raw text.
  const Case cases[] = {
      {"exits after its update", "Login form loses focus", "bli-login-form-loses-1",
       json::array({tool("korvane_get_backlog_context", {{"grooming_id", "bli-login-form-loses-1"}}),
                    tool("korvane_update_backlog_item",
                         {{"item_id", "bli-login-form-loses-1"}, {"title", "Keep focus in the login form"}}),
                    exit_with(0)}),
       "Keep focus in the login form"},
      {"crashes", "Crash case", "bli-crash-case-2", json::array({{{"signal", "SIGSEGV"}}}), "Crash case"},
      {"exits at once with an error", "Quick exit", "bli-quick-exit-3", json::array({exit_with(3)}), "Quick exit"},
  };
  // Launches one to three play the cases and the fourth plays the re-groom, so the order of these
  // pushes matters.
  json runs = json::array();
  for (const auto& c : cases) runs.push_back(c.steps);
  // The re-groom below.
  runs.push_back(json::array(
      {tool("korvane_complete_grooming", {{"item_id", "bli-crash-case-2"}, {"summary", "Kept."}}), exit_with(0)}));
  groomer_runs(runs);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(create(c.raw_text), c.id);
    ASSERT_TRUE(settles_as(c.id, "failed")) << grooming_log();
    const backlog::BacklogItem failed = item(c.id);
    // Fields written before the agent ended are kept; failing does not roll the update back.
    EXPECT_EQ(failed.title, c.title);
    // The same text is stored for a clean exit, a signal and exit code 3.
    EXPECT_EQ(failed.grooming_error, std::string(kGroomerExitedText));
    EXPECT_FALSE(failed.groomed_at);
    EXPECT_EQ(event_types(failed), (std::vector<std::string>{"grooming_started", "grooming_failed"}));
    EXPECT_EQ(failed.events.back().error, std::string(kGroomerExitedText));
    EXPECT_TRUE(support::eventually([&] { return running() == 0; }));
  }

  // Re-grooming a failed item queues a new agent for it.
  auto regroomed = call("regroom_backlog_item", {{"itemId", "bli-crash-case-2"}});
  ASSERT_TRUE(regroomed.ok) << regroomed.json;
  ASSERT_TRUE(settles_as("bli-crash-case-2", "completed")) << grooming_log();
  // A re-groom appends to the history, so the first failed attempt remains visible before the
  // second start.
  EXPECT_EQ(
      event_types(item("bli-crash-case-2")),
      (std::vector<std::string>{"grooming_started", "grooming_failed", "grooming_started", "grooming_completed"}));
}

// The groomer waits forever so that its session is still registered while the test looks it up.
TEST_F(GroomingTest, TheGroomerRunsInPrintModeWithTheFixedPromptAndOnlyKorvanesTools) {
  serve_real_tools();
  groomer_runs(json::array({json::array({wait_forever()})}));
  const std::string id = create("Check the command line");
  ASSERT_EQ(id, "bli-check-the-command-1");
  ASSERT_TRUE(groomers_become(1));
  {
    // `live_groomers` locks the manager itself, so the id is fetched before the lock is taken
    // here. The block then releases that lock before `end_groomer` needs it.
    const std::string session_id = live_groomers().at(id);
    auto manager = state_->pty_manager.lock();
    auto session = manager->get_session(session_id);
    ASSERT_TRUE(session);
    // `live_groomers` cuts the "backlog-groomer-" prefix off this task id to recover the item id.
    EXPECT_EQ((*session)->task_id(), "backlog-groomer-bli-check-the-command-1");
    EXPECT_EQ((*session)->stage(), "backlog-groomer");
  }

  const auto args = argv();
  ASSERT_GE(args.size(), 4u);
  EXPECT_EQ(args.at(0), "-p");
  // The whole prompt is compared. The item id is its variable part and appears twice; the paste
  // itself is absent, because the agent fetches it through the context tool.
  EXPECT_EQ(
      args.at(3),
      "Groom backlog item `bli-check-the-command-1`.\n\n"
      "## Load Your Working Context First\n\n"
      "The raw paste from the builder and the project facts for this item are delivered through a tool call. "
      "Before grooming, call the `korvane_get_backlog_context` tool with `grooming_id=\"bli-check-the-command-1\"` "
      "and read the result in full.\n\n"
      "Make this call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate "
      "the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a helper to load "
      "context stalls the session on an unloaded tool schema and forces the builder to restart.\n\n"
      "Follow the instructions in your system prompt: discover existing taxonomy via "
      "korvane_list_backlog_candidates, then call korvane_update_backlog_item once with the cleaned fields, then "
      "korvane_complete_grooming once. Apart from korvane_get_backlog_context, do not call any other tools.");
  EXPECT_EQ(option(args, "--permission-mode"), "bypassPermissions");
  EXPECT_EQ(option(args, "--max-turns"), "12");
  // Permission prompts are bypassed, so this list is what withholds the built-in tools. It is
  // compared as one string, order included.
  EXPECT_EQ(option(args, "--disallowedTools"),
            "Bash,Edit,MultiEdit,Write,NotebookEdit,Read,Glob,Grep,WebFetch,WebSearch,Task,Agent");
  EXPECT_EQ(option(args, "--model"), "sonnet");
  EXPECT_EQ(option(args, "--effort"), "medium");
  EXPECT_TRUE(has(args, "--exclude-dynamic-system-prompt-sections"));
  EXPECT_TRUE(record().contains("mcpConfig")) << "the agent reaches korvane's tools";
  EXPECT_EQ(fs::path(record()["cwd"].get<std::string>()), root_);

  end_groomer(id);
  EXPECT_TRUE(settles_as(id, "failed"));
}

// No free agent slot: the item goes back to "pending" and to the front of the
// queue, and only the next push moves the queue again.
TEST_F(GroomingTest, ALaunchWithoutAFreeAgentSlotPutsTheItemBackToWait) {
  groomer_runs(json::array({json::array({wait_forever()})}));
  // With a cap of 1, the chat session added next takes the only slot, so the launch is refused
  // before an agent is spawned.
  set_session_cap(1);
  add_session("other-agent", "chat", "chat-1");
  const std::string id = create("Busy slots idea");
  ASSERT_EQ(id, "bli-busy-slots-idea-1");

  // Read without waiting: the launch is tried and undone before `create` returns.
  const backlog::BacklogItem waiting = item(id);
  EXPECT_EQ(waiting.grooming_status, "pending");
  // The start event was written with the running mark and stays after the item goes back;
  // returning to "pending" adds no event.
  EXPECT_EQ(event_types(waiting), std::vector<std::string>{"grooming_started"});
  EXPECT_EQ(queued(), std::vector<std::string>{id});
  EXPECT_EQ(running(), 0u);
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer] spawn failed for bli-busy-slots-idea-1: All agent slots "
                                        "busy (1/1). Capture saved; grooming queued.\n"));
  // Create, "running", back to "pending".
  EXPECT_EQ(emitted("korvane:backlog-changed").size(), 3u);

  state_->pty_manager.lock()->remove_session("other-agent");
  EXPECT_TRUE(live_groomers().empty()) << "nothing retries on its own";
  set_session_cap(3);
  const std::string next = create("Next idea");
  // One push drains the queue as far as slots allow: the waiting item and the new one both fit
  // under the cap of 3.
  ASSERT_TRUE(groomers_become(2));
  EXPECT_TRUE(live_groomers().contains(id) && live_groomers().contains(next));
  EXPECT_TRUE(queued().empty());
}

// A spawned agent the terminal manager will not take is killed at once; like
// any other failed spawn its item goes back to "pending" at the front of the
// queue, and its slot is not held.
TEST_F(GroomingTest, ASessionThatCannotBeRegisteredPutsTheItemBackToWait) {
  groomer_runs(json::array({json::array({wait_forever()})}));
  *state_->pty_manager.lock() = pty::PtyManager(1);
  // Added after the manager is replaced, so that it fills the single place of the new one. The
  // session cap is not lowered here, so the refusal comes from registration, as the different log
  // text shows.
  add_session("other-agent", "chat", "chat-1");
  const std::string id = create("Registration refused");

  const backlog::BacklogItem waiting = item(id);
  EXPECT_EQ(waiting.grooming_status, "pending");
  // A refused launch is not a grooming failure, so no error is stored, unlike for an agent that
  // ran and ended.
  EXPECT_FALSE(waiting.grooming_error);
  EXPECT_EQ(event_types(waiting), std::vector<std::string>{"grooming_started"});
  EXPECT_EQ(running(), 0u);
  EXPECT_EQ(queued(), std::vector<std::string>{id}) << "back at the front, for the next push";
  EXPECT_THAT(grooming_log(), HasSubstr("[backlog groomer] spawn failed for " + id +
                                        ": Concurrency limit reached: 1/1 PTY sessions active\n"));
  EXPECT_TRUE(live_groomers().empty());

  // Once the manager has room, the next push launches the waiting item first.
  state_->pty_manager.lock()->remove_session("other-agent");
  const std::string next = create("Next idea");
  ASSERT_TRUE(support::eventually([&] { return live_groomers().contains(id); })) << grooming_log();
  // The push tries the waiting item first and it takes the one place; the new item is then refused
  // and returns to the queue.
  EXPECT_EQ(queued(), std::vector<std::string>{next}) << "the manager holds one session";
}

}  // namespace
}  // namespace korvane::backlog_grooming::testing
