// The texts every stage prompt carries: loading the context, reaching the
// korvane tools and the files under .korvane/, and where memory is recorded.
#include "pipeline/stage_prompt/prompt_texts.h"

namespace korvane::stage_prompt::texts {

// Returns blocks of instructions for the agent, fixed except where a task id or the phase plan is
// filled in. The functions read no files and keep no state. Each block opens with its own heading
// and ends without a line break, because the callers put the blank lines between blocks. Order
// matters for the first two: the text here refers to "the call below", which is the context call
// in load_context, so that block has to come right after it.
std::string await_tools() {
  return "## Wait for korvane's Tools Before Anything Else\n\n"
         "korvane's tools (`mcp__korvane__*`) come from korvane's MCP server, which the agent harness may still be "
         "connecting when your first turn begins. If none of them is in your tool list and a `WaitForMcpServers` "
         "tool is, your first call is `WaitForMcpServers`: wait for it to return, then go on with the call below. "
         "Do not answer, plan, explore or ask the builder before korvane's tools are there; without them nothing "
         "you do reaches korvane, and korvane shows the stage as not having reached its tools.";
}

// The id is placed between quotes as an argument the agent copies into its call. The text also
// refers to the section "Reaching korvane Tools" by title, which is the heading tools_section
// returns; renaming one without the other leaves the agent with a reference to nothing.
std::string load_context(std::string_view task_id) {
  return "## Load Your Working Context First\n\n"
         "Your working context for this stage — the project profile, project memory, project rules, task body, "
         "prior-stage output and `state.json` — is delivered through a tool call. Before any stage work, call the "
         "`korvane_get_stage_context` tool with `task_id=\"" +
         std::string(task_id) +
         "\"` and read the result in full. This is a prerequisite you are responsible for solving, NOT a gate that "
         "justifies halting. If the tool is deferred or the first call fails, recover as described in \"Reaching "
         "korvane Tools\" (load its schema with `ToolSearch` and retry) instead of asking the builder.\n\n"
         "Make this call yourself: it must be your own direct tool call and your first tool call. Do NOT delegate "
         "the fetch to a sub-agent, the Agent/Task tool, or a `SendMessage` relay — spawning a helper to load "
         "context stalls the session on an unloaded tool schema and forces the builder to restart.";
}

std::string tools_section() {
  // A raw literal: its line breaks, quotes and backticks reach the prompt exactly as typed.
  // Indenting the continued lines to match the code would put those spaces into the prompt.
  return R"(## Reaching korvane Tools

The korvane tools (`mcp__korvane__*`, which you call by their bare `korvane_*` names) come from the korvane MCP server, and the agent harness may defer their schemas. When a korvane tool is deferred, load its schema with a one-line `ToolSearch` (for example `select:korvane_get_stage_context`; several names may be given, comma-separated) and then call the tool directly. `ToolSearch` stays the right way to load deferred built-in tools too.

A failed first call right after launch is a transient MCP handshake: wait briefly and retry. NEVER stop to ask the builder for guidance when the only issue is tool availability at launch.

Always call korvane tools directly — never through a sub-agent, the Agent/Task tool or a `SendMessage` relay. The final completion call (for example `korvane_request_review` or `korvane_phase_complete`) is part of the work: never stall at the finish line. This rule does not override a genuine precondition failure (no approved review, a real merge conflict): report those instead. korvane tools are MCP tools; never invoke them through the `Skill` tool.)";
}

std::string file_access_section(std::string_view task_id) {
  // Copied once because the id is used twice below and a string_view cannot be joined to a string
  // with +. For the id T1 the text names .korvane/tasks/T1/task.md for Read and .korvane/tasks/T1
  // as the path for Glob.
  const std::string id(task_id);
  return "## Reaching Files Under `.korvane/`\n\n"
         "Anchor every tool call that reads under `.korvane/` with an explicit `path` at or inside `.korvane`: use "
         "`Read` on `.korvane/tasks/" +
         id + "/task.md`, or `Glob` with `path: \".korvane/tasks/" + id +
         "\"` and a pattern. Do not use a top-down pattern such as `Glob(\".korvane/**\")`.\n\n"
         "Why: inside a task worktree `.korvane/` is a link to the main repository's `.korvane/`, and a walk from "
         "the worktree root does not traverse it and silently returns nothing. The rule applies only to "
         "`.korvane/`; top-down `Glob`/`Grep` over the project's own sources stays fine.";
}

// Tells apart two stores with similar names, since only notes written through korvane_remember
// reach the agents of later stages.
std::string memory_section() {
  return R"(## Recording Project Memory

Two "memory" systems collide here. korvane memory, written with `korvane_remember`, is injected into future stage agents' context and is the ONLY correct destination for durable project knowledge. The agent harness's per-user "# Memory" store under `~/.claude/` (with its `MEMORY.md` index) must not be used for project insights: it never reaches later agents. When you are asked to remember something, call `korvane_remember` — never the `Write` tool on the harness memory path.)";
}

// Used for autonomous launches of the general branch other than implementation. It keeps the
// session alive until approval, with revisions in between, whereas the implementation texts below
// end the session once review has been requested.
std::string autonomous_stage_text() {
  return R"(## Mode: Autonomous

Complete this stage in a single pass without asking questions or waiting for human input. Produce the full stage output through the korvane MCP tools, then call `korvane_request_review` and wait for approval. When changes are requested, revise and resubmit. Exit only after approval.)";
}

std::string autonomous_implementation_text(PhasePlan plan) {
  // A task without phases needs its own text, because the one below tells the agent to go through
  // phases and finish each with a phase tool. The in_progress, complete and unknown plans all
  // share the text below.
  if (plan == PhasePlan::none)
    return R"(## Mode: Autonomous Implementation

Complete the task without waiting for human input. Its plan has no phases: implement it as one piece following the standard instructions, without the phase tools (`korvane_phase_complete`, `korvane_request_phase_approval`). Skip step 17 (manual test list) — there is no human to read it. Report the tests with `korvane_report_test_results`, then call `korvane_request_review` with a summary of the work, then exit.)";
  // The step numbers refer to the standard instructions, not to a list in this prompt. The review
  // request comes after the last korvane_phase_complete, once the phase counter has reached the
  // total.
  return R"(## Mode: Autonomous Implementation

Complete ALL remaining phases without waiting for human input. For each phase, starting from the current one, implement it following the standard instructions (steps 1-16), then move on to the next phase. Skip step 17 (manual test list) — there is no human to read it. After the final phase's `korvane_phase_complete`, which moves the phase counter to the total, call `korvane_request_review` with a summary of all phases, then exit.)";
}

}  // namespace korvane::stage_prompt::texts
