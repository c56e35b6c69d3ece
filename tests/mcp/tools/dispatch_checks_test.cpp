// What the dispatcher answers before or instead of a handler: unknown and
// unbuilt tools, the context-tool rule, the stage guard, the refusals of an
// agent's own token; and that each way out gives the lock and the count back.
#include <stdexcept>

#include "dispatch_fixture.h"

namespace korvane::mcp::testing {
namespace {

// One call and the text it is answered with ("error: " before an error's).
struct CallCase {
  // Shown by SCOPED_TRACE when a row fails, since the rows share one EXPECT line.
  const char* what;
  std::string tool;
  json arguments;
  Caller caller;
  std::string answer;
};

// The handlers are stubs with a fixed answer, so in these tests a text other than "ran" and the
// tool's name comes from the dispatcher itself. log_ shows whether a handler was reached at all.
class DispatchChecks : public DispatchTest {
 protected:
  // Every handler answers "ran <tool>" and logs its tool's name.
  std::shared_ptr<AppDispatcher> logging_dispatcher(const std::vector<std::string>& tools) {
    ToolTable table;
    // Each handler captures its own copy of the tool's name, because the loop variable is gone by
    // the time the handler runs. It also captures the test object, which therefore has to outlive
    // the dispatcher's calls.
    for (const auto& tool : tools)
      table[tool].handler = [this, tool](const platform::AppHandlePtr&, const json&) {
        log_.add(tool);
        return tool_text_result("ran " + tool);
      };
    // Just the named tools get a row. Another name is answered with "Tool not implemented", even
    // when it is a real tool.
    return make_dispatcher(std::move(table));
  }
};

TEST_F(DispatchChecks, NamesAreMatchedWholeAndWithLetterCase) {
  auto dispatcher = logging_dispatcher({"korvane_list_tasks"});
  struct Case {
    std::string name;
    std::string answer;
  };
  // The near misses differ from a real name by one capital letter or a trailing space, and neither
  // is trimmed or folded. The refusal repeats the name exactly as sent, so the empty name leaves
  // nothing after the colon.
  const std::vector<Case> cases = {
      {"korvane_list_tasks", "ran korvane_list_tasks"},
      {"korvane_Approve", "error: Tool not implemented: korvane_Approve"},
      {"korvane_approve ", "error: Tool not implemented: korvane_approve "},
      {"Korvane_list_tasks", "error: Tool not implemented: Korvane_list_tasks"},
      {"", "error: Tool not implemented: "},
      {"echo", "error: Tool not implemented: echo"},
      // Catalogued, but without a row in this dispatcher's table.
      {"korvane_approve", "error: Tool not implemented: korvane_approve"},
      {"korvane_get_stage_context", "error: Tool not implemented: korvane_get_stage_context"},
  };
  for (const auto& c : cases) {
    // The quotes keep an empty name or a trailing space visible in a failure message.
    SCOPED_TRACE("'" + c.name + "'");
    EXPECT_EQ(text_of(call_now(dispatcher, c.name, {{"task_id", "task-one"}})), c.answer);
  }
  // The calls name task-one in their arguments, so a refusal that kept the task's lock or left the
  // count raised would show here.
  EXPECT_EQ(write_count(), 0u);
  EXPECT_TRUE(task_lock_free("task-one"));
}

TEST_F(DispatchChecks, AgentsCallOnlyTheirStagesContextTool) {
  // Every tool called below has a row, so a refusal comes from the context-tool rule and not from
  // a missing handler.
  auto dispatcher = logging_dispatcher(
      {"korvane_get_review_context", "korvane_get_stage_context", "korvane_get_epic_context", "korvane_list_tasks"});
  // The text starts with the quote that closes the stage name: "a 'scope" followed by this gives
  // "a 'scope' session".
  const std::string kEnd = "' session. Each agent may only call the context tool mapped to its own stage.";
  struct Case {
    const char* what;
    std::string tool;
    Caller caller;
    std::string answer;
  };
  // The rule concerns agents and the context tools tied to a stage. An implementation agent may
  // call the stage context and a review-run agent the review context, while a caller that is no
  // agent passes whatever the tool. A session without a stage is shown as "(none)" and is refused
  // a tied tool, yet it may still read the epic context.
  const std::vector<Case> cases = {
      {"foreign context tool", "korvane_get_review_context", agent_caller("scope"),
       "error: Context-tool access denied: 'korvane_get_review_context' is not available to a 'scope" + kEnd},
      {"no stage", "korvane_get_stage_context", agent_caller(std::nullopt),
       "error: Context-tool access denied: 'korvane_get_stage_context' is not available to a '(none)" + kEnd},
      {"stage word in other case", "korvane_get_stage_context", agent_caller("Scope"),
       "error: Context-tool access denied: 'korvane_get_stage_context' is not available to a 'Scope" + kEnd},
      {"own context tool", "korvane_get_stage_context", agent_caller("implementation"),
       "ran korvane_get_stage_context"},
      {"review run", "korvane_get_review_context", agent_caller("review-run"), "ran korvane_get_review_context"},
      {"not an agent", "korvane_get_review_context", orchestrator_caller(), "ran korvane_get_review_context"},
      {"epic context is open to all", "korvane_get_epic_context", agent_caller(std::nullopt),
       "ran korvane_get_epic_context"},
      {"not a context tool", "korvane_list_tasks", agent_caller("scope"), "ran korvane_list_tasks"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_of(call_now(dispatcher, c.tool, json::object(), c.caller)), c.answer);
  }
}

TEST_F(DispatchChecks, StageGuardRefusesAnAgentOfAnotherStageBeforeItsHandler) {
  make_task("task-one", "architecture");
  auto dispatcher =
      logging_dispatcher({"korvane_update_stage_content", "korvane_submit_scope_questions", "korvane_report_progress"});
  // The stage in the arguments plays no part in the guard, which compares the session's stage with
  // the one stored for the task. The design agent is refused although the argument says design
  // too, and the architecture agent passes with the same arguments.
  const json arguments{{"task_id", "task-one"}, {"stage", "design"}};
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_update_stage_content", arguments, agent_caller("design"))),
            "error: Stage-ownership violation: this session is bound to stage 'design' but the task is now on stage "
            "'architecture'. The handoff has moved on; the 'korvane_update_stage_content' call was rejected and "
            "recorded.");
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_submit_scope_questions", arguments, agent_caller("scope"))),
            "error: Stage-ownership violation: this session is bound to stage 'scope' but the task is now on stage "
            "'architecture'. The handoff has moved on; the 'korvane_submit_scope_questions' call was rejected and "
            "recorded.");
  // This has to come before the calls below, which do reach their handlers and add lines to the
  // log.
  EXPECT_TRUE(log_.lines().empty());

