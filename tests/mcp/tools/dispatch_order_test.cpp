// The dispatcher's serialisation: one task's write calls one after the other,
// other tasks and the approval beside them, an abandoned wait that gives the
// lock on without running its handler, and the write count after every call.
#include <atomic>

#include "dispatch_fixture.h"

namespace korvane::mcp::testing {
namespace {

// Calls go straight to the dispatcher with no server between, and order is judged from three
// things: the answer in each future, the fixture's log of handler starts and ends, and the write
// count together with a try on the task lock. A test fills a ToolTable, moves it into a dispatcher
// and starts calls that return a future at once. Where a test needs a certain interleaving, it
// waits for a log line or a count before it goes on, so the outcome does not depend on how the
// pool schedules its threads.
class DispatchOrder : public DispatchTest {};

TEST_F(DispatchOrder, WritesOfOneTaskNeverOverlap) {
  std::atomic<int> inside{0};
  std::atomic<int> most_inside{0};
  ToolTable table;
  table["korvane_update_stage_content"].handler = [&](const platform::AppHandlePtr&, const json& arguments) {
    const int now = ++inside;
    int seen = most_inside.load();
    // Raises the maximum without a lock. A failed exchange reloads `seen`, so the loop ends when
    // this value is stored or another thread has stored one at least as high. With now = 2 and
    // seen = 0 while another thread stores 1, the exchange fails, seen becomes 1 and the 2 is
    // tried again.
    while (now > seen && !most_inside.compare_exchange_weak(seen, now)) {}
    std::this_thread::sleep_for(1ms);  // room for an unserialised second call to come in
    --inside;
    return tool_text_result("wrote " + arguments.value("tag", ""));
  };
  auto dispatcher = make_dispatcher(std::move(table));

  // All eight calls of a round are started before the first answer is awaited, so they compete for
  // the one lock.
  for (int round = 0; round < 12; ++round) {
    std::vector<std::future<ToolOutcome>> answers;
    for (int i = 0; i < 8; ++i)
      answers.push_back(
          call(dispatcher, "korvane_update_stage_content", {{"task_id", "task-one"}, {"tag", std::to_string(i)}}));
    for (int i = 0; i < 8; ++i) {
      // The bounded wait comes first because get() alone would block forever on a call that never
      // answers. Answers are matched by index, so the order in which the eight handlers ran does
      // not matter.
      ASSERT_EQ(answers[i].wait_for(kPatience), std::future_status::ready);
      EXPECT_EQ(text_of(answers[i].get()), "wrote " + std::to_string(i));
    }
  }
  // A 2 would mean that two handlers were between the increment and the decrement together, a 0
  // that none ran.
  EXPECT_EQ(most_inside.load(), 1);
  // Read straight after the last answer with no polling, so the count and the lock must both be
  // given back before that answer is delivered.
  EXPECT_EQ(write_count(), 0u);
  EXPECT_TRUE(task_lock_free("task-one"));
}

TEST_F(DispatchOrder, WritesOfDifferentTasksRunSideBySide) {
  // Each handler waits inside until the other one is inside too.
  std::mutex mutex;
  std::condition_variable changed;
  int inside = 0;
  // Waiting releases the mutex, which lets the second handler in. `inside` is never lowered, so
  // the first still finds 2 when it wakes. If the calls were serialised, the first would run out
  // of patience and answer "alone", while the second would find 2 at once and answer "together";
  // hence both answers are checked.
  auto meet = [&](const platform::AppHandlePtr&, const json&) -> ToolOutcome {
    std::unique_lock held(mutex);
    ++inside;
    changed.notify_all();
    const bool met = changed.wait_for(held, kPatience, [&] { return inside == 2; });
    return tool_text_result(met ? "together" : "alone");
  };
  ToolTable table;
  table["korvane_update_stage_content"].handler = meet;
  table["korvane_update_scope"].handler = meet;
  auto dispatcher = make_dispatcher(std::move(table));

  make_task("task-a", "scope");
  make_task("task-b", "scope");
  auto a = call(dispatcher, "korvane_update_stage_content", {{"task_id", "task-a"}}, agent_caller("scope"));
  auto b = call(dispatcher, "korvane_update_scope", {{"task_id", "task-b"}}, agent_caller("scope"));
  EXPECT_EQ(text_of(a.get()), "together");
  EXPECT_EQ(text_of(b.get()), "together");
  EXPECT_EQ(write_count(), 0u);
}

TEST_F(DispatchOrder, WaitingApprovalHoldsOnlyTheWriteCount) {
  std::mutex mutex;
  // Filled on a pool thread and polled by the test thread, so each access takes the mutex until
  // the approval is answered.
  std::optional<ToolDone> approval_answer;
  ToolTable table;
  // A waiting handler returns without an answer and keeps the callback; the call stays open until
  // someone invokes it.
  table["korvane_request_approval"].waiting = [&](WaitingToolCall, ToolDone done) {
    std::lock_guard held(mutex);
    approval_answer = std::move(done);
  };
  table["korvane_update_scope"].handler = gated_handler();
  auto dispatcher = make_dispatcher(std::move(table));

  auto approval = call(dispatcher, "korvane_request_approval", {{"task_id", "task-one"}});
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard held(mutex);
    return approval_answer.has_value();
  }));
  // A wait for the builder writes nothing and holds back no artifact commit.
  EXPECT_EQ(write_count(), 0u);
  // The scope call below writes to the same task. If the pending approval held this lock, that
  // call could not finish before the approval is given.
  EXPECT_TRUE(task_lock_free("task-one"));

  auto scope = call(dispatcher, "korvane_update_scope", {{"task_id", "task-one"}, {"tag", "scope"}});
  ASSERT_EQ(scope.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(text_of(scope.get()), "done scope");
  EXPECT_EQ(write_count(), 0u);

  {
    std::lock_guard held(mutex);
    (*approval_answer)(tool_text_result("approved"));
    // Drops the callback, and whatever it captured, only after it has been invoked.
    approval_answer.reset();
  }
  EXPECT_EQ(text_of(approval.get()), "approved");
  EXPECT_EQ(write_count(), 0u);
}

