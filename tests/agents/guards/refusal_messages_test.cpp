// The refusal texts, pinned word for word with their placeholders filled.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "agents/guards/design_write_guard.h"
#include "agents/guards/memory_write_guard.h"
#include "agents/guards/review_read_guard.h"
#include "agents/guards/taskmd_write_guard.h"

namespace korvane::guards {
namespace {

std::string fill(std::string text, std::initializer_list<std::string> values) {
  std::size_t pos = 0;
  for (const auto& value : values) {
    pos = text.find("{}", pos);
    text.replace(pos, 2, value);
    pos += value.size();
  }
  EXPECT_EQ(text.find("{}"), std::string::npos);
  return text;
}

constexpr const char* kDesignText =
    R"msg(korvane design-stage guard blocked a write to {}. During the design stage the agent may only write design artifacts under {} (mockup HTML and task.md via MCP). Creating or editing source/config files is not allowed — implementation belongs to the architecture and implementation stages.)msg";
constexpr const char* kMemoryText =
    R"msg(korvane blocked a write to {} — that path is inside Claude Code's machine-local harness "# Memory" store, which is the wrong place to record project knowledge during a korvane task: nothing written there reaches future korvane agents. Record durable project insights with the korvane_remember MCP tool (korvane memory) instead.)msg";
constexpr const char* kDocumentText =
    R"msg(korvane blocked a write to {} — the task record's task.md is owned by the korvane MCP server and must not be edited directly. A raw edit bypasses the structural validator (which requires the release content's headings), the live UI preview, and the orchestration state update, so release notes never reach the intel pane and the approval buttons never arm. Write release content with the korvane_update_stage_content MCP tool instead.)msg";
constexpr const char* kImplementationDocumentText =
    R"msg(korvane blocked a write to {} — the task record's task.md is owned by the korvane MCP server and must not be edited directly. A raw edit bypasses the structural validator (which requires the implementation content's headings), the live UI preview, and the orchestration state update, so the implementation content never reaches the intel pane and the approval buttons never arm. Write implementation content with the korvane_update_stage_content MCP tool instead. Scope changes go through korvane_update_scope and phase-plan changes through korvane_amend_phase_plan.)msg";
constexpr const char* kStateText =
    R"msg(korvane blocked a write to {} — the task record's state.json is orchestrator-managed and is written directly by korvane's native backend, never by an agent. Do not hand-edit it; use the korvane MCP tools (e.g. korvane_update_stage_content, korvane_request_review) to update task state.)msg";
constexpr const char* kReadText =
    R"msg(korvane blocked {} on {} — it is outside this review run's checkout. This run is pinned to a read-only checkout of the base branch at {}, and every finding must anchor to code that exists at the reviewed commit. Code elsewhere on disk (the builder's live tree, another task's worktree) belongs to a different commit, so a finding written from it points at code this run never reviewed. Read only from your working directory.)msg";
constexpr const char* kShellText =
    R"msg(korvane blocked a shell command reaching {} — it is inside the repository but outside this review run's checkout. This run is pinned to a read-only checkout of the base branch at {}; the live tree and the other worktrees under .korvane-worktrees/ hold code at different commits, and a finding written from them points at code this run never reviewed. Run your commands against your working directory instead.)msg";

TEST(RefusalMessages, AreTheFixedTexts) {
  // Placeholder values with braces and quotes show nothing is interpreted.
  const std::string path = "/w/{x} \"q\".md";
  const std::string folder = "/w/.korvane/tasks/t1";
  EXPECT_EQ(design_refusal_message(path, folder), fill(kDesignText, {path, folder}));
  EXPECT_EQ(memory_refusal_message(path), fill(kMemoryText, {path}));
  EXPECT_EQ(taskmd_document_message(path), fill(kDocumentText, {path}));
  EXPECT_EQ(taskmd_document_message(path, "release"), fill(kDocumentText, {path}));
  EXPECT_EQ(taskmd_document_message(path, "a stage of no writer"), fill(kDocumentText, {path}));
  EXPECT_EQ(taskmd_document_message(path, "implementation"), fill(kImplementationDocumentText, {path}));
  EXPECT_EQ(taskmd_state_message(path), fill(kStateText, {path}));
  EXPECT_EQ(review_read_message("Read", path, folder), fill(kReadText, {"Read", path, folder}));
  EXPECT_EQ(shell_reach_message(path, folder), fill(kShellText, {path, folder}));
}

}  // namespace
}  // namespace korvane::guards