  // Three ways past the guard follow: an agent of the task's current stage, a caller that is no
  // agent, and a tool the guard does not cover. Progress may be reported by the design agent even
  // though the task has moved on to architecture.
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_update_stage_content", arguments, agent_caller("architecture"))),
            "ran korvane_update_stage_content");
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_update_stage_content", arguments, orchestrator_caller())),
            "ran korvane_update_stage_content");
  EXPECT_EQ(text_of(call_now(dispatcher, "korvane_report_progress", arguments, agent_caller("design"))),
            "ran korvane_report_progress");
  EXPECT_EQ(write_count(), 0u);
  EXPECT_TRUE(task_lock_free("task-one"));
}

TEST_F(DispatchChecks, AnAgentsOwnTokenKeepsItToAgentToolsAndItsTask) {
  // Both tasks are in the implementation stage, so the stage guard has no reason to refuse the
  // implementer on either. What sets them apart is the task its token is bound to.
  make_task("task-one", "implementation");
  make_task("task-two", "implementation");
  auto dispatcher = logging_dispatcher({"korvane_approve", "korvane_delete_task", "korvane_update_stage_content",
                                        "korvane_get_stage_context", "korvane_report_blocker",
                                        "korvane_list_discussions", "korvane_propose_backlog_items"});
  // A bound caller carries a task, a stage and a role from its own token. The chat agent has no
  // task, which does not open every task to it: naming task-two is refused as well. agent_caller,
  // used in the last row, has no such binding, and its call to korvane_approve goes through.
  const Caller implementer = bound_agent_caller({"task-one", "implementation", "implementer"});
  const Caller chat = bound_agent_caller({std::nullopt, "chat", "chat"});
  // Some rows break two rules at once and so pin which one answers. The chat agent names a task it
  // is not bound to in both the delete and the stage context rows, yet it gets the orchestrator
  // refusal and the context-tool refusal, so both of those come before the task check. The
  // implementer may use the stage context tool, so its call for task-two gets as far as the task
  // check.
  const std::vector<CallCase> cases = {
      {"orchestrator tool",
       "korvane_approve",
       {{"task_id", "task-one"}},
       implementer,
       "error: Agent access denied: 'korvane_approve' is reserved for the orchestrating client and is not available "
       "to agent sessions."},
      {"orchestrator tool of an agent without a task",
       "korvane_delete_task",
       {{"task_id", "task-two"}},
       chat,
       "error: Agent access denied: 'korvane_delete_task' is reserved for the orchestrating client and is not "
       "available to agent sessions."},
      {"write to another task",
       "korvane_update_stage_content",
       {{"task_id", "task-two"}},
       implementer,
       "error: Task access denied: this agent session is bound to task 'task-one' and may not call "
       "'korvane_update_stage_content' for task 'task-two'."},
      {"read of another task",
       "korvane_get_stage_context",
       {{"task_id", "task-two"}},
       implementer,
       "error: Task access denied: this agent session is bound to task 'task-one' and may not call "
       "'korvane_get_stage_context' for task 'task-two'."},
      {"own task",
       "korvane_update_stage_content",
       {{"task_id", "task-one"}},
       implementer,
       "ran korvane_update_stage_content"},
      {"no task id", "korvane_report_blocker", json::object(), implementer, "ran korvane_report_blocker"},
      {"an agent without a task names any",
       "korvane_propose_backlog_items",
       {{"task_id", "task-two"}},
       chat,
       "error: Task access denied: this agent session is bound to no task and may not call "
       "'korvane_propose_backlog_items' for task 'task-two'."},
      {"a tool outside the agent's lane", "korvane_report_blocker", json::object(), chat,
       "error: Agent access denied: 'korvane_report_blocker' is not available to a chat agent session."},
      {"the stage comes from the token",
       "korvane_get_stage_context",
       {{"task_id", "task-one"}},
       chat,
       "error: Context-tool access denied: 'korvane_get_stage_context' is not available to a 'chat' session. Each "
       "agent may only call the context tool mapped to its own stage."},
      {"the shared token's agent is only hidden from",
       "korvane_approve",
       {{"task_id", "task-two"}},
       agent_caller("implementation"),
       "ran korvane_approve"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_of(call_now(dispatcher, c.tool, c.arguments, c.caller)), c.answer);
  }
  EXPECT_EQ(write_count(), 0u);
  // Calls above name both tasks, so both locks are checked.
  EXPECT_TRUE(task_lock_free("task-one"));
  EXPECT_TRUE(task_lock_free("task-two"));
}