TEST_F(DispatchOrder, AbandonedLockWaitGivesTheLockOnAndNeverRunsItsHandler) {
  ToolTable table;
  table["korvane_update_stage_content"].handler = gated_handler();
  auto dispatcher = make_dispatcher(std::move(table));
  const json first{{"task_id", "task-one"}, {"tag", "first"}, {"hold", true}};

  auto holder = call(dispatcher, "korvane_update_stage_content", first);
  ASSERT_TRUE(wait_until([&] { return log_.has("start first"); }));

  Caller leaving = orchestrator_caller();
  // The call gets its own copy of `leaving`, but the signal is shared, so firing it through `gone`
  // reaches the call already waiting.
  auto gone = leaving.abandoned;
  auto abandoned =
      call(dispatcher, "korvane_update_stage_content", {{"task_id", "task-one"}, {"tag", "abandoned"}}, leaving);
  // The count reaches 2 while the first handler still sits in its gate, so a call is counted
  // before it has the lock. Waiting for it here puts the abandoned call in the queue ahead of the
  // one behind it.
  ASSERT_TRUE(wait_until([&] { return write_count() == 2; }));
  auto behind = call(dispatcher, "korvane_update_stage_content", {{"task_id", "task-one"}, {"tag", "behind"}});
  ASSERT_TRUE(wait_until([&] { return write_count() == 3; }));

  // Fired while the first call still holds the lock: the abandoned call must answer from within
  // its wait, not when its turn comes.
  gone->fire();
  ASSERT_EQ(abandoned.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(text_of(abandoned.get()), "error: Tool call abandoned: the client went away");
  EXPECT_EQ(write_count(), 2u);  // the holder and the call behind it

  gate("first")->open();
  EXPECT_EQ(text_of(holder.get()), "done first");
  ASSERT_EQ(behind.wait_for(kPatience), std::future_status::ready);
  EXPECT_EQ(text_of(behind.get()), "done behind");
  // The exact list proves two things: no line carries the tag "abandoned", and the call behind
  // started only after the first had ended.
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"start first", "end first", "start behind", "end behind"}));
  EXPECT_EQ(write_count(), 0u);
  EXPECT_TRUE(task_lock_free("task-one"));
}

TEST_F(DispatchOrder, CallOfAClientAlreadyGoneNeverRunsItsHandler) {
  ToolTable table;
  table["korvane_update_stage_content"].handler = gated_handler();
  auto dispatcher = make_dispatcher(std::move(table));
  Caller gone = orchestrator_caller();
  // Fired before the call is made and with the lock free, so the signal has to be noticed even
  // when there is nothing to wait for.
  gone.abandoned->fire();

  auto answer = call_now(dispatcher, "korvane_update_stage_content", {{"task_id", "task-one"}, {"tag", "late"}}, gone);
  EXPECT_EQ(text_of(answer), "error: Tool call abandoned: the client went away");
  EXPECT_TRUE(log_.lines().empty());
  EXPECT_EQ(write_count(), 0u);
  EXPECT_TRUE(task_lock_free("task-one"));
}

TEST_F(DispatchOrder, WriteToolsWithoutTextTaskIdTakeNoLock) {
  ToolTable table;
  table["korvane_phase_complete"].handler = [](const platform::AppHandlePtr&, const json& arguments) -> ToolOutcome {
    // The order of the checks matters: reading a missing key from a const json object is
    // undefined, so contains() must come before the subscript.
    if (!arguments.is_object() || !arguments.contains("task_id") || !arguments["task_id"].is_string())
      return fail("Missing required argument: task_id");
    return tool_text_result("completed");
  };
  table["korvane_create_task"].handler = gated_handler();
  auto dispatcher = make_dispatcher(std::move(table));

  // The lock of the task id "5" (as a text) is held meanwhile: a call that took it would hang.
  auto mutex = state_->lock_for_task("5");
  ASSERT_TRUE(mutex);
  // `held` lives to the end of the test, so the lock stays taken during every call below.
  auto held = (*mutex)->try_lock();
  ASSERT_TRUE(held);
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_phase_complete", json::object())),
            "error: Missing required argument: task_id");
  // The number 5 must not be turned into the text "5". If it were, the call would wait for the
  // lock held above and call_now would give up with "(no answer in time)".
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_phase_complete", {{"task_id", 5}})),
            "error: Missing required argument: task_id");

  auto create = call(dispatcher, "korvane_create_task", {{"title", "x"}, {"tag", "create"}, {"hold", true}});
  ASSERT_TRUE(wait_until([&] { return log_.has("start create"); }));
  EXPECT_EQ(write_count(), 1u);  // counted, though it waits for no lock
  gate("create")->open();
  EXPECT_EQ(text_of(create.get()), "done create");
  EXPECT_EQ(write_count(), 0u);
}

}  // namespace
}  // namespace korvane::mcp::testing