TEST_F(DispatchChecks, EveryWayOutGivesTheLockAndTheCountBack) {
  // The task is in architecture so that the scope agent in the table below runs into the stage
  // guard.
  make_task("task-one", "architecture");
  ToolTable table;
  // The "how" argument picks the way out: "fail" returns an error, "throw" raises an exception,
  // and anything else, including no value, succeeds.
  table["korvane_update_scope"].handler = [](const platform::AppHandlePtr&, const json& arguments) -> ToolOutcome {
    const std::string how = arguments.value("how", "");
    if (how == "fail") return fail("Cannot update a cancelled task");
    // The exception must not escape the dispatcher. It becomes an error answer naming the tool and
    // carrying the exception's text, here "boom".
    if (how == "throw") throw std::runtime_error("boom");
    return tool_text_result("updated");
  };
  // A waiting tool answers through the done callback instead of a return value, so the dispatcher
  // cannot treat the return of this function as the end of the call.
  table["korvane_request_approval"].waiting = [](WaitingToolCall call, ToolDone done) {
    // Returning here destroys this function's copy of done without a call. The dispatcher must
    // still answer, or the caller would wait for a result that never comes.
    if (call.arguments.value("how", "") == "drop") return;  // never answers
    done(tool_text_result("approved"));
  };
  auto dispatcher = make_dispatcher(std::move(table));
  const json on_task{{"task_id", "task-one"}};
  // Works on a copy, so on_task stays without a "how" for the rows that use it as it is.
  auto with = [&](std::string how) {
    json arguments = on_task;
    arguments["how"] = std::move(how);
    return arguments;
  };
  // korvane_approve has no row in this table, and the two callers that try it get different
  // answers. The orchestrator is told the tool is not implemented, while the bound reviewer is
  // refused by its token, so the token is checked before the handler is looked up. The id "Task-1"
  // is invalid, and the guard needs the task's stage before it can compare, so that error takes
  // the place of an ownership refusal.
  const std::vector<CallCase> cases = {
      {"handler succeeds", "korvane_update_scope", on_task, orchestrator_caller(), "updated"},
      {"handler fails", "korvane_update_scope", with("fail"), orchestrator_caller(),
       "error: Cannot update a cancelled task"},
      {"handler throws", "korvane_update_scope", with("throw"), orchestrator_caller(),
       "error: Tool korvane_update_scope failed: boom"},
      {"no handler in the table", "korvane_approve", on_task, orchestrator_caller(),
       "error: Tool not implemented: korvane_approve"},
      {"stage guard refuses", "korvane_update_scope", on_task, agent_caller("scope"),
       "error: Stage-ownership violation: this session is bound to stage 'scope' but the task is now on stage "
       "'architecture'. The handoff has moved on; the 'korvane_update_scope' call was rejected and recorded."},
      {"stage guard cannot resolve the task",
       "korvane_update_scope",
       {{"task_id", "Task-1"}},
       agent_caller("scope"),
       "error: Invalid task ID: Task-1"},
      {"token refuses", "korvane_approve", on_task, bound_agent_caller({"task-one", "review", "reviewer"}),
       "error: Agent access denied: 'korvane_approve' is reserved for the orchestrating client and is not available "
       "to agent sessions."},
      {"waiting tool answers", "korvane_request_approval", on_task, orchestrator_caller(), "approved"},
      {"waiting tool drops its answer", "korvane_request_approval", with("drop"), orchestrator_caller(),
       "error: Tool call ended without an answer: korvane_request_approval"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(text_of(call_now(dispatcher, c.tool, c.arguments, c.caller)), c.answer);
    // Checked after every row and not once at the end, so a way out that keeps the lock or the
    // count is reported under its own name. The rows share task-one, and a lock left held would
    // also disturb the calls after it.
    EXPECT_EQ(write_count(), 0u);
    EXPECT_TRUE(task_lock_free("task-one"));
  }
}

}  // namespace
}  // namespace korvane::mcp::testing
